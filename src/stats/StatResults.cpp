/*
 * Turns the statistics statements into what the two screens show: grid column sets, captions,
 * notes on refunds and voided rows, an explanation of an empty search, and chart points.
 * Statements come from the builders in StatStatements and run through RunStatStatement, either
 * into an AdoQuery read by row and column or into a grid model. When a statement fails, the
 * readers return empty values: zero totals, empty lists or nullopt. Callers can therefore build
 * notes from them without checking first. EmptyResultExplanation needs counts from
 * ReadEmptyResultCounts taken with the same condition values, because both index conditions by
 * their enum place.
 */
#include "stats/StatResults.h"

#include "stats/StatFormat.h"
#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/SqlDialect.h"

namespace {
// The first column numbers the rows itself, so its field is empty: it reads nothing from the
// result.
StatColumn runningNumber() {
    return {QStringLiteral("序号"), 60, StatCellKind::RunningNumber, {}};
}
// The three helpers differ only in cell kind. Headings are UTF-8 text, and fields are Latin-1
// result column names that must match the aliases the statements select.
StatColumn text(const char* heading, int width, const char* field) {
    return {QString::fromUtf8(heading), width, StatCellKind::Text, QString::fromLatin1(field)};
}
StatColumn amount(const char* heading, int width, const char* field) {
    return {QString::fromUtf8(heading), width, StatCellKind::Amount, QString::fromLatin1(field)};
}
StatColumn dbNumber(const char* heading, int width, const char* field) {
    return {QString::fromUtf8(heading), width, StatCellKind::DbNumber, QString::fromLatin1(field)};
}
} // namespace

// The fields are the ten columns that both halves of the receipt statement's union select, so
// receipts and refunds fill the same grid. Kind and RefundNO tell them apart.
QVector<StatColumn> ReceiptStatColumns() {
    return {runningNumber(),
            text("收据编号", 150, "ReceiptNO"),
            text("开单日期", 150, "ReceiptDate"),
            text("付款方式", 250, "PayType"),
            text("会计", 100, "Accountant"),
            text("复核", 100, "Recheck"),
            text("出纳", 100, "Cashier"),
            amount("总金额", 100, "TotalMoney"),
            text("收据备注", 200, "Remark"),
            text("类型", 60, "Kind"),
            text("退费编号", 150, "RefundNO")};
}

// The fields match the tb_ReceiptDetail columns returned by select * and the aliases of the refund
// detail statement, so both kinds of detail fill this grid.
QVector<StatColumn> ReceiptDetailColumns() {
    return {runningNumber(),
            text("收据编号", 150, "ReceiptNO"),
            text("产品名称", 200, "Product"),
            text("单位", 100, "ProUnit"),
            dbNumber("数量", 100, "Num"),
            amount("单价", 100, "Price"),
            amount("金额", 100, "SubTotal"),
            text("明细备注", 200, "Remark")};
}

// The fields are the aliases of the grouped sale statement. RefundNum and RefundTotal are null for
// a group with no refunds, and TotalNum and SubTotal are null for a group with only refunds.
QVector<StatColumn> SaleStatColumns() {
    return {runningNumber(),
            text("产品名称", 250, "Product"),
            text("产品单位", 100, "ProUnit"),
            dbNumber("数量", 100, "TotalNum"),
            amount("单价", 100, "Price"),
            amount("金额", 120, "SubTotal"),
            dbNumber("退费数量", 100, "RefundNum"),
            amount("退费金额", 120, "RefundTotal"),
            amount("净额", 120, "NetTotal")};
}

bool RunStatStatement(const StatStatement& statement, AdoQuery& result) {
    // Joins the lines and runs them with the Access dialect. Success is judged by whether the
    // query ended up open, not by a return value.
    GetQuery(result, JoinSqlLines(statement.lines), statement.binds, kAccess);
    return result.isOpen();
}

bool RunStatStatement(const StatStatement& statement, StatTableModel& grid) {
    return grid.load(JoinSqlLines(statement.lines), statement.binds);
}

QString ReceiptTotalsCaption(int receiptCount, qint64 totalCents) {
    return QStringLiteral("统计结果 - 收据总数: ") + QString::number(receiptCount) +
           QStringLiteral("    销售总额: ") + CentsText(totalCents);
}

QString SaleTotalsCaption(int groupCount, qint64 totalCents) {
    return QStringLiteral("统计结果 - 记录总数: ") + QString::number(groupCount) +
           QStringLiteral("    销售总额: ") + CentsText(totalCents);
}

namespace {
// Shared by the voided receipt and voided refund readers. Both statements select the number in
// column 0 and the reason in column 1, already ordered by number. On failure the lists stay empty,
// so the notes built from them are empty too.
VoidedReceipts readVoided(const StatStatement& statement) {
    VoidedReceipts voided;
    AdoQuery result;
    if (!RunStatStatement(statement, result))
        return voided;
    for (int row = 0; row < result.RecordCount(); ++row) {
        voided.numbers << result.value(row, 0).toString(); // the receipt's or refund's number
        voided.reasons << result.value(row, 1).toString();
    }
    return voided;
}
} // namespace

VoidedReceipts ReadVoidedReceipts(const StatConditionValues& values) {
    return readVoided(VoidedStatementLines(values));
}

VoidedReceipts ReadVoidedRefunds(const StatConditionValues& values) {
    return readVoided(VoidedRefundsStatementLines(values));
}

RefundTotals ReadRefundTotals(const StatConditionValues& values) {
    RefundTotals totals;
    AdoQuery result;
    // An aggregate select returns one row even when no refund matches, so the no-row check only
    // guards an odd result. In either case the totals stay zero.
    if (!RunStatStatement(RefundTotalsStatementLines(values), result) || result.RecordCount() == 0)
        return totals;
    result.First();
    totals.count = result.AsInteger(QStringLiteral("RefundCount"));
    totals.cents = AmountToCents(result.FieldByName(QStringLiteral("RefundTotal")));
    return totals;
}

QString RefundTotalsNote(const RefundTotals& refunds) {
    // No refunds gives an empty string, so the caller can append the note unconditionally.
    if (refunds.count == 0)
        return QString();
    return QStringLiteral("    其中退费 %1 笔 共 %2 元")
        .arg(refunds.count)
        .arg(CentsText(refunds.cents));
}

std::optional<EmptyResultCounts> ReadEmptyResultCounts(const StatConditionValues& values) {
    AdoQuery result;
    // Returns nothing rather than zero counts, so a failed count is not mistaken for an empty
    // period.
    if (!RunStatStatement(EmptyResultCountsStatement(values), result) || result.RecordCount() == 0)
        return std::nullopt;
    result.First();
    EmptyResultCounts counts;
    counts.period = result.AsInteger(QStringLiteral("PeriodCount"));
    // Only ticked text conditions have a Match column, named by the condition's enum place as
    // EmptyResultCountsStatement writes it; PayType at place 2 reads Match2. Other places keep -1,
    // which EmptyResultExplanation takes as not ticked.
    for (StatCondition condition : kStatConditions) {
        const int place = static_cast<int>(condition);
        if (condition != StatCondition::ReceiptDate && values.isTicked(condition))
            counts.matching[place] = result.AsInteger(QStringLiteral("Match%1").arg(place));
    }
    counts.allMatching = result.AsInteger(QStringLiteral("MatchAll"));
    return counts;
}

namespace {
// "付款方式 = 现金"; an empty value shows as （空）.
QString conditionText(const StatConditionValues& values, StatCondition condition) {
    // Indexed by enum place, so the six labels must stay in the enum's order.
    static const char* const labels[] = {"开单日期", "收据编号", "付款方式",
                                         "会计",     "复核",     "出纳"};
    const QString value = StatConditionValueText(values, condition);
    return QString::fromUtf8(labels[static_cast<int>(condition)]) + QStringLiteral(" = ") +
           (value.isEmpty() ? QStringLiteral("（空）") : value);
}

// What the receipts the condition leaves out have instead.
QString otherwise(StatCondition condition) {
    // ReceiptDate has no text. The date never reaches here, because its matching count stays -1.
    switch (condition) {
    case StatCondition::ReceiptNO:
        return QStringLiteral("是其他编号");
    case StatCondition::PayType:
        return QStringLiteral("以其他方式付款");
    case StatCondition::Accountant:
        return QStringLiteral("由其他会计经手");
    case StatCondition::Recheck:
        return QStringLiteral("由其他复核经手");
    case StatCondition::Cashier:
        return QStringLiteral("由其他出纳经手");
    case StatCondition::ReceiptDate:
        break;
    }
    return QString();
}
} // namespace

QString EmptyResultExplanation(const StatConditionValues& values, const EmptyResultCounts& counts,
                               const QString& what) {
    const QString lead = QStringLiteral("没有找到") + what + QStringLiteral("：");
    const bool dated = values.isTicked(StatCondition::ReceiptDate);
    const QString day = QStringLiteral("yyyy-MM-dd");
    // An empty period ends the explanation early: no text condition can be blamed when there are
    // no receipts at all.
    if (counts.period == 0)
        return lead + (dated ? QStringLiteral("开单日期 %1 至 %2 之间没有收据")
                                   .arg(values.begin.toString(day), values.end.toString(day))
                             : QStringLiteral("还没有收据"));
    const QString scope =
        (dated ? QStringLiteral("该期间有 %1 张收据") : QStringLiteral("共有 %1 张收据"))
            .arg(counts.period);
    QStringList alone;    // ticked conditions that leave nothing by themselves
    QStringList together; // every ticked condition besides the date
    // The date is skipped by its -1 count. A zero count means that condition alone leaves nothing,
    // so it goes into alone. Every ticked condition goes into together for the combined message.
    for (StatCondition condition : kStatConditions) {
        const qint64 matching = counts.matching[static_cast<int>(condition)];
        if (matching < 0)
            continue;
        together << conditionText(values, condition);
        if (matching == 0)
            alone << conditionText(values, condition) + QStringLiteral(" 时没有收据（") + scope +
                         otherwise(condition) + QStringLiteral("）");
    }
    if (!alone.isEmpty())
        return lead + alone.join(QStringLiteral("；"));
    // With one ticked condition, MatchAll equals that condition's own count, so a zero would
    // already appear in alone. The size check keeps this message for real combinations.
    if (counts.allMatching == 0 && together.size() > 1)
        return lead + scope + QStringLiteral("，但没有一张同时满足 ") +
               together.join(QStringLiteral("、"));
    // Reached when receipts match every condition, so the empty search can only come from those
    // receipts having no lines.
    return lead + QStringLiteral("符合条件的 %1 张收据没有明细行").arg(counts.allMatching);
}

QString VoidedReceiptsNote(const VoidedReceipts& voided) {
    if (voided.numbers.isEmpty())
        return QString();
    // For example, 12 numbers show the first ten followed by 等, while 3 numbers show all three
    // with no suffix. The count in the text is always the full number.
    constexpr int kNumbersShown = 10;
    QString numbers = voided.numbers.mid(0, kNumbersShown).join(QStringLiteral("、"));
    if (voided.numbers.size() > kNumbersShown)
        numbers += QStringLiteral(" 等");
    return QStringLiteral("    已作废 %1 张（不计入合计）: ").arg(voided.numbers.size()) + numbers;
}

QString VoidedRefundsNote(const VoidedReceipts& voided) {
    if (voided.numbers.isEmpty())
        return QString();
    constexpr int kNumbersShown = 10;
    QString numbers = voided.numbers.mid(0, kNumbersShown).join(QStringLiteral("、"));
    if (voided.numbers.size() > kNumbersShown)
        numbers += QStringLiteral(" 等");
    return QStringLiteral("    已作废退费 %1 笔（不计入合计）: ").arg(voided.numbers.size()) +
           numbers;
}

QString VoidedReceiptsList(const VoidedReceipts& voided) {
    QStringList lines;
    for (int i = 0; i < voided.numbers.size(); ++i)
        lines << voided.numbers[i] + QStringLiteral("  作废原因: ") + voided.reasons.value(i);
    return lines.join(u'\n');
}

QString ReceiptDetailCaption(int lineCount) {
    return QStringLiteral("收据明细 - 明细总数: ") + QString::number(lineCount);
}

QString RefundDetailCaption(const QString& refundNO, int lineCount) {
    return QStringLiteral("退费明细 ") + refundNO + QStringLiteral(" - 明细总数: ") +
           QString::number(lineCount);
}

QStringList StatShowStyleItems() {
    return {QStringLiteral("数值显示"), QStringLiteral("条型图表"), QStringLiteral("饼型图表"),
            QStringLiteral("折线图表"), QStringLiteral("区域图表"), QStringLiteral("点型图表")};
}

bool IsTableStyle(const QString& styleText) {
    return styleText == QStringLiteral("数值显示");
}

std::optional<StatChartKind> ChartKindForStyle(const QString& styleText) {
    // The list position maps to the enum. Position 0 is the table, so 条型图表 at 1 becomes Bar (0)
    // and 点型图表 at 5 becomes Point (4), while an unknown text gives -1. Reordering either the list
    // or the enum breaks this.
    const int position = StatShowStyleItems().indexOf(styleText);
    if (position <= 0)
        return std::nullopt;
    return static_cast<StatChartKind>(position - 1);
}

QVector<StatChartPoint> StatChartPoints(const AdoQuery& result, const QString& labelField,
                                        const QString& valueField) {
    const int count = result.RecordCount(); // a closed result throws
    const int label = result.columnIndex(labelField);
    const int value = result.columnIndex(valueField);
    // A missing field throws, naming the first one not found; when both are missing, that is the
    // label field.
    if (label < 0 || value < 0)
        throw AppError(QStringLiteral("找不到字段 '%1'").arg(label < 0 ? labelField : valueField));
    QVector<StatChartPoint> points;
    points.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QVariant& cell = result.value(row, value);
        points.push_back(
            {result.value(row, label).toString(), cell.isNull() ? 0 : cell.toDouble()});
    }
    return points;
}

QString StatExportProposedName(const QString& screenCaption, const QDate& day) {
    // The date uses the Chinese year, month and day markers, with zero-padded month and day.
    return screenCaption + QStringLiteral("(统计时间") +
           day.toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral(")");
}
