#include "receipts/ui/TfrmPrint.h"

#include "app/Permissions.h"
#include "app/Session.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ui/TfrmRefund.h"
#include "storage/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <algorithm>

// The receipt screen's list of stored receipts and its commands: loading, search and range,
// changing, deleting, voiding, and the context menu.

// Loading a receipt replaces what the editor holds: unsaved work is asked about first.
void TfrmPrint::EditSelectedReceipt() {
    const QModelIndex current = sgList_->currentIndex();
    if (!current.isValid())
        return;
    if (!Permissions::Check(Permissions::Right::EditReceipt))
        return;
    const ReceiptKey key = listModel_->keyAt(current.row());
    if (!key.isValid() || !SettleUnsavedWork())
        return;
    const std::optional<LoadedReceipt> loaded = LoadReceiptForEditing(key);
    if (loaded)
        ShowLoadedReceipt(*loaded);
}

void TfrmPrint::DeleteSelectedReceipt() {
    if (!Permissions::Check(Permissions::Right::DeleteReceipt))
        return;
    const QModelIndex current = sgList_->currentIndex();
    if (!current.isValid())
        return;
    const ReceiptKey key = listModel_->keyAt(current.row());
    if (!key.isValid())
        return;
    if (!ConfirmBox(QStringLiteral(
                        "即将删除收据 %1，删除后不能恢复！\r\r选【是】执行删除，选【否】取消操作")
                        .arg(key.receiptNO)))
        return;
    if (::DeleteSelectedReceipt(key))
        listModel_->receiptsRemoved({key.id});
}

void TfrmPrint::DeleteAllReceipts() {
    if (!Permissions::Check(Permissions::Right::DeleteAllReceipts))
        return;
    if (DeleteAllListedReceipts(listModel_->allKeys()))
        LoadReceiptList();
}

// A receipt the list shows voided is named at once; the reason may not be left empty.
void TfrmPrint::VoidSelectedReceipt() {
    if (!Permissions::Check(Permissions::Right::VoidReceipt))
        return;
    if (listModel_->isRefundAt(sgList_->currentIndex().row())) {
        VoidSelectedRefund();
        return;
    }
    const ReceiptKey key = CurrentListKey();
    if (!key.isValid())
        return;
    if (listModel_->isVoidedAt(sgList_->currentIndex().row())) {
        ShowErrorBox(QStringLiteral("收据（单号: %1）已经作废。").arg(key.receiptNO));
        return;
    }
    const std::optional<QString> reason =
        AskRequiredTextBox(QStringLiteral("作废收据"),
                           QStringLiteral("作废收据 %1 的原因（必填）:").arg(key.receiptNO),
                           QStringLiteral("请填写作废原因！"));
    if (reason && VoidReceipt(key, *reason))
        listModel_->receiptUpdated(key.id);
}

// A refund row's 作废 voids the refund (the same right as voiding a receipt): what it gave back
// may be refunded again.
void TfrmPrint::VoidSelectedRefund() {
    const int row = sgList_->currentIndex().row();
    const RefundKey key = listModel_->refundKeyAt(row);
    if (!key.isValid())
        return;
    if (listModel_->isVoidedAt(row)) {
        ShowErrorBox(QStringLiteral("退费单（单号: %1）已经作废。").arg(key.refundNO));
        return;
    }
    const std::optional<QString> reason =
        AskRequiredTextBox(QStringLiteral("作废退费"),
                           QStringLiteral("作废退费单 %1 的原因（必填）:").arg(key.refundNO),
                           QStringLiteral("请填写作废原因！"));
    if (reason && VoidRefund(key, *reason))
        listModel_->refundUpdated(key.id);
}

void TfrmPrint::UndoVoidSelectedReceipt() {
    if (!Permissions::Check(Permissions::Right::UndoVoidReceipt))
        return;
    const ReceiptKey key = CurrentListKey();
    if (!key.isValid())
        return;
    const std::optional<QString> reason =
        AskRequiredTextBox(QStringLiteral("恢复收据"),
                           QStringLiteral("恢复收据 %1 的原因（必填）:").arg(key.receiptNO),
                           QStringLiteral("请填写恢复原因！"));
    if (reason && UndoVoidReceipt(key, *reason))
        listModel_->receiptUpdated(key.id);
}

// A voided receipt is named at once; the dialog reads the receipt again and refuses what
// another desk changed meanwhile. A stored refund takes its place in the list.
void TfrmPrint::RefundSelectedReceipt() {
    if (!Permissions::Allowed(Permissions::Right::VoidReceipt, Session::role())) {
        ShowHintBox(QStringLiteral("退费") + Permissions::kNeedsAdministrator +
                    QStringLiteral("，请用管理员账号登录。"));
        return;
    }
    const ReceiptKey key = CurrentListKey();
    if (!key.isValid()) {
        ShowHintBox(listModel_->isRefundAt(sgList_->currentIndex().row())
                        ? QStringLiteral("选中的是退费单，请选中要退费的收据。")
                        : QStringLiteral("请先在收据列表中选中要退费的收据。"));
        return;
    }
    if (listModel_->isVoidedAt(sgList_->currentIndex().row())) {
        ShowErrorBox(QStringLiteral("收据（单号: %1）已作废，不能退费。").arg(key.receiptNO));
        return;
    }
    const std::optional<RefundResult> refund = TfrmRefund::RefundReceipt(key, this);
    if (!refund)
        return;
    listModel_->refundStored(refund->id);
    const int row = listModel_->rowOfRefund(refund->id);
    if (row >= 0) {
        sgList_->setCurrentIndex(listModel_->index(row, ReceiptListModel::ColReceiptNO));
        sgList_->scrollTo(sgList_->currentIndex());
    }
}

// Reads the first page of the range; the count follows from its own statement (for the whole
// list on a worker thread, so the screen is ready before a large table is counted).
int TfrmPrint::LoadReceiptList() {
    if (!listModel_->reload(ReceiptListRangeFromIndex(cbListFilter_->currentIndex())))
        return listModel_->rowCount(); // the select failed and was reported; the list stays
    listModel_->startCounting();
    FitReceiptNumberColumn();
    return listModel_->rowCount();
}

void TfrmPrint::ShowListCount(int count) {
    gbList_->setTitle(ReceiptListCaption(count));
}

// A receipt stored (or changed: stored anew after `replacedId` went) takes its place in the
// list without reading the list again, and is selected.
void TfrmPrint::ShowStoredReceipt(qint64 id, qint64 replacedId) {
    listModel_->receiptStored(id, replacedId);
    FitReceiptNumberColumn();
    SelectListReceipt(id);
}

// The receipt number column is as wide as its longest number among the rows shown (receipt
// numbers with a prefix and a date are longer than the column's first width).
void TfrmPrint::FitReceiptNumberColumn() {
    constexpr int kRowsMeasured = 60; // more than a screen shows
    const int column = ReceiptListModel::ColReceiptNO;
    const QFontMetrics metrics(sgList_->font());
    int needed = 0;
    const int rows = std::min(listModel_->rowCount(), kRowsMeasured);
    for (int row = 0; row < rows; ++row)
        needed = std::max(needed, metrics.horizontalAdvance(listModel_->textAt(row, column)));
    needed += 24; // the cell's margins and the grid line
    QHeaderView* header = sgList_->horizontalHeader();
    if (header->sectionSize(column) < needed)
        header->resizeSection(column, needed);
}

void TfrmPrint::cbListFilterChange(int index) {
    WriteReceiptListFilter(ReceiptListRangeFromIndex(index));
    LoadReceiptList();
}

void TfrmPrint::edtListSearchChange(const QString& text) {
    listModel_->setSearch(text);
    LoadReceiptList();
}

ReceiptKey TfrmPrint::CurrentListKey() const {
    const QModelIndex current = sgList_->currentIndex();
    return current.isValid() ? listModel_->keyAt(current.row()) : ReceiptKey();
}

void TfrmPrint::SelectListReceipt(qint64 id) {
    if (id <= 0)
        return;
    const int row = listModel_->rowOf(id);
    if (row < 0)
        return;
    sgList_->setCurrentIndex(listModel_->index(row, ReceiptListModel::ColReceiptNO));
    sgList_->scrollTo(sgList_->currentIndex());
}

void TfrmPrint::ShowListMenu(QWidget* source, const QPoint& pos) {
    ShowRights();
    // A voided receipt offers "恢复收据" (to administrators) instead of "作废收据". A refund row
    // is printed and voided as a refund; it cannot be changed, deleted, restored or refunded.
    const int row = sgList_->currentIndex().row();
    const bool voided = listModel_->isVoidedAt(row);
    const bool refundRow = listModel_->isRefundAt(row);
    auto action = [this](const char* name) {
        return pmList_->findChild<QAction*>(QString::fromLatin1(name));
    };
    if (QAction* voidAction = action("miVoidReceipt")) {
        const bool allowed = voidAction->isEnabled(); // ShowRights gave it the right
        voidAction->setText(refundRow ? QStringLiteral("作废退费(&Z)")
                                      : QStringLiteral("作废收据(&Z)"));
        if (allowed)
            voidAction->setToolTip(voidAction->text());
        voidAction->setEnabled(allowed && !voided);
    }
    for (const char* name : {"miEditReceipt", "miDeleteReceipt"})
        if (QAction* receiptOnly = action(name))
            receiptOnly->setEnabled(receiptOnly->isEnabled() && !refundRow);
    if (QAction* refund = action("miRefund"))
        refund->setEnabled(refund->isEnabled() && !refundRow && !voided);
    if (QAction* undo = action("miUndoVoidReceipt")) {
        undo->setVisible(Permissions::CanUndoVoidReceipt(Session::role()));
        undo->setEnabled(voided && !refundRow);
    }
    pmList_->popup(source->mapToGlobal(pos));
}
