#pragma once
#include "storage/AdoQuery.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Stored receipts: one header row in tb_ReceiptMain, one row per line in tb_ReceiptDetail,
// linked by ReceiptNO. Every write of several statements runs in one transaction: a failure
// stores nothing. Refusals and failures are shown (error box, hint box) by these functions
// themselves, always after their transaction has ended; the screen only keeps its input when
// they return false.

// One line of the line grid (line 1 is index 0).
struct ReceiptLine {
    QString product;  // column 1
    QString unit;     // column 2
    QString quantity; // column 3
    QString price;    // column 4
    QString amount;   // column 5
    QString remark;   // column 6
    bool operator==(const ReceiptLine&) const = default;
};

// What the editor holds when a receipt is stored (or what loading puts back).
struct ReceiptDraft {
    QString receiptNO;     // edtReceiptNO
    QDateTime receiptDate; // deReceiptDate + tpReceiptTime (seconds kept)
    QString cardNo;        // lblCardNo: "0" when no student was found
    QString payType, accountant, recheck, cashier;
    QString totalMoney;         // edtTotalMoney
    QString totalMoneyBig;      // edtTotalMoneyBig
    QString remark;             // cbRemarkMain's text
    QVector<ReceiptLine> lines; // lines 1..40 in grid order
};

// One line as it is stored: parsed once from the grid's texts.
struct ReceiptItem {
    QString product, unit, remark; // trimmed
    qint64 quantityHundredths = 0; // Num, rounded to two decimals as the figure text is
    qint64 priceCents = 0;
    qint64 amountCents = 0; // never zero
};

// A receipt that may be stored: the editor's texts parsed once, at the boundary. The stores
// take only this form.
struct Receipt {
    QString receiptNO; // trimmed; empty takes the rule's next free number
    QDateTime receiptDate;
    QString cardNo; // trimmed
    QString payType, accountant, recheck, cashier, remark;
    qint64 totalCents = 0;
    QString totalMoneyBig; // the capital text (formed from the total when the draft's is empty)
    QVector<ReceiptItem> lines; // the stored lines only, in grid order
};

// The draft as a receipt, or the refusal text that ReceiptRefusal gives.
struct ParsedReceipt {
    std::optional<Receipt> receipt;
    QString refusal; // empty when receipt is set
};
ParsedReceipt ParseReceipt(const ReceiptDraft& draft);

// A stored receipt as the list knows it. The ID tells a receipt from a later one stored under
// the same number.
struct ReceiptKey {
    qint64 id = 0;
    QString receiptNO;
    bool isValid() const { return id > 0 && !receiptNO.isEmpty(); }
    bool operator==(const ReceiptKey&) const = default;
};

// The refusal text of the editor's content, or nothing when it may be stored: a zero total
// ("总金额不能为: 0.00\r\r无收据内容可保存！"), no student ("学生编号不正确！"), a total that is
// no number or of 10^12 and more, a line whose amount is set but whose quantity or price is
// empty or no number (the message names the line).
std::optional<QString> ReceiptRefusal(const ReceiptDraft& draft);
// Shows the refusal in an error box; true when the receipt may be stored.
bool CheckReceipt(const ReceiptDraft& draft);

// The lines that are stored: non-empty, non-zero amount, in grid order.
QVector<ReceiptLine> StoredLines(const QVector<ReceiptLine>& lines);

struct StoreResult {
    bool stored = false;
    QString receiptNO;    // the number the receipt was stored under (when stored)
    QString boxReceiptNO; // what the number box shows now
    qint64 id = 0;        // the new header's ID (when stored)
    // Set when a new receipt was stored under another number than the one given (the form's):
    // "收据已保存为 0000003（0000002 已被其他收费台使用）", or the new day's number when the given
    // one carries an earlier day's date.
    QString numberNote;
};

// "添加收据": checks, takes the box number or, when it is taken or carries an earlier day's date,
// the rule's next free number for today (the running number is moved past taken numbers),
// writes header and lines and advances the running number in one transaction. A running number
// that cannot be advanced is shown as a message; the receipt stays stored.
StoreResult StoreNewReceipt(const ReceiptDraft& draft);
// The same for a receipt already parsed (no refusal to show).
StoreResult StoreNewReceipt(const Receipt& receipt);

// The receipt the editor is changing: set by loading one from the list, cleared by clearing the
// editor or by storing it again. Not active: "修改收据" refuses.
struct EditingReceipt {
    ReceiptKey key;
    bool isActive() const { return key.isValid(); }
    void clear() { key = {}; }
};

// "修改收据": refuses when nothing is being edited, when the edited receipt was changed or
// deleted meanwhile (by this desk or another: its ID and number are no longer stored), or when
// the number in the draft belongs to another receipt; else deletes the old header and lines and
// writes the draft anew in one transaction (new ID, lines counted from 1). The running number
// is not advanced. On success the result's boxReceiptNO is the rule's number.
StoreResult StoreEditedReceipt(const EditingReceipt& editing, const ReceiptDraft& draft);
StoreResult StoreEditedReceipt(const EditingReceipt& editing, const Receipt& receipt);

// A receipt loaded for editing.
struct LoadedReceipt {
    ReceiptKey key;
    bool voided = false;
    ReceiptDraft draft; // totalMoney is the stored total; lines: Num as stored text, figures
};
// Role check (hint box with the help text for non-administrators), then the stored header
// and lines; nothing when refused, when the receipt is no longer stored or when it is voided
// (after a message).
std::optional<LoadedReceipt> LoadReceiptForEditing(const ReceiptKey& key);
// The same without the role check.
std::optional<LoadedReceipt> ReadStoredReceipt(const ReceiptKey& key);

// "作废收据": role check (whoever may change receipts), then marks the receipt voided and keeps
// the reason (required); it keeps its number and lines. "恢复收据": administrators only, with a
// reason too, which then replaces the void reason. Each runs in one transaction and refuses,
// with a message, a receipt changed or deleted meanwhile (its ID and number no longer stored)
// or one already in the asked state. True when the state was changed.
bool VoidReceipt(const ReceiptKey& key, const QString& reason);
bool UndoVoidReceipt(const ReceiptKey& key, const QString& reason);

// Role check, then deletes header and lines of one receipt; no question asked.
bool DeleteSelectedReceipt(const ReceiptKey& key);
// Role check, the question
// "将删除全部收据，删除后不能恢复！\r\r选【是】继续删除，选【否】取消操作", then deletes every
// given receipt in one transaction.
bool DeleteAllListedReceipts(const QVector<ReceiptKey>& keys);
// The deletes themselves (one transaction), without role check or question. When one of the
// receipts was changed or deleted meanwhile (its ID and number are no longer stored) nothing is
// deleted and a message says which. The audit trail names it "删除所有收据" when `all`.
bool DeleteReceipts(const QVector<ReceiptKey>& keys, bool all = false);

// The list's four ranges, in the order of cbListFilter.
enum class ReceiptListRange { All = 0, Today = 1, ThisMonth = 2, RecentMonth = 3 };
QStringList ReceiptListRangeNames(); // 全部单据, 当天单据, 当月单据, 最近一个月单据
ReceiptListRange ReceiptListRangeFromIndex(int index); // out of range gives All
// " and (ReceiptDate between '…00:00:00' and '…23:59:59')", empty for All; `column` names
// another date column (a refund's).
QString ReceiptRangeLine(ReceiptListRange range, const QDateTime& now,
                         const QString& column = QStringLiteral("ReceiptDate"));
QString ReceiptListSql(ReceiptListRange range, const QDateTime& now);
// The list's rows, newest first (ID, ReceiptNO, ReceiptDate, TotalMoney, StudentCardNo,
// StudentName, PayType, Accountant, Recheck, Cashier, Remark, Voided); false when the select failed
// (the database layer has reported it).
bool QueryReceiptList(ReceiptListRange range, AdoQuery& result);
// ReceiptListFilter of section "Main" (default 0).
ReceiptListRange ReadReceiptListFilter();
bool WriteReceiptListFilter(ReceiptListRange range);
QString ReceiptListCaption(int count); // "【收据列表】 总数: n"; "… 总数: 统计中…" below 0
