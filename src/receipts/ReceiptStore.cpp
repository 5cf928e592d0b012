#include "receipts/ReceiptStore.h"

std::optional<QString> ReceiptRefusal(const ReceiptDraft&) { return {}; }
bool CheckReceipt(const ReceiptDraft&) { return false; }
QVector<ReceiptLine> StoredLines(const QVector<ReceiptLine>&) { return {}; }
StoreResult StoreNewReceipt(const ReceiptDraft&) { return {}; }
StoreResult StoreEditedReceipt(const EditingReceipt&, const ReceiptDraft&) { return {}; }
std::optional<LoadedReceipt> LoadReceiptForEditing(const ReceiptKey&) { return {}; }
std::optional<LoadedReceipt> ReadStoredReceipt(const ReceiptKey&) { return {}; }
bool DeleteSelectedReceipt(const ReceiptKey&) { return false; }
bool DeleteAllListedReceipts(const QVector<ReceiptKey>&) { return false; }
bool DeleteReceipts(const QVector<ReceiptKey>&) { return false; }
QStringList ReceiptListRangeNames() { return {}; }
ReceiptListRange ReceiptListRangeFromIndex(int) { return ReceiptListRange::All; }
QString ReceiptRangeLine(ReceiptListRange, const QDateTime&) { return {}; }
QString ReceiptListSql(ReceiptListRange, const QDateTime&) { return {}; }
bool QueryReceiptList(ReceiptListRange, AdoQuery&) { return false; }
ReceiptListRange ReadReceiptListFilter() { return ReceiptListRange::All; }
bool WriteReceiptListFilter(ReceiptListRange) { return false; }
QString ReceiptListCaption(int) { return {}; }
