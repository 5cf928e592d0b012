/*
 * Builds the SQL of the statistics screens as lines plus bound values, and reads and writes the
 * screens' remembered settings in the Main section of the config file. Each builder starts from a
 * fixed select and appends StatConditionText. That adds one and-piece per ticked condition and
 * pushes the trimmed value onto the statement's binds, so binds always follow the markers in text
 * order. Statements that union receipts and refunds call it twice: once with the receipts'
 * columns, once with RefundConditionColumns. The r and m prefixes of the latter rely on the
 * aliases in kRefundFrom. Dates are written as literals, never bound.
 */
#include "stats/StatStatements.h"

#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"

namespace {
// The section name of every setting read and written below in kConfigIni.
const QString kMain = QStringLiteral("Main");
// The refunds with the receipt each was made on (for its 复核); a refund always names one.
const QString kRefundFrom =
    QStringLiteral(" from tb_Refund r left join tb_ReceiptMain m on m.ID = r.ReceiptID ");

// " and column =?", the trimmed value bound to the marker.
QString equalsPiece(const QString& column, const QString& value, QVariantList& binds) {
    // The bind is pushed as the piece is made, so callers must build pieces left to right for the
    // binds to line up with the markers.
    binds << value.trimmed();
    return QStringLiteral(" and ") + column + QStringLiteral(" =?");
}
} // namespace

QString StatConditionKey(StatCondition condition) {
    // These keys store the ticked states. Accountant's key is StatAccount. A changed key reads the
    // default until it is written again.
    switch (condition) {
    case StatCondition::ReceiptDate:
        return QStringLiteral("StatReceiptDate");
    case StatCondition::ReceiptNO:
        return QStringLiteral("StatReceiptNO");
    case StatCondition::PayType:
        return QStringLiteral("StatPayType");
    case StatCondition::Accountant:
        return QStringLiteral("StatAccount");
    case StatCondition::Recheck:
        return QStringLiteral("StatRecheck");
    case StatCondition::Cashier:
        return QStringLiteral("StatCashier");
    }
    return QString();
}

bool ReadStatConditionTicked(StatCondition condition) {
    // Absent keys read as ticked, so a first run starts with every condition on.
    return ReadIniBool(kMain, StatConditionKey(condition), true, kConfigIni);
}

void WriteStatConditionTicked(StatCondition condition, bool ticked) {
    WriteIniBool(kMain, StatConditionKey(condition), ticked, kConfigIni);
}

int ReadStatShowStyle() {
    const int position = ReadIniInteger(kMain, kStatShowStyleKey, 0, kConfigIni);
    // The six valid positions match the six items of StatShowStyleItems. Anything else falls back
    // to 0, the table.
    return position >= 0 && position <= 5 ? position : 0;
}

void WriteStatShowStyle(int position) {
    WriteIniInteger(kMain, kStatShowStyleKey, position, kConfigIni);
}

QDate StatDefaultBeginDate(const QDate& today) {
    // QDate::addMonths clamps to the last day of a shorter month.
    return today.addMonths(-1);
}

const StatConditionColumns& ReceiptConditionColumns() {
    // Built once on the first call and shared. The order follows the struct's fields.
    static const StatConditionColumns columns{
        QStringLiteral("ReceiptDate"), QStringLiteral("ReceiptNO"), QStringLiteral("PayType"),
        QStringLiteral("Accountant"),  QStringLiteral("Recheck"),   QStringLiteral("Cashier")};
    return columns;
}

const StatConditionColumns& RefundConditionColumns() {
    // The prefixes need the r and m aliases of kRefundFrom, so these columns only work in
    // statements that include it.
    static const StatConditionColumns columns{
        QStringLiteral("r.RefundDate"), QStringLiteral("r.ReceiptNO"), QStringLiteral("r.PayType"),
        QStringLiteral("r.Accountant"), QStringLiteral("m.Recheck"),   QStringLiteral("r.Cashier")};
    return columns;
}

QString StatConditionText(const StatConditionValues& v, const StatConditionColumns& columns,
                          QVariantList& binds) {
    QString text;
    // The date is inlined as literals running from the start of begin's day to the end of end's
    // day, both days included, and adds no bind. With nothing ticked the text is empty, which
    // leaves a bare where Voided test valid.
    if (v.isTicked(StatCondition::ReceiptDate))
        text += QStringLiteral(" and (") + columns.date + QStringLiteral(" between ") +
                SqlDialect::dayStartLiteral(v.begin) + QStringLiteral(" and ") +
                SqlDialect::dayEndLiteral(v.end) + QStringLiteral(")");
    if (v.isTicked(StatCondition::ReceiptNO))
        text += equalsPiece(columns.receiptNO, v.receiptNO, binds);
    if (v.isTicked(StatCondition::PayType))
        text += equalsPiece(columns.payType, v.payType, binds);
    if (v.isTicked(StatCondition::Accountant))
        text += equalsPiece(columns.accountant, v.accountant, binds);
    if (v.isTicked(StatCondition::Recheck))
        text += equalsPiece(columns.recheck, v.recheck, binds);
    if (v.isTicked(StatCondition::Cashier))
        text += equalsPiece(columns.cashier, v.cashier, binds);
    return text;
}

QString StatConditionText(const StatConditionValues& v, const QString& receiptNoColumn,
                          QVariantList& binds) {
    // Works on a copy, since the shared columns are const. Only the receipt number column changes,
    // to m.ReceiptNO for example where the joined detail table also has a ReceiptNO.
    StatConditionColumns columns = ReceiptConditionColumns();
    columns.receiptNO = receiptNoColumn;
    return StatConditionText(v, columns, binds);
}

StatStatement ReceiptStatStatementLines(const StatConditionValues& values) {
    // ReceiptDate is kept as text 'yyyy-MM-dd HH:mm:ss'; the dialect writes it in that form.
    StatStatement statement;
    // Both halves of the union must select the same ten columns in the same order. The constant
    // Kind and the empty RefundNO fill the receipt half's places for the refund columns.
    statement.lines = {
        QStringLiteral(" select ReceiptNO, ") +
            SqlDialect::dateTimeTextOf(QStringLiteral("ReceiptDate")) +
            QStringLiteral(" as ReceiptDate, "),
        QStringLiteral(" Accountant, Recheck, Cashier, PayType, TotalMoney, Remark, ") +
            SqlDialect::quote(kReceiptKind) + QStringLiteral(" as Kind, ") +
            SqlDialect::quote(QString()) + QStringLiteral(" as RefundNO "),
        QStringLiteral(" from tb_ReceiptMain ")};
    // Voided receipts count in no total; they are listed apart (VoidedStatementLines).
    statement.lines << QStringLiteral(" where Voided = 0") +
                           StatConditionText(values, QStringLiteral("ReceiptNO"), statement.binds);
    // Refunds on their own date, paid back: their amount lowers the total.
    statement.lines << QStringLiteral(" union all ");
    statement.lines << QStringLiteral(" select r.ReceiptNO, ") +
                           SqlDialect::dateTimeTextOf(QStringLiteral("r.RefundDate")) +
                           QStringLiteral(" as ReceiptDate, ");
    // Negating TotalMoney lets a plain sum over both halves give the net figure.
    statement.lines << QStringLiteral(" r.Accountant, m.Recheck, r.Cashier, r.PayType, "
                                      "-r.TotalMoney as TotalMoney, r.Reason as Remark, ") +
                           SqlDialect::quote(kRefundKind) + QStringLiteral(" as Kind, r.RefundNO ");
    statement.lines << kRefundFrom;
    // This half's binds are appended after the receipt half's, matching the order of their markers
    // in the text.
    statement.lines << QStringLiteral(" where r.Voided = 0") +
                           StatConditionText(values, RefundConditionColumns(), statement.binds);
    return statement;
}

StatStatement SaleStatStatementLines(const StatConditionValues& values) {
    StatStatement statement;
    // Each half leaves the other's columns null. sum ignores nulls, and coalesce in NetTotal
    // treats a missing side as 0. A group with SubTotal 300 and RefundTotal 100 nets 200. A group
    // with only a refund of 50 has SubTotal null and NetTotal -50. Price is part of the grouping,
    // so one product sold at two prices gives two rows.
    statement.lines = {
        QStringLiteral(" select Product, ProUnit, Price,  "),
        QStringLiteral(" sum(Num) as TotalNum,  sum(SubTotal) as SubTotal, "),
        QStringLiteral(" sum(RefundNum) as RefundNum, sum(RefundTotal) as RefundTotal, "),
        QStringLiteral(" coalesce(sum(SubTotal), 0) - coalesce(sum(RefundTotal), 0) as NetTotal "),
        QStringLiteral(" from ( "),
        QStringLiteral(" select d.Product, d.ProUnit, d.Price, d.Num, d.SubTotal, "
                       "null as RefundNum, null as RefundTotal "),
        QStringLiteral(" from tb_ReceiptMain as m, tb_ReceiptDetail as d "),
        QStringLiteral(" where m.ReceiptNO = d.ReceiptNO and m.Voided = 0 "),
        StatConditionText(values, QStringLiteral("m.ReceiptNO"), statement.binds),
        QStringLiteral(" union all "),
        // A refund's lines count under the course item, unit and price of the line refunded.
        QStringLiteral(
            " select rd.Product, rd.ProUnit, rd.Price, null, null, rd.Num, rd.SubTotal "),
        kRefundFrom + QStringLiteral(" join tb_RefundDetail rd on rd.RefundID = r.ID "),
        QStringLiteral(" where r.Voided = 0") +
            StatConditionText(values, RefundConditionColumns(), statement.binds),
        QStringLiteral(" ) as x "), QStringLiteral(" group by Product, ProUnit, Price  ")};
    return statement;
}

StatStatement VoidedStatementLines(const StatConditionValues& values) {
    StatStatement statement;
    // Voided <> 0 is the complement of the Voided = 0 used by the statistics, so the voided rows
    // left out there are the ones listed here.
    statement.lines = {QStringLiteral(" select ReceiptNO, VoidReason "),
                       QStringLiteral(" from tb_ReceiptMain ")};
    statement.lines << QStringLiteral(" where Voided <> 0") +
                           StatConditionText(values, QStringLiteral("ReceiptNO"), statement.binds);
    statement.lines << QStringLiteral(" order by ReceiptNO ");
    return statement;
}

StatStatement VoidedRefundsStatementLines(const StatConditionValues& values) {
    StatStatement statement;
    statement.lines = {QStringLiteral(" select r.RefundNO, r.VoidReason "), kRefundFrom};
    statement.lines << QStringLiteral(" where r.Voided <> 0") +
                           StatConditionText(values, RefundConditionColumns(), statement.binds);
    statement.lines << QStringLiteral(" order by r.RefundNO ");
    return statement;
}

StatStatement RefundTotalsStatementLines(const StatConditionValues& values) {
    StatStatement statement;
    // An aggregate without group by yields one row even when nothing matches. RefundTotal is then
    // null while RefundCount is 0.
    statement.lines = {QStringLiteral(" select count(*) as RefundCount, "
                                      "sum(r.TotalMoney) as RefundTotal "),
                       kRefundFrom};
    statement.lines << QStringLiteral(" where r.Voided = 0") +
                           StatConditionText(values, RefundConditionColumns(), statement.binds);
    return statement;
}

StatStatement RefundDetailStatementLines(const QString& refundNO) {
    // Written as lines, then binds; the single marker takes refundNO. Lines come in the refund's
    // LineIndex order, and SubTotal is negated as in the receipt statistics.
    return {{QStringLiteral(" select r.ReceiptNO, rd.Product, rd.ProUnit, rd.Num, rd.Price, "
                            "-rd.SubTotal as SubTotal, r.Reason as Remark "),
             QStringLiteral(" from tb_Refund r join tb_RefundDetail rd on rd.RefundID = r.ID "),
             QStringLiteral(" where r.RefundNO =? "), QStringLiteral(" order by rd.LineIndex ")},
            {refundNO}};
}

StatStatement ReceiptDetailStatementLines(const QString& receiptNO) {
    // select * returns the table's own column names, which ReceiptDetailColumns must match.
    return {{QStringLiteral(" select * "), QStringLiteral(" from tb_ReceiptDetail "),
             QStringLiteral(" where ReceiptNO =?")},
            {receiptNO}};
}

namespace {
// Unprefixed receipt columns for EmptyResultCountsStatement. The date has none, because it is
// tested in the where clause.
QString conditionColumn(StatCondition condition) {
    switch (condition) {
    case StatCondition::ReceiptNO:
        return QStringLiteral("ReceiptNO");
    case StatCondition::PayType:
        return QStringLiteral("PayType");
    case StatCondition::Accountant:
        return QStringLiteral("Accountant");
    case StatCondition::Recheck:
        return QStringLiteral("Recheck");
    case StatCondition::Cashier:
        return QStringLiteral("Cashier");
    case StatCondition::ReceiptDate:
        break;
    }
    return QString();
}

QString conditionValue(const StatConditionValues& v, StatCondition condition) {
    switch (condition) {
    case StatCondition::ReceiptNO:
        return v.receiptNO;
    case StatCondition::PayType:
        return v.payType;
    case StatCondition::Accountant:
        return v.accountant;
    case StatCondition::Recheck:
        return v.recheck;
    case StatCondition::Cashier:
        return v.cashier;
    case StatCondition::ReceiptDate:
        break;
    }
    return QString();
}
} // namespace

QString StatConditionValueText(const StatConditionValues& values, StatCondition condition) {
    // Trimmed like the bound values, so the explanation shows exactly what was searched for.
    return conditionValue(values, condition).trimmed();
}

StatStatement EmptyResultCountsStatement(const StatConditionValues& values) {
    StatStatement statement;
    QString select = QStringLiteral(" select count(*) as PeriodCount");
    QStringList all; // every ticked condition at once
    QVariantList allBinds;
    // Each ticked text condition adds a Match column with its own marker, then MatchAll repeats
    // all the markers joined with and. Each value is therefore bound twice, once in Match order
    // and then again. With PayType and Cashier ticked, this gives Match2 and Match5, and binds
    // pay, cashier, pay, cashier.
    for (StatCondition condition : kStatConditions) {
        if (condition == StatCondition::ReceiptDate || !values.isTicked(condition))
            continue;
        const QString test = conditionColumn(condition) + QStringLiteral(" =?");
        // coalesce turns the null sum over an empty period into 0.
        select += QStringLiteral(", coalesce(sum(case when %1 then 1 else 0 end), 0) as Match%2")
                      .arg(test)
                      .arg(static_cast<int>(condition));
        statement.binds << StatConditionValueText(values, condition);
        all << test;
        allBinds << StatConditionValueText(values, condition);
    }
    // With no text condition ticked, MatchAll counts every receipt of the period, the same as
    // PeriodCount.
    if (all.isEmpty())
        select += QStringLiteral(", count(*) as MatchAll");
    else
        select += QStringLiteral(", coalesce(sum(case when %1 then 1 else 0 end), 0) as MatchAll")
                      .arg(all.join(QStringLiteral(" and ")));
    statement.binds << allBinds;
    // A fresh value set with only the date copied keeps the where clause to the period. Its binds
    // go to none, and a date piece adds no binds anyway.
    StatConditionValues period;
    period.setTicked(StatCondition::ReceiptDate, values.isTicked(StatCondition::ReceiptDate));
    period.begin = values.begin;
    period.end = values.end;
    QVariantList none;
    statement.lines = {select + QStringLiteral(" "), QStringLiteral(" from tb_ReceiptMain "),
                       QStringLiteral(" where Voided = 0") +
                           StatConditionText(period, QStringLiteral("ReceiptNO"), none)};
    return statement;
}
