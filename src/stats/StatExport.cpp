/*
 * Writes a Qt item model's grid (heading row, then every row's cells) to an .xlsx workbook through
 * libxlsxwriter, a one-table .docx package through libzip, or an .html page. Grid is the one
 * reader of the model: it supplies headings, pixel widths, number formats, shown text and, through
 * a separate role, raw numbers. The Excel and Word writers build their file inside a temporary
 * folder, and commitCopy then streams it into the target through QSaveFile. The HTML writer
 * streams straight into a QSaveFile in chunks of about 1 MiB. All three strip characters that XML
 * 1.0 forbids. ExportStatGrid chooses the writer, logs the outcome to the audit log and wraps any
 * reason with the target path.
 */
#include "stats/StatExport.h"

#include "audit/AuditLog.h"

#include "stats/StatTableModel.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>
#include <zip.h>

#include <vector>

namespace {

// Rows in one Excel sheet; the heading takes the first, which leaves 1,048,575 for data.
constexpr int kXlsxMaxRows = 1'048'576;
// Longest text an Excel cell holds; longer texts are cut to this many UTF-16 units before
// encoding.
constexpr int kXlsxMaxString = 32'767;

// Holds only a reference to the model, so it must not outlive the model it was built from; a
// column with no width role counts as 100 pixels.
struct Grid {
    const QAbstractItemModel& model;
    int rows() const { return model.rowCount(); }
    int columns() const { return model.columnCount(); }
    QString heading(int c) const { return model.headerData(c, Qt::Horizontal).toString(); }
    int width(int c) const {
        const QVariant w = model.headerData(c, Qt::Horizontal, kStatColumnWidthRole);
        return w.isValid() ? w.toInt() : 100;
    }
    QString numberFormat(int c) const {
        return model.headerData(c, Qt::Horizontal, kStatNumberFormatRole).toString();
    }
    QString text(int r, int c) const { return model.data(model.index(r, c)).toString(); }
    // An invalid QVariant here means the cell has no numeric value and is written as its shown
    // text.
    QVariant number(int r, int c) const { return model.data(model.index(r, c), kStatNumericRole); }
};

// XML 1.0 allows no control characters other than tab, line feed and carriage return.
bool isXmlChar(ushort u) {
    // Works on UTF-16 units, so surrogate halves (0xD800 to 0xDFFF) pass as at least 0x20 and
    // characters beyond the basic plane stay whole.
    return (u >= 0x20 && u != 0xFFFE && u != 0xFFFF) || u == 0x09 || u == 0x0A || u == 0x0D;
}

// Scans first and returns the input unchanged when every unit passes; otherwise builds a copy
// without the bad units, so "a\x01b" becomes "ab".
QString withoutControlChars(const QString& text) {
    const auto bad =
        std::find_if(text.cbegin(), text.cend(), [](QChar ch) { return !isXmlChar(ch.unicode()); });
    if (bad == text.cend())
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text)
        if (isXmlChar(ch.unicode()))
            out += ch;
    return out;
}

QString xmlEscaped(const QString& text) {
    return withoutControlChars(text).toHtmlEscaped(); // & < > "
}

// The whole of the bytes, or false. A full disk first shows as a short write without an
// error; writing the rest then fails with the reason (QSaveFile alone would commit the
// shortened file).
bool writeAll(QSaveFile& out, const QByteArray& bytes) {
    // Loops because an unbuffered write may take fewer bytes than asked; a zero or negative count
    // stops the loop instead of spinning.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = out.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Opened unbuffered, so every write reaches the file at once and its failure is seen.
bool openSaveFile(QSaveFile& out, QString* error) {
    if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    *error = out.errorString();
    return false;
}

// Takes the reason before cancelWriting, which drops the temporary file and so leaves any earlier
// target untouched; returns false so callers can return it directly.
bool failWriting(QSaveFile& out, QString* error) {
    *error = out.errorString();
    out.cancelWriting();
    return false;
}

// Copies a finished file into place through QSaveFile.
bool commitCopy(const QString& builtFile, const QString& target, QString* error) {
    // Reads the built file in 1 MiB chunks (1 << 20 bytes) so a large export is never held in
    // memory whole.
    QFile in(builtFile);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QSaveFile out(target);
    if (!openSaveFile(out, error))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read with no error just comes round the loop again until atEnd; an empty read
        // with an error cancels the copy so the target is not replaced.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            out.cancelWriting();
            return false;
        }
        if (!writeAll(out, chunk))
            return failWriting(out, error);
    }
    // Only commit puts the new file in place of the target, so a failure before this line leaves
    // the earlier file as it was.
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

QString buildFolderError(const QTemporaryDir& dir) {
    return QStringLiteral("无法创建临时文件夹: ") + dir.errorString();
}

// ---- Excel ---------------------------------------------------------------------------------

QString sheetName(const QString& title) {
    // Drops the characters Excel forbids in sheet names, keeps at most 31 characters and falls
    // back to "Sheet1" when nothing is left: "收款/日报" gives "收款日报".
    QString name = title;
    for (const QChar bad : {'[', ']', ':', '*', '?', '/', '\\'})
        name.remove(bad);
    name = name.left(31).trimmed();
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

bool writeXlsx(const Grid& grid, const QString& file, const QString& title, QString* error) {
    // The +1 is the heading row, so a model of exactly 1,048,576 rows is refused before any file
    // is made.
    if (grid.rows() + 1 > kXlsxMaxRows) {
        *error = QStringLiteral("行数超过 Excel 工作表的上限 %1 行").arg(kXlsxMaxRows);
        return false;
    }
    const QByteArray fileName = QFile::encodeName(file);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go out in order; little memory for long lists
    lxw_workbook* book = workbook_new_opt(fileName.constData(), &options);
    if (!book) {
        *error = QStringLiteral("无法创建 Excel 工作簿");
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(title).toUtf8().constData());
    lxw_format* headingFormat = workbook_add_format(book);
    format_set_bold(headingFormat);
    // A column whose pattern is empty or "General" keeps a null format, so the library's default
    // applies to its numbers.
    std::vector<lxw_format*> numberFormats(grid.columns(), nullptr);
    for (int c = 0; c < grid.columns(); ++c) {
        const QString pattern = grid.numberFormat(c);
        if (!pattern.isEmpty() && pattern != QLatin1String("General")) {
            numberFormats[c] = workbook_add_format(book);
            format_set_num_format(numberFormats[c], pattern.toUtf8().constData());
        }
        // Converts pixels to Excel character widths at about 7 pixels per character: the default
        // 100 pixels gives about 14.3.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), grid.width(c) / 7.0, nullptr);
    }
    lxw_error failure = LXW_NO_ERROR;
    // Empty texts leave the cell blank. Once a write fails, later calls do nothing, so the first
    // error is the one reported.
    auto writeText = [&](int r, int c, const QString& text, lxw_format* format) {
        if (text.isEmpty() || failure != LXW_NO_ERROR)
            return;
        // A line break inside a spreadsheet cell is a line feed alone.
        QString clean = withoutControlChars(text);
        if (clean.contains(QLatin1Char('\r')))
            clean.replace(QLatin1String("\r\n"), QLatin1String("\n"))
                .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // The cut comes before encoding, so the limit counts characters, not UTF-8 bytes.
        const QByteArray utf8 = clean.left(kXlsxMaxString).toUtf8();
        failure =
            worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), utf8.constData(), format);
    };
    // The heading goes out first as row 0: in constant-memory mode rows must be written in
    // increasing order, and data rows start at 1.
    for (int c = 0; c < grid.columns(); ++c)
        writeText(0, c, grid.heading(c), headingFormat);
    // Stops taking rows after the first failed write; the workbook is still closed below so its
    // memory is freed.
    for (int r = 0; r < grid.rows() && failure == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < grid.columns(); ++c) {
            const QVariant number = grid.number(r, c);
            // Cells with a numeric value become number cells in the column's format; all others
            // are written as text.
            if (number.isValid())
                failure = worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c),
                                                 number.toDouble(), numberFormats[c]);
            else
                writeText(r + 1, c, grid.text(r, c), nullptr);
        }
    }
    const lxw_error closed = workbook_close(book); // frees the workbook in every case
    // A failure while writing cells takes precedence over the error that closing the workbook
    // reports.
    if (failure == LXW_NO_ERROR)
        failure = closed;
    if (failure != LXW_NO_ERROR) {
        *error = QString::fromUtf8(lxw_strerror(failure));
        return false;
    }
    return true;
}

// ---- Word ----------------------------------------------------------------------------------

const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";

const char* const kPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// A4 landscape with 1 cm margins, in twentieths of a point.
constexpr int kPageWidth = 16838, kPageHeight = 11906, kMargin = 567;

// Writes one run per cell, with its lines joined by w:br. A line that starts or ends with a blank
// gets xml:space="preserve", or Word would drop the blank: "a\r\n b" gives <w:t>a</w:t><w:br/><w:t
// xml:space="preserve"> b</w:t>.
void appendRunText(QString& xml, const QString& text, bool bold) {
    // Line breaks inside a cell become breaks of the run.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QString clean = withoutControlChars(text);
    const QStringList lines = clean.contains(QLatin1Char('\n')) || clean.contains(QLatin1Char('\r'))
                                  ? clean.split(lineBreak)
                                  : QStringList{clean};
    xml += QStringLiteral("<w:r>");
    if (bold)
        xml += QStringLiteral("<w:rPr><w:b/></w:rPr>");
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            xml += QStringLiteral("<w:br/>");
        const QString& line = lines[i];
        const bool keepBlanks =
            !line.isEmpty() && (line.front().isSpace() || line.back().isSpace());
        xml +=
            keepBlanks ? QStringLiteral("<w:t xml:space=\"preserve\">") : QStringLiteral("<w:t>");
        xml += line.toHtmlEscaped();
        xml += QStringLiteral("</w:t>");
    }
    xml += QStringLiteral("</w:r>");
}

// Pixel widths become twips at 15 per pixel (1440 / 96). If they exceed the usable 15704 twips
// they are scaled down proportionally: twelve 100-pixel columns total 18000, and each becomes 1500
// * 15704 / 18000 = 1308.
QByteArray documentXml(const Grid& grid) {
    const int columns = grid.columns();
    std::vector<int> widths(columns);
    int total = 0;
    for (int c = 0; c < columns; ++c)
        total += widths[c] = grid.width(c) * 15; // pixels at 96 dpi to twips
    const int usable = kPageWidth - 2 * kMargin;
    if (total > usable)
        for (int& w : widths)
            w = int(qint64(w) * usable / total);

    QByteArray out;
    QString xml;
    // Moves the markup so far into the UTF-8 result, which keeps the working QString near 1 MiB of
    // characters on long tables.
    auto flush = [&] {
        out += xml.toUtf8();
        xml.clear();
    };
    xml += QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:body><w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders>)"
        R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
        R"(<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
        R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
        R"(<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
        R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
        R"(<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
        R"(</w:tblBorders><w:tblLayout w:type="fixed"/></w:tblPr><w:tblGrid>)");
    for (int c = 0; c < columns; ++c)
        xml += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(widths[c]);
    xml += QStringLiteral("</w:tblGrid>");
    // The heading row is marked tblHeader, so Word repeats it at the top of every page of the
    // table.
    auto appendRow = [&](bool heading, auto cellText) {
        xml += heading ? QStringLiteral("<w:tr><w:trPr><w:tblHeader/></w:trPr>")
                       : QStringLiteral("<w:tr>");
        for (int c = 0; c < columns; ++c) {
            // The grid of the table gives the widths; the heading row states them as well.
            xml += heading ? QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>"
                                            "</w:tcPr><w:p>")
                                 .arg(widths[c])
                           : QStringLiteral("<w:tc><w:p>");
            const QString text = cellText(c);
            if (!text.isEmpty())
                appendRunText(xml, text, heading);
            xml += QStringLiteral("</w:p></w:tc>");
        }
        xml += QStringLiteral("</w:tr>");
    };
    appendRow(true, [&](int c) { return grid.heading(c); });
    for (int r = 0; r < grid.rows(); ++r) {
        appendRow(false, [&](int c) { return grid.text(r, c); });
        if (xml.size() > (1 << 20))
            flush();
    }
    xml += QStringLiteral("</w:tbl><w:p/><w:sectPr>"
                          "<w:pgSz w:w=\"%1\" w:h=\"%2\" w:orient=\"landscape\"/>"
                          "<w:pgMar w:top=\"%3\" w:right=\"%3\" w:bottom=\"%3\" w:left=\"%3\" "
                          "w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/>"
                          "</w:sectPr></w:body></w:document>")
               .arg(kPageWidth)
               .arg(kPageHeight)
               .arg(kMargin);
    flush();
    return out;
}

// Reads the archive's last error; valid only while the archive has not been freed.
QString zipErrorText(zip_t* archive) {
    return QString::fromLocal8Bit(zip_error_strerror(zip_get_error(archive)));
}

bool writeDocx(const Grid& grid, const QString& file, QString* error) {
    const QByteArray document = documentXml(grid);
    int code = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t zipError;
        // No archive exists to ask when opening fails, so the message is built from the returned
        // code.
        zip_error_init_with_code(&zipError, code);
        *error = QString::fromLocal8Bit(zip_error_strerror(&zipError));
        zip_error_fini(&zipError);
        return false;
    }
    // The buffers outlive zip_close, which reads them.
    const QByteArray contentTypes(kContentTypes), packageRels(kPackageRels);
    const std::pair<const char*, const QByteArray*> entries[] = {
        {"[Content_Types].xml", &contentTypes},
        {"_rels/.rels", &packageRels},
        {"word/document.xml", &document}};
    for (const auto& [name, data] : entries) {
        // The last argument 0 keeps ownership of the bytes with the QByteArray; the library only
        // reads them.
        zip_source_t* source = zip_source_buffer(archive, data->constData(), data->size(), 0);
        zip_int64_t index = -1;
        if (source)
            index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
        // The fastest deflate level: the table's markup repeats itself and packs well anyway.
        if (index < 0 ||
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) < 0) {
            // A source not yet added to the archive still belongs to this code and is freed here;
            // once added, the archive owns it. zip_discard frees the archive without writing
            // anything.
            if (source && index < 0)
                zip_source_free(source);
            *error = zipErrorText(archive);
            zip_discard(archive);
            return false;
        }
    }
    // zip_close does the actual compressing and writing; when it fails the archive is still open
    // and must be discarded.
    if (zip_close(archive) < 0) {
        *error = zipErrorText(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

// ---- HTML ----------------------------------------------------------------------------------

bool writeHtml(const Grid& grid, const QString& target, const QString& title, QString* error) {
    // The title is escaped into the <title> element; white-space: pre-wrap keeps line breaks and
    // runs of blanks in the cells.
    QSaveFile out(target);
    if (!openSaveFile(out, error))
        return false;
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>%1</title>\n<style>\n"
            "table { border-collapse: collapse; }\n"
            "th, td { border: 1px solid #999; padding: 2px 6px; white-space: pre-wrap; }\n"
            "th { background: #eee; }\n"
            "</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>")
            .arg(xmlEscaped(title));
    auto flush = [&] {
        const QByteArray bytes = html.toUtf8();
        html.clear();
        return writeAll(out, bytes);
    };
    for (int c = 0; c < grid.columns(); ++c)
        html += QStringLiteral("<th>") + xmlEscaped(grid.heading(c)) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n</thead>\n<tbody>\n");
    bool written = true;
    // Stops building rows as soon as a flush fails; the failure is handled once, below.
    for (int r = 0; r < grid.rows() && written; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < grid.columns(); ++c)
            html += QStringLiteral("<td>") + xmlEscaped(grid.text(r, c)) + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
        if (html.size() > (1 << 20))
            written = flush();
    }
    html += QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n");
    // The final flush writes whatever remains, including the closing tags; any failed write
    // cancels the save.
    if (!written || !flush())
        return failWriting(out, error);
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace

// Gives the suffix and file-dialog filter for each format, and empty settings for a value outside
// the enum.
StatExportSettings StatExportSettingsFor(StatExportFormat format) {
    switch (format) {
    case StatExportFormat::Excel:
        return {QStringLiteral("xlsx"), QStringLiteral("Excel文件 (*.xlsx)")};
    case StatExportFormat::Word:
        return {QStringLiteral("docx"), QStringLiteral("Word文件 (*.docx)")};
    case StatExportFormat::Html:
        return {QStringLiteral("html"), QStringLiteral("Html文件 (*.html)")};
    }
    return {};
}

bool ExportStatGrid(const QAbstractItemModel& model, StatExportFormat format, const QString& path,
                    const QString& title, QString* error) {
    QString reason;
    bool done = false;
    const Grid grid{model};
    if (format == StatExportFormat::Html) {
        done = writeHtml(grid, path, title, &reason);
    } else {
        // The library writes the package into a private folder; only a finished package is
        // copied into place.
        QTemporaryDir folder;
        if (!folder.isValid()) {
            reason = buildFolderError(folder);
        } else {
            // The built file is "export.xlsx" or "export.docx" inside the folder, which is removed
            // with everything in it when the QTemporaryDir goes out of scope.
            const QString built = folder.filePath(QStringLiteral("export.") +
                                                  StatExportSettingsFor(format).defaultSuffix);
            done = format == StatExportFormat::Excel ? writeXlsx(grid, built, title, &reason)
                                                     : writeDocx(grid, built, &reason);
            // The copy runs only after a complete write, so a failed build never touches the
            // target.
            done = done && commitCopy(built, path, &reason);
        }
    }
    // Both successes and failures are logged, with the title and the target path.
    AuditLog::Logged(done, AuditLog::kExport, title, path);
    // The error pointer may be null; the message names the path with the platform's separators,
    // followed by the reason.
    if (!done && error)
        *error = QStringLiteral("无法写入文件 %1: %2").arg(QDir::toNativeSeparators(path), reason);
    return done;
}
