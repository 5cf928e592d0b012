/*
 * Reads a table file into rows of cell texts. CSV bytes are decoded as UTF-8 or GBK, split on the
 * separator their first line favours, and fed cell by cell into a TableBuilder. An .xlsx package
 * is opened with libzip; its shared strings and date styles are read first, then the first sheet's
 * cells go through the same builder. The builder counts rows, columns, cells and characters
 * against TableLimits and keeps only the first error, after which the readers stop and return no
 * rows. WriteCsvFile goes the other way, quoting cells so that ReadCsvText splits them back the
 * same way.
 */
#include "masterdata/TableFile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <iconv.h>
#include <zip.h>

namespace {

using namespace TableLimits;

// Whole mebibytes, rounded down: 16 << 20 bytes gives "16 MB".
QString megabytes(qint64 bytes) {
    return QString::number(bytes >> 20) + QStringLiteral(" MB");
}

// Builds the rows and counts what they cost; the first limit passed ends the reading with a
// message naming the limit and the row.
class TableBuilder {
public:
    // File row n is rows[n - 1]; it holds whatever was built up to a failure, and the callers drop
    // it then.
    QVector<QStringList> rows;
    // Holds the first limit's message only, because fail never overwrites it.
    QString error;

    bool failed() const { return !error.isEmpty(); }
    // The current row's 1-based number, which is also the count of rows built so far.
    int rowNumber() const { return int(rows.size()); }

    // Makes file row `number` (1-based) the current one; rows skipped in between are empty.
    bool startRow(int number) {
        // The check comes before any padding, so a sheet row numbered 100001 is refused without
        // first building the rows below it.
        if (number > Rows)
            return fail(QStringLiteral("文件超过 %1 行的上限（第 %2 行）。").arg(Rows).arg(number));
        // A number at or below the row count adds nothing, so repeated calls for the same sheet
        // row keep writing into that row.
        while (rows.size() < number)
            rows << QStringList();
        return true;
    }
    // Puts `value` at `column` (0-based) of the current row; cells before it are empty.
    bool setCell(int column, const QString& value) {
        // The column is checked before rows.last() is touched; startRow must have been called
        // first, since the current row is the last one.
        if (column >= Columns)
            return fail(QStringLiteral("第 %1 行超过 %2 列的上限（第 %3 列）。")
                            .arg(rowNumber())
                            .arg(Columns)
                            .arg(column + 1));
        QStringList& row = rows.last();
        // Cells count the padding too: writing column 4 into an empty row adds 5 cells. Rewriting
        // an existing column adds no cell, but its characters are counted again.
        cells_ += qMax<qint64>(0, column + 1 - row.size());
        characters_ += value.size();
        // Limits are checked before the row grows, so a refused cell leaves the row as it was.
        if (cells_ > Cells)
            return fail(
                QStringLiteral("文件超过 %1 个单元格的上限（第 %2 行）。").arg(Cells).arg(rowNumber()));
        if (characters_ > Characters)
            return fail(QStringLiteral("文件的文字超过 %1 个字符的上限（第 %2 行）。")
                            .arg(Characters)
                            .arg(rowNumber()));
        while (row.size() <= column)
            row << QString();
        row[column] = value;
        return true;
    }
    // Returns false so callers can return it directly; a later failure keeps the first message.
    bool fail(const QString& why) {
        if (error.isEmpty())
            error = why;
        return false;
    }

private:
    // Running totals over the whole file, not per row.
    qint64 cells_ = 0;
    qint64 characters_ = 0;
};

// ---- CSV ----------------------------------------------------------------------------------

const QString kUtf8 = QStringLiteral("UTF-8");
// Also the text a caller passes to force GBK; a forced encoding is compared against these two
// strings.
const QString kGbk = QStringLiteral("GBK");

bool decodeUtf8(QByteArrayView bytes, QString& text) {
    // Stateless, so each call starts fresh; hasError reports any invalid sequence. Empty input
    // decodes to empty text without an error.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// GBK through glibc's iconv (GB18030 contains it); false on a byte sequence it does not hold.
bool decodeGb18030(QByteArrayView bytes, QString& text) {
    // When no GB18030 converter can be opened, the bytes count as not GBK.
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1))
        return false;
    // A GB18030 sequence of n bytes never takes more than 2n bytes of UTF-8.
    QByteArray utf8(bytes.size() * 2 + 16, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char* out = utf8.data();
    size_t outLeft = size_t(utf8.size());
    // Succeeds only when iconv reports no error and has consumed every input byte, so an
    // incomplete multibyte sequence at the end also fails.
    const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (ok)
        text = QString::fromUtf8(utf8.constData(), out - utf8.constData());
    return ok;
}

// Text a school writes: its letters beyond ASCII are mostly Chinese characters and full-width
// marks. GBK bytes read as UTF-8 give Latin, Greek and Cyrillic letters instead (石伟 -> ʯΰ).
bool readsAsChinese(const QString& text) {
    qsizetype other = 0;
    qsizetype chinese = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII counts for neither side, so all-ASCII text gives 0 >= 0 and reads as Chinese.
        if (u < 0x80)
            continue;
        // CJK unified ideographs, CJK punctuation, full-width forms, and any surrogate (a
        // character beyond the BMP).
        const bool han = (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) ||
                         (u >= 0xFF00 && u <= 0xFFEF) || c.isSurrogate();
        ++(han ? chinese : other);
    }
    // Ties favour Chinese.
    return chinese >= other;
}

// Reads `bytes` in the forced encoding or, when none is given, in the one that fits: UTF-8
// unless the bytes are no UTF-8, or their UTF-8 reading is no Chinese text and the GBK one is.
bool decodeCsv(QByteArrayView bytes, bool bom, const QString& forced, TableFile& table,
               QString& text) {
    QString gbk;
    // A forced "GBK" skips UTF-8 and a forced "UTF-8" skips GBK. A forced encoding the bytes do
    // not fit therefore makes both false, and the file is refused.
    const bool utf8Ok = forced != kGbk && decodeUtf8(bytes, text);
    // A UTF-8 BOM rules GBK out.
    const bool gbkOk = !bom && forced != kUtf8 && decodeGb18030(bytes, gbk);
    if (!utf8Ok && !gbkOk)
        return false;
    // True only when both readings work and give different text; pure ASCII reads the same both
    // ways and leaves this false.
    table.otherEncodingReadable = utf8Ok && gbkOk && text != gbk;
    // When UTF-8 succeeds, GBK is taken only if the UTF-8 text has more other letters than Chinese
    // ones and the GBK text does not; otherwise UTF-8 wins.
    const bool useGbk = gbkOk && (!utf8Ok || (!readsAsChinese(text) && readsAsChinese(gbk)));
    if (useGbk)
        text = std::move(gbk);
    table.encoding = useGbk ? kGbk : kUtf8;
    return true;
}

// Looks only at the first record: a line break outside quotes ends the count. Tab wins only with
// strictly more tabs than commas, so "a,b\tc" and empty text both give a comma.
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

// A quote may open anywhere in a cell and is removed: ab"c,d"e gives the single cell abc,de.
void splitCsv(const QString& text, QChar separator, TableBuilder& table) {
    QString cell;
    int column = 0;
    bool quoted = false;
    bool rowHasContent = false;
    bool rowStarted = false;
    // The row a still-open quote began in, used for the error message.
    int quoteRow = 0;
    // The first cell of a record starts the next row, so a row exists only once it has a cell. An
    // empty cell between two separators is still stored and counted.
    const auto endCell = [&] {
        if (!rowStarted)
            rowStarted = table.startRow(table.rowNumber() + 1);
        const bool ok = rowStarted && table.setCell(column++, cell);
        cell.clear();
        return ok;
    };
    // Every line break ends a cell, so a blank line becomes a row holding one empty cell.
    const auto endRow = [&] {
        const bool ok = endCell();
        column = 0;
        rowStarted = false;
        rowHasContent = false;
        return ok;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes every character joins the cell, separators and line breaks included; a
            // doubled quote adds one quote.
            if (c != QLatin1Char('"'))
                cell += c;
            else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                cell += text[++i];
            else
                quoted = false;
            // Once one cell holds more text than the whole file may have, reading stops. `quoted`
            // stays true, so the unclosed-quote error follows.
            if (cell.size() > Characters)
                break; // the quote is not closed within any size the file may have
            continue;
        }
        bool ok = true;
        if (c == QLatin1Char('"')) {
            quoted = true;
            // When no row is started yet, the quote's cell will open the next row, hence +1.
            quoteRow = table.rowNumber() + (rowStarted ? 0 : 1);
            rowHasContent = true;
        } else if (c == separator) {
            ok = endCell();
            rowHasContent = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CRLF counts as one break; a lone CR or LF also ends the row.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ok = endRow();
        } else {
            cell += c;
            rowHasContent = true;
        }
        // Stops at the first refused row or cell; the builder already holds the message.
        if (!ok)
            return;
    }
    if (quoted) {
        table.fail(
            QStringLiteral("第 %1 行的引号（\"）没有闭合：从这里起的内容无法分成单元格。请在该行补上引号后重新导入。")
                .arg(quoteRow));
        return;
    }
    // Adds the last row when the text does not end with a line break. A trailing break leaves
    // nothing pending, so "a,b\n" and "a,b" both give one row, while "a," adds a second, empty
    // cell.
    if (rowHasContent || !cell.isEmpty())
        endRow();
}

// ---- XLSX ---------------------------------------------------------------------------------

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// Missing is kept apart from Unreadable so that optional parts, such as the shared strings and
// styles, may be absent.
enum class Part { Read, Missing, TooLarge, Unreadable };

// Reads a package entry whole. The unpacked size in the zip directory is checked against FileBytes
// before anything is inflated, and a read shorter than that size counts as Unreadable.
Part readPart(zip_t* archive, const QString& name, QByteArray& bytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    const QByteArray entry = name.toUtf8();
    if (zip_stat(archive, entry.constData(), 0, &stat) != 0)
        return Part::Missing;
    if (!(stat.valid & ZIP_STAT_SIZE))
        return Part::Unreadable;
    if (stat.size > quint64(FileBytes))
        return Part::TooLarge;
    zip_file_t* file = zip_fopen(archive, entry.constData(), 0);
    if (!file)
        return Part::Unreadable;
    bytes.resize(qsizetype(stat.size));
    const zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return got == zip_int64_t(stat.size) ? Part::Read : Part::Unreadable;
}

// Missing and Unreadable share one message.
QString partError(Part part, const QString& name) {
    if (part == Part::TooLarge)
        return QStringLiteral("工作簿中的 %1 解压后超过 %2 的上限。").arg(name, megabytes(FileBytes));
    return QStringLiteral("工作簿中的 %1 无法读取。").arg(name);
}

// The text of a string item (<si> or <is>): its <t> parts, leaving out phonetic runs.
QString stringItemText(QXmlStreamReader& xml) {
    // The end name is taken from the start element the reader stands on, so one function serves
    // both </si> and </is>.
    const QString endName = xml.name().toString();
    QString text;
    // A depth counter rather than a flag, so a nested rPh run is skipped whole.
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
        // Stops once the text passes Characters; the caller's limit check then refuses it.
        if (text.size() > Characters)
            break;
    }
    return text;
}

// The shared strings, counted as cells and characters so that a packed part cannot grow
// beyond what a sheet may hold.
QStringList sharedStrings(const QByteArray& bytes, QString& error) {
    QStringList strings;
    qint64 characters = 0;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        // Only <si> elements are items; an item's position in the list is the index a cell of type
        // s refers to.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("si"))
            continue;
        strings << stringItemText(xml);
        characters += strings.last().size();
        // The item after Cells, or a total above Characters, returns an empty list with the error
        // set.
        if (strings.size() > Cells || characters > Characters) {
            error = QStringLiteral("工作簿的共享字符串超过上限（%1 个、%2 个字符）。")
                        .arg(Cells)
                        .arg(Characters);
            return {};
        }
    }
    // An XML error keeps the strings read so far but sets the error, which ReadXlsxFile then
    // returns without rows.
    if (xml.hasError())
        error = QStringLiteral("共享字符串无法读取：") + xml.errorString();
    return strings;
}

// "AB12" -> 27 (zero-based column); -1 when there are no letters or too many.
int columnOf(QStringView reference) {
    // Letters count in base 26 with A = 1: "AB12" gives 1*26 + 2 = 28, minus one is 27. Only
    // upper-case letters count; the first other character ends the scan.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
        // A fourth letter is refused. Three letters reach at most 18277 (ZZZ), which setCell still
        // refuses against Columns.
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

// The path inside the package of the workbook's first sheet, from workbook.xml and its
// relationships; the usual name when they do not say.
QString firstSheetPath(zip_t* archive) {
    // When either part cannot be read, or no relationship matches, the usual sheet path is used.
    QByteArray workbook;
    QByteArray relations;
    if (readPart(archive, QStringLiteral("xl/workbook.xml"), workbook) != Part::Read ||
        readPart(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), relations) != Part::Read)
        return QStringLiteral("xl/worksheets/sheet1.xml");
    QString relationId;
    // Takes the id of the first <sheet> only; name() drops the namespace prefix, so r:id matches
    // "id". The loop stops once relationId is set.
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
        // A target beginning with a slash is taken from the package root; any other target is
        // taken as relative to xl/.
        if (target.startsWith(QLatin1Char('/')))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// A number format shows a date when it is one of the built-in date formats or its code
// holds a year or day outside quoted text and [..] parts.
bool isDateFormat(int id, const QString& code) {
    // Built-in format ids counted as dates whatever code the styles give them; any other id is
    // judged by its code.
    static const QSet<int> builtIn{14, 15, 16, 17, 22, 27, 28, 29, 30, 31, 34,
                                   35, 36, 50, 51, 52, 53, 54, 55, 56, 57, 58};
    if (builtIn.contains(id))
        return true;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        // Letters are lowered, so Y and D count too.
        const QChar c = code[i].toLower();
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('['))
            bracket = true;
        else if (c == QLatin1Char(']'))
            bracket = false;
        else if (!bracket && (c == QLatin1Char('y') || c == QLatin1Char('d')))
            return true;
    }
    return false;
}

// For each cell style (the s= of a cell), whether its number format is a date.
QVector<bool> dateStyles(const QByteArray& styles) {
    // Custom codes by numFmtId. They are looked up as each xf is reached, so only numFmt elements
    // earlier in the part are found.
    QHash<int, QString> codes;
    QVector<bool> dates;
    // Only xf elements inside cellXfs are cell styles; those in cellStyleXfs are passed by.
    bool inCellXfs = false;
    for (QXmlStreamReader xml(styles); !xml.atEnd();) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("numFmt"))
            codes.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                         attributes.value(QLatin1String("formatCode")).toString());
        else if (xml.name() == QLatin1String("cellXfs"))
            inCellXfs = true;
        else if (inCellXfs && xml.name() == QLatin1String("xf")) {
            const int id = attributes.value(QLatin1String("numFmtId")).toInt();
            // An entry's position in the vector is the xf's index, which is what a cell's s=
            // gives.
            dates << isDateFormat(id, codes.value(id));
        }
    }
    return dates;
}

// A date serial as the workbook counts it (from 1899-12-30, with its 1900-02-29) as yyyy-MM-dd.
QString dateOfSerial(const QString& value) {
    bool ok = false;
    const double serial = value.toDouble(&ok);
    // Text that is no number, or a serial outside 1 to 2958465, is returned unchanged.
    if (!ok || serial < 1 || serial > 2958465)
        return value;
    // The fraction is the time of day and is dropped: 45.75 formats as day 45.
    const qint64 days = qint64(std::floor(serial));
    // Serials below 61 count from one day later, so serial 1 is 1900-01-01 and 59 is 1900-02-28.
    // Serial 60, the workbook's 1900-02-29, falls on the same day as 61.
    const QDate base = days < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    return base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

// Read once from the workbook before the sheet; either list may be empty.
struct SheetContext {
    QStringList strings;
    QVector<bool> dateStyles;
};

// One <c> element: its column and text. An empty cell costs nothing.
bool readCell(QXmlStreamReader& xml, const SheetContext& context, int rowNumber,
              TableBuilder& table) {
    const auto attributes = xml.attributes();
    // A missing or unreadable r= gives -1, and the cell then goes after the last one in its row.
    const int column = columnOf(attributes.value(QLatin1String("r")));
    const QString type = attributes.value(QLatin1String("t")).toString();
    // A missing s= gives 0, the first cell style.
    const int style = attributes.value(QLatin1String("s")).toInt();
    QString value;
    // Reads to the end of this <c>, keeping the last <v> or inline string it holds. A formula's
    // <f> is passed by, so the stored result is what is read.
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
        // An index that is no number or out of range gives an empty cell, which is then skipped.
        value = ok && index >= 0 && index < context.strings.size() ? context.strings[index]
                                                                   : QString();
    } else if (type == QLatin1String("b")) {
        // Any value but "1" reads as FALSE.
        value = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (type == QLatin1String("d")) {
        // Keeps the first ten characters, the date part of an ISO date-time.
        value = value.left(10);
    } else if ((type.isEmpty() || type == QLatin1String("n")) &&
               context.dateStyles.value(style)) {
        value = dateOfSerial(value);
    }
    // An empty cell does not start its row. A row holding only empty cells therefore appears only
    // as padding once a later row is built.
    if (value.isEmpty())
        return true;
    // startRow with the same number again adds nothing, so each cell of a sheet row lands in the
    // same builder row.
    if (!table.startRow(rowNumber))
        return false;
    return table.setCell(column >= 0 ? column : int(table.rows.last().size()), value);
}

void sheetRows(const QByteArray& bytes, const SheetContext& context, TableBuilder& table) {
    QXmlStreamReader xml(bytes);
    int rowNumber = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("row")) {
            // Rows the sheet leaves out are empty rows; the numbers stay those Excel shows.
            bool numbered = false;
            const int number = xml.attributes().value(QLatin1String("r")).toInt(&numbered);
            // Rows with r=1, r=5 and then one without r get 1, 5 and 6. An r not above the
            // previous number is ignored, and the next number is used.
            rowNumber = numbered && number > rowNumber ? number : rowNumber + 1;
        } else if (xml.name() == QLatin1String("c") && rowNumber > 0) {
            // readCell consumes the whole <c>, so its child elements are never seen by this loop.
            if (!readCell(xml, context, rowNumber, table))
                return;
        }
    }
    // Reported even if rows were built; ReadXlsxFile then returns no rows.
    if (xml.hasError())
        table.fail(QStringLiteral("工作表无法读取：") + xml.errorString());
}

} // namespace

TableFile ReadCsvText(const QByteArray& bytes, const QString& encoding) {
    TableFile table;
    QByteArrayView view(bytes);
    QString text;
    // A UTF-8 BOM is dropped from the text and rules out the GBK reading.
    const bool bom = view.startsWith("\xEF\xBB\xBF");
    if (bom)
        view = view.sliced(3);
    // With a BOM and "GBK" forced, neither reading is tried, and the file is refused.
    if (!decodeCsv(view, bom, encoding, table, text)) {
        table.error = encoding.isEmpty()
                          ? QStringLiteral("文件既不是 UTF-8 也不是 GBK 编码的文本。")
                          : QStringLiteral("文件不是 %1 编码的文本。").arg(encoding);
        return table;
    }
    TableBuilder builder;
    splitCsv(text, separatorOf(text), builder);
    table.rows = std::move(builder.rows);
    table.error = builder.error;
    // A failed read returns only the message, never partial rows.
    if (!table.ok())
        table.rows.clear();
    return table;
}

TableFile ReadXlsxFile(const QString& path) {
    TableFile table;
    int errorCode = 0;
    // zip_discard as the deleter closes the archive without writing anything back. Any open
    // failure gives the same message.
    Archive archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &errorCode),
                    &zip_discard);
    if (!archive) {
        table.error = QStringLiteral("文件不是 Excel 工作簿（.xlsx）。");
        return table;
    }
    SheetContext context;
    {
        const QString name = QStringLiteral("xl/sharedStrings.xml");
        QByteArray strings;
        const Part part = readPart(archive.get(), name, strings);
        if (part != Part::Read && part != Part::Missing) // a workbook without texts has none
            return {{}, partError(part, name)};
        if (part == Part::Read)
            context.strings = sharedStrings(strings, table.error);
        if (!table.ok())
            return table;
    }
    QByteArray styles;
    // Without a readable styles part, no cell is taken as a date.
    if (readPart(archive.get(), QStringLiteral("xl/styles.xml"), styles) == Part::Read)
        context.dateStyles = dateStyles(styles);
    const QString sheetName = firstSheetPath(archive.get());
    QByteArray sheet;
    const Part part = readPart(archive.get(), sheetName, sheet);
    if (part == Part::Missing)
        return {{}, QStringLiteral("工作簿中没有可读取的工作表。")};
    if (part != Part::Read)
        return {{}, partError(part, sheetName)};
    TableBuilder builder;
    sheetRows(sheet, context, builder);
    // On a builder failure the rows are left behind, and only the message is returned.
    if (!builder.failed())
        table.rows = std::move(builder.rows);
    table.error = builder.error;
    return table;
}

TableFile ReadTableFile(const QString& path, const QString& encoding) {
    // Only the extension decides: any other extension, or none, is read as CSV.
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return ReadXlsxFile(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("文件无法打开：") + file.errorString()};
    // The size is checked before reading, so a larger file is refused without being loaded.
    if (file.size() > FileBytes)
        return {{}, QStringLiteral("文件超过 %1 的上限。").arg(megabytes(FileBytes))};
    return ReadCsvText(file.read(FileBytes), encoding);
}

bool WriteCsvFile(const QString& path, const QVector<QStringList>& rows) {
    // The BOM makes ReadCsvText read the file back as UTF-8 without weighing GBK.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList& row : rows) {
        QStringList cells;
        for (const QString& cell : row) {
            // Tabs are quoted too, because the reader takes tab as the separator when a first line
            // holds more tabs than commas outside quotes.
            const bool quote = cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
                               cell.contains(QLatin1Char('\n')) ||
                               cell.contains(QLatin1Char('\r')) || cell.contains(QLatin1Char('\t'));
            // a"b is written as "a""b".
            cells << (quote ? QLatin1Char('"') + QString(cell).replace(QLatin1Char('"'), "\"\"") +
                                  QLatin1Char('"')
                            : cell);
        }
        // Rows end with CRLF, which the reader takes as one break. An empty row becomes an empty
        // line and reads back as one empty cell.
        bytes += cells.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file in place.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}
