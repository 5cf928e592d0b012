#pragma once
#include "stats/StatStatements.h"
#include "stats/StatTableModel.h"
#include "storage/AdoQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// The grids, captions, display styles and chart points of the two statistics screens.

QVector<StatColumn> ReceiptStatColumns();   // sgMain
QVector<StatColumn> ReceiptDetailColumns(); // sgDetail
QVector<StatColumn> SaleStatColumns();      // sg1

// Runs the statement (its lines each ended by CR LF, its values bound) on the local database.
// False when the database rejected it (after the error report) or could not be opened.
bool RunStatStatement(const StatStatement& statement, AdoQuery& result);
// The same into a grid's model, the rows read one at a time (for results of any size).
bool RunStatStatement(const StatStatement& statement, StatTableModel& grid);

// "统计结果 - 收据总数: n    销售总额: 12.34" (the net total: receipts less refunds)
QString ReceiptTotalsCaption(int receiptCount, qint64 totalCents);
// "统计结果 - 记录总数: n    销售总额: 12.34" (n counts groups)
QString SaleTotalsCaption(int groupCount, qint64 totalCents);
// The voided receipts the conditions select, listed apart from the totals (none after a failed
// select, which has been reported).
struct VoidedReceipts {
    QStringList numbers;
    QStringList reasons;
};
VoidedReceipts ReadVoidedReceipts(const StatConditionValues& values);
// The voided refunds the conditions select, in the same form (their numbers and reasons).
VoidedReceipts ReadVoidedRefunds(const StatConditionValues& values);
// The refunds (not voided) the conditions select: how many, and what they paid back.
struct RefundTotals {
    qint64 count = 0;
    qint64 cents = 0; // positive
};
RefundTotals ReadRefundTotals(const StatConditionValues& values); // none after a failed select
// "    其中退费 3 笔 共 450.00 元"; empty when there are none.
QString RefundTotalsNote(const RefundTotals& refunds);
// "    已作废 n 张（不计入合计）: A、B" (the first ten numbers, then "等"); empty when none.
QString VoidedReceiptsNote(const VoidedReceipts& voided);
// "    已作废退费 n 笔（不计入合计）: TF1、TF2"; empty when none.
QString VoidedRefundsNote(const VoidedReceipts& voided);
// One line per voided receipt: its number and reason.
QString VoidedReceiptsList(const VoidedReceipts& voided);
// Why a search found nothing, counted for the period: the receipts in it, and per ticked
// condition (by its place) how many of them that condition alone keeps (-1: not ticked).
struct EmptyResultCounts {
    qint64 period = 0;
    std::array<qint64, kStatConditionCount> matching{-1, -1, -1, -1, -1, -1};
    qint64 allMatching = 0; // receipts every ticked condition keeps (their lines found nothing)
};
// One statement on the receipts of the period; nothing when it failed (reported).
std::optional<EmptyResultCounts> ReadEmptyResultCounts(const StatConditionValues& values);
// "没有找到收据：付款方式 = 现金 时没有收据（该期间有 12 张收据以其他方式付款）", naming each
// ticked condition that alone leaves nothing, or, when none does alone, the ones that together
// do. `what` names the rows searched ("收据", "销售记录").
QString EmptyResultExplanation(const StatConditionValues& values, const EmptyResultCounts& counts,
                               const QString& what);
// "收据明细 - 明细总数: n"
QString ReceiptDetailCaption(int lineCount);
// "退费明细 TF0001 - 明细总数: n"
QString RefundDetailCaption(const QString& refundNO, int lineCount);

// Display styles, the items of the style list in their order.
enum class StatChartKind { Bar, Pie, Line, Area, Point };
QStringList StatShowStyleItems(); // 数值显示, 条型图表, 饼型图表, 折线图表, 区域图表, 点型图表
bool IsTableStyle(const QString& styleText);
// The chart kind of a style text; nothing for the table or an unknown text.
std::optional<StatChartKind> ChartKindForStyle(const QString& styleText);

// One chart point per result row, in the rows' order.
struct StatChartPoint {
    QString label;
    double value = 0;
};
QVector<StatChartPoint> StatChartPoints(const AdoQuery& result, const QString& labelField,
                                        const QString& valueField);

// The file name proposed for an export: caption + "(统计时间yyyy年MM月dd日)".
QString StatExportProposedName(const QString& screenCaption, const QDate& day);
