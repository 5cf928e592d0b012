#include "storage/IniHelper.h"

#include "storage/AppError.h"
#include "storage/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <optional>

namespace {

enum class ReadStatus { Found, Missing, Failed };

struct IniLines {
    QStringList lines;
    bool crlf = false;
};

bool loadLines(const QString& path, IniLines& out) {
    QFile file(path);
    if (!file.exists())
        return true; // a missing file is an empty file
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    out.crlf = text.contains(QLatin1String("\r\n"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.lines = text.split('\n');
    if (!out.lines.isEmpty() && out.lines.last().isEmpty())
        out.lines.removeLast();
    return true;
}

std::optional<QString> sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith('[') && t.endsWith(']'))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

bool isKeyLine(const QString& line, const QString& key, QString* value) {
    const int eq = line.indexOf('=');
    if (eq < 0 || line.trimmed().startsWith(';'))
        return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return true;
}

// Index range [first, end) of the section's lines after its header, or -1 when absent.
int findSection(const QStringList& lines, const QString& section, int* end) {
    for (int i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || name->compare(section, Qt::CaseInsensitive) != 0)
            continue;
        int j = i + 1;
        while (j < lines.size() && !sectionName(lines[j]))
            ++j;
        *end = j;
        return i + 1;
    }
    return -1;
}

ReadStatus readValue(const QString& section, const QString& key, const QString& fileName,
                     QString& value) {
    IniLines ini;
    if (!loadLines(ResolveIniFileName(fileName), ini))
        return ReadStatus::Failed;
    int end = 0;
    const int first = findSection(ini.lines, section, &end);
    if (first < 0)
        return ReadStatus::Missing;
    for (int i = first; i < end; ++i)
        if (isKeyLine(ini.lines[i], key, &value))
            return ReadStatus::Found;
    return ReadStatus::Missing;
}

bool writeValue(const QString& section, const QString& key, const QString& value,
                const QString& fileName) {
    const QString path = ResolveIniFileName(fileName);
    IniLines ini;
    if (!loadLines(path, ini))
        return false;
    int end = 0;
    const int first = findSection(ini.lines, section, &end);
    if (first < 0) {
        if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty())
            ini.lines << QString();
        ini.lines << QStringLiteral("[%1]").arg(section) << key + '=' + value;
    } else {
        bool replaced = false;
        for (int i = first; i < end && !replaced; ++i) {
            if (isKeyLine(ini.lines[i], key, nullptr)) {
                const QString storedKey = ini.lines[i].left(ini.lines[i].indexOf('=')).trimmed();
                ini.lines[i] = storedKey + '=' + value;
                replaced = true;
            }
        }
        if (!replaced) {
            int at = end;
            while (at > first && ini.lines[at - 1].trimmed().isEmpty())
                --at;
            ini.lines.insert(at, key + '=' + value);
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString eol = ini.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    file.write((ini.lines.join(eol) + eol).toUtf8());
    return file.commit();
}

std::optional<int> parseInteger(const QString& text) {
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QString ResolveIniFileName(const QString& fileName) {
    if (fileName == QLatin1String("Data\\Config.ini") ||
        fileName == QLatin1String("Data/Config.ini"))
        return AppPaths::configFile();
    return fileName;
}

QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue,
                      const QString& fileName) {
    QString value;
    switch (readValue(section, key, fileName, value)) {
    case ReadStatus::Found:
        return value;
    case ReadStatus::Missing:
        return defaultValue;
    case ReadStatus::Failed:
        break;
    }
    return QString();
}

int ReadIniInteger(const QString& section, const QString& key, int defaultValue,
                   const QString& fileName) {
    QString value;
    switch (readValue(section, key, fileName, value)) {
    case ReadStatus::Found:
        return parseInteger(value).value_or(defaultValue);
    case ReadStatus::Missing:
        return defaultValue;
    case ReadStatus::Failed:
        break;
    }
    return -1;
}

bool ReadIniBool(const QString& section, const QString& key, bool defaultValue,
                 const QString& fileName) {
    QString value;
    switch (readValue(section, key, fileName, value)) {
    case ReadStatus::Found: {
        const auto number = parseInteger(value);
        return number ? *number != 0 : defaultValue;
    }
    case ReadStatus::Missing:
        return defaultValue;
    case ReadStatus::Failed:
        break;
    }
    return false;
}

bool WriteIniString(const QString& section, const QString& key, const QString& value,
                    const QString& fileName) {
    // A value spanning lines would break the file; it is kept on one line.
    QString oneLine = value;
    oneLine.replace('\r', ' ').replace('\n', ' ');
    return writeValue(section, key, oneLine, fileName);
}

bool WriteIniInteger(const QString& section, const QString& key, int value,
                     const QString& fileName) {
    return writeValue(section, key, QString::number(value), fileName);
}

bool WriteIniBool(const QString& section, const QString& key, bool value,
                  const QString& fileName) {
    return writeValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), fileName);
}

bool BoolTextToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (ok && !t.isEmpty())
        return number != 0;
    throw AppError(QStringLiteral("'%1' 不是有效的布尔值").arg(text));
}

QString BoolToBoolText(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }
