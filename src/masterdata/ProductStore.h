#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Course items (tb_Product): code, name, unit, price and remark. Texts are stored exactly as
// given, but for the code, which is stored half-width (HalfWidth.h) as the picker matches it;
// the price only as a checked number.

inline const QString kProductTable = QStringLiteral("tb_Product");
// Asked before a course item is deleted, as before a student is.
inline const QString kDeleteProductQuestion =
    QStringLiteral("即将删除所选课程项目，删除后无法恢复！\r\r选【是】执行删除，选【否】取消操作");

// Grid columns: 序号, ID (hidden), 助记码, 课程项目, 单位, 单价, 备注.
namespace ProductColumns {
enum { Number, ID, Code, Name, Unit, Price, Remark, Count };
}
QStringList ProductGridCaptions();

// Every item, newest ID first, as grid rows: running number 1, 2, 3 ..., then ID, code, name,
// unit, price (the stored number's plain text, no fixed decimals) and remark. A select that
// cannot run throws AppError (the command ends, the grid keeps what it held).
QVector<QStringList> LoadProductRows();
// The same records for a grid that reads them a page at a time (RecordPages.h), newest first.
struct RecordSource;
RecordSource ProductRecords();

// The price as typed, when it is a plain decimal number: an optional "-", digits with at most
// one ".", at least one digit ("12", "12.5", ".5", "-3", "12."). Nothing otherwise ("", ".",
// "-", "1-", "1e5", "12,5").
std::optional<double> ParsePrice(const QString& text);
// Whether a character typed into the price box is kept: digits, "." (only while the text holds
// none), "-" anywhere, and backspace; every other character is discarded.
bool PriceKeyAccepted(const QString& currentText, QChar typed);

// True when an item of that name exists, ignoring the letter case of A to Z.
bool ProductNameExists(const QString& name);
// A price that is no number, or an ID that is no whole number, changes nothing and gives false.
bool InsertProduct(const QString& code, const QString& name, const QString& unit,
                   const QString& price, const QString& remark);
bool UpdateProduct(const QString& idText, const QString& code, const QString& name,
                   const QString& unit, const QString& price, const QString& remark);
// The log row of a deletion names the item (code and name).
bool DeleteProduct(const QString& idText);
