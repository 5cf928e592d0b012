#include "receipts/ui/TfrmReceiptNO.h"

#include "app/ui/ScreenRegistry.h"

#include <QEvent>

TfrmReceiptNO::TfrmReceiptNO(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmReceiptNO"));
}
TfrmReceiptNO* TfrmReceiptNO::ShowReceiptNOForm() { return nullptr; }
void TfrmReceiptNO::LoadRule() {}
void TfrmReceiptNO::UpdatePreview() {}
void TfrmReceiptNO::btnSaveClick() {}
void TfrmReceiptNO::showEvent(QShowEvent* event) { ScreenBase::showEvent(event); }
bool TfrmReceiptNO::eventFilter(QObject* watched, QEvent* event) {
    return ScreenBase::eventFilter(watched, event);
}

REGISTER_SCREEN(ScreenKind::ReceiptNO, TfrmReceiptNO)
