#include "receipts/Money.h"

MoneyValue ParseMoney(const QString&) { return {}; }
bool IsNumberText(const QString&) { return false; }
MoneyValue MultiplyMoney(const QString&, const QString&) { return {}; }
QString FigureText(qint64) { return {}; }
QString FigureTextOf(double) { return {}; }
QString FigureTextOf(const QString&) { return {}; }
QString MoneyToCapital(double) { return {}; }
QString MoneyToCapitalCents(qint64) { return {}; }
QString GetMoneyDigit(const QString&, int) { return {}; }
QStringList MoneyDigitColumns(const QString&) { return {}; }
QString AmountTooLargeMessage() { return {}; }
ReceiptTotalResult RecalcReceiptTotal(const ReceiptTotalInput&) { return {}; }
