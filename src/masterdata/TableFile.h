#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// A table read from a file a school keeps its lists in: an Excel workbook (.xlsx) or a CSV
// text. Every row is a list of cell texts; rows may differ in length.
struct TableFile {
    QVector<QStringList> rows;
    QString error; // empty when the file was read
    // A CSV's encoding as read ("UTF-8" or "GBK"), and whether its bytes also read cleanly in
    // the other one (then the clerk may switch); empty and false for a workbook.
    QString encoding;
    bool otherEncodingReadable = false;
    bool ok() const { return error.isEmpty(); }
};

// What a file may make, so that a small hostile file cannot take the memory: rows, columns
// (counting the empty cells before a value), cells and characters built. Beyond any of them
// the file is refused with the limit and the row it was reached in.
namespace TableLimits {
inline constexpr int Rows = 100000;
inline constexpr int Columns = 1024;
inline constexpr qint64 Cells = 1000000;
inline constexpr qint64 Characters = 16LL << 20;
inline constexpr qint64 FileBytes = 16LL << 20;  // a CSV file or a workbook's part, unpacked
} // namespace TableLimits

// Chooses the reader by the file's extension (.xlsx, otherwise CSV). `encoding` ("UTF-8" or
// "GBK") forces a CSV's reading; empty lets the reader choose.
TableFile ReadTableFile(const QString& path, const QString& encoding = {});

// CSV in UTF-8 (with or without BOM) or GBK (read as GB18030, which contains it). When the
// bytes read cleanly both ways, the reading with more Chinese characters is chosen (GBK text
// often is valid UTF-8 of Latin and Greek letters). Comma or tab separated (whichever the
// first line holds more of, outside quotes); quoted cells may hold separators, doubled quotes
// and line breaks; a quote never closed refuses the file, naming the row it opened in.
TableFile ReadCsvText(const QByteArray& bytes, const QString& encoding = {});

// The first sheet of an .xlsx workbook: shared strings, inline strings and numbers as the
// workbook stores them; a number whose format is a date or time comes as yyyy-MM-dd.
TableFile ReadXlsxFile(const QString& path);

// Writes rows as CSV in UTF-8 with a BOM (so Excel reads the Chinese correctly), quoting where
// needed. False when the file cannot be written.
bool WriteCsvFile(const QString& path, const QVector<QStringList>& rows);
