#pragma once
#include <QString>
#include <QStringList>

#include <optional>

// Money amounts of the receipt desk. Amounts are whole cents (qint64); texts are read as exact
// decimals and rounded to cents half away from zero on the value as typed (1.005 gives 1.01),
// never by printing a binary double. Amounts must stay below 10^12 yuan in size.

inline constexpr qint64 kMoneyLimitCents = 100'000'000'000'000LL; // 10^12 yuan

// An amount read from text or computed from a line.
struct MoneyValue {
    enum Status { Ok, Empty, NotANumber, TooLarge };
    Status status = Empty;
    qint64 cents = 0;
    bool ok() const { return status == Ok; }
};

// Reads a number text ("12.5", "-3", ".5", "1e3"; blanks around are ignored) as cents.
// Empty text gives Empty; anything else that is no number (a lone "-" or ".") gives NotANumber;
// |value| of 10^12 and more gives TooLarge.
MoneyValue ParseMoney(const QString& text);
// True when the text reads as a number at all (any size).
bool IsNumberText(const QString& text);
// quantity × price, computed exactly and rounded to cents once.
MoneyValue MultiplyMoney(const QString& quantity, const QString& price);

// Figure text: two decimals, "." separator, no grouping, "-" for negatives (never "-0.00").
QString FigureText(qint64 cents);
// Figure text of a stored or typed double: the value as written with 15 significant digits is
// rounded as a decimal, so 1.005 gives 1.01 and 9.999 gives 10.00.
QString FigureTextOf(double amount);
// Cents of a stored or typed double, rounded as FigureTextOf rounds it; none for a value that is
// no finite number or whose cents do not fit in qint64.
std::optional<qint64> CentsOf(double amount);
// Figure text of a number text; an empty text stays empty; non-numbers give an empty text.
QString FigureTextOf(const QString& numberText);

// Capital text: 壹拾贰元伍角零分, "负" in front of negatives. Every place is written, zeros too.
// Amounts of 10^12 and more have no unit for their places: the result is then empty.
QString MoneyToCapital(double amount);
QString MoneyToCapitalCents(qint64 cents);
// Cents of a capital text written in any of the usual ways, not only MoneyToCapitalCents's:
// zeros written or left out (壹佰元零角零分, 壹佰元整, 壹佰零伍元), 圆 for 元, 十/百/千 or
// 拾/佰/仟, 萬/億, 整 or 正 at the end, "负" in front; blanks are ignored. None for a text that
// is not such an amount (a unit out of order, two digits in a row, an unknown character).
std::optional<qint64> CentsOfCapital(const QString& capital);

// One character of the text counted from its right end (place 1 = last character), "￥" just
// above the leading character, empty above that.
QString GetMoneyDigit(const QString& text, int place);
// The digit columns of a line amount's figure text: [0] is Money1 (fen) ... [8] is Money9.
QStringList MoneyDigitColumns(const QString& figureText);

// The message for an amount of 10^12 yuan or more.
QString AmountTooLargeMessage();

// The recomputation of the line grid after a key in the quantity or price column, a pick or a
// clearing. Columns as in the line grid: 3 quantity, 4 price, 5 amount.
struct ReceiptTotalInput {
    int currentColumn = 0;
    int currentLine = -1; // index into amounts of the current line (-1: none)
    QString quantity;     // of the current line
    QString price;        // of the current line
    QStringList amounts;  // amount cells of every line, in grid order
};
struct ReceiptTotalResult {
    bool changed = false;           // false: neither line amount nor total changes
    bool lineAmountChanged = false; // the current line's amount becomes lineAmount
    QString lineAmount;
    QString total;   // figure text of the new total (when changed)
    QString message; // non-empty when the clerk must be told (amount too large)
};
// A lone "-" or a non-number in quantity or price changes nothing; in column 3 or 4 with both
// filled the line amount becomes quantity × price; the total sums every non-empty amount cell.
// When the line amount or the total would reach 10^12 yuan nothing changes and message says so.
ReceiptTotalResult RecalcReceiptTotal(const ReceiptTotalInput& input);
