#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>

// The six optional conditions shared by the receipt and the sales statistics, their remembered
// ticked states, and the statements the two screens run.

enum class StatCondition { ReceiptDate, ReceiptNO, PayType, Accountant, Recheck, Cashier };
inline constexpr int kStatConditionCount = 6;
inline constexpr std::array<StatCondition, kStatConditionCount> kStatConditions{
    StatCondition::ReceiptDate, StatCondition::ReceiptNO, StatCondition::PayType,
    StatCondition::Accountant,  StatCondition::Recheck,   StatCondition::Cashier};

// What the condition panel holds when the statistics run. Texts are passed as typed: the
// statement builders trim and quote them.
struct StatConditionValues {
    std::array<bool, kStatConditionCount> ticked{};
    QDate begin;
    QDate end;
    QString receiptNO;
    QString payType;
    QString accountant;
    QString recheck;
    QString cashier;

    bool isTicked(StatCondition c) const { return ticked[static_cast<int>(c)]; }
    void setTicked(StatCondition c, bool on) { ticked[static_cast<int>(c)] = on; }
};

// Settings of section "Main" in Data\Config.ini, shared by both statistics screens.
QString StatConditionKey(StatCondition condition);     // StatReceiptDate, ..., StatAccount, ...
bool ReadStatConditionTicked(StatCondition condition); // absent: ticked
void WriteStatConditionTicked(StatCondition condition, bool ticked);
inline const QString kStatShowStyleKey = QStringLiteral("StatShowStyle");
int ReadStatShowStyle(); // 0..5; absent or out of range: 0
void WriteStatShowStyle(int position);

// The date pickers' first day: one calendar month before today (the last day of that month when
// it is shorter).
QDate StatDefaultBeginDate(const QDate& today);

// A statement as lines (each ended by CR LF when run) and the values bound to its "?" markers,
// in their order.
struct StatStatement {
    QStringList lines;
    QVariantList binds;
};

// The columns a statement's conditions test: the receipts' own, or a refund's (r: tb_Refund, m:
// the receipt it was made on), whose date is its RefundDate and whose 复核 is the receipt's.
struct StatConditionColumns {
    QString date;
    QString receiptNO;
    QString payType;
    QString accountant;
    QString recheck;
    QString cashier;
};
const StatConditionColumns& ReceiptConditionColumns();
const StatConditionColumns& RefundConditionColumns();

// The condition text: one " and ..." piece per ticked condition, in the order of the
// conditions; a text condition is " and column =?", its trimmed value appended to `binds`.
QString StatConditionText(const StatConditionValues& values, const StatConditionColumns& columns,
                          QVariantList& binds);
// The same on the receipts' columns, the receipt-number piece naming `receiptNoColumn`
// (ReceiptNO or m.ReceiptNO).
QString StatConditionText(const StatConditionValues& values, const QString& receiptNoColumn,
                          QVariantList& binds);

// The 类型 of a row of the receipt statistics.
inline const QString kReceiptKind = QStringLiteral("收据");
inline const QString kRefundKind = QStringLiteral("退费");

// Both statistics leave voided receipts and voided refunds out, and count a refund on its own
// date, under its own pay type and the 会计 and 出纳 it carries (the receipt's), so the figures
// are net. The 收据编号 condition selects a receipt and the refunds made on it.
// The receipt statistics statement: the receipts (fields ReceiptNO, ReceiptDate, Accountant,
// Recheck, Cashier, PayType, TotalMoney, Remark, Kind "收据", RefundNO empty), then the refunds
// (ReceiptNO the receipt refunded, ReceiptDate the refund's date, TotalMoney the amount paid back
// as a negative, Remark the reason, Kind "退费", RefundNO).
StatStatement ReceiptStatStatementLines(const StatConditionValues& values);
// The sales statistics statement, by course item, unit and price: TotalNum and SubTotal of the
// receipts' lines, RefundNum and RefundTotal of the refunds' lines, NetTotal the difference.
StatStatement SaleStatStatementLines(const StatConditionValues& values);
// The voided receipts the conditions select (ReceiptNO, VoidReason), by number.
StatStatement VoidedStatementLines(const StatConditionValues& values);
// The voided refunds the conditions select (RefundNO, VoidReason), by number.
StatStatement VoidedRefundsStatementLines(const StatConditionValues& values);
// One row: RefundCount and RefundTotal (positive) of the refunds the conditions select.
StatStatement RefundTotalsStatementLines(const StatConditionValues& values);
// The lines of one receipt, its number bound.
StatStatement ReceiptDetailStatementLines(const QString& receiptNO);
// The lines of one refund as the receipt lines are shown (ReceiptNO the receipt refunded, Product,
// ProUnit, Num, Price, SubTotal negative, Remark the refund's reason), its number bound.
StatStatement RefundDetailStatementLines(const QString& refundNO);

// A text condition's value as the statements use it (trimmed); empty for the date.
QString StatConditionValueText(const StatConditionValues& values, StatCondition condition);
// For a search that found nothing: one count of the period's receipts (the date condition when
// ticked; voided receipts left out, as in the statistics) with, per other ticked condition, how
// many of them that condition alone keeps (columns PeriodCount and Match0..Match5, the number
// being the condition's place), and how many all of them keep together (MatchAll).
StatStatement EmptyResultCountsStatement(const StatConditionValues& values);
