#include "receipts/ui/TfrmPrint.h"

#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/ui/BatchPrintUi.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "receipts/ui/RefundPrintUi.h"

#include <QItemSelectionModel>
#include <QTableView>

// The receipt screen's printing: the selected receipt, preview, a batch, and storing then
// printing.

void TfrmPrint::StoreAndPrintReceipt() {
    if (RefuseWhileComposing(QStringLiteral("存储并打印收据")))
        return;
    lastStoredReceiptNO_.clear();
    StoreReceipt();
    if (!lastStoredReceiptNO_.isEmpty())
        PrintReceipt(lastStoredReceiptNO_, cbTemplate_->currentText(), PrintMode::Print, this);
}

// Open to every user. With no receipt selected the template is shown without receipt data. A
// refund row prints the refund through the refund template last chosen.
void TfrmPrint::PrintSelectedReceipt(bool preview) {
    const PrintMode mode = preview ? PrintMode::Preview : PrintMode::Print;
    const int row = sgList_->currentIndex().row();
    if (listModel_->isRefundAt(row)) {
        PrintRefund(listModel_->refundKeyAt(row).id, ChosenRefundTemplate(), mode, this);
        return;
    }
    PrintReceipt(CurrentListKey().receiptNO, cbTemplate_->currentText(), mode, this);
}

QStringList TfrmPrint::BatchReceiptNumbers() const {
    QStringList numbers;
    const QModelIndexList selected = sgList_->selectionModel()->selectedRows();
    if (selected.size() > 1) {
        for (const QModelIndex& index : selected)
            if (const ReceiptKey key = listModel_->keyAt(index.row()); key.isValid())
                numbers << key.receiptNO; // refund rows are no receipts
        return numbers;
    }
    for (const ReceiptKey& key : listModel_->allKeys())
        numbers << key.receiptNO;
    return numbers;
}

void TfrmPrint::PrintReceiptsInBatch(bool toPdf) {
    PrintReceiptBatch(BatchReceiptNumbers(), cbTemplate_->currentText(), toPdf, this);
}
