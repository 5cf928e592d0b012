#pragma once
#include "report/ReportData.h"
#include "report/ReportLayout.h"

#include <QString>
#include <QVector>

// A student's account (缴费记录 / 对账单): every receipt and refund of one student number, and
// the voids of those that are voided, in time order with a running balance (paid − refunded);
// and per course item what was paid, refunded and what is left. A voided document shows at its
// own time as it was stored, and its void at the time the log recorded it (the newest void row
// of that number): the balance counts it from its storing up to its void. When the log has no
// void row for it (a database brought in from elsewhere), its void is put right after it, so it
// never counts. Amounts are whole cents.

enum class AccountEntryKind { Receipt, Refund, ReceiptVoid, RefundVoid };

struct AccountEntry {
    AccountEntryKind kind = AccountEntryKind::Receipt;
    QString time;             // 'yyyy-MM-dd hh:mm:ss': the document's date, or the time of its void
    QString documentNO;       // the receipt's or the refund's number
    QString receiptNO;        // refunds and their voids: the receipt refunded
    QString payType;          // receipts: how it was paid; refunds: how the money went back
    qint64 paidCents = 0;     // receipts +, their voids −
    qint64 refundedCents = 0; // refunds +, their voids −
    qint64 balanceCents = 0;  // the running balance after this entry
    bool voided = false;      // a document voided now (its void entry follows it)
    bool voidTimeKnown = true; // voids: false when the log holds no void row for the document
    QString note;              // remark of a receipt, reason of a refund or of a void

    bool isVoid() const {
        return kind == AccountEntryKind::ReceiptVoid || kind == AccountEntryKind::RefundVoid;
    }
};
// "收据", "退费", "作废收据", "作废退费".
QString AccountEntryKindText(AccountEntryKind kind);
// The note as shown and printed: a void the log holds no row for says so before its reason.
QString AccountEntryNote(const AccountEntry& entry);

// One course item (tb_ReceiptDetail.Product / tb_RefundDetail.Product; names that differ only
// in the letter case of A to Z are one item, shown as first met).
struct AccountItem {
    QString product;
    qint64 paidCents = 0;     // lines of receipts that are not voided
    qint64 refundedCents = 0; // lines of refunds that are not voided
    qint64 netCents() const { return paidCents - refundedCents; }
};

struct StudentAccount {
    QString cardNo;      // as asked
    QString studentName; // empty when the archive has no such student
    bool studentFound = false;
    QVector<AccountEntry> entries; // time order; a document before its void
    QVector<AccountItem> items;    // in the order the items were first paid or refunded
    int receiptCount = 0;          // receipts that count (not voided)
    int voidedReceiptCount = 0;
    int refundCount = 0; // refunds that count (not voided)
    int voidedRefundCount = 0;
    qint64 paidCents = 0;     // receipts that count
    qint64 refundedCents = 0; // refunds that count
    qint64 balanceCents() const { return paidCents - refundedCents; }
    bool ok = false; // false when the database could not be read (already reported)
};

// Reads the account of the student number (letter case of A to Z ignored, as numbers compare).
StudentAccount ReadStudentAccount(const QString& cardNo);

// "收款 1200.00 元（3 张，另作废 1 张）；退费 300.00 元（1 笔）；余额 900.00 元".
QString StudentAccountSummary(const StudentAccount& account);
// "缴费记录 - 张三（S01）"; the number alone in brackets when the archive has no name.
QString StudentAccountCaption(const StudentAccount& account);

// The data sets the 对账单 template is fed:
//  "Account"  one row: CardNo, StudentName, PrintDate (yyyy-MM-dd), Title (the print settings'
//             receipt title), Paid, Refunded, Balance, BalanceBig (capitals), ReceiptCount,
//             VoidedReceiptCount, RefundCount, VoidedRefundCount, Summary
//  "Entries"  Time, Kind, DocumentNO, ReceiptNO, PayType, Paid, Refunded, Balance, Status
//             ("已作废" on a voided document), Note; Paid / Refunded empty where nothing moves
//  "Items"    Product, Paid, Refunded, Net
// Amounts are figure texts ("1234.50").
report::ReportData StudentAccountData(const StudentAccount& account);

// The delivered template: Data/Template/报表/对账单（A4）.fr3, in the folder of reports that the
// receipt template box does not list.
QString StudentStatementTemplatePath();
// The template with the account's data sets, laid out into pages; false with a reason naming
// the file when the template cannot be loaded.
bool PrepareStudentStatement(const StudentAccount& account, report::ReportDocument& document,
                             QString* error);
