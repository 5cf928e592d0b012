#include "receipts/ui/TfrmPrintReport.h"

#include "storage/Dialogs.h"

#include <QComboBox>

QStringList ShippedTemplateNames() {
    return {QStringLiteral("三等分（固定行数）"), QStringLiteral("三等分（自适应行数）"),
            QStringLiteral("二等分（固定行数）"), QStringLiteral("二等分（自适应行数）"),
            QStringLiteral("A4纸张（固定行数）"), QStringLiteral("A4纸张（自适应行数）"),
            QStringLiteral("三等分无明细")};
}

// Receipt printing is not part of this build yet: the box keeps its shipped names and the
// print commands say so.
void FillReceiptTemplateBox(QComboBox* box) {
    if (box->count() == 0)
        box->addItems(ShippedTemplateNames());
}

void PrintReceiptThroughTemplate(const QString&, const QString&, bool) {
    ShowHintBox(QStringLiteral("收据打印功能尚未安装，暂时不能打印或预览收据。"));
}
