/*
 * Builds the audit log's texts for receipts. StoredReceipt reads a receipt's header and detail
 * lines, in the caller's transaction, into a snapshot. Describe renders a snapshot as "label:
 * value" lines, and Difference lists only the fields and lines whose text changed. AppendDeletion
 * writes a delete entry through AuditLog in that same transaction. It reads the stored rows, so it
 * must run before they are deleted.
 */
#include "receipts/ReceiptAuditText.h"

#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"
#include "storage/ADOHelper.h"

namespace ReceiptAuditText {

namespace {
// A null column gives an empty text rather than a figure, so a missing amount and a zero amount
// stay distinct in the log.
QString figureOrEmpty(const QVariant& value) {
    return value.isNull() ? QString() : FigureTextOf(value.toDouble());
}

// The six fields keep their places even when empty, so two lines compare as whole texts.
QString lineText(const AdoQuery& lines) {
    return QStringList{lines.AsString(QStringLiteral("Product")),
                       lines.AsString(QStringLiteral("ProUnit")),
                       figureOrEmpty(lines.FieldByName(QStringLiteral("Num"))),
                       figureOrEmpty(lines.FieldByName(QStringLiteral("Price"))),
                       figureOrEmpty(lines.FieldByName(QStringLiteral("SubTotal"))),
                       lines.AsString(QStringLiteral("Remark"))}
        .join(QStringLiteral(" | "));
}

// Labels count from one: index 0 gives "第1行".
QString lineLabel(int index) {
    return QStringLiteral("第%1行").arg(index + 1);
}

const QString kNone = QStringLiteral("(无)");
} // namespace

// A failed select and a missing receipt both give an empty snapshot. If only the lines' select
// fails, the header is kept with no lines.
ReceiptSnapshot StoredReceipt(DbTransaction& tx, const QString& receiptNO) {
    ReceiptSnapshot snapshot;
    AdoQuery header;
    if (!tx.query(header, QStringLiteral(" select * from tb_ReceiptMain where ReceiptNO = ? "),
                  {receiptNO}) ||
        header.RecordCount() == 0)
        return snapshot;
    header.First();
    const auto field = [&header](const char* column) {
        return header.AsString(QString::fromLatin1(column));
    };
    // Difference pairs header fields by position, so this order must stay the same for every
    // snapshot.
    snapshot.header = {
        {QStringLiteral("收据编号"), field("ReceiptNO")},
        {QStringLiteral("开单日期"), field("ReceiptDate")},
        {QStringLiteral("学生编号"), field("CardNo")},
        {QStringLiteral("付款方式"), field("PayType")},
        {QStringLiteral("会计"), field("Accountant")},
        {QStringLiteral("复核"), field("Recheck")},
        {QStringLiteral("出纳"), field("Cashier")},
        {QStringLiteral("总金额"), figureOrEmpty(header.FieldByName(QStringLiteral("TotalMoney")))},
        {QStringLiteral("大写金额"), field("TotalMoneyBig")},
        {QStringLiteral("收据备注"), field("Remark")},
    };
    AdoQuery lines;
    if (tx.query(lines,
                 QStringLiteral(" select Product, ProUnit, Num, Price, SubTotal, Remark "
                                " from tb_ReceiptDetail where ReceiptNO = ? order by ID "),
                 {receiptNO}))
        for (lines.First(); !lines.Eof(); lines.Next())
            snapshot.lines << lineText(lines);
    return snapshot;
}

QString Describe(const ReceiptSnapshot& receipt) {
    QStringList text;
    for (const auto& [label, value] : receipt.header)
        text << label + QStringLiteral(": ") + value;
    for (int i = 0; i < receipt.lines.size(); ++i)
        text << lineLabel(i) + QStringLiteral(": ") + receipt.lines[i];
    return text.join(QLatin1Char('\n'));
}

QString Difference(const ReceiptSnapshot& before, const ReceiptSnapshot& after) {
    QStringList text;
    const auto changed = [&text](const QString& label, const QString& was, const QString& is) {
        if (was != is)
            text << QStringLiteral("%1: %2 → %3")
                        .arg(label, was.isEmpty() ? kNone : was, is.isEmpty() ? kNone : is);
    };
    // When one side has no header (a receipt newly stored or gone), the other side's labels are
    // used and the missing values show as (无). For example, an empty before gives "收据编号: (无) →
    // R1".
    for (int i = 0; i < std::max(before.header.size(), after.header.size()); ++i) {
        const auto& field = i < after.header.size() ? after.header[i] : before.header[i];
        changed(field.first, i < before.header.size() ? before.header[i].second : QString(),
                i < after.header.size() ? after.header[i].second : QString());
    }
    // QStringList::value gives an empty text past the end, so a third line added to a two-line
    // receipt reads "第3行: (无) → …".
    for (int i = 0; i < std::max(before.lines.size(), after.lines.size()); ++i)
        changed(lineLabel(i), before.lines.value(i), after.lines.value(i));
    return text.join(QLatin1Char('\n'));
}

bool AppendDeletion(DbTransaction& tx, const QVector<ReceiptKey>& keys, bool all) {
    // Only a single receipt outside a delete-all is described in full. Any other delete logs the
    // count and the receipt numbers, one per line.
    if (!all && keys.size() == 1)
        return AuditLog::Append(tx, AuditLog::kDelete, keys.front().receiptNO,
                      Describe(StoredReceipt(tx, keys.front().receiptNO)));
    QStringList numbers;
    for (const ReceiptKey& key : keys)
        numbers << key.receiptNO;
    return AuditLog::Append(tx, all ? AuditLog::kDeleteAll : AuditLog::kDelete, QStringLiteral("%1 张收据").arg(keys.size()),
                  numbers.join(QLatin1Char('\n')));
}

} // namespace ReceiptAuditText
