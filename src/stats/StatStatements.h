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

// The condition text: one " and ..." piece per ticked condition, in the order of the
// conditions; a text condition is " and column =?", its trimmed value appended to `binds`. The
// receipt-number piece names `receiptNoColumn` (ReceiptNO or m.ReceiptNO).
QString StatConditionText(const StatConditionValues& values, const QString& receiptNoColumn,
                          QVariantList& binds);

// Both statistics leave voided receipts out.
// The receipt statistics statement: four lines, the fourth " where Voided = 0" and the
// condition text.
StatStatement ReceiptStatStatementLines(const StatConditionValues& values);
// The sales statistics statement as six lines; the fifth is the whole condition text (empty
// when no box is ticked).
StatStatement SaleStatStatementLines(const StatConditionValues& values);
// The voided receipts the conditions select (ReceiptNO, VoidReason), by number.
StatStatement VoidedStatementLines(const StatConditionValues& values);
// The lines of one receipt, its number bound.
StatStatement ReceiptDetailStatementLines(const QString& receiptNO);

// A text condition's value as the statements use it (trimmed); empty for the date.
QString StatConditionValueText(const StatConditionValues& values, StatCondition condition);
// For a search that found nothing: one count of the period's receipts (the date condition when
// ticked; voided receipts left out, as in the statistics) with, per other ticked condition, how
// many of them that condition alone keeps (columns PeriodCount and Match0..Match5, the number
// being the condition's place), and how many all of them keep together (MatchAll).
StatStatement EmptyResultCountsStatement(const StatConditionValues& values);
