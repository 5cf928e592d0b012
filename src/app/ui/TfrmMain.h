#pragma once
#include "app/ui/ScreenRegistry.h"

#include <QMainWindow>

// The main window: group bar, tab strip over the work area, welcome page, status bar, clock.
class TfrmMain : public QMainWindow, public ScreenHost {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;
    void OpenFormInTab(ScreenKind kind) override;
    QWidget* ScreenInSlot(ScreenKind kind) override;
};
