#pragma once
#include <QString>
#include <optional>

// The print settings: the single row of tb_PrintSetting whose id is 1. The pictures are kept
// as full paths of picture files, loaded by whoever shows or prints them.
struct PrintSettingRow {
    QString logo;
    QString qrCode;
    QString receiptTitle;
    QString rightRemark;
    QString bottomRemark; // lines separated by CR LF
};

// The row, or nothing when it is missing (or the select failed, which the database layer
// has reported).
std::optional<PrintSettingRow> LoadPrintSetting();

// Writes all five values, each trimmed of leading and trailing blanks and line breaks (breaks
// inside the bottom remark stay). True when a row changed; the row is never inserted. A value
// the database cannot store (StorableText.h) is named in an error box and nothing is written.
bool SavePrintSetting(const PrintSettingRow& row);

// The update statement SavePrintSetting runs, seven lines joined by CR LF, with a "?" for each
// of the five values.
QString PrintSettingUpdateSql();

// Leading and trailing characters up to the blank (spaces, tabs, line breaks) removed, as the
// settings are trimmed; other white space such as the ideographic space stays.
QString TrimBlanks(const QString& text);
