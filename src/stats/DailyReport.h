#pragma once
#include <QDate>
#include <QString>
#include <QVector>

// The daily collection report (收款日报): what the desk took in over a day or a range of days,
// optionally for one cashier. Receipts are stored without the user who stored them, so the
// report's third breakdown is by 会计 (Accountant), the clerk named on the receipt.
// Voided receipts keep their numbers and are listed apart; they are in no total or count.

struct DailyReportQuery {
    QDate begin;
    QDate end;       // inclusive
    QString cashier; // empty: every cashier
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
};

struct DailyGroupTotal {
    QString name; // empty names are grouped as "（未填）"
    int count = 0;
    qint64 cents = 0;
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
    QVector<DailyReceipt> voided;
    bool ok = false; // false when the database could not be read (already reported)
};

// Reads the receipts of the range and sums them in whole cents.
DailyReport BuildDailyReport(const DailyReportQuery& query);
// The sums of a list of receipts (the part of BuildDailyReport after the reading).
DailyReport SummariseDailyReceipts(QVector<DailyReceipt> receipts);

// "（未填）" for an empty group name.
QString DailyGroupName(const QString& name);
