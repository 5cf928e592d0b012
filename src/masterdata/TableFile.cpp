#include "masterdata/TableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <iconv.h>
#include <zip.h>

namespace {

constexpr qint64 kMaxPartBytes = 512LL << 20; // larger parts are refused, not unpacked
constexpr int kMaxColumns = 16384;            // Excel's last column, XFD

// ---- CSV ----------------------------------------------------------------------------------

bool decodeUtf8(QByteArrayView bytes, QString& text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// GBK through glibc's iconv (GB18030 contains it); false on a byte sequence it does not hold.
bool decodeGb18030(QByteArrayView bytes, QString& text) {
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return false;
    QByteArray utf8(bytes.size() * 4 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char* out = utf8.data();
    size_t outLeft = size_t(utf8.size());
    const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (ok)
        text = QString::fromUtf8(utf8.constData(), out - utf8.constData());
    return ok;
}

QChar separatorOf(const QString& text) {
    int commas = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char('\t'))
            ++tabs;
    }
    return tabs > commas ? QLatin1Char('\t') : QLatin1Char(',');
}

QVector<QStringList> splitCsv(const QString& text, QChar separator) {
    QVector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    bool rowHasContent = false;
    const auto endCell = [&] {
        row << cell;
        cell.clear();
    };
    const auto endRow = [&] {
        endCell();
        rows << row;
        row.clear();
        rowHasContent = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != QLatin1Char('"'))
                cell += c;
            else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                cell += text[++i];
            else
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            rowHasContent = true;
        } else if (c == separator) {
            endCell();
            rowHasContent = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            cell += c;
            rowHasContent = true;
        }
    }
    if (rowHasContent || !cell.isEmpty())
        endRow();
    return rows;
}

// ---- XLSX ---------------------------------------------------------------------------------

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

bool readPart(zip_t* archive, const QString& name, QByteArray& bytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    const QByteArray entry = name.toUtf8();
    if (zip_stat(archive, entry.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        stat.size > quint64(kMaxPartBytes))
        return false;
    zip_file_t* file = zip_fopen(archive, entry.constData(), 0);
    if (!file)
        return false;
    bytes.resize(qsizetype(stat.size));
    const zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return got == zip_int64_t(stat.size);
}

// The text of a string item (<si> or <is>): its <t> parts, leaving out phonetic runs.
QString stringItemText(QXmlStreamReader& xml) {
    const QString endName = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("rPh"))
            ++phonetic;
        else if (xml.isEndElement() && xml.name() == QLatin1String("rPh"))
            --phonetic;
        else if (xml.isStartElement() && xml.name() == QLatin1String("t") && phonetic == 0)
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == endName)
            break;
    }
    return text;
}

QStringList sharedStrings(const QByteArray& bytes) {
    QStringList strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings << stringItemText(xml);
    return strings;
}

// "AB12" -> 27 (zero-based column); -1 when there are no letters or too many.
int columnOf(QStringView reference) {
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters == 0 || column > kMaxColumns ? -1 : column - 1;
}

// The path inside the package of the workbook's first sheet, from workbook.xml and its
// relationships; the usual name when they do not say.
QString firstSheetPath(zip_t* archive) {
    QByteArray workbook;
    QByteArray relations;
    if (!readPart(archive, QStringLiteral("xl/workbook.xml"), workbook) ||
        !readPart(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), relations))
        return QStringLiteral("xl/worksheets/sheet1.xml");
    QString relationId;
    for (QXmlStreamReader xml(workbook); !xml.atEnd() && relationId.isEmpty();)
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            xml.name() == QLatin1String("sheet"))
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                if (attribute.name() == QLatin1String("id"))
                    relationId = attribute.value().toString();
    for (QXmlStreamReader xml(relations); !xml.atEnd();) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.attributes().value(QLatin1String("Id")) != relationId)
            continue;
        QString target = xml.attributes().value(QLatin1String("Target")).toString();
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// One <c> element: its column and text.
void readCell(QXmlStreamReader& xml, const QStringList& strings, QStringList& row) {
    const int column = columnOf(xml.attributes().value(QLatin1String("r")));
    const QString type = xml.attributes().value(QLatin1String("t")).toString();
    QString value;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("v"))
            value = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QLatin1String("is"))
            value = stringItemText(xml);
        else if (xml.isEndElement() && xml.name() == QLatin1String("c"))
            break;
    }
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        value = ok && index >= 0 && index < strings.size() ? strings[index] : QString();
    } else if (type == QLatin1String("b")) {
        value = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }
    const int at = column >= 0 ? column : int(row.size());
    if (at >= kMaxColumns)
        return;
    while (row.size() <= at)
        row << QString();
    row[at] = value;
}

QVector<QStringList> sheetRows(const QByteArray& bytes, const QStringList& strings,
                               QString& error) {
    QVector<QStringList> rows;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool numbered = false;
            const int number = xml.attributes().value(QLatin1String("r")).toInt(&numbered);
            // Rows the sheet leaves out are empty rows; the numbers stay those Excel shows.
            if (numbered && number > rows.size() + 1 && number <= 1048576)
                rows.resize(number - 1);
            rows << QStringList();
        } else if (xml.name() == QLatin1String("c") && !rows.isEmpty()) {
            readCell(xml, strings, rows.last());
        }
    }
    if (xml.hasError())
        error = QStringLiteral("工作表无法读取：") + xml.errorString();
    return rows;
}

} // namespace

TableFile ReadCsvText(const QByteArray& bytes) {
    TableFile table;
    QByteArrayView view(bytes);
    QString text;
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    if (!decodeUtf8(view, text) && !decodeGb18030(view, text)) {
        table.error = QStringLiteral("文件既不是 UTF-8 也不是 GBK 编码的文本。");
        return table;
    }
    table.rows = splitCsv(text, separatorOf(text));
    return table;
}

TableFile ReadXlsxFile(const QString& path) {
    TableFile table;
    int errorCode = 0;
    Archive archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode),
                    &zip_discard);
    if (!archive) {
        table.error = QStringLiteral("文件不是 Excel 工作簿（.xlsx）。");
        return table;
    }
    QByteArray strings;
    readPart(archive.get(), QStringLiteral("xl/sharedStrings.xml"), strings); // may be absent
    QByteArray sheet;
    if (!readPart(archive.get(), firstSheetPath(archive.get()), sheet)) {
        table.error = QStringLiteral("工作簿中没有可读取的工作表。");
        return table;
    }
    table.rows = sheetRows(sheet, sharedStrings(strings), table.error);
    return table;
}

TableFile ReadTableFile(const QString& path) {
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return ReadXlsxFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("文件无法打开：") + file.errorString()};
    if (file.size() > kMaxPartBytes)
        return {{}, QStringLiteral("文件太大。")};
    return ReadCsvText(file.readAll());
}

bool WriteCsvFile(const QString& path, const QVector<QStringList>& rows) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList& row : rows) {
        QStringList cells;
        for (const QString& cell : row) {
            const bool quote = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                               cell.contains(QLatin1Char('\n')) ||
                               cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\t'));
            cells << (quote ? QLatin1Char('"') + QString(cell).replace(QLatin1Char('"'), "\"\"") +
                                  QLatin1Char('"')
                            : cell);
        }
        bytes += cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
