#include "stats/DailyReport.h"

#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/SearchFileHelper.h"
#include "report/ReportXml.h"
#include "storage/ADOHelper.h"
#include "storage/AdoQuery.h"
#include "storage/SqlDialect.h"

#include <QDir>
#include <QMap>
#include <algorithm>
#include <memory>

namespace {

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
    r.cents = CentsOf(field("TotalMoney").toDouble()).value_or(0);
    r.voided = field("Voided").toInt() != 0;
    r.voidReason = text("VoidReason");
    return r;
}

// Groups in name order; each group's figures are summed from its receipts.
QVector<DailyGroupTotal> groupTotals(const QVector<DailyReceipt>& receipts,
                                     QString DailyReceipt::*key) {
    QMap<QString, DailyGroupTotal> groups;
    for (const DailyReceipt& r : receipts) {
        DailyGroupTotal& group = groups[DailyGroupName(r.*key)];
        group.name = DailyGroupName(r.*key);
        ++group.count;
        group.cents += r.cents;
    }
    return QVector<DailyGroupTotal>(groups.begin(), groups.end());
}

// " ... between <first second> and <last second> [and <cashier> = ?]": the receipts of the
// report's range, found through ix_ReceiptMain_ReceiptDate.
QString rangeCondition(const DailyReportQuery& query, const QString& table, QVariantList& binds) {
    QString text = QStringLiteral(" where ") + table + QStringLiteral(".ReceiptDate between ") +
                   SqlDialect::dayStartLiteral(query.begin) + QStringLiteral(" and ") +
                   SqlDialect::dayEndLiteral(query.end);
    if (!query.cashier.isEmpty()) {
        text += QStringLiteral(" and ") + table + QStringLiteral(".Cashier = ? ");
        binds << query.cashier;
    }
    return text;
}

// Who stored each receipt number of `query`. Empty when the log cannot be read.
QHash<QString, QString> storingUsers(const DailyReportQuery& query) {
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
    return name.trimmed().isEmpty() ? QStringLiteral("（未填）") : name;
}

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

StatStatement DailyReceiptsStatement(const DailyReportQuery& query) {
    StatStatement statement;
    statement.lines = {
        QStringLiteral(" select r.ReceiptNO, ") +
            SqlDialect::dateTimeTextOf(QStringLiteral("r.ReceiptDate")) +
            QStringLiteral(" as ReceiptDate, "),
        QStringLiteral(" r.CardNo, r.PayType, r.Accountant, r.Cashier, r.TotalMoney, r.Voided, "
                       "r.VoidReason "),
        QStringLiteral(" from tb_ReceiptMain r ")};
    statement.lines << rangeCondition(query, QStringLiteral("r"), statement.binds);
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
    statement.lines << rangeCondition(query, QStringLiteral("r"), statement.binds);
    statement.lines << QStringLiteral(" and a.Target = r.ReceiptNO and a.Action = ? ") +
                           QStringLiteral(" and a.LogTime >= ") +
                           SqlDialect::dayStartLiteral(query.begin);
    statement.binds << AuditLog::kStore;
    statement.lines << QStringLiteral(" order by a.LogTime, a.ID ");
    return statement;
}

DailyReport BuildDailyReport(const DailyReportQuery& query) {
    const StatStatement statement = DailyReceiptsStatement(query);
    AdoQuery result;
    GetQuery(result, JoinSqlLines(statement.lines), statement.binds);
    if (!result.isOpen())
        return DailyReport{};
    const QHash<QString, QString> users = storingUsers(query);
    QVector<DailyReceipt> receipts;
    receipts.reserve(result.RecordCount());
    for (int row = 0; row < result.RecordCount(); ++row) {
        receipts << receiptOf(result, row);
        receipts.last().storedBy =
            users.value(receipts.last().receiptNO, QStringLiteral("（未记录）"));
    }
    DailyReport report = SummariseDailyReceipts(std::move(receipts));
    report.query = query;
    return report;
}

namespace {

report::DataSet groupSet(const QString& name, const QVector<DailyGroupTotal>& groups) {
    report::DataSet set{name, {"Name", "Count", "Total"}, {}};
    for (const DailyGroupTotal& group : groups)
        set.rows.push_back({group.name, group.count, FigureText(group.cents)});
    return set;
}

QString rangeText(const DailyReportQuery& query) {
    const QString begin = query.begin.toString(QStringLiteral("yyyy-MM-dd"));
    if (query.end == query.begin)
        return begin;
    return QStringLiteral("%1 至 %2").arg(begin, query.end.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace

report::ReportData DailyReportData(const DailyReport& r) {
    report::ReportData data;
    report::DataSet head{
        QStringLiteral("Report"),
        {"Range", "Cashier", "Count", "FirstNO", "LastNO", "Total", "TotalBig", "VoidedCount"},
        {}};
    head.rows.push_back({rangeText(r.query),
                         r.query.cashier.isEmpty() ? QStringLiteral("全部出纳") : r.query.cashier,
                         r.count, r.firstNO, r.lastNO, FigureText(r.totalCents),
                         MoneyToCapitalCents(r.totalCents), int(r.voided.size())});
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
    report::DataSet receipts{QStringLiteral("Receipts"),
                             {"ReceiptNO", "ReceiptDate", "CardNo", "PayType", "Accountant",
                              "Cashier", "Total", "Status", "StoredBy"},
                             {}};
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
    document.clear();
    auto layout = std::make_shared<report::ReportTemplate>();
    if (!report::LoadTemplateFile(DailyReportTemplatePath(), *layout, error))
        return false;
    document.append(std::move(layout), DailyReportData(report));
    return true;
}
