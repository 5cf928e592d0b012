#include "stats/DailyReport.h"

#include "receipts/Money.h"
#include "storage/ADOHelper.h"
#include "storage/AdoQuery.h"
#include "storage/SqlDialect.h"

#include <QMap>
#include <algorithm>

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
    report.receipts = std::move(receipts);
    return report;
}

DailyReport BuildDailyReport(const DailyReportQuery& query) {
    QVariantList binds;
    QStringList lines{
        QStringLiteral(" select ReceiptNO, ") +
            SqlDialect::dateTimeTextOf(QStringLiteral("ReceiptDate")) +
            QStringLiteral(" as ReceiptDate, "),
        QStringLiteral(" CardNo, PayType, Accountant, Cashier, TotalMoney, Voided, VoidReason "),
        QStringLiteral(" from tb_ReceiptMain "),
        QStringLiteral(" where ReceiptDate between ") + SqlDialect::dayStartLiteral(query.begin) +
            QStringLiteral(" and ") + SqlDialect::dayEndLiteral(query.end)};
    if (!query.cashier.isEmpty()) {
        lines << QStringLiteral(" and Cashier = ? ");
        binds << query.cashier;
    }
    lines << QStringLiteral(" order by ReceiptNO ");
    AdoQuery result;
    GetQuery(result, JoinSqlLines(lines), binds);
    if (!result.isOpen())
        return DailyReport{};
    QVector<DailyReceipt> receipts;
    receipts.reserve(result.RecordCount());
    for (int row = 0; row < result.RecordCount(); ++row)
        receipts << receiptOf(result, row);
    return SummariseDailyReceipts(std::move(receipts));
}
