#pragma once
#include "report/ReportData.h"
#include "report/ReportLayout.h"
#include "stats/StatStatements.h"

#include <QDate>
#include <QString>
#include <QVector>

// The daily collection report (收款日报): what the desk took in over a day or a range of days,
// optionally for one cashier, with totals by pay type, by cashier, by 会计 (the clerk named on the
// receipt) and by the user who stored it. That user is taken from the audit log's 添加收据 rows
// (the receipt row itself does not keep it); a receipt with none is "（未记录）".
// Voided receipts keep their numbers and are listed apart; they are in no total or count.
// Refunds made in the range (on their own date, whatever the receipt's) are subtracted: each
// group shows 收款 (its receipts), 退费 (its refunds) and 净额, a refund grouped by its own pay
// type, the 会计 and 出纳 it carries (the receipt's) and the user who stored it. Voided refunds
// are listed apart like voided receipts.

struct DailyReportQuery {
    QDate begin;
    QDate end;       // inclusive
    QString cashier; // empty: every cashier; else matched as DailyNameKey matches
};

struct DailyReceipt {
    QString receiptNO;
    QString receiptDate; // 'yyyy-MM-dd hh:mm:ss'
    QString cardNo;
    QString payType;
    QString accountant;
    QString cashier;
    qint64 cents = 0;
    bool voided = false;
    QString voidReason;
    QString storedBy; // the user who stored it, "（未记录）" when the log has no store row
};

// A refund of the range.
struct DailyRefund {
    QString refundNO;
    QString refundDate; // 'yyyy-MM-dd hh:mm:ss'
    QString receiptNO;  // the receipt refunded
    QString cardNo;
    QString studentName; // the archive's name of the student, empty when not found
    QString payType;     // how the money went back
    QString accountant;
    QString cashier;
    QString userName; // who stored the refund
    QString reason;
    qint64 cents = 0; // paid back, positive
    bool voided = false;
    QString voidReason;
};

struct DailyGroupTotal {
    QString name; // empty names are grouped as "（未填）"
    int count = 0;
    qint64 cents = 0; // 收款: the group's receipts
    int refundCount = 0;
    qint64 refundCents = 0; // 退费: the group's refunds, positive
    qint64 netCents() const { return cents - refundCents; }
};

struct DailyReport {
    QVector<DailyReceipt> receipts; // every receipt of the range, in number order, voided too
    int count = 0;                  // receipts that count (not voided)
    qint64 totalCents = 0;          // their total
    QString firstNO;                // the first and last number of the range (voided included:
    QString lastNO;                 // the numbers issued)
    QVector<DailyGroupTotal> byPayType;
    QVector<DailyGroupTotal> byCashier;
    QVector<DailyGroupTotal> byAccountant;
    QVector<DailyGroupTotal> byStoredBy;
    QVector<DailyReceipt> voided;
    QVector<DailyRefund> refunds;       // the refunds that count, in number order
    QVector<DailyRefund> voidedRefunds; // listed apart, in no total
    int refundCount = 0;
    qint64 refundCents = 0; // what the refunds paid back, positive
    qint64 netCents() const { return totalCents - refundCents; }
    DailyReportQuery query; // what BuildDailyReport was asked
    bool ok = false;        // false when the database could not be read (already reported)
};

// Reads the receipts of the range and sums them in whole cents.
DailyReport BuildDailyReport(const DailyReportQuery& query);
// The two statements BuildDailyReport runs. Both are bounded by the range's first and last
// second and reach the receipts through ix_ReceiptMain_ReceiptDate, so a day costs what it holds
// however long the database and its log have grown.
// The receipts of the range, in number order (the cashier is chosen from them by its key).
StatStatement DailyReceiptsStatement(const DailyReportQuery& query);
// Target and UserName of the log's store rows of those receipts written since the range began
// (a receipt is stored no earlier than that unless its date was set ahead; one stored later
// with its date set back is still found), in log order; found through ix_AuditLog_Target.
StatStatement DailyStoringUsersStatement(const DailyReportQuery& query);
// The sums of a list of receipts (the part of BuildDailyReport after the reading). A group
// holds the names of one DailyNameKey, shown as the first of them in number order, trimmed.
DailyReport SummariseDailyReceipts(QVector<DailyReceipt> receipts);
// The refunds of the range, in number order (the cashier is chosen from them by its key).
StatStatement DailyRefundsStatement(const DailyReportQuery& query);
// Adds the refunds to a summed report: the refund totals, the groups' 退费, the lists.
void AddDailyRefunds(DailyReport& report, QVector<DailyRefund> refunds);

// "（未填）" for an empty group name.
QString DailyGroupName(const QString& name);
// What the cashier filter and the groups compare: the text without surrounding blanks, the
// letters A to Z in one case (as the name columns compare). Alice, alice and " Alice " are one.
QString DailyNameKey(const QString& name);
// The cashiers to choose from for a range: the cashier list, then the names the receipts and then
// the refunds of the range carry that the list lacks (a brought-in database names cashiers the list
// never held), one entry per DailyNameKey. Nothing more than the list when the receipts cannot be
// read.
QStringList DailyCashierChoices(const QDate& begin, const QDate& end);

// The report's data sets for the report engine, as the template "收款日报" sees them:
//  "Report"      one row: Range ("2024-06-01" or "2024-06-01 至 2024-06-05"), Cashier (the
//                clerk filter, "全部出纳" without one), Count, FirstNO, LastNO, Total,
//                TotalBig (the total in capitals), VoidedCount
//                RefundCount, RefundTotal, Net (收款 less 退费), NetBig, VoidedRefundCount
//  "ByPayType", "ByCashier", "ByAccountant", "ByStoredBy"   Name, Count, Total (收款),
//                RefundCount, RefundTotal (退费), Net (净额) of each group
//  "Voided"      ReceiptNO, ReceiptDate, Cashier, Total, VoidReason
//  "Refunds"     RefundNO, RefundDate, ReceiptNO, CardNo, StudentName, PayType, Cashier,
//                UserName, Total, Reason: the refunds that count, in number order
//  "VoidedRefunds"  RefundNO, RefundDate, ReceiptNO, Total, VoidReason
//  "Receipts"    ReceiptNO, ReceiptDate, CardNo, PayType, Accountant, Cashier, Total, Status
//                ("已作废" on a voided receipt), StoredBy, every receipt of the range in number
//                order
// Amounts are figure texts ("1234.50"): the template prints the report's cents exactly.
report::ReportData DailyReportData(const DailyReport& report);

// The delivered template: Data/Template/报表/收款日报.fr3. It lies in a folder of its own so that
// the receipt template box, which lists the .fr3 files of Data/Template, does not offer it.
QString DailyReportTemplatePath();

// The template with the report's data sets, laid out into pages; false with a reason naming the
// file when the template cannot be loaded.
bool PrepareDailyReportDocument(const DailyReport& report, report::ReportDocument& document,
                                QString* error);
