#pragma once
#include "report/ReportData.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

// Text of report objects: literal text with expressions in square brackets.
//   [Main."ReceiptNO"]  a field of a data set (the unquoted form [Main.ReceiptNO] counts only
//                       when the data set exists); outside its detail band a data set gives
//                       its first row
//   [Page#] [TotalPages#]  page number and page count of the receipt
//   [Line#]             the running number of the detail row
//   [PageSum(Detail."SubTotal")]  the field summed over the data set's rows on this page
//   [Date] [Time]       today's date and the time
// Anything else in brackets is literal text. A display format applies to every expression
// value: "%2.2n" (two decimals, thousands separators), "%2.2f", "%d", "%g", or a date format
// such as "yyyy 年 MM 月 dd 日".
namespace report {

struct ExpressionContext {
    const ReportData* data = nullptr;
    QString rowDataSet; // the data set the current detail band repeats for
    int row = 0;        // its current row; -1 is an empty padding row
    int line = 0;       // 1-based line number of the detail row; 0 elsewhere
    int page = 1;
    int totalPages = 1;
    QHash<QString, QVector<int>> pageRows; // lower-case data set name -> its rows on this page
};

QString EvaluateText(const QString& text, const QString& format, const ExpressionContext& context);

// One value as shown with a display format; values that do not suit the format stay as text.
QString FormatValue(const QVariant& value, const QString& format);

// Decimal text rounded to `decimals` places, halves away from zero, never through printing a
// binary double: "2.675" gives "2.68". Returns an empty text when the input is no number.
QString RoundDecimalText(const QString& decimalText, int decimals);
// A value as plain decimal text ("37.5", "-0.005"); empty when it is no number.
QString DecimalTextOf(const QVariant& value);

// The expressions of a text (the text between the brackets), for the designer's field list.
QStringList ExpressionsIn(const QString& text);

} // namespace report
