#pragma once
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class DbTransaction;
struct ReceiptKey;

// How the audit log describes a receipt: what a store, a change and a delete write in a row's
// detail.
namespace ReceiptAuditText {

// A stored receipt as the log describes it: header fields (label, value) and one text per
// line, read in `tx`. Empty when the receipt is not stored.
struct ReceiptSnapshot {
    QVector<QPair<QString, QString>> header;
    QStringList lines;
    bool isEmpty() const { return header.isEmpty(); }
};
ReceiptSnapshot StoredReceipt(DbTransaction& tx, const QString& receiptNO);
// The whole receipt, for a store or a delete.
QString Describe(const ReceiptSnapshot& receipt);
// The header fields and lines that differ, "字段: 旧 → 新" one per line.
QString Difference(const ReceiptSnapshot& before, const ReceiptSnapshot& after);
// The entry of deleting receipts, appended in the deleting transaction before the rows go: one
// receipt is described in full; "删除所有收据" names the count and the numbers.
bool AppendDeletion(DbTransaction& tx, const QVector<ReceiptKey>& keys, bool all);

} // namespace ReceiptAuditText
