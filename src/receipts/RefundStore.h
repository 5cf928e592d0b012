#pragma once
#include "audit/AuditLog.h"
#include "receipts/ReceiptStore.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Refunds (退费): money paid back against a stored receipt that is not voided, line by line,
// by a quantity or by an amount. One header row in tb_Refund, one row per refunded line in
// tb_RefundDetail. What a line may still give back is its amount less the refunds on it that
// are not voided, in cents. A refund keeps its own number (ReceiptNumber.h, the refund rule),
// never one a receipt has or had.
//
// As in ReceiptStore.h, every write runs in one transaction that locks the receipt; refusals and
// failures are shown in an error box by these functions after the transaction has ended, and
// the result carries the same text for the screen. Who may refund or void a refund: whoever may
// void a receipt (administrators).

// The audit log's actions of refunds (AuditLog.h); the target is the refund number.
namespace RefundAudit {
inline const QString& kRefund = AuditLog::kRefund;
inline const QString& kVoidRefund = AuditLog::kVoidRefund;
} // namespace RefundAudit

// A stored refund as lists know it; the ID tells it from a later one under the same number.
struct RefundKey {
    qint64 id = 0;
    QString refundNO;
    bool isValid() const { return id > 0 && !refundNO.isEmpty(); }
    bool operator==(const RefundKey&) const = default;
};

// One line of the receipt with what it paid and what it may still give back.
struct RefundableLine {
    int lineIndex = 0; // the line's [index] in tb_ReceiptDetail (line 1 is 1)
    QString product, unit, remark;
    qint64 quantityHundredths = 0; // Num × 100
    qint64 priceCents = 0;
    qint64 paidCents = 0;     // SubTotal
    qint64 refundedCents = 0; // by refunds not voided
    qint64 refundableCents() const { return paidCents > refundedCents ? paidCents - refundedCents : 0; }
};

// The receipt a refund is made against.
struct RefundableReceipt {
    ReceiptKey key;
    QString receiptDate; // as stored, 'yyyy-MM-dd hh:mm:ss'
    QString cardNo, studentName; // studentName empty when the student is not in the archive
    QString payType, accountant, cashier;
    qint64 totalCents = 0;
    QVector<RefundableLine> lines; // in line order
    qint64 refundableCents() const;
};

// The receipt with its lines, or the refusal: "收据（单号: …）已作废，不能退费。", a receipt no
// longer stored, a failed select.
struct RefundableRead {
    std::optional<RefundableReceipt> receipt;
    QString refusal; // empty when receipt is set
};
// Nothing is shown: the caller shows `refusal`.
RefundableRead ReadRefundable(const ReceiptKey& key);

// One line to refund: by quantity (the amount is quantity × the line's price, rounded to cents
// as a receipt line's amount is) or by an amount.
struct RefundLineRequest {
    enum class By { Quantity, Amount };
    int lineIndex = 0; // RefundableLine::lineIndex
    By by = By::Amount;
    qint64 quantityHundredths = 0; // By::Quantity
    qint64 amountCents = 0;        // By::Amount
};

struct RefundRequest {
    ReceiptKey receipt;
    QVector<RefundLineRequest> lines; // each line at most once
    QString payType;                  // how the money goes back
    QString reason;                   // required
};

// The amount a request line gives back on that receipt line (quantity × price rounded half away
// from zero, or the amount as asked).
qint64 RefundCentsOf(const RefundableLine& line, const RefundLineRequest& request);
// Why the request cannot be stored, checked against `receipt` as read (the store checks again
// inside its transaction): no line, a line asked twice or unknown, a zero or negative amount or
// quantity, more than a line may still give back ("第 2 行（英语）最多还可退 120.00 元"), no
// reason, a text the database cannot keep. Empty when it may be stored.
QString RefundRequestRefusal(const RefundableReceipt& receipt, const RefundRequest& request);

struct RefundResult {
    bool stored = false;
    QString refundNO; // the number it was stored under
    qint64 id = 0;    // tb_Refund.ID
    qint64 totalCents = 0;
    QString refusal; // what the user was told when not stored (already shown in an error box)
    RefundKey key() const { return {id, refundNO}; }
};
// "退费": role check, then in one transaction that locks the receipt: the receipt is still
// stored and not voided, every line may still give back what is asked, the refund rule's next
// free number, header and lines, the refund running number advanced and the log row ("退费").
// All or nothing.
RefundResult StoreRefund(const RefundRequest& request);

// "作废退费": role check, a reason (required); the refund keeps its number and lines and no
// longer counts, so its amounts become refundable again. Refuses a refund changed or gone
// meanwhile, or one already voided. True when voided.
bool VoidRefund(const RefundKey& key, const QString& reason);

// A stored refund with its lines.
struct RefundLine {
    int lineIndex = 0;
    QString product, unit;
    qint64 priceCents = 0;
    std::optional<qint64> quantityHundredths; // none when an amount was refunded
    qint64 amountCents = 0;
};
struct StoredRefund {
    RefundKey key;
    QString refundDate; // 'yyyy-MM-dd hh:mm:ss'
    ReceiptKey receipt;
    QString cardNo, payType, accountant, cashier, userName, reason;
    qint64 totalCents = 0;
    QString totalMoneyBig;
    bool voided = false;
    QString voidReason;
    int printCount = 0;
    QVector<RefundLine> lines; // in line order
};
// Nothing when it is no longer stored or the select failed.
std::optional<StoredRefund> ReadStoredRefund(const RefundKey& key);
// The refunds of a receipt (by its ID), oldest first, voided ones too (without their lines).
QVector<StoredRefund> RefundsOfReceipt(qint64 receiptId);
// The numbers of the receipt's refunds that are not voided, oldest first.
QStringList StandingRefundsOf(qint64 receiptId);
