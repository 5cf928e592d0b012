#include "receipts/ReceiptNumber.h"

ReceiptNumberRule ReadReceiptNumberRule() { return {}; }
bool WriteReceiptNumberRule(const ReceiptNumberRule&) { return false; }
QString DatePrefix(const QDate&) { return {}; }
QString FormReceiptNO(const ReceiptNumberRule&, const QDate&) { return {}; }
QString RunningNumberProblem(const QString&) { return {}; }
std::optional<QString> NextRunningNumber(const QString&) { return {}; }
QString GetNewReceiptNO(QString*) { return {}; }
QString GetReceiptNOBeginNum() { return {}; }
bool IncReceiptNOBeginNum(QString*) { return false; }
