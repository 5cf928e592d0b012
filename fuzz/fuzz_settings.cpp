// Feeds arbitrary bytes to the settings helpers as Data\Config.ini: every section and key the
// bytes name is read, one value is written, and then:
// - a write that fails leaves the file's bytes as they were;
// - a write that succeeds reads back as written and changes no other value.
// A broken rule aborts, so the fuzzer reports it like a crash.
#include "storage/AppPaths.h"
#include "storage/IniHelper.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reading every name of a long input would make each run slow without finding more.
constexpr int kMaxNames = 8;

const QString kSection = QStringLiteral("Main");
const QString kKey = QStringLiteral("FuzzKey");

struct Name {
    QString section;
    QString key;
};

void check(bool holds) {
    if (!holds)
        abort();
}

QString configPath() {
    static QTemporaryDir appDir;
    static const bool laidOut = [] {
        AppPaths::setAppDir(appDir.path());
        return QDir(appDir.path()).mkpath(QStringLiteral("Data"));
    }();
    check(laidOut);
    return AppPaths::configFile();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size());
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The text the bytes hold, told the way the helpers tell it: BOM, else UTF-8, else GB18030.
QString textOf(const QByteArray& bytes) {
    if (const auto bom = QStringConverter::encodingForData(bytes))
        return QStringDecoder(*bom).decode(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QStringDecoder("GB18030").decode(bytes);
}

// The sections and keys the bytes name, plus the written key and one missing key.
QList<Name> namesIn(const QByteArray& bytes) {
    QList<Name> names{{kSection, kKey}, {QStringLiteral("main"), QStringLiteral("Other")}};
    QString section = kSection;
    const QString text = textOf(bytes).replace(QLatin1String("\r\n"), "\n");
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        if (names.size() >= kMaxNames)
            break;
        const QString t = line.trimmed();
        if (t.startsWith('[') && t.endsWith(']'))
            section = t.mid(1, t.size() - 2).trimmed();
        else if (t.contains('='))
            names.append({section, t.left(t.indexOf('=')).trimmed()});
    }
    return names;
}

bool isWrittenKey(const Name& name) {
    return name.section.compare(kSection, Qt::CaseInsensitive) == 0 &&
           name.key.compare(kKey, Qt::CaseInsensitive) == 0;
}

QStringList readAll(const QList<Name>& names) {
    QStringList values;
    for (const Name& name : names)
        values << ReadIniString(name.section, name.key, QStringLiteral("\x01missing"), kConfigIni);
    return values;
}

void readAsNumbers(const QList<Name>& names) {
    for (const Name& name : names) {
        ReadIniInteger(name.section, name.key, 7, kConfigIni);
        ReadIniBool(name.section, name.key, true, kConfigIni);
    }
}

// The value comes from the input's last UTF-16 code units (its first ones are mostly the
// BOM): any character, lone surrogates, line ends and '=' included.
QString valueFrom(const uint8_t* data, size_t size) {
    const size_t units = std::min<size_t>(size / 2, 12);
    QString value(qsizetype(units), Qt::Uninitialized);
    memcpy(value.data(), data + size - units * 2, units * 2);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = configPath();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    writeBytes(path, input);

    const QList<Name> names = namesIn(input);
    readAsNumbers(names);
    const QStringList before = readAll(names);
    const QString value = valueFrom(data, size);
    if (!WriteIniString(kSection, kKey, value, kConfigIni)) {
        check(readBytes(path) == input);
        return 0;
    }
    QString expected = value;
    expected.replace('\r', ' ').replace('\n', ' ');
    check(ReadIniString(kSection, kKey, QString(), kConfigIni) == expected.trimmed());
    const QStringList after = readAll(names);
    for (qsizetype i = 0; i < names.size(); ++i)
        check(isWrittenKey(names[i]) || before[i] == after[i]);
    return 0;
}
