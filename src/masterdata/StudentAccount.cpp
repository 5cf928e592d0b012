/*
 * Builds a student's account from the receipts and refunds stored under one card number, then
 * turns it into a summary, a caption and report data for the statement template.
 * ReadStudentAccount reads the name, the receipts, the refunds and the item totals, stopping at
 * the first select that fails. It then sorts the entries by time, runs the balance, and only then
 * sets ok. Each voided document is followed by a reversing entry, whose time comes from the audit
 * log when a void row is found there. Amounts are whole cents throughout.
 */
#include "masterdata/StudentAccount.h"

#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/PrintSetting.h"
#include "receipts/SearchFileHelper.h"
#include "report/ReportXml.h"
#include "storage/ADOHelper.h"
#include "storage/AdoQuery.h"
#include "storage/Clock.h"
#include "storage/SqlDialect.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <memory>

namespace {

// The log's action of a refund's void (a receipt's void is AuditLog::kVoid).
const QString kRefundVoidAction = QStringLiteral("作废退费");

// A NULL, or an amount CentsOf cannot convert, counts as 0 cents.
qint64 centsOf(const QVariant& amount) {
    return amount.isNull() ? 0 : CentsOf(amount.toDouble()).value_or(0);
}

// Document number → time of its newest void row in the log, for the voided documents of the
// student. Only rows written since the document's own date count: a number an earlier,
// deleted receipt had is not taken for this one. Found through ix_AuditLog_Target.
QHash<QString, QString> voidTimes(const QString& table, const QString& numberColumn,
                                  const QString& dateColumn, const QString& action,
                                  const QString& cardNo, bool* ok) {
    AdoQuery rows;
    // The query joins each voided document of the card to the log rows with its number and the
    // given action. It keeps only rows logged on or after the document's date and takes the latest
    // time per number.
    GetQuery(
        rows,
        JoinSqlLines({QStringLiteral(" select d.%1, max(a.LogTime) ").arg(numberColumn),
                      QStringLiteral(" from %1 d join tb_AuditLog a ").arg(table),
                      QStringLiteral("   on a.Target = d.%1 and a.Action = ? ").arg(numberColumn),
                      QStringLiteral("  and a.LogTime >= d.%1 ").arg(dateColumn),
                      QStringLiteral(" where d.CardNo = ? and d.Voided <> 0 "),
                      QStringLiteral(" group by d.%1 ").arg(numberColumn)}),
        QVariantList{action, cardNo});
    QHash<QString, QString> times;
    // On failure the caller's flag is cleared and an empty map returned. The callers start the
    // flag at true and treat false as a failed read.
    if (!rows.isOpen()) {
        *ok = false;
        return times;
    }
    // Keys are lowered with SqlDialect::lowerAscii so addDocument finds a number whatever its A to
    // Z letter case.
    for (int row = 0; row < rows.RecordCount(); ++row)
        times.insert(SqlDialect::lowerAscii(rows.value(row, 0).toString()),
                     rows.value(row, 1).toString());
    return times;
}

// The document and, when it is voided, its void after it.
void addDocument(QVector<AccountEntry>& entries, AccountEntry document,
                 const QHash<QString, QString>& voidTimeOf, const QString& voidReason) {
    // A voided document still enters with its full amount, and the reversal cancels it in the
    // running balance. Example: a voided receipt of 10000 cents adds +10000, then -10000.
    entries.push_back(document);
    if (!document.voided)
        return;
    AccountEntry reversal = document;
    reversal.kind = document.kind == AccountEntryKind::Receipt ? AccountEntryKind::ReceiptVoid
                                                               : AccountEntryKind::RefundVoid;
    reversal.paidCents = -document.paidCents;
    reversal.refundedCents = -document.refundedCents;
    reversal.voided = false; // the void itself stands
    reversal.note = voidReason;
    // Without a logged time the reversal keeps the document's own time. voidTimeKnown being false
    // makes AccountEntryNote say so.
    const QString logged = voidTimeOf.value(SqlDialect::lowerAscii(document.documentNO));
    reversal.voidTimeKnown = !logged.isEmpty();
    if (reversal.voidTimeKnown)
        reversal.time = logged;
    entries.push_back(reversal);
}

bool readReceipts(const QString& cardNo, QVector<AccountEntry>& entries) {
    bool ok = true;
    const QHash<QString, QString> voided =
        voidTimes(QStringLiteral("tb_ReceiptMain"), QStringLiteral("ReceiptNO"),
                  QStringLiteral("ReceiptDate"), AuditLog::kVoid, cardNo, &ok);
    AdoQuery rows;
    GetQuery(rows,
             JoinSqlLines({QStringLiteral(" select ReceiptNO, ReceiptDate, PayType, TotalMoney, "),
                           QStringLiteral("        Voided, VoidReason, Remark "),
                           QStringLiteral(" from tb_ReceiptMain where CardNo = ? "),
                           QStringLiteral(" order by ReceiptDate, ID ")}),
             QVariantList{cardNo});
    // Both selects run before any entry is added, so a failure of either one adds nothing.
    if (!ok || !rows.isOpen())
        return false;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        AccountEntry e;
        e.kind = AccountEntryKind::Receipt;
        e.documentNO = rows.AsString(QStringLiteral("ReceiptNO"));
        e.time = rows.AsString(QStringLiteral("ReceiptDate"));
        e.payType = rows.AsString(QStringLiteral("PayType"));
        e.paidCents = centsOf(rows.FieldByName(QStringLiteral("TotalMoney")));
        // Any nonzero Voided marks the document voided.
        e.voided = rows.AsInteger(QStringLiteral("Voided")) != 0;
        e.note = rows.AsString(QStringLiteral("Remark"));
        addDocument(entries, e, voided, rows.AsString(QStringLiteral("VoidReason")));
    }
    return true;
}

bool readRefunds(const QString& cardNo, QVector<AccountEntry>& entries) {
    bool ok = true;
    const QHash<QString, QString> voided =
        voidTimes(QStringLiteral("tb_Refund"), QStringLiteral("RefundNO"),
                  QStringLiteral("RefundDate"), kRefundVoidAction, cardNo, &ok);
    AdoQuery rows;
    GetQuery(rows,
             JoinSqlLines({QStringLiteral(" select RefundNO, RefundDate, ReceiptNO, PayType, "),
                           QStringLiteral("        TotalMoney, Voided, VoidReason, Reason "),
                           QStringLiteral(" from tb_Refund where CardNo = ? "),
                           QStringLiteral(" order by RefundDate, ID ")}),
             QVariantList{cardNo});
    if (!ok || !rows.isOpen())
        return false;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        AccountEntry e;
        e.kind = AccountEntryKind::Refund;
        e.documentNO = rows.AsString(QStringLiteral("RefundNO"));
        // A refund also carries the number of the receipt it belongs to.
        e.receiptNO = rows.AsString(QStringLiteral("ReceiptNO"));
        e.time = rows.AsString(QStringLiteral("RefundDate"));
        e.payType = rows.AsString(QStringLiteral("PayType"));
        e.refundedCents = centsOf(rows.FieldByName(QStringLiteral("TotalMoney")));
        e.voided = rows.AsInteger(QStringLiteral("Voided")) != 0;
        e.note = rows.AsString(QStringLiteral("Reason"));
        addDocument(entries, e, voided, rows.AsString(QStringLiteral("VoidReason")));
    }
    return true;
}

// Time order; at one time documents come before voids (a void whose time the log lacks sits
// at its document's time) and receipts before refunds; else as read.
void sortByTime(QVector<AccountEntry>& entries) {
    auto rank = [](const AccountEntry& e) {
        // The rank is a pair: documents (0) come before voids (1), then receipts and their voids
        // (0) before refunds and theirs (1).
        return std::pair(
            e.isVoid() ? 1 : 0,
            e.kind == AccountEntryKind::Receipt || e.kind == AccountEntryKind::ReceiptVoid ? 0 : 1);
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const AccountEntry& a, const AccountEntry& b) {
                         // Times compare as text. std::stable_sort keeps the read order among
                         // entries equal in time and rank.
                         if (a.time != b.time)
                             return a.time < b.time;
                         return rank(a) < rank(b);
                     });
}

void runBalance(StudentAccount& account) {
    qint64 balance = 0;
    for (AccountEntry& e : account.entries) {
        // Every entry moves the running balance, voided documents and reversals included. Example:
        // a receipt of 50000 cents, then a refund of 20000, gives balances 50000, then 30000.
        balance += e.paidCents - e.refundedCents;
        e.balanceCents = balance;
        // Counts and totals take documents only; reversal entries touch neither. A voided document
        // is counted as voided and left out of the paid or refunded total.
        if (e.kind == AccountEntryKind::Receipt) {
            (e.voided ? account.voidedReceiptCount : account.receiptCount) += 1;
            if (!e.voided)
                account.paidCents += e.paidCents;
        } else if (e.kind == AccountEntryKind::Refund) {
            (e.voided ? account.voidedRefundCount : account.refundCount) += 1;
            if (!e.voided)
                account.refundedCents += e.refundedCents;
        }
    }
}

// Adds the lines (Product, SubTotal) of the select to the items, paid or refunded.
bool addItemLines(const QStringList& sql, const QString& cardNo, bool refunded,
                  QVector<AccountItem>& items, QHash<QString, int>& indexOf) {
    AdoQuery rows;
    GetQuery(rows, JoinSqlLines(sql), QVariantList{cardNo});
    if (!rows.isOpen())
        return false;
    // Lines are merged by product name, ignoring A to Z letter case. The first spelling met names
    // the item, and items keep the order of first appearance.
    for (int row = 0; row < rows.RecordCount(); ++row) {
        const QString product = rows.value(row, 0).toString();
        const QString key = SqlDialect::lowerAscii(product);
        auto found = indexOf.find(key);
        if (found == indexOf.end()) {
            found = indexOf.insert(key, items.size());
            items.push_back({product, 0, 0});
        }
        AccountItem& item = items[*found];
        (refunded ? item.refundedCents : item.paidCents) += centsOf(rows.value(row, 1));
    }
    return true;
}

bool readItems(const QString& cardNo, QVector<AccountItem>& items) {
    QHash<QString, int> indexOf;
    // Receipt lines are read first, then refund lines, into the same map, so a product both paid
    // and refunded shares one item. Voided documents are left out on both sides. The refund select
    // does not run if the receipt select failed.
    return addItemLines({QStringLiteral(" select d.Product, d.SubTotal "),
                         QStringLiteral(" from tb_ReceiptMain r "),
                         QStringLiteral(" join tb_ReceiptDetail d on d.ReceiptNO = r.ReceiptNO "),
                         QStringLiteral(" where r.CardNo = ? and r.Voided = 0 "),
                         QStringLiteral(" order by r.ReceiptDate, r.ID, d.ID ")},
                        cardNo, false, items, indexOf) &&
           addItemLines({QStringLiteral(" select d.Product, d.SubTotal "),
                         QStringLiteral(" from tb_Refund f "),
                         QStringLiteral(" join tb_RefundDetail d on d.RefundID = f.ID "),
                         QStringLiteral(" where f.CardNo = ? and f.Voided = 0 "),
                         QStringLiteral(" order by f.RefundDate, f.ID, d.ID ")},
                        cardNo, true, items, indexOf);
}

bool readStudentName(StudentAccount& account) {
    AdoQuery rows;
    // Several student rows may share the card number; the one with the lowest ID gives the name.
    GetQuery(rows,
             QStringLiteral(" select StudentName from tb_Student where StudentCardNo = ? "
                            " order by ID "),
             QVariantList{account.cardNo});
    if (!rows.isOpen())
        return false;
    // A card with no student still reads as ok, with studentFound false and the name empty.
    account.studentFound = rows.RecordCount() > 0;
    if (account.studentFound)
        account.studentName = rows.value(0, 0).toString();
    return true;
}

QString amountOrEmpty(qint64 cents, bool moves) {
    // An entry shows an amount only in its own column: receipts and their voids under paid,
    // refunds and theirs under refunded.
    return moves ? FigureText(cents) : QString();
}

} // namespace

QString AccountEntryKindText(AccountEntryKind kind) {
    switch (kind) {
    case AccountEntryKind::Receipt:
        return QStringLiteral("收据");
    case AccountEntryKind::Refund:
        return QStringLiteral("退费");
    case AccountEntryKind::ReceiptVoid:
        return QStringLiteral("作废收据");
    case AccountEntryKind::RefundVoid:
        return QStringLiteral("作废退费");
    }
    // This is reached only for a value outside the four kinds.
    return QString();
}

QString AccountEntryNote(const AccountEntry& e) {
    if (e.isVoid() && !e.voidTimeKnown)
        return QStringLiteral("（作废时间未记录）") + e.note;
    return e.note;
}

StudentAccount ReadStudentAccount(const QString& cardNo) {
    StudentAccount account;
    account.cardNo = cardNo;
    // The reads run in order and stop at the first failure. The account then comes back with ok
    // false, holding whatever was read, unsorted and without balances.
    if (!readStudentName(account) || !readReceipts(cardNo, account.entries) ||
        !readRefunds(cardNo, account.entries) || !readItems(cardNo, account.items))
        return account;
    sortByTime(account.entries);
    runBalance(account);
    account.ok = true;
    return account;
}

QString StudentAccountSummary(const StudentAccount& a) {
    QString paid =
        QStringLiteral("收款 %1 元（%2 张").arg(FigureText(a.paidCents)).arg(a.receiptCount);
    if (a.voidedReceiptCount > 0)
        paid += QStringLiteral("，另作废 %1 张").arg(a.voidedReceiptCount);
    QString refunded =
        QStringLiteral("退费 %1 元（%2 笔").arg(FigureText(a.refundedCents)).arg(a.refundCount);
    if (a.voidedRefundCount > 0)
        refunded += QStringLiteral("，另作废 %1 笔").arg(a.voidedRefundCount);
    // Each clause above leaves its parenthesis open and this line closes it. The voided counts
    // appear only when nonzero.
    return QStringLiteral("%1）；%2）；余额 %3 元")
        .arg(paid, refunded, FigureText(a.balanceCents()));
}

QString StudentAccountCaption(const StudentAccount& a) {
    // Without a name the caption still shows the card number in parentheses.
    if (a.studentName.isEmpty())
        return QStringLiteral("缴费记录 - （%1）").arg(a.cardNo);
    return QStringLiteral("缴费记录 - %1（%2）").arg(a.studentName, a.cardNo);
}

report::ReportData StudentAccountData(const StudentAccount& a) {
    report::ReportData data;
    // When no print setting is loaded, the title is left empty rather than failing.
    const auto setting = LoadPrintSetting();
    report::DataSet head{QStringLiteral("Account"),
                         {"CardNo", "StudentName", "PrintDate", "Title", "Paid", "Refunded",
                          "Balance", "BalanceBig", "ReceiptCount", "VoidedReceiptCount",
                          "RefundCount", "VoidedRefundCount", "Summary"},
                         {}};
    // The values follow the field names above one by one, all from the same account.
    head.rows.push_back(
        {a.cardNo, a.studentName, Clock::now().date().toString(QStringLiteral("yyyy-MM-dd")),
         setting ? setting->receiptTitle : QString(), FigureText(a.paidCents),
         FigureText(a.refundedCents), FigureText(a.balanceCents()),
         MoneyToCapitalCents(a.balanceCents()), a.receiptCount, a.voidedReceiptCount, a.refundCount,
         a.voidedRefundCount, StudentAccountSummary(a)});
    data.setDataSet(std::move(head));
    report::DataSet entries{QStringLiteral("Entries"),
                            {"Time", "Kind", "DocumentNO", "ReceiptNO", "PayType", "Paid",
                             "Refunded", "Balance", "Status", "Note"},
                            {}};
    for (const AccountEntry& e : a.entries) {
        // Receipts and their voids put their amount under Paid; refunds and their voids put theirs
        // under Refunded, leaving the other column empty.
        const bool receiptSide =
            e.kind == AccountEntryKind::Receipt || e.kind == AccountEntryKind::ReceiptVoid;
        entries.rows.push_back(
            {e.time, AccountEntryKindText(e.kind), e.documentNO, e.receiptNO, e.payType,
             amountOrEmpty(e.paidCents, receiptSide), amountOrEmpty(e.refundedCents, !receiptSide),
             FigureText(e.balanceCents), e.voided ? QStringLiteral("已作废") : QString(),
             AccountEntryNote(e)});
    }
    data.setDataSet(std::move(entries));
    report::DataSet items{QStringLiteral("Items"), {"Product", "Paid", "Refunded", "Net"}, {}};
    for (const AccountItem& item : a.items)
        items.rows.push_back({item.product, FigureText(item.paidCents),
                              FigureText(item.refundedCents), FigureText(item.netCents())});
    data.setDataSet(std::move(items));
    return data;
}

QString StudentStatementTemplatePath() {
    // The statement layout is a fixed file below the template folder.
    return QDir(TemplateFolder()).filePath(QStringLiteral("报表/对账单（A4）.fr3"));
}

bool PrepareStudentStatement(const StudentAccount& account, report::ReportDocument& document,
                             QString* error) {
    // The document is cleared first, so when the template fails to load it is left empty and false
    // is returned.
    document.clear();
    document.setTitle(QStringLiteral("对账单"));
    auto layout = std::make_shared<report::ReportTemplate>();
    if (!report::LoadTemplateFile(StudentStatementTemplatePath(), *layout, error))
        return false;
    document.append(std::move(layout), StudentAccountData(account));
    return true;
}
