#include "receipts/ui/TfrmPrint.h"

#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/ui/BatchPrintUi.h"
#include "receipts/ui/ReceiptPrintUi.h"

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

// Open to every user. With no receipt selected the template is shown without receipt data.
void TfrmPrint::PrintSelectedReceipt(bool preview) {
    PrintReceipt(CurrentListKey().receiptNO, cbTemplate_->currentText(),
                 preview ? PrintMode::Preview : PrintMode::Print, this);
}

QStringList TfrmPrint::BatchReceiptNumbers() const {
    QStringList numbers;
    const QModelIndexList selected = sgList_->selectionModel()->selectedRows();
    if (selected.size() > 1) {
        for (const QModelIndex& index : selected)
            numbers << listModel_->keyAt(index.row()).receiptNO;
        return numbers;
    }
    for (const ReceiptKey& key : listModel_->allKeys())
        numbers << key.receiptNO;
    return numbers;
}

void TfrmPrint::PrintReceiptsInBatch(bool toPdf) {
    PrintReceiptBatch(BatchReceiptNumbers(), cbTemplate_->currentText(), toPdf, this);
}
