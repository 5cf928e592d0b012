#pragma once
#include <QDate>
#include <QString>
#include <optional>

// Receipt numbers: custom prefix + date prefix (yyMMdd) + running number. The rule is kept in
// section "Main" of the settings file (ReceiptNOPreCustom, ReceiptNOPreDate, ReceiptNOBeginNum);
// every call reads the file afresh.
//
// Where the running number lives depends on who shares the database. On the local file (one
// desk) it is ReceiptNOBeginNum itself. On a server shared by several desks each rule's prefix
// (custom prefix + date part) has its running number in the table tb_ReceiptNOCounter, advanced
// in the transaction that stores the receipt; a prefix without a row starts from the desk's
// ReceiptNOBeginNum (with its zero padding), so a desk moved up to the server goes on counting.

class DbTransaction;

struct ReceiptNumberRule {
    QString preCustom; // empty: no custom prefix
    bool preDate = false;
    QString beginNum; // running number with its leading zeros
};

// The stored rule with the running number for today's prefix. A missing or unreadable
// ReceiptNOPreDate reads as off.
ReceiptNumberRule ReadReceiptNumberRule();
// Writes the three keys: the prefix as given, "-1"/"0", the running number as given; on a
// shared database the running number also becomes the counter of today's prefix.
bool WriteReceiptNumberRule(const ReceiptNumberRule& rule);
// The rule as the settings file holds it (ReceiptNOBeginNum as the running number).
ReceiptNumberRule ReadReceiptNumberRuleFromSettings();

QString DatePrefix(const QDate& day);                                // yyMMdd
QString RulePrefix(const ReceiptNumberRule& rule, const QDate& day); // custom + date part
QString FormReceiptNO(const ReceiptNumberRule& rule, const QDate& day);
// True when the number is one the rule formed on another day than `today`: custom prefix, a
// yyMMdd date that is not today's, then a running number. A box filled before midnight holds
// such a number; a new receipt then takes today's.
bool IsNumberOfAnotherDay(const ReceiptNumberRule& rule, const QString& receiptNO,
                          const QDate& today);

// True when the database is shared by several desks: the running numbers live in it.
bool RunningNumberInDatabase();
// The counter row of the prefix, locked until the transaction ends: its running number, or
// nothing when the prefix has no row yet. *failed is set when the select failed.
std::optional<QString> LockRunningNumberCounter(DbTransaction& tx, const QString& prefix,
                                                bool* failed);
// Sets the running number of the prefix within the transaction (the row is made when missing).
bool WriteRunningNumberCounter(DbTransaction& tx, const QString& prefix,
                               const QString& runningNumber);

// Why a running number cannot be formed or advanced: empty, not all digits, or past
// 2147483647. Empty text when it is fine.
QString RunningNumberProblem(const QString& beginNum);
// n + 1 with at least the width of the text, zero-padded: 0099 -> 0100, 9 -> 10. Nothing when
// the text is not a running number or n + 1 passes 2147483647.
std::optional<QString> NextRunningNumber(const QString& beginNum);

// Why the running number cannot be advanced (unusable, or at 2147483647); empty when it can.
QString RunningNumberAdvanceProblem(const QString& beginNum);

// The number the rule gives now (today's date from Clock). When the running number is not
// usable the number is still formed from the texts as stored and *problem gets the message.
QString GetNewReceiptNO(QString* problem = nullptr);
QString GetReceiptNOBeginNum();

// A stored receipt that already holds a number: its number, date and student.
struct ReceiptHoldingNumber {
    QString receiptNO;
    QString receiptDate; // as stored, 'yyyy-MM-dd hh:mm:ss'
    QString cardNo;
    QString studentName; // empty when the student is not in the archive
};
// The stored receipt with this number (letter case ignored, as the unique index does); nothing
// when the number is free. *failed is set when the select failed (the database layer has
// reported it).
std::optional<ReceiptHoldingNumber> StoredReceiptWithNumber(const QString& receiptNO,
                                                            bool* failed = nullptr);
// Why the rule cannot be saved: the number it gives on `day` is already held by a stored
// receipt (named in the text), or the select failed. Empty when the next receipt can use it.
QString RuleNumberTakenProblem(const ReceiptNumberRule& rule, const QDate& day);
// The rule form's 保存: refused, with nothing written, when the number the rule gives today is
// held by a stored receipt (*problem names it); otherwise the rule is written and, when it
// differs from the stored one, the change is logged with the old and the new rule. A rule that
// could not be written is told in *problem and not logged.
enum class RuleSave { Saved, NumberTaken, NotWritten, Overlaps };
RuleSave SaveReceiptNumberRule(const ReceiptNumberRule& rule, QString* problem);
// "自定义前缀 A，日期前缀 开，起始数 0000001" (the log's words for a rule).
QString DescribeReceiptNumberRule(const ReceiptNumberRule& rule);
// The local running number (ReceiptNOBeginNum) alone; false when the settings file was not
// written.
bool WriteLocalRunningNumber(const QString& beginNum);
// Advances the running number of today's prefix by one. On an unusable running number nothing is
// written, false is returned and *problem gets the message (the caller shows it).
bool IncReceiptNOBeginNum(QString* problem = nullptr);

// Refund numbers: a second rule of the same form beside the receipt rule, in the same section
// (RefundNOPreCustom, default "TF"; RefundNOPreDate; RefundNOBeginNum, default "0001"). Its
// running number lives where the receipt rule's does (Config.ini on the local file, a counter
// row per prefix on the server). A refund never takes a number a receipt holds, and the two
// rules may not be able to form the same number.
ReceiptNumberRule ReadRefundNumberRule(); // with the server's counter of today's prefix
ReceiptNumberRule ReadRefundNumberRuleFromSettings();
bool WriteRefundNumberRule(const ReceiptNumberRule& rule);
bool WriteLocalRefundRunningNumber(const QString& beginNum);
// The number the refund rule gives now.
QString GetNewRefundNO(QString* problem = nullptr);
// Why the refund running number cannot be formed or advanced; empty when it can.
QString RefundRunningNumberProblem(const QString& beginNum);
QString RefundRunningNumberAdvanceProblem(const QString& beginNum);
// Why a receipt rule and a refund rule could form the same number (one custom prefix is the
// other followed by digits only, letter case aside); empty when they never can.
QString RuleOverlapProblem(const ReceiptNumberRule& receiptRule,
                           const ReceiptNumberRule& refundRule);
// The form's 保存 of the refund rule: refused when it overlaps the receipt rule (Overlaps) or
// its next number is held by a receipt or a refund (NumberTaken); otherwise written and, when
// changed, logged ("退费单编号规则").
RuleSave SaveRefundNumberRule(const ReceiptNumberRule& rule, QString* problem);
