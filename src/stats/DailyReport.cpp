/*
 * Builds the daily collection report for a date range and an optional cashier. BuildDailyReport
 * reads the range's receipts and, from the audit log, who stored each one. It filters them by the
 * cashier name key and summarises them with SummariseDailyReceipts: totals, voided receipts, and
 * groups by pay type, cashier, accountant and storing user. The range's refunds are then read,
 * filtered the same way and merged into the same groups by AddDailyRefunds, which must run after
 * the receipt summary. DailyReportData flattens the result into named data sets, and
 * PrepareDailyReportDocument pairs those with the loaded template in a ReportDocument.
 */
#include "stats/DailyReport.h"

#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/SearchFileHelper.h"
#include "report/ReportXml.h"
#include "storage/ADOHelper.h"
#include "storage/AdoQuery.h"
#include "storage/NameList.h"
#include "storage/SqlDialect.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <memory>

namespace {

// Columns are looked up by name. A missing column yields a null QVariant, so the field reads as
// empty text, an amount of 0 or not voided.
DailyReceipt receiptOf(const AdoQuery& query, int row) {
    DailyReceipt r;
    const auto field = [&](const char* name) -> QVariant {
        const int column = query.columnIndex(QString::fromLatin1(name));
        return column < 0 ? QVariant() : query.value(row, column);
    };
    const auto text = [&](const char* name) { return field(name).toString(); };
    r.receiptNO = text("ReceiptNO");
    r.receiptDate = text("ReceiptDate");
    r.cardNo = text("CardNo");
    r.payType = text("PayType");
    r.accountant = text("Accountant");
    r.cashier = text("Cashier");
    // An amount CentsOf cannot convert counts as 0 cents.
    r.cents = CentsOf(field("TotalMoney").toDouble()).value_or(0);
    r.voided = field("Voided").toInt() != 0;
    r.voidReason = text("VoidReason");
    return r;
}

// Same lookup as receiptOf: a missing column gives empty text, 0 cents or not voided.
DailyRefund refundOf(const AdoQuery& query, int row) {
    DailyRefund r;
    const auto field = [&](const char* name) -> QVariant {
        const int column = query.columnIndex(QString::fromLatin1(name));
        return column < 0 ? QVariant() : query.value(row, column);
    };
    const auto text = [&](const char* name) { return field(name).toString(); };
    r.refundNO = text("RefundNO");
    r.refundDate = text("RefundDate");
    r.receiptNO = text("ReceiptNO");
    r.cardNo = text("CardNo");
    r.studentName = text("StudentName");
    r.payType = text("PayType");
    r.accountant = text("Accountant");
    r.cashier = text("Cashier");
    r.userName = text("UserName");
    r.reason = text("Reason");
    r.cents = CentsOf(field("TotalMoney").toDouble()).value_or(0);
    r.voided = field("Voided").toInt() != 0;
    r.voidReason = text("VoidReason");
    return r;
}

// Adds each refund's amount to the 退费 of its group, making the group when it has no receipts.
void addRefundsToGroups(QVector<DailyGroupTotal>& groups, const QVector<DailyRefund>& refunds,
                        QString DailyRefund::*key) {
    // The existing groups are re-keyed with DailyNameKey, so a refund for " wang " lands in a
    // receipt group named "Wang", and that group keeps the receipt's spelling.
    QMap<QString, DailyGroupTotal> byKey;
    for (const DailyGroupTotal& group : groups)
        byKey.insert(DailyNameKey(group.name), group);
    for (const DailyRefund& r : refunds) {
        const QString name = DailyGroupName((r.*key).trimmed());
        // operator[] makes an empty group when no receipt had this key. Its count stays 0, and
        // only its refund figures grow.
        DailyGroupTotal& group = byKey[DailyNameKey(name)];
        if (group.name.isEmpty())
            group.name = name;
        ++group.refundCount;
        group.refundCents += r.cents;
    }
    // The result is rebuilt in key order, so groups that exist only through refunds take their
    // place in name order.
    groups = QVector<DailyGroupTotal>(byKey.begin(), byKey.end());
}

// Groups in name order; each group's figures are summed from its receipts. Names that the
// cashier filter would take for one (case of A to Z, surrounding blanks) make one group.
QVector<DailyGroupTotal> groupTotals(const QVector<DailyReceipt>& receipts,
                                     QString DailyReceipt::*key) {
    // Keyed by DailyNameKey. The name shown is the first one seen; because SummariseDailyReceipts
    // sorts before calling this, that is the spelling on the lowest receipt number.
    QMap<QString, DailyGroupTotal> groups;
    for (const DailyReceipt& r : receipts) {
        const QString name = DailyGroupName((r.*key).trimmed());
        DailyGroupTotal& group = groups[DailyNameKey(name)];
        if (group.name.isEmpty())
            group.name = name;
        ++group.count;
        group.cents += r.cents;
    }
    return QVector<DailyGroupTotal>(groups.begin(), groups.end());
}

// " ... between <first second> and <last second>": the receipts of the report's range, found
// through ix_ReceiptMain_ReceiptDate.
QString rangeCondition(const DailyReportQuery& query, const QString& table) {
    // Both ends are inclusive, from the start of begin's day to the end of end's day. When begin
    // equals end, this covers exactly that one day.
    return QStringLiteral(" where ") + table + QStringLiteral(".ReceiptDate between ") +
           SqlDialect::dayStartLiteral(query.begin) + QStringLiteral(" and ") +
           SqlDialect::dayEndLiteral(query.end);
}

// Who stored each receipt number of `query`. Empty when the log cannot be read.
QHash<QString, QString> storingUsers(const DailyReportQuery& query) {
    // If the query fails the hash stays empty, and every receipt then shows "（未记录）" as its storing
    // user.
    const StatStatement statement = DailyStoringUsersStatement(query);
    AdoQuery rows;
    GetQuery(rows, JoinSqlLines(statement.lines), statement.binds);
    QHash<QString, QString> users;
    if (!rows.isOpen())
        return users;
    // In log order: a number stored again after a delete takes its latest store.
    for (int row = 0; row < rows.RecordCount(); ++row)
        users.insert(rows.value(row, 0).toString(), rows.value(row, 1).toString());
    return users;
}

} // namespace

QString DailyGroupName(const QString& name) {
    // Blank names share one placeholder group rather than several empty ones.
    return name.trimmed().isEmpty() ? QStringLiteral("（未填）") : name;
}

QString DailyNameKey(const QString& name) {
    // Names equal after trimming and SqlDialect::lowerAscii share one key, and so one group and
    // one cashier-filter match.
    return SqlDialect::lowerAscii(name.trimmed());
}

// Choices come in this order: the names from the cashier name list, then receipt cashiers in
// number order, then refund cashiers in the range. Blanks are skipped, and the first spelling of
// each key wins. A list that fails to load or a query that fails adds nothing.
QStringList DailyCashierChoices(const QDate& begin, const QDate& end) {
    QStringList choices;
    QSet<QString> keys;
    const auto offer = [&](const QString& name) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty() && !keys.contains(DailyNameKey(trimmed))) {
            keys.insert(DailyNameKey(trimmed));
            choices << trimmed;
        }
    };
    NamePickerEntries listed;
    if (LoadNamePickerEntries(NameTables::Cashier, listed))
        for (const QString& name : listed.names)
            offer(name);
    AdoQuery found;
    // Every row in number order, not distinct: distinct keeps one spelling of names equal but
    // for case, and which one is up to the engine; the groups show the first in number order.
    GetQuery(found, JoinSqlLines({QStringLiteral(" select r.Cashier "),
                                  QStringLiteral(" from tb_ReceiptMain r "),
                                  rangeCondition({begin, end, {}}, QStringLiteral("r")),
                                  QStringLiteral(" order by r.ReceiptNO ")}));
    for (int row = 0; found.isOpen() && row < found.RecordCount(); ++row)
        offer(found.value(row, 0).toString());
    // A cashier whose receipts are older may have refunds in the range.
    AdoQuery refunded;
    GetQuery(refunded, JoinSqlLines({QStringLiteral(" select r.Cashier from tb_Refund r "),
                                     QStringLiteral(" where r.RefundDate between ") +
                                         SqlDialect::dayStartLiteral(begin) +
                                         QStringLiteral(" and ") + SqlDialect::dayEndLiteral(end),
                                     QStringLiteral(" order by r.RefundNO ")}));
    for (int row = 0; refunded.isOpen() && row < refunded.RecordCount(); ++row)
        offer(refunded.value(row, 0).toString());
    return choices;
}

// receiptNO is compared as text, so "10" sorts before "9". Voided receipts are kept in receipts
// and count toward firstNO and lastNO, but not toward count, total or the groups. ok is set even
// when there are no receipts, and firstNO and lastNO then stay empty.
DailyReport SummariseDailyReceipts(QVector<DailyReceipt> receipts) {
    std::sort(receipts.begin(), receipts.end(), [](const DailyReceipt& a, const DailyReceipt& b) {
        return a.receiptNO < b.receiptNO;
    });
    DailyReport report;
    report.ok = true;
    QVector<DailyReceipt> counted;
    for (const DailyReceipt& r : receipts) {
        if (r.voided) {
            report.voided << r;
            continue;
        }
        counted << r;
        ++report.count;
        report.totalCents += r.cents;
    }
    if (!receipts.isEmpty()) {
        report.firstNO = receipts.first().receiptNO;
        report.lastNO = receipts.last().receiptNO;
    }
    report.byPayType = groupTotals(counted, &DailyReceipt::payType);
    report.byCashier = groupTotals(counted, &DailyReceipt::cashier);
    report.byAccountant = groupTotals(counted, &DailyReceipt::accountant);
    report.byStoredBy = groupTotals(counted, &DailyReceipt::storedBy);
    report.receipts = std::move(receipts);
    return report;
}

// Sorted by refund number. Voided refunds are set aside and count toward no total or group. The
// storing-user groups take the refund's UserName, while the others use the same field as for
// receipts.
void AddDailyRefunds(DailyReport& report, QVector<DailyRefund> refunds) {
    std::sort(refunds.begin(), refunds.end(),
              [](const DailyRefund& a, const DailyRefund& b) { return a.refundNO < b.refundNO; });
    for (DailyRefund& r : refunds) {
        if (r.voided) {
            report.voidedRefunds << std::move(r);
            continue;
        }
        ++report.refundCount;
        report.refundCents += r.cents;
        report.refunds << std::move(r);
    }
    addRefundsToGroups(report.byPayType, report.refunds, &DailyRefund::payType);
    addRefundsToGroups(report.byCashier, report.refunds, &DailyRefund::cashier);
    addRefundsToGroups(report.byAccountant, report.refunds, &DailyRefund::accountant);
    addRefundsToGroups(report.byStoredBy, report.refunds, &DailyRefund::userName);
}

StatStatement DailyRefundsStatement(const DailyReportQuery& query) {
    StatStatement statement;
    statement.lines = {
        QStringLiteral(" select r.RefundNO, ") +
            SqlDialect::dateTimeTextOf(QStringLiteral("r.RefundDate")) +
            QStringLiteral(" as RefundDate, "),
        QStringLiteral(" r.ReceiptNO, r.CardNo, r.PayType, r.Accountant, r.Cashier, r.UserName, "
                       "r.Reason, r.TotalMoney, r.Voided, r.VoidReason, "),
        QStringLiteral(" (select min(s.StudentName) from tb_Student s "
                       "where s.StudentCardNo = r.CardNo) as StudentName "),
        QStringLiteral(" from tb_Refund r "),
        QStringLiteral(" where r.RefundDate between ") + SqlDialect::dayStartLiteral(query.begin) +
            QStringLiteral(" and ") + SqlDialect::dayEndLiteral(query.end),
        QStringLiteral(" order by r.RefundNO ")};
    return statement;
}

// The statement has no binds. The cashier filter is applied afterwards in BuildDailyReport, so it
// uses the same name key as the groups.
StatStatement DailyReceiptsStatement(const DailyReportQuery& query) {
    StatStatement statement;
    statement.lines = {
        QStringLiteral(" select r.ReceiptNO, ") +
            SqlDialect::dateTimeTextOf(QStringLiteral("r.ReceiptDate")) +
            QStringLiteral(" as ReceiptDate, "),
        QStringLiteral(" r.CardNo, r.PayType, r.Accountant, r.Cashier, r.TotalMoney, r.Voided, "
                       "r.VoidReason "),
        QStringLiteral(" from tb_ReceiptMain r ")};
    statement.lines << rangeCondition(query, QStringLiteral("r"));
    statement.lines << QStringLiteral(" order by r.ReceiptNO ");
    return statement;
}

StatStatement DailyStoringUsersStatement(const DailyReportQuery& query) {
    StatStatement statement;
    // A cross join: SQLite keeps its order, the range's receipts first and then each one's log
    // rows by number. Left to choose, it walked the log by time from the range's first day to
    // today, which for an early day is nearly the whole log.
    statement.lines = {QStringLiteral(" select a.Target, a.UserName "),
                       QStringLiteral(" from tb_ReceiptMain r cross join tb_AuditLog a ")};
    statement.lines << rangeCondition(query, QStringLiteral("r"));
    // The one bind is AuditLog::kStore. Log rows older than the range's first day are not read.
    statement.lines << QStringLiteral(" and a.Target = r.ReceiptNO and a.Action = ? ") +
                           QStringLiteral(" and a.LogTime >= ") +
                           SqlDialect::dayStartLiteral(query.begin);
    statement.binds << AuditLog::kStore;
    // Ordered by time and then ID, so in storingUsers the latest store of a number overwrites the
    // earlier ones.
    statement.lines << QStringLiteral(" order by a.LogTime, a.ID ");
    return statement;
}

DailyReport BuildDailyReport(const DailyReportQuery& query) {
    const StatStatement statement = DailyReceiptsStatement(query);
    AdoQuery result;
    GetQuery(result, JoinSqlLines(statement.lines), statement.binds);
    // A failed receipt query gives a default report instead of a partial one.
    if (!result.isOpen())
        return DailyReport{};
    const QHash<QString, QString> users = storingUsers(query);
    // An empty cashier gives an empty key, which turns the filter off. A query for "Wang " matches
    // the receipts of "wang".
    const QString cashierKey = DailyNameKey(query.cashier);
    QVector<DailyReceipt> receipts;
    receipts.reserve(result.RecordCount());
    for (int row = 0; row < result.RecordCount(); ++row) {
        DailyReceipt receipt = receiptOf(result, row);
        if (!cashierKey.isEmpty() && DailyNameKey(receipt.cashier) != cashierKey)
            continue;
        receipts << std::move(receipt);
        // A receipt with no store entry in the log shows "（未记录）".
        receipts.last().storedBy =
            users.value(receipts.last().receiptNO, QStringLiteral("（未记录）"));
    }
    DailyReport report = SummariseDailyReceipts(std::move(receipts));
    report.query = query;

    const StatStatement refundStatement = DailyRefundsStatement(query);
    AdoQuery refundRows;
    GetQuery(refundRows, JoinSqlLines(refundStatement.lines), refundStatement.binds);
    // A failed refund query also discards the receipt summary already built.
    if (!refundRows.isOpen())
        return DailyReport{};
    QVector<DailyRefund> refunds;
    for (int row = 0; row < refundRows.RecordCount(); ++row) {
        DailyRefund refund = refundOf(refundRows, row);
        if (cashierKey.isEmpty() || DailyNameKey(refund.cashier) == cashierKey)
            refunds << std::move(refund);
    }
    AddDailyRefunds(report, std::move(refunds));
    return report;
}

namespace {

report::DataSet groupSet(const QString& name, const QVector<DailyGroupTotal>& groups) {
    // The row values follow the column list by position, so the two lists must be changed
    // together.
    report::DataSet set{name, {"Name", "Count", "Total", "RefundCount", "RefundTotal", "Net"}, {}};
    for (const DailyGroupTotal& group : groups)
        set.rows.push_back({group.name, group.count, FigureText(group.cents), group.refundCount,
                            FigureText(group.refundCents), FigureText(group.netCents())});
    return set;
}

report::DataSet refundSet(const DailyReport& r) {
    report::DataSet set{QStringLiteral("Refunds"),
                        {"RefundNO", "RefundDate", "ReceiptNO", "CardNo", "StudentName", "PayType",
                         "Cashier", "UserName", "Total", "Reason"},
                        {}};
    for (const DailyRefund& x : r.refunds)
        set.rows.push_back({x.refundNO, x.refundDate, x.receiptNO, x.cardNo, x.studentName,
                            x.payType, x.cashier, x.userName, FigureText(x.cents), x.reason});
    return set;
}

report::DataSet voidedRefundSet(const DailyReport& r) {
    report::DataSet set{QStringLiteral("VoidedRefunds"),
                        {"RefundNO", "RefundDate", "ReceiptNO", "Total", "VoidReason"},
                        {}};
    for (const DailyRefund& x : r.voidedRefunds)
        set.rows.push_back(
            {x.refundNO, x.refundDate, x.receiptNO, FigureText(x.cents), x.voidReason});
    return set;
}

QString rangeText(const DailyReportQuery& query) {
    const QString begin = query.begin.toString(QStringLiteral("yyyy-MM-dd"));
    // A single day shows one date; a longer range shows "begin 至 end".
    if (query.end == query.begin)
        return begin;
    return QStringLiteral("%1 至 %2").arg(begin, query.end.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace

report::ReportData DailyReportData(const DailyReport& r) {
    report::ReportData data;
    report::DataSet head{QStringLiteral("Report"),
                         {"Range", "Cashier", "Count", "FirstNO", "LastNO", "Total", "TotalBig",
                          "VoidedCount", "RefundCount", "RefundTotal", "Net", "NetBig",
                          "VoidedRefundCount"},
                         {}};
    // A single row. With no cashier filter the Cashier column shows "全部出纳", and the Big columns
    // spell amounts with MoneyToCapitalCents.
    head.rows.push_back({rangeText(r.query),
                         r.query.cashier.isEmpty() ? QStringLiteral("全部出纳") : r.query.cashier,
                         r.count, r.firstNO, r.lastNO, FigureText(r.totalCents),
                         MoneyToCapitalCents(r.totalCents), int(r.voided.size()), r.refundCount,
                         FigureText(r.refundCents), FigureText(r.netCents()),
                         MoneyToCapitalCents(r.netCents()), int(r.voidedRefunds.size())});
    data.setDataSet(std::move(head));
    data.setDataSet(groupSet(QStringLiteral("ByPayType"), r.byPayType));
    data.setDataSet(groupSet(QStringLiteral("ByCashier"), r.byCashier));
    data.setDataSet(groupSet(QStringLiteral("ByAccountant"), r.byAccountant));
    data.setDataSet(groupSet(QStringLiteral("ByStoredBy"), r.byStoredBy));
    report::DataSet voided{QStringLiteral("Voided"),
                           {"ReceiptNO", "ReceiptDate", "Cashier", "Total", "VoidReason"},
                           {}};
    for (const DailyReceipt& v : r.voided)
        voided.rows.push_back(
            {v.receiptNO, v.receiptDate, v.cashier, FigureText(v.cents), v.voidReason});
    data.setDataSet(std::move(voided));
    data.setDataSet(refundSet(r));
    data.setDataSet(voidedRefundSet(r));
    report::DataSet receipts{QStringLiteral("Receipts"),
                             {"ReceiptNO", "ReceiptDate", "CardNo", "PayType", "Accountant",
                              "Cashier", "Total", "Status", "StoredBy"},
                             {}};
    // Every receipt is listed, including voided ones, which carry "已作废" in Status.
    for (const DailyReceipt& x : r.receipts)
        receipts.rows.push_back({x.receiptNO, x.receiptDate, x.cardNo, x.payType, x.accountant,
                                 x.cashier, FigureText(x.cents),
                                 x.voided ? QStringLiteral("已作废") : QString(), x.storedBy});
    data.setDataSet(std::move(receipts));
    return data;
}

QString DailyReportTemplatePath() {
    return QDir(TemplateFolder()).filePath(QStringLiteral("报表/收款日报.fr3"));
}

bool PrepareDailyReportDocument(const DailyReport& report, report::ReportDocument& document,
                                QString* error) {
    // The document is cleared first, so when the template fails to load it is left empty.
    document.clear();
    document.setTitle(QStringLiteral("收款日报"));
    auto layout = std::make_shared<report::ReportTemplate>();
    // The template is loaded from the file on every call.
    if (!report::LoadTemplateFile(DailyReportTemplatePath(), *layout, error))
        return false;
    document.append(std::move(layout), DailyReportData(report));
    return true;
}
