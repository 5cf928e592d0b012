#include "storage/IniHelper.h"

#include "storage/AppError.h"
#include "storage/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum class ReadStatus { Found, Missing, Failed };

// ---- Encodings ---------------------------------------------------------------------------
// A settings file may come from a Windows desk: UTF-16 or the local code page (GBK, which
// GB18030 contains) as well as UTF-8. It is read in its own encoding and written back in it.

// MostlyUtf8: a UTF-8 file in which a few lines hold other bytes (a comment pasted from a GBK
// file, a stray byte): read as UTF-8, and the lines a write does not change keep their bytes.
enum class Encoding { Utf8, Utf16LE, Utf16BE, Gb18030, MostlyUtf8 };

struct Decoded {
    QString text;
    bool clean = true; // no byte was invalid or cut short
};

// Invalid and incomplete sequences are errors; a U+FEFF after the BOM is text.
constexpr QStringConverter::Flags kConverterFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

bool qtHasGb18030() {
    static const bool has = QStringDecoder("GB18030").isValid(); // Qt built with ICU
    return has;
}

QStringConverter::Encoding qtEncoding(Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case Encoding::Utf16BE:
        return QStringConverter::Utf16BE;
    default:
        return QStringConverter::Utf8;
    }
}

// GB18030 through glibc's iconv, for a Qt built without ICU. An invalid or cut-short byte
// sequence becomes U+FFFD, one byte at a time, and marks the result unclean.
Decoded decodeGb18030WithIconv(QByteArrayView bytes) {
    Decoded out;
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return {QString::fromLatin1(bytes.data(), bytes.size()), false};
    QByteArray utf8(bytes.size() * 4 + 16, Qt::Uninitialized); // room for any GB18030 text
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outStart = utf8.data();
    char* outPos = outStart;
    size_t outLeft = utf8.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPos, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG || outLeft < 3)
            break;
        memcpy(outPos, "\xEF\xBF\xBD", 3);
        outPos += 3;
        outLeft -= 3;
        ++in;
        --inLeft;
        out.clean = false;
    }
    iconv_close(cd);
    if (inLeft > 0)
        out.clean = false;
    out.text = QString::fromUtf8(outStart, outPos - outStart);
    return out;
}

std::optional<QByteArray> encodeGb18030WithIconv(const QByteArray& utf8) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out(utf8.size() * 4 + 16, Qt::Uninitialized); // room for any UTF-8 text
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPos = out.data();
    size_t outLeft = out.size();
    const bool ok = iconv(cd, &in, &inLeft, &outPos, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.truncate(outPos - out.data());
    return out;
}

Decoded decode(QByteArrayView bytes, Encoding encoding) {
    if (encoding == Encoding::Gb18030 && !qtHasGb18030())
        return decodeGb18030WithIconv(bytes);
    QStringDecoder decoder = encoding == Encoding::Gb18030
                                 ? QStringDecoder("GB18030", kConverterFlags)
                                 : QStringDecoder(qtEncoding(encoding), kConverterFlags);
    Decoded out;
    out.text = decoder.decode(bytes);
    out.clean = !decoder.hasError();
    return out;
}

// Nothing when the text cannot be encoded: a lone surrogate has no form in any encoding.
std::optional<QByteArray> encode(const QString& text, Encoding encoding) {
    if (!text.isValidUtf16())
        return std::nullopt;
    if (encoding == Encoding::Gb18030 && !qtHasGb18030())
        return encodeGb18030WithIconv(text.toUtf8());
    QStringEncoder encoder = encoding == Encoding::Gb18030
                                 ? QStringEncoder("GB18030", kConverterFlags)
                                 : QStringEncoder(qtEncoding(encoding), kConverterFlags);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

struct SettingsText {
    Encoding encoding = Encoding::Utf8;
    QByteArray bom;
    QString text;
    bool clean = true;          // no byte was invalid or cut short
    QList<QByteArray> rawLines; // MostlyUtf8: each line's bytes without its line end
};

// The lines of a byte-oriented file without their line ends, split as splitLines splits text
// (CR, LF or CR LF; neither UTF-8 nor GB18030 uses those bytes inside a character).
QList<QByteArray> splitByteLines(QByteArrayView bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        lines << bytes.sliced(start, i - start).toByteArray();
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        lines << bytes.sliced(start).toByteArray();
    return lines;
}

// Whether a file that is not valid UTF-8 is still UTF-8 but for a few lines: more of its lines
// with bytes beyond ASCII are valid UTF-8 than not. A file in the Chinese code page rarely has
// even one such line that is valid UTF-8.
bool mostlyUtf8(const QList<QByteArray>& lines) {
    int valid = 0;
    int invalid = 0;
    for (const QByteArray& line : lines) {
        const bool ascii = std::all_of(line.begin(), line.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii)
            continue;
        if (QByteArrayView(line).isValidUtf8())
            ++valid;
        else
            ++invalid;
    }
    return valid > invalid;
}

// The BOM decides; without one, text that is valid UTF-8 is UTF-8 (plain ASCII included), and
// so is text that is UTF-8 but for a few lines; anything else is the Chinese code page.
SettingsText decodeSettings(const QByteArray& bytes) {
    struct Bom {
        QByteArray bytes;
        Encoding encoding;
    };
    static const Bom boms[] = {{QByteArray("\xEF\xBB\xBF"), Encoding::Utf8},
                               {QByteArray("\xFF\xFE"), Encoding::Utf16LE},
                               {QByteArray("\xFE\xFF"), Encoding::Utf16BE}};
    SettingsText out;
    for (const Bom& bom : boms) {
        if (bytes.startsWith(bom.bytes)) {
            out.encoding = bom.encoding;
            out.bom = bom.bytes;
            break;
        }
    }
    const QByteArrayView body = QByteArrayView(bytes).sliced(out.bom.size());
    Decoded decoded = decode(body, out.encoding);
    const bool utf8Bom = out.encoding == Encoding::Utf8 && !out.bom.isEmpty();
    if (!decoded.clean && (out.bom.isEmpty() || utf8Bom)) {
        QList<QByteArray> lines = splitByteLines(body);
        if (utf8Bom || mostlyUtf8(lines)) {
            // The odd bytes read as U+FFFD; a value holding one is known not to be clean.
            out.encoding = Encoding::MostlyUtf8;
            out.rawLines = std::move(lines);
        } else {
            out.encoding = Encoding::Gb18030;
            decoded = decode(body, out.encoding);
        }
    }
    out.text = decoded.text;
    out.clean = decoded.clean;
    return out;
}

// Whether writing the text back would give the file's bytes again: only then may it be written.
bool reencodesExactly(const SettingsText& settings, const QByteArray& bytes) {
    if (settings.encoding == Encoding::MostlyUtf8)
        return true; // its lines that are not changed are written back from their bytes
    if (!settings.clean)
        return false;
    const std::optional<QByteArray> body = encode(settings.text, settings.encoding);
    return body && settings.bom + *body == bytes;
}

// ---- Lines -------------------------------------------------------------------------------

// The file's lines, each with its own line end, so lines not written keep their bytes.
struct IniLines {
    QStringList lines;
    QList<int> origin; // each line's index among the file's lines; -1 for a changed or added line
    QStringList ends;  // "\r\n", "\n", "\r", or "" after a last line without one
    QString newLineEnd = QStringLiteral("\n"); // for added lines: the file's first line end
};

IniLines splitLines(const QString& text) {
    IniLines out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        const qsizetype endSize =
            text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        if (out.lines.isEmpty())
            out.newLineEnd = text.mid(i, endSize);
        out.origin << int(out.lines.size());
        out.lines << text.mid(start, i - start);
        out.ends << text.mid(i, endSize);
        i += endSize - 1;
        start = i + 1;
    }
    if (start < text.size()) {
        out.origin << int(out.lines.size());
        out.lines << text.mid(start);
        out.ends << QString();
    }
    return out;
}

QString joinLines(const IniLines& ini) {
    QString text;
    for (qsizetype i = 0; i < ini.lines.size(); ++i)
        text += ini.lines[i] + ini.ends[i];
    return text;
}

// A file whose last line had no line end keeps it that way: the added last line goes without.
void insertLine(IniLines& ini, qsizetype at, const QString& line) {
    if (at == ini.lines.size() && at > 0 && ini.ends.last().isEmpty()) {
        ini.ends.last() = ini.newLineEnd;
        ini.origin << -1;
        ini.lines << line;
        ini.ends << QString();
        return;
    }
    ini.origin.insert(at, -1);
    ini.lines.insert(at, line);
    ini.ends.insert(at, ini.newLineEnd);
}

// A MostlyUtf8 file written back: the lines not changed keep their bytes, odd ones included;
// changed and added lines are UTF-8.
std::optional<QByteArray> encodeKeepingLines(const IniLines& ini, const QList<QByteArray>& raw) {
    QByteArray out;
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
        const int origin = ini.origin.value(i, -1);
        if (origin >= 0 && origin < raw.size()) {
            out += raw[origin];
        } else {
            const std::optional<QByteArray> line = encode(ini.lines[i], Encoding::Utf8);
            if (!line)
                return std::nullopt;
            out += *line;
        }
        out += ini.ends[i].toLatin1();
    }
    return out;
}

// ---- Leftovers of killed writes ----------------------------------------------------------

// QSaveFile writes "<name>." plus six random letters and renames it over the file; a write
// killed before the rename leaves that file behind. The first use of a settings file in a
// process removes such files once they are a few minutes old: a younger one may belong to a
// write running now. An all-lowercase ending ("Config.ini.backup") is left alone: that is a
// word a person chose, and a random ending is rarely all lowercase.
void removeStaleTemporaryFiles(const QString& path) {
    static QMutex mutex;
    static QSet<QString> cleaned;
    const QFileInfo settings(path);
    {
        QMutexLocker lock(&mutex);
        if (cleaned.contains(settings.absoluteFilePath()))
            return;
        cleaned.insert(settings.absoluteFilePath());
    }
    const QRegularExpression temporaryName(
        QStringLiteral("^%1\\.[A-Za-z]{6}$").arg(QRegularExpression::escape(settings.fileName())));
    const QDateTime staleBefore = QDateTime::currentDateTime().addSecs(-5 * 60);
    const auto entries = settings.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QString ending = entry.fileName().right(6);
        if (entry.isSymLink() || !temporaryName.match(entry.fileName()).hasMatch() ||
            ending == ending.toLower() || entry.lastModified() >= staleBefore)
            continue;
        QFile::remove(entry.absoluteFilePath());
    }
}

// ---- Reading and writing -----------------------------------------------------------------

// A missing file is an empty file; one that cannot be read is a failure.
bool readSettingsBytes(const QString& path, QByteArray& bytes) {
    removeStaleTemporaryFiles(path);
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return true;
}

QString readProblem(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.errorString();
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

// Several programs may use one settings file (two desks on one Data folder): a write reads the
// file, changes one value and writes it back, so it holds the settings folder's lock for all
// of that, and a read holds it shared. Without it, one program's write could be made from a
// file read before another's write, or a read fall between them. A folder whose lock cannot be
// taken is used without it, as before.
class SettingsLock {
public:
    SettingsLock(const QString& path, bool exclusive)
        : fd_(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
    }
    ~SettingsLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

private:
    int fd_;
};

ReadStatus readValue(const QString& section, const QString& key, const QString& fileName,
                     QString& value) {
    QByteArray bytes;
    const QString path = ResolveIniFileName(fileName);
    {
        const SettingsLock shared(path, false);
        if (!readSettingsBytes(path, bytes))
            return ReadStatus::Failed;
    }
    const IniLines ini = splitLines(decodeSettings(bytes).text);
    int end = 0;
    const int first = findSection(ini.lines, section, &end);
    if (first < 0)
        return ReadStatus::Missing;
    for (int i = first; i < end; ++i)
        if (isKeyLine(ini.lines[i], key, &value))
            return ReadStatus::Found;
    return ReadStatus::Missing;
}

// Why the last write of this thread failed, for the message that says it failed.
thread_local QString lastWriteProblem;

bool writeFailed(const QString& why) {
    lastWriteProblem = why;
    return false;
}

// Writes one value back in the file's own encoding, BOM and line ends. A file whose bytes do
// not decode cleanly, a value its encoding cannot hold, or a result that would read back as
// other text would lose what the file held: the write fails and the file stays as it was.
bool writeValue(const QString& section, const QString& key, const QString& value,
                const QString& fileName) {
    const QString path = ResolveIniFileName(fileName);
    lastWriteProblem.clear();
    const SettingsLock exclusive(path, true);
    QByteArray bytes;
    if (!readSettingsBytes(path, bytes))
        return writeFailed(QStringLiteral("无法读取设置文件 %1：%2")
                               .arg(QDir::toNativeSeparators(path), readProblem(path)));
    const SettingsText settings = decodeSettings(bytes);
    if (!reencodesExactly(settings, bytes))
        return writeFailed(QStringLiteral("设置文件 %1 含有无法识别的字节，改写它会丢失内容")
                               .arg(QDir::toNativeSeparators(path)));
    IniLines ini = splitLines(settings.text);
    int end = 0;
    const int first = findSection(ini.lines, section, &end);
    if (first < 0) {
        if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty())
            insertLine(ini, ini.lines.size(), QString());
        insertLine(ini, ini.lines.size(), '[' + section + ']');
        insertLine(ini, ini.lines.size(), key + '=' + value);
    } else {
        bool replaced = false;
        for (int i = first; i < end && !replaced; ++i) {
            if (isKeyLine(ini.lines[i], key, nullptr)) {
                const QString storedKey = ini.lines[i].left(ini.lines[i].indexOf('=')).trimmed();
                ini.lines[i] = storedKey + '=' + value;
                ini.origin[i] = -1;
                replaced = true;
            }
        }
        if (!replaced) {
            int at = end;
            while (at > first && ini.lines[at - 1].trimmed().isEmpty())
                --at;
            insertLine(ini, at, key + '=' + value);
        }
    }
    const QString text = joinLines(ini);
    const std::optional<QByteArray> encoded = settings.encoding == Encoding::MostlyUtf8
                                                  ? encodeKeepingLines(ini, settings.rawLines)
                                                  : encode(text, settings.encoding);
    if (!encoded)
        return writeFailed(QStringLiteral("要写入的值含有无法保存的字符"));
    const QByteArray output = settings.bom + *encoded;
    // Without a BOM the encoding is told from the bytes: a GB18030 file whose only bytes that
    // are not valid UTF-8 are the ones replaced would read as UTF-8 next time, and its other
    // Chinese text would change.
    if (decodeSettings(output).text != text)
        return writeFailed(
            QStringLiteral("写入后设置文件的其他内容会被读成别的文字（文件的编码无法确定）"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return writeFailed(
            QStringLiteral("无法在 %1 中写入文件：%2")
                .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()), file.errorString()));
    // The settings can hold the server's password: readable by their owner only, whatever
    // the file had before.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(output);
    if (!file.commit())
        return writeFailed(QStringLiteral("无法保存设置文件 %1：%2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()));
    return true;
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

QString LastIniWriteProblem() {
    return lastWriteProblem;
}

bool IsCleanIniValue(const QString& value) {
    return !value.contains(QChar::ReplacementCharacter);
}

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

bool WriteIniBool(const QString& section, const QString& key, bool value, const QString& fileName) {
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

QString BoolToBoolText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}
