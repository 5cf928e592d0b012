#pragma once
#include <QDate>
#include <QString>
#include <optional>

// Receipt numbers: custom prefix + date prefix (yyMMdd) + running number, from section "Main"
// of the settings file (ReceiptNOPreCustom, ReceiptNOPreDate, ReceiptNOBeginNum). Every call
// reads the file afresh; nothing touches the database.

struct ReceiptNumberRule {
    QString preCustom; // empty: no custom prefix
    bool preDate = false;
    QString beginNum; // running number with its leading zeros
};

// The stored rule. A missing or unreadable ReceiptNOPreDate reads as off.
ReceiptNumberRule ReadReceiptNumberRule();
// Writes the three keys: the prefix as given, "-1"/"0", the running number as given.
bool WriteReceiptNumberRule(const ReceiptNumberRule& rule);

QString DatePrefix(const QDate& day); // yyMMdd
QString FormReceiptNO(const ReceiptNumberRule& rule, const QDate& day);

// Why a running number cannot be formed or advanced: empty, not all digits, or past
// 2147483647. Empty text when it is fine.
QString RunningNumberProblem(const QString& beginNum);
// n + 1 with at least the width of the text, zero-padded: 0099 -> 0100, 9 -> 10. Nothing when
// the text is not a running number or n + 1 passes 2147483647.
std::optional<QString> NextRunningNumber(const QString& beginNum);

// The number the rule gives now (today's date from Clock). When the running number is not
// usable the number is still formed from the texts as stored and *problem gets the message.
QString GetNewReceiptNO(QString* problem = nullptr);
QString GetReceiptNOBeginNum();
// Advances the stored running number by one. On an unusable running number nothing is written,
// false is returned and *problem gets the message (the caller shows it).
bool IncReceiptNOBeginNum(QString* problem = nullptr);
