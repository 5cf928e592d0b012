#include "app/ui/TfrmMain.h"

#include "app/Login.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/AppIcons.h"
#include "app/ui/AppStyle.h"
#include "app/ui/GroupBar.h"
#include "app/ui/NavigationPages.h"
#include "app/ui/ScreenBase.h"
#include "audit/AuditLog.h"
#include "maintenance/ServerBackup.h"
#include "storage/AppError.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"
#include "storage/PgEngine.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("蓝杉教育培训学校收据打印软件 V3.0");
const QString kWelcomeCaption = QStringLiteral("默认");

// Tabs are 180 to 200 pixels wide and 30 high, larger only where a caption needs it (a large
// font). They never shrink below that: with many tabs the strip scrolls instead.
class WorkTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index); // caption in its own font, padding, close button
        // No clamp to kMaxTabWidth: the captions of the usual font stay below it anyway.
        size.setWidth(qMax(TfrmMain::kMinTabWidth, size.width()));
        size.setHeight(qMax(TfrmMain::kTabStripHeight, size.height()));
        return size;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
};

QString displayText(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("TfrmMain"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(AppIcons::logo(64)));
    setStyleSheet(AppStyle::mainStyleSheet());
    ScreenHost::setInstance(this);

    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    sfrmbr1 = new GroupBar(central);
    sfrmbr1->setObjectName(QStringLiteral("sfrmbr1"));
    sfrmbr1->setAttribute(Qt::WA_StyledBackground);
    sfrmbr1->setFixedWidth(kGroupBarWidth);
    sfrmbr1->addGroup(QStringLiteral("打印收据"), AppIcons::groupPicture(0),
                      [this] { return sfrmbr1Items0CreateFrame(); });
    sfrmbr1->addGroup(QStringLiteral("基础数据"), AppIcons::groupPicture(1),
                      [this] { return sfrmbr1Items1CreateFrame(); });
    sfrmbr1->addGroup(QStringLiteral("数据统计"), AppIcons::groupPicture(2),
                      [this] { return sfrmbr1Items2CreateFrame(); });
    sfrmbr1->addGroup(QStringLiteral("数  据  库"), AppIcons::groupPicture(3),
                      [this] { return sfrmbr1Items3CreateFrame(); });
    row->addWidget(sfrmbr1);

    auto* workArea = new QWidget(central);
    workArea->setObjectName(QStringLiteral("workArea"));
    workArea->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(workArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    chrmtbsMain = new WorkTabBar(workArea);
    chrmtbsMain->setObjectName(QStringLiteral("chrmtbsMain"));
    chrmtbsMain->setTabsClosable(true);
    chrmtbsMain->setMovable(true);
    chrmtbsMain->setExpanding(false);
    chrmtbsMain->setDocumentMode(true);
    chrmtbsMain->setDrawBase(false);
    chrmtbsMain->setUsesScrollButtons(true);
    chrmtbsMain->setElideMode(Qt::ElideNone);
    chrmtbsMain->setMinimumHeight(kTabStripHeight); // also while no tab is open
    chrmtbsMain->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(chrmtbsMain, &QTabBar::currentChanged, this, &TfrmMain::chrmtbsMainActiveTabChanging);
    connect(chrmtbsMain, &QTabBar::tabCloseRequested, this,
            &TfrmMain::chrmtbsMainButtonCloseTabClick);
    column->addWidget(chrmtbsMain);

    pgcMain = new QStackedWidget(workArea);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    pgcMain->addWidget(buildWelcomePage());
    column->addWidget(pgcMain, 1);
    row->addWidget(workArea, 1);
    setCentralWidget(central);

    stsbr1 = new QStatusBar(this);
    stsbr1->setObjectName(QStringLiteral("stsbr1"));
    stsbr1->setSizeGripEnabled(false);
    const int widths[3] = {250, 300, 250};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(stsbr1);
        panel->setObjectName(QStringLiteral("stsbr1Panel%1").arg(i));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFixedWidth(widths[i]);
        stsbr1->addWidget(panel);
        statusPanels_[std::size_t(i)] = panel;
    }
    auto* btnSwitchUser = new QToolButton(stsbr1);
    btnSwitchUser->setObjectName(QStringLiteral("btnSwitchUser"));
    btnSwitchUser->setText(QStringLiteral("切换用户"));
    btnSwitchUser->setToolTip(QStringLiteral("退出当前用户，用另一个账号登录"));
    btnSwitchUser->setAutoRaise(true);
    connect(btnSwitchUser, &QToolButton::clicked, this, &TfrmMain::btnSwitchUserClick);
    stsbr1->addWidget(btnSwitchUser);
    lblServerNote_ = new QLabel(stsbr1);
    lblServerNote_->setObjectName(QStringLiteral("lblServerNote"));
    stsbr1->addWidget(lblServerNote_, 1);
    stsbr1->setFixedHeight(24);
    setStatusBar(stsbr1);

    tmrTime = new QTimer(this);
    tmrTime->setObjectName(QStringLiteral("tmrTime"));
    tmrTime->setInterval(1000);
    connect(tmrTime, &QTimer::timeout, this, &TfrmMain::tmrTimeTimer);
    tmrReload_ = new QTimer(this);
    tmrReload_->setSingleShot(true);
    connect(tmrReload_, &QTimer::timeout, this, &TfrmMain::ReloadAfterRestore);

    FormCreate();
}

TfrmMain::~TfrmMain() {
    if (ScreenHost::instance() == this)
        ScreenHost::setInstance(nullptr);
}

void TfrmMain::FormCreate() {
    // A login, a logout or another user's login shows at once in what the window offers.
    connect(&Session::notifier(), &SessionNotifier::changed, this, &TfrmMain::RefreshUserPanel);
    PgEngine::setSessionEndedHandler(this, [this] { DataRestoredOnServer(); });
    Session::clear();
    RefreshUserPanel();
    tmrTimeTimer();
    tmrTime->start();
}

QWidget* TfrmMain::buildWelcomePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pgDefault"));
    page->setWindowTitle(kWelcomeCaption);
    page->setAttribute(Qt::WA_StyledBackground);

    lblWelcome = new QLabel(QStringLiteral("欢迎使用蓝杉教育培训学校收据打印软件"), page);
    lblWelcome->setObjectName(QStringLiteral("lblWelcome"));
    lblWelcome->setAlignment(Qt::AlignCenter);
    lblWelcomeSub =
        new QLabel(QStringLiteral("从左侧选择功能，或点击下方的常用功能开始工作"), page);
    lblWelcomeSub->setObjectName(QStringLiteral("lblWelcomeSub"));
    lblWelcomeSub->setAlignment(Qt::AlignCenter);

    grpOftenUsed = new QGroupBox(page);
    grpOftenUsed->setObjectName(QStringLiteral("grpOftenUsed"));
    auto* buttons = new QHBoxLayout(grpOftenUsed);
    buttons->setContentsMargins(24, 18, 24, 18);
    buttons->setSpacing(28);
    using AppIcons::Glyph;
    namespace Colour = AppIcons::Colour;
    auto* btnQuickPrint = quickButton(QStringLiteral("btnQuickPrint"), QStringLiteral("打印收据"),
                                      AppIcons::quickPicture(Glyph::Printer, Colour::Blue));
    auto* btnQuickStatReceipt =
        quickButton(QStringLiteral("btnQuickStatReceipt"), QStringLiteral("收据统计"),
                    AppIcons::quickPicture(Glyph::BarChart, Colour::Orange));
    auto* btnQuickStatSale =
        quickButton(QStringLiteral("btnQuickStatSale"), QStringLiteral("销量统计"),
                    AppIcons::quickPicture(Glyph::LineChart, Colour::Rose));
    buttons->addWidget(btnQuickPrint);
    buttons->addWidget(btnQuickStatReceipt);
    buttons->addWidget(btnQuickStatSale);
    connect(btnQuickPrint, &QToolButton::clicked, this, &TfrmMain::btnQuickPrintClick);
    connect(btnQuickStatReceipt, &QToolButton::clicked, this, &TfrmMain::btnQuickStatReceiptClick);
    connect(btnQuickStatSale, &QToolButton::clicked, this, &TfrmMain::btnQuickStatSaleClick);
    grpOftenUsed->adjustSize();

    lblTips = new QLabel(displayText(kHelpText).trimmed(), page);
    lblTips->setObjectName(QStringLiteral("lblTips"));
    lblTips->setTextFormat(Qt::PlainText);
    lblTips->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblTips->adjustSize();

    page->installEventFilter(this);
    return page;
}

QToolButton* TfrmMain::quickButton(const QString& name, const QString& caption,
                                   const QPixmap& picture) {
    auto* button = new QToolButton(grpOftenUsed);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(48, 48));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(128, 104);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == welcomePage() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FormResize() {
    QWidget* page = welcomePage();
    const int width = page->width();
    lblWelcome->setGeometry(0, 44, width, 40);
    lblWelcomeSub->setGeometry(0, 86, width, 24);
    grpOftenUsed->adjustSize();
    grpOftenUsed->move((width - grpOftenUsed->width()) / 2, 134);
    lblTips->adjustSize();
    lblTips->move((width - lblTips->width()) / 2, grpOftenUsed->geometry().bottom() + 1 + 50);
}

QWidget* TfrmMain::welcomePage() const {
    return pgcMain->widget(0);
}

QString TfrmMain::pageCaption(const QWidget* page) {
    return page ? page->windowTitle() : QString();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    FormShow();
}

void TfrmMain::FormShow() {
    // Run after the window has appeared, inside the event loop, so that the login window sits
    // over a painted main window and "关闭" can end the loop.
    QTimer::singleShot(0, this, &TfrmMain::StartUpCheck);
}

void TfrmMain::StartUpCheck() {
    startUpDone_ = true;
    if (!databaseProblem_.isEmpty()) {
        ShowErrorBox(databaseProblem_);
        return;
    }
    if (!loginWindow_)
        return;
    bool directLogin = false;
    try {
        directLogin = GetDirectLogin();
    } catch (const AppError& error) {
        ShowPlainBox(error.message()); // the check ends; the program runs not logged in
        return;
    }
    if (!directLogin)
        loginWindow_->exec();
    RefreshUserPanel();
}

void TfrmMain::btnSwitchUserClick() {
    if (!loginWindow_)
        return; // started without a usable database: nobody can log in
    if (!MayLeaveAllScreens())
        return; // the next user must not store or lose this user's unsaved work
    if (!Session::userName().isEmpty())
        AuditLog::Append(AuditLog::kLogout, Session::userName());
    Session::clear();
    loginWindow_->exec();
    RefreshUserPanel();
}

void TfrmMain::RefreshUserPanel() {
    statusPanels_[1]->setText(Session::statusText());
}

// The program ends only when no screen keeps work the user chose to stay with.
void TfrmMain::closeEvent(QCloseEvent* event) {
    if (!MayLeaveAllScreens()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool TfrmMain::MayLeaveAllScreens() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        auto* screen = qobject_cast<ScreenBase*>(slots_[i].data());
        if (screen && !MayLeaveScreen(screen, ScreenKind(i)))
            return false;
    }
    return true;
}

// A screen with unsaved work is brought to the front before it asks about it.
bool TfrmMain::MayLeaveScreen(ScreenBase* screen, ScreenKind kind) {
    if (!screen->HasUnsavedWork())
        return true;
    if (!screen->isWindow())
        OpenFormInTab(kind);
    return screen->MayLeave();
}

ScreenBase* TfrmMain::screenOnPage(const QWidget* page) {
    return page ? page->findChild<ScreenBase*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QString TfrmMain::statusPanelText(int panel) const {
    return panel >= 0 && panel < 3 ? statusPanels_[std::size_t(panel)]->text() : QString();
}

void TfrmMain::tmrTimeTimer() {
    // An idle desk hears within a second that a restore on another desk ended its sessions.
    PgEngine::checkIdleConnections();
    statusPanels_[0]->setText(QStringLiteral("当前时间: ") +
                              Clock::now().toString(QStringLiteral("yyyy年MM月dd日 hh:mm:ss")));
}

// The server ended this desk's sessions on an administrator's command: another desk restored
// the database. Said once on the status bar; the open screens read their data again once the
// restore is over (it holds the desks' write lock from start to end). A restore that ends the
// sessions a second time while this desk waits is the same restore.
void TfrmMain::DataRestoredOnServer() {
    if (!tmrReload_->isActive()) {
        restoreNoticed_.start();
        ShowServerNote(QStringLiteral("数据库已由管理员还原，程序将重新读取数据。"));
    }
    tmrReload_->start(kReloadDelayMs);
}

void TfrmMain::ReloadAfterRestore() {
    if (restoreNoticed_.elapsed() < kReloadWaitLimitMs && ServerBackup::RestoreUnderWay()) {
        tmrReload_->start(kReloadDelayMs);
        return;
    }
    for (const QPointer<QWidget>& slot : slots_)
        if (auto* screen = qobject_cast<ScreenBase*>(slot.data()))
            screen->ReloadData();
    ShowServerNote(QStringLiteral("数据库已由管理员还原，程序已重新读取数据（%1）。")
                       .arg(Clock::now().toString(QStringLiteral("hh:mm"))));
}

void TfrmMain::ShowServerNote(const QString& text) {
    lblServerNote_->setText(text);
    lblServerNote_->setToolTip(text);
}

QWidget* TfrmMain::ScreenInSlot(ScreenKind kind) {
    QPointer<QWidget>& slot = slots_[std::size_t(kind)];
    if (!slot) {
        QWidget* screen = ScreenRegistry::create(kind);
        if (!screen)
            return nullptr;
        // Owned by the main window; a window of its own until a page takes it.
        screen->setParent(this, Qt::Window);
        screen->hide();
        slot = screen;
    }
    return slot;
}

int TfrmMain::findTab(const QString& caption) const {
    for (int i = 0; i < chrmtbsMain->count(); ++i)
        if (chrmtbsMain->tabText(i) == caption)
            return i;
    return -1;
}

QWidget* TfrmMain::findPage(const QString& caption) const {
    for (int i = 0; i < pgcMain->count(); ++i)
        if (pageCaption(pgcMain->widget(i)) == caption)
            return pgcMain->widget(i);
    return nullptr;
}

void TfrmMain::OpenFormInTab(ScreenKind kind) {
    QWidget* screen = ScreenInSlot(kind);
    if (!screen)
        return; // that screen is not part of this build
    const QString caption = screen->windowTitle();

    bool found = false;
    const int tab = findTab(caption);
    if (tab >= 0) {
        chrmtbsMain->setCurrentIndex(tab);
        found = true;
    } else {
        chrmtbsMain->setCurrentIndex(chrmtbsMain->addTab(caption));
    }
    if (QWidget* page = findPage(caption)) {
        pgcMain->setCurrentWidget(page);
        found = true;
    }
    if (found)
        return;

    auto* page = new QWidget;
    page->setWindowTitle(caption);
    page->setObjectName(QStringLiteral("pg") + screen->objectName());
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    pgcMain->addWidget(page);
    pgcMain->setCurrentWidget(page);
    // The screen loses its frame and title and fills the page; a size fixed while it stood
    // alone as a window (the receipt-number form) no longer holds.
    screen->setParent(page, Qt::Widget);
    screen->setMinimumSize(0, 0);
    screen->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout->addWidget(screen);
    screen->show();
}

void TfrmMain::chrmtbsMainActiveTabChanging(int index) {
    if (index < 0)
        return;
    if (QWidget* page = findPage(chrmtbsMain->tabText(index)))
        pgcMain->setCurrentWidget(page);
}

void TfrmMain::chrmtbsMainButtonCloseTabClick(int index) {
    // A screen holding unsaved work is shown and asked first; it may keep its tab.
    if (ScreenBase* screen = screenOnPage(findPage(chrmtbsMain->tabText(index)));
        screen && screen->HasUnsavedWork()) {
        chrmtbsMain->setCurrentIndex(index);
        if (!screen->MayLeave())
            return;
        index = findTab(pageCaption(screen->parentWidget())); // the question may have moved it
        if (index < 0)
            return;
    }
    if (chrmtbsMain->count() == 1)
        pgcMain->setCurrentWidget(welcomePage());
    chrmtbsMain->removeTab(index); // the page and its screen stay
}

QWidget* TfrmMain::sfrmbr1Items0CreateFrame() {
    return new TframPrint(*this);
}
QWidget* TfrmMain::sfrmbr1Items1CreateFrame() {
    return new TframBase(*this);
}
QWidget* TfrmMain::sfrmbr1Items2CreateFrame() {
    return new TframStat(*this);
}
QWidget* TfrmMain::sfrmbr1Items3CreateFrame() {
    return new TframDatabase;
}
