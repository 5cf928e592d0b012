#include "receipts/ui/ReceiptGridTotals.h"

void CalcReceiptTotal(QTableWidget*, QLineEdit*) {}
QVector<ReceiptLine> ReadReceiptLines(const QTableWidget*) { return {}; }
void WriteReceiptLines(QTableWidget*, const QVector<ReceiptLine>&) {}
