#pragma once
#include "app/ui/ScreenRegistry.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <array>

class GroupBar;
class QCloseEvent;
class QDialog;
class QGroupBox;
class ScreenBase;
class QLabel;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QTimer;
class QToolButton;

// The main window: group bar, tab strip over the work area, welcome page, status bar, clock.
// Every work screen has one instance slot for the whole run.
class TfrmMain : public QMainWindow, public ScreenHost {
    Q_OBJECT
public:
    static constexpr int kGroupBarWidth = 185;
    static constexpr int kTabStripHeight = 30;
    static constexpr int kMinTabWidth = 180;
    static constexpr int kMaxTabWidth = 200;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    void OpenFormInTab(ScreenKind kind) override;
    QWidget* ScreenInSlot(ScreenKind kind) override;

    // The start-up steps run once the window is first shown: a database problem found at start
    // is shown once (and nothing else that needs the database runs); otherwise the login window
    // is shown modally unless DirectLogin is on.
    void setLoginWindow(QDialog* login) { loginWindow_ = login; }
    void setDatabaseProblem(const QString& text) { databaseProblem_ = text; }
    bool startUpDone() const { return startUpDone_; }

    QString statusPanelText(int panel) const;
    void RefreshUserPanel(); // status panel 1 from the session
    // "切换用户": the user logs out (logged) and the login window asks for the next one; what
    // needs an administrator follows at once.
    void btnSwitchUserClick();

    QWidget* welcomePage() const;
    static QString pageCaption(const QWidget* page);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void StartUpCheck();
    void FormResize();
    void tmrTimeTimer();
    // After a restore on the server by another desk (PgEngine::setSessionEndedHandler).
    static constexpr int kReloadDelayMs = 1000;
    static constexpr int kReloadWaitLimitMs = 120000;
    void DataRestoredOnServer();
    void ReloadAfterRestore();
    void ShowServerNote(const QString& text);
    void chrmtbsMainActiveTabChanging(int index);
    void chrmtbsMainButtonCloseTabClick(int index);
    void btnQuickPrintClick() { OpenFormInTab(ScreenKind::Print); }
    void btnQuickStatReceiptClick() { OpenFormInTab(ScreenKind::StatReceipt); }
    void btnQuickStatSaleClick() { OpenFormInTab(ScreenKind::StatSale); }
    QWidget* sfrmbr1Items0CreateFrame();
    QWidget* sfrmbr1Items1CreateFrame();
    QWidget* sfrmbr1Items2CreateFrame();
    QWidget* sfrmbr1Items3CreateFrame();

    QWidget* buildWelcomePage();
    QToolButton* quickButton(const QString& name, const QString& caption, const QPixmap& picture);
    int findTab(const QString& caption) const;
    QWidget* findPage(const QString& caption) const;
    static ScreenBase* screenOnPage(const QWidget* page);
    bool MayLeaveScreen(ScreenBase* screen, ScreenKind kind);
    // Every screen with unsaved work asked in turn; false when the user chose to stay.
    bool MayLeaveAllScreens();

    GroupBar* sfrmbr1 = nullptr;
    QTabBar* chrmtbsMain = nullptr;
    QStackedWidget* pgcMain = nullptr;
    QLabel* lblWelcome = nullptr;
    QLabel* lblWelcomeSub = nullptr;
    QLabel* lblTips = nullptr;
    QGroupBox* grpOftenUsed = nullptr;
    QStatusBar* stsbr1 = nullptr;
    std::array<QLabel*, 3> statusPanels_{};
    QTimer* tmrTime = nullptr;
    QLabel* lblServerNote_ = nullptr;
    QTimer* tmrReload_ = nullptr;
    QElapsedTimer restoreNoticed_;

    std::array<QPointer<QWidget>, kScreenKindCount> slots_;
    QPointer<QDialog> loginWindow_;
    QString databaseProblem_;
    bool shownOnce_ = false;
    bool startUpDone_ = false;
};
