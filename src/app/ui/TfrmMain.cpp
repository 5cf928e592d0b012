#include "app/ui/TfrmMain.h"

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(QStringLiteral("蓝杉教育培训学校收据打印软件 V3.0"));
    ScreenHost::setInstance(this);
}

TfrmMain::~TfrmMain() {
    if (ScreenHost::instance() == this)
        ScreenHost::setInstance(nullptr);
}

void TfrmMain::OpenFormInTab(ScreenKind) {}
QWidget* TfrmMain::ScreenInSlot(ScreenKind) { return nullptr; }
