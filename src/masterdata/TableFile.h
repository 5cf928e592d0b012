#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// A table read from a file a school keeps its lists in: an Excel workbook (.xlsx) or a CSV
// text. Every row is a list of cell texts; rows may differ in length.
struct TableFile {
    QVector<QStringList> rows;
    QString error; // empty when the file was read
    bool ok() const { return error.isEmpty(); }
};

// Chooses the reader by the file's extension (.xlsx, otherwise CSV).
TableFile ReadTableFile(const QString& path);

// CSV in UTF-8 (with or without BOM) or, when the bytes are no UTF-8, GBK (read as GB18030,
// which contains it). Comma or tab separated (whichever the first line holds more of, outside
// quotes); quoted cells may hold separators, doubled quotes and line breaks.
TableFile ReadCsvText(const QByteArray& bytes);

// The first sheet of an .xlsx workbook: shared strings, inline strings, numbers and dates as
// the workbook stores them (a date is the stored serial number, as Excel keeps it).
TableFile ReadXlsxFile(const QString& path);

// Writes rows as CSV in UTF-8 with a BOM (so Excel reads the Chinese correctly), quoting where
// needed. False when the file cannot be written.
bool WriteCsvFile(const QString& path, const QVector<QStringList>& rows);
