/*
 * Drives a real TfrmMain through Qt Test, with fake screens registered once and the session
 * cleared before each test function and data row. The helpers find the tab strip "chrmtbsMain" and
 * the page stack "pgcMain" by object name and map pages to captions through TfrmMain::pageCaption.
 * This lets tests compare the active tab with the visible page. Most tests create a TestAppFolder
 * before the window, then open screens through quick buttons, group headers or OpenFormInTab, and
 * check tabs, pages, status panels and login. Start-up tests poll startUpDone because login and
 * messages follow the first show; DialogRecorder collects the messages.
 */
#include "FakeScreens.h"
#include "TestSupport.h"
#include "app/Login.h"
#include "app/Session.h"
#include "app/ui/AppApplication.h"
#include "app/ui/GroupBar.h"
#include "app/ui/NavigationPages.h"
#include "app/ui/TfrmMain.h"
#include "maintenance/DatabaseMaintenance.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Callers dereference the result unchecked, so this object name must match the one the window
// gives its strip.
QTabBar* tabs(const TfrmMain& main) {
    return main.findChild<QTabBar*>("chrmtbsMain");
}
// Like tabs(), the name must match the window's page stack or the callers dereference null.
QStackedWidget* pages(const TfrmMain& main) {
    return main.findChild<QStackedWidget*>("pgcMain");
}

// Captions come in strip order by index; with no tabs the list is empty.
QStringList tabCaptions(const TfrmMain& main) {
    QStringList captions;
    for (int i = 0; i < tabs(main)->count(); ++i)
        captions << tabs(main)->tabText(i);
    return captions;
}

// The welcome page yields "默认", which is how tests detect that no screen page is showing.
QString visiblePage(const TfrmMain& main) {
    return TfrmMain::pageCaption(pages(main)->currentWidget());
}

// currentIndex is -1 when the strip is empty, so the empty string is returned instead of asking
// tabText for index -1.
QString activeTab(const TfrmMain& main) {
    const int index = tabs(main)->currentIndex();
    return index < 0 ? QString() : tabs(main)->tabText(index);
}

// Scans every page in the stack, including pages whose tab was closed, because pages are kept.
// Returns the first FakeScreen under the page with that caption, or null when no page matches.
FakeScreen* screenOn(const TfrmMain& main, const QString& caption) {
    for (int i = 0; i < pages(main)->count(); ++i)
        if (TfrmMain::pageCaption(pages(main)->widget(i)) == caption)
            return pages(main)->widget(i)->findChild<FakeScreen*>();
    return nullptr;
}

// QVERIFY in a void helper returns only from this helper on failure, and the calling test then
// goes on.
void setDirectLogin(const QString& content) {
    QVERIFY(ExecSql(QStringLiteral("update tb_Setting set Content=? where Item='DirectLogin'"),
                    QVariantList{content}));
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests, so every TfrmMain built later finds the fake screens.
    void initTestCase() { RegisterFakeScreens(); }
    // Runs before each test function and each data row, so no login carries over between them.
    void init() { Session::clear(); }

    // Calendars, file dialogs and Qt's own buttons speak Chinese whatever the system language.
    void chineseTextsWhateverTheSystemLanguage() {
        // Keeps the process-wide default locale so the last line can put it back for later tests.
        const QLocale before;
        // English is forced first, so a pass shows the switch was made by UseChineseTexts and not
        // by a Chinese system.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(UseChineseTexts(*qApp));
        // A default-constructed QLocale reads the default, so this checks that the default was
        // changed.
        QCOMPARE(QLocale().name(), QString("zh_CN"));
        // Widgets built after the switch take the default locale, so the calendar names months and
        // days in Chinese.
        QCalendarWidget calendar;
        QCOMPARE(calendar.locale().monthName(12), QString("十二月"));
        QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QString("周一"));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
        QFileDialog dialog;
        // The non-native dialog is Qt's own widget, whose locale can be read back.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QCOMPARE(dialog.locale().name(), QString("zh_CN"));
        QVERIFY(UseChineseTexts(*qApp)); // a second call changes nothing
        QLocale::setDefault(before);
    }

    void windowLayout() {
        TestAppFolder app;
        TfrmMain main;
        // A fixed size makes the bar height and status panel widths below deterministic.
        main.resize(1200, 800);
        main.show();
        QCOMPARE(main.windowTitle(), QString("蓝杉教育培训学校收据打印软件 V3.0"));
        auto* bar = main.findChild<GroupBar*>("sfrmbr1");
        QCOMPARE(bar->width(), 185);
        // The group bar spans the whole height of the central widget.
        QCOMPARE(bar->height(), main.centralWidget()->height());
        QCOMPARE(tabs(main)->height(), 30);
        // No tabs but one page: the welcome page alone.
        QCOMPARE(tabs(main)->count(), 0);
        QVERIFY(tabs(main)->tabsClosable());
        QCOMPARE(pages(main)->count(), 1);
        QCOMPARE(visiblePage(main), QString("默认"));
        QCOMPARE(main.findChild<QLabel*>("stsbr1Panel0")->width(), 250);
        QCOMPARE(main.findChild<QLabel*>("stsbr1Panel1")->width(), 300);
        QCOMPARE(main.findChild<QLabel*>("stsbr1Panel2")->width(), 250);
        QVERIFY(main.findChild<QLabel*>("stsbr1Panel1")->alignment() & Qt::AlignHCenter);
        // Status panels are indexed 0 to 2; panel 1 shows the user and reads "[未登录]" with nobody
        // logged in.
        QCOMPARE(main.statusPanelText(1), QString("当前用户: [未登录]"));
        QCOMPARE(main.statusPanelText(2), QString());

        auto* group = main.findChild<QGroupBox*>("grpOftenUsed");
        QCOMPARE(group->title(), QString());
        const QStringList quick{"btnQuickPrint", "btnQuickStatReceipt", "btnQuickStatSale"};
        const QStringList captions{"打印收据", "收据统计", "销量统计"};
        // Starting at -1 lets a first button at x 0 pass the strict comparison.
        int lastLeft = -1;
        for (int i = 0; i < 3; ++i) {
            auto* button = group->findChild<QToolButton*>(quick[i]);
            QCOMPARE(button->text(), captions[i]);
            QVERIFY(button->x() > lastLeft); // side by side, left to right
            lastLeft = button->x();
        }
        // Only a fragment of the tips text is checked.
        QVERIFY(main.findChild<QLabel*>("lblTips")->text().contains("2、管理员用户"));
    }

    // Centring uses integer division, so an odd leftover width is truncated; the odd-width row
    // checks that the window computes the same truncated offset.
    void welcomePageIsCentred_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1200x800") << QSize(1200, 800);
        QTest::newRow("odd width") << QSize(1001, 700);
    }
    void welcomePageIsCentred() {
        QFETCH(QSize, size);
        TestAppFolder app;
        TfrmMain main;
        main.resize(size);
        main.show();
        QWidget* page = main.welcomePage();
        auto* group = main.findChild<QGroupBox*>("grpOftenUsed");
        auto* tips = main.findChild<QLabel*>("lblTips");
        // QTRY polls until the layout settles after show, up to the default timeout; later lines
        // compare directly once this has passed.
        QTRY_COMPARE(group->x(), (page->width() - group->width()) / 2);
        QCOMPARE(tips->x(), (page->width() - tips->width()) / 2);
        // The tips label sits 50 pixels under the bottom edge of the group.
        QCOMPARE(tips->y(), group->y() + group->height() + 50);
    }

    void groupBarCreatesPagesOnFirstOpening() {
        TestAppFolder app;
        TfrmMain main;
        main.show();
        auto* bar = main.findChild<GroupBar*>("sfrmbr1");
        const QStringList titles{"打印收据", "基础数据", "数据统计", "数  据  库"};
        // Four closed groups with no pages: pages are created only on first opening.
        QCOMPARE(bar->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(bar->header(i)->text(), titles[i]);
            QCOMPARE(bar->header(i)->height(), 40);
            QVERIFY(!bar->isOpen(i));
            QVERIFY(!bar->page(i));
        }
        // A header click opens the group and builds its page on the spot.
        QTest::mouseClick(bar->header(1), Qt::LeftButton);
        QVERIFY(bar->isOpen(1));
        QWidget* base = bar->page(1);
        QVERIFY(qobject_cast<TframBase*>(base));
        QVERIFY(base->isVisible());
        // Opening another group closes the first and hides its page without destroying it.
        QTest::mouseClick(bar->header(3), Qt::LeftButton);
        QVERIFY(qobject_cast<TframDatabase*>(bar->page(3)));
        QVERIFY(!bar->isOpen(1));
        QVERIFY(!base->isVisible());
        QTest::mouseClick(bar->header(1), Qt::LeftButton);
        // Reopening returns the same widget pointer, proving the page was not rebuilt.
        QCOMPARE(bar->page(1), base); // created once, kept
        // Clicking the header of the open group closes it, leaving none open.
        QTest::mouseClick(bar->header(1), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!bar->isOpen(i)); // all groups may be closed
        // Groups never opened still have no page.
        QVERIFY(!bar->page(0));
        QVERIFY(!bar->page(2));
    }

    void clockTicksEverySecond() {
        TestAppFolder app;
        // The clock is fixed before the window exists, so the first status text is built from this
        // time.
        Clock::setFixed(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        TfrmMain main;
        // The format pads every field to two digits: 2024-1-2 3:04:05 reads 2024年01月02日 03:04:05.
        QCOMPARE(main.statusPanelText(0), QString("当前时间: 2024年01月02日 03:04:05"));
        Clock::setFixed(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
        // The window must re-read the clock on its own timer; a 3000 ms timeout leaves room for
        // more than one one-second tick.
        QTRY_COMPARE_WITH_TIMEOUT(main.statusPanelText(0),
                                  QString("当前时间: 2024年12月31日 23:59:59"), 3000);
        // Panel 2 stays empty while the clock ticks.
        QCOMPARE(main.statusPanelText(2), QString());
    }

    void sameScreenFromTwoRoutesHasOneTabAndPage() {
        TestAppFolder app;
        TfrmMain main;
        main.show();
        // The quick print button opens the Print screen in a tab.
        QTest::mouseClick(main.findChild<QToolButton*>("btnQuickPrint"), Qt::LeftButton);
        QCOMPARE(tabCaptions(main), QStringList{"打印收据"});
        FakeScreen* screen = screenOn(main, "打印收据");
        QVERIFY(screen && screen->isVisible());
        QVERIFY(!screen->isWindow()); // placed on its page without a frame
        // formShows counts shows of the screen; 1 here is compared again after the second route.
        QCOMPARE(screen->formShows, 1);
        // Typed text marks the instance, so a later match proves the same screen was reused and
        // not rebuilt.
        screen->input->setText("typed before");

        main.OpenFormInTab(ScreenKind::StatSale);
        // Opening Print again reuses its tab and page and makes it active again, without adding a
        // tab.
        main.OpenFormInTab(ScreenKind::Print); // as the navigation item does
        QCOMPARE(tabCaptions(main), (QStringList{"打印收据", "销量统计"}));
        // Three pages: the welcome page plus one per opened screen.
        QCOMPARE(pages(main)->count(), 3);
        QCOMPARE(activeTab(main), QString("打印收据"));
        QCOMPARE(visiblePage(main), QString("打印收据"));
        QCOMPARE(screenOn(main, "打印收据"), screen);
        QCOMPARE(screen->input->text(), QString("typed before"));
        // Reactivating the tab does not show the screen a second time.
        QCOMPARE(screen->formShows, 1);
    }

    void tabsSwitchPagesAndCloseByTheRules() {
        TestAppFolder app;
        TfrmMain main;
        main.show();
        // Each opening makes its new tab the active one, so the last one opened ends up visible.
        main.OpenFormInTab(ScreenKind::Product);
        main.OpenFormInTab(ScreenKind::Student);
        main.OpenFormInTab(ScreenKind::Template);
        QCOMPARE(tabCaptions(main), (QStringList{"课程项目", "学生档案", "修改收据模板"}));
        QCOMPARE(visiblePage(main), QString("修改收据模板"));
        for (int i = 0; i < tabs(main)->count(); ++i) {
            // Tab widths stay between 180 and 200 pixels when the strip has room.
            QVERIFY(tabs(main)->tabRect(i).width() >= 180);
            QVERIFY(tabs(main)->tabRect(i).width() <= 200);
        }

        // setCurrentIndex emits currentChanged just as a click would, so the window switches
        // pages.
        tabs(main)->setCurrentIndex(0); // a click on a tab shows its page
        QCOMPARE(visiblePage(main), QString("课程项目"));

        // Closing the active tab while others remain: the strip picks a tab, its page shows.
        emit tabs(main)->tabCloseRequested(0);
        QCOMPARE(tabs(main)->count(), 2);
        // Whichever tab the strip activates, its page is the one shown.
        QCOMPARE(visiblePage(main), activeTab(main));
        // Closing an inactive tab leaves the visible page alone.
        const QString active = activeTab(main);
        // Picks an index other than the current one, so an inactive tab is closed.
        emit tabs(main)->tabCloseRequested(tabs(main)->currentIndex() == 0 ? 1 : 0);
        QCOMPARE(tabCaptions(main), QStringList{active});
        QCOMPARE(visiblePage(main), active);
        // Closing the only tab shows the welcome page; no page is ever removed.
        emit tabs(main)->tabCloseRequested(0);
        QCOMPARE(tabs(main)->count(), 0);
        QCOMPARE(visiblePage(main), QString("默认"));
        // Welcome page plus three screens: closing tabs never removes their pages.
        QCOMPARE(pages(main)->count(), 4);

        FakeScreen* student = screenOn(main, "学生档案");
        student->input->setText("kept");
        // Reopening a closed screen reuses its kept page, keeps the typed text and does not show
        // the screen again.
        main.OpenFormInTab(ScreenKind::Student);
        QCOMPARE(tabCaptions(main), QStringList{"学生档案"});
        QCOMPARE(visiblePage(main), QString("学生档案"));
        QCOMPARE(pages(main)->count(), 4);
        QCOMPARE(screenOn(main, "学生档案"), student);
        QCOMPARE(student->input->text(), QString("kept"));
        QCOMPARE(student->formShows, 1);
    }

    // With more tabs than the strip holds, the strip scrolls instead of squeezing: every tab
    // stays wide enough for its caption in the bold of the active tab, its padding and its
    // close button, at the usual font and at a large one.
    void tabCaptionsAreWholeWhenTheStripScrolls() {
        TestAppFolder app;
        // 0 keeps the strip's usual font; 22 points tries a large one. A new window is built for
        // each pass, so the first pass's font does not carry over.
        for (const int pointSize : {0, 22}) {
            TfrmMain main;
            QTabBar* strip = tabs(main);
            if (pointSize > 0) {
                QFont large = strip->font();
                large.setPointSize(pointSize);
                strip->setFont(large);
            }
            // 760 pixels is too narrow for a tab of every kind, so the strip has to scroll.
            main.resize(760, 400);
            main.show();
            // One tab per ScreenKind.
            for (int i = 0; i < kScreenKindCount; ++i)
                main.OpenFormInTab(ScreenKind(i));
            for (int i = 0; i < strip->count(); ++i) {
                // Making each tab active draws it bold, so its width is checked against bold
                // metrics.
                strip->setCurrentIndex(i);
                QFont bold = strip->font();
                bold.setBold(true);
                const int captionWidth = QFontMetrics(bold).horizontalAdvance(strip->tabText(i));
                const int closeWidth = strip->tabButton(i, QTabBar::RightSide)->width();
                const int paddingWidth = 14 + 6; // the tab's left and right padding
                // On failure the message names the point size and the caption.
                const QString what = QString("%1pt %2").arg(pointSize).arg(strip->tabText(i));
                QVERIFY2(strip->tabRect(i).width() >= captionWidth + closeWidth + paddingWidth,
                         qPrintable(what));
            }
            // The check passes when any tool button under the strip is visible.
            const QList<QToolButton*> arrows = strip->findChildren<QToolButton*>();
            QVERIFY(std::any_of(arrows.begin(), arrows.end(),
                                [](QToolButton* arrow) { return arrow->isVisible(); }));
            // A look by eye, when SCREENSHOT_DIR names a folder.
            if (const QString dir = qEnvironmentVariable("SCREENSHOT_DIR"); !dir.isEmpty())
                main.grab().save(QString("%1/tabs-%2pt.png").arg(dir).arg(pointSize));
        }
    }

    void screenInSlotIsTheInstanceLaterPlaced() {
        TestAppFolder app;
        TfrmMain main;
        main.show();
        // ScreenInSlot builds the screen before any tab: a hidden child of the main window that
        // has not been shown.
        QWidget* early = main.ScreenInSlot(ScreenKind::Print);
        QVERIFY(early);
        QCOMPARE(early->parentWidget(), &main);
        QVERIFY(early->isHidden());
        QCOMPARE(dynamic_cast<FakeScreen*>(early)->formShows, 0);
        // A second call returns the same instance and still adds no tab or page.
        QCOMPARE(main.ScreenInSlot(ScreenKind::Print), early);
        QCOMPARE(tabs(main)->count(), 0);
        QCOMPARE(pages(main)->count(), 1);

        main.OpenFormInTab(ScreenKind::Print);
        // OpenFormInTab places that same early instance on the new page and shows it once.
        QCOMPARE(screenOn(main, "打印收据"), early);
        QVERIFY(early->isVisible());
        QCOMPARE(dynamic_cast<FakeScreen*>(early)->formShows, 1);
        // The window registers itself as the ScreenHost instance.
        QCOMPARE(ScreenHost::instance(), static_cast<ScreenHost*>(&main));
    }

    void kindWithoutScreenOpensNothing() {
        TestAppFolder app;
        // A null factory leaves Remark with no screen to build.
        ScreenRegistry::add(ScreenKind::Remark, nullptr);
        TfrmMain main;
        main.show();
        // Opening Remark adds neither a tab nor a page and leaves its slot empty.
        main.OpenFormInTab(ScreenKind::Remark);
        QCOMPARE(main.ScreenInSlot(ScreenKind::Remark), nullptr);
        QCOMPARE(tabs(main)->count(), 0);
        QCOMPARE(pages(main)->count(), 1);
        // The registry is shared by later tests, so the fake factory is put back.
        ScreenRegistry::add(ScreenKind::Remark, [] { return new FakeScreen; });
    }

    // Start-up: the login window is shown once unless DirectLogin is on.
    void startUpShowsLoginUnlessDirectLogin_data() {
        // Each row gives the DirectLogin text and how many times the login window must run: "-1"
        // skips it, while "0" and empty show it once.
        QTest::addColumn<QString>("directLogin");
        QTest::addColumn<int>("execs");
        QTest::newRow("off") << "0" << 1;
        QTest::newRow("empty is off") << "" << 1;
        QTest::newRow("on") << "-1" << 0;
    }
    void startUpShowsLoginUnlessDirectLogin() {
        QFETCH(QString, directLogin);
        QFETCH(int, execs);
        TestAppFolder app;
        DialogRecorder dialogs;
        // The setting is written before the window is built, so start-up reads this value.
        setDirectLogin(directLogin);
        TfrmMain main;
        FakeLoginWindow login;
        // The fake login window logs in as admin whenever it runs.
        login.onExec = [] { DoLogin("admin", "", false); };
        main.setLoginWindow(&login);
        main.show();
        QTRY_VERIFY(main.startUpDone());
        QCOMPARE(login.execs, execs);
        // After a login the status panel names the admin user and role; when login was skipped,
        // nobody is logged in.
        QCOMPARE(main.statusPanelText(1), execs
                                              ? QString("当前用户: 系统管理员(admin)  权限: 管理员")
                                              : QString("当前用户: [未登录]"));
        main.hide();
        // Showing again must not run the login a second time.
        main.show(); // the check runs on the first show only
        QTest::qWait(20);
        QCOMPARE(login.execs, execs);
        // None of the three values raises a message.
        QVERIFY(dialogs.messages.isEmpty());
    }

    // 切换用户 logs the user out (a log row) and asks for the next login; the administrator's
    // items of the navigation follow each user, and nobody logged in when no login succeeds.
    void switchingUserFollowsTheRights() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Adds an active user with the ordinary role next to admin.
        QVERIFY(ExecSql("insert into tb_User(UserName,RealName,PWD,Power,Status) "
                        "values('clerk','李文员','','普通用户','有效')"));
        TfrmMain main;
        FakeLoginWindow login;
        login.onExec = [] { DoLogin("admin", "", false); };
        main.setLoginWindow(&login);
        main.show();
        QTRY_VERIFY(main.startUpDone());
        auto* bar = main.findChild<GroupBar*>();
        // Opening group 3 builds the database page, whose item 1 is the restore action.
        bar->setOpen(3, true);
        auto* page = main.findChild<TframDatabase*>();
        QVERIFY(page);
        QTreeWidgetItem* restore = page->tree()->topLevelItem(1);
        QCOMPARE(restore->text(0), QString("还原数据库"));
        QVERIFY(restore->flags() & Qt::ItemIsEnabled);

        // The next run of the login window logs in the clerk.
        login.onExec = [] { DoLogin("clerk", "", false); };
        auto* button = main.findChild<QToolButton*>("btnSwitchUser");
        QCOMPARE(button->text(), QString("切换用户"));
        QTest::mouseClick(button, Qt::LeftButton);
        // One run at start-up plus one for the switch makes 2.
        QCOMPARE(login.execs, 2);
        QCOMPARE(main.statusPanelText(1), QString("当前用户: 李文员(clerk)  权限: 普通用户"));
        QVERIFY(!(restore->flags() & Qt::ItemIsEnabled));
        QCOMPARE(restore->toolTip(0), QString("需要管理员权限"));
        // The switch writes one logout row for admin to the audit log.
        QCOMPARE(*GetFirstColumnList("select UserName from tb_AuditLog where Action = '退出登录'"),
                 QStringList{"admin"});

        // The login window closes without a login, so nobody is logged in and the restore item
        // stays disabled.
        login.onExec = [] {}; // the window closed without a login
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(main.statusPanelText(1), QString("当前用户: [未登录]"));
        QVERIFY(!(restore->flags() & Qt::ItemIsEnabled));
        login.onExec = [] { DoLogin("admin", "", false); };
        // A further switch to admin enables the restore item again.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(restore->flags() & Qt::ItemIsEnabled);
        QVERIFY(dialogs.messages.isEmpty());
        main.resize(1000, 600);
        // The screenshot must save to the temp folder for the test to pass.
        QVERIFY(main.grab().save(QDir::temp().filePath("tfrmmain_switch.png")));
    }

    void nonBooleanDirectLoginIsShownOnceAndStartGoesOn() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // "yes" is neither of the two accepted values.
        setDirectLogin("yes");
        TfrmMain main;
        FakeLoginWindow login;
        main.setLoginWindow(&login);
        main.show();
        QTRY_VERIFY(main.startUpDone());
        QCOMPARE(login.execs, 0);
        // One message naming the bad value; no login window runs and nobody is logged in.
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].text.contains("yes"));
        QCOMPARE(main.statusPanelText(1), QString("当前用户: [未登录]"));
        // Opening a screen still works after the message.
        main.OpenFormInTab(ScreenKind::Print); // the program goes on
        QCOMPARE(tabs(main)->count(), 1);
    }

    void unusableDatabaseGivesOneMessageNamingThePath_data() {
        QTest::addColumn<QByteArray>("content"); // empty: the file is missing
        QTest::newRow("missing") << QByteArray();
        // 28 bytes repeated 200 times gives a 5600-byte text file.
        QTest::newRow("not a database")
            << QByteArray("this is not a database file\n").repeated(200);
    }
    void unusableDatabaseGivesOneMessageNamingThePath() {
        QFETCH(QByteArray, content);
        TestAppFolder app;
        DialogRecorder dialogs;
        // Removing the file first leaves the "missing" row with no file at all.
        QFile::remove(AppPaths::databaseFile());
        if (!content.isEmpty()) {
            QFile file(AppPaths::databaseFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // The problem text is computed before the window exists and handed over through
        // setDatabaseProblem.
        const QString problem = DatabaseStartProblem();
        QVERIFY(problem.contains(AppPaths::databaseFile()));
        TfrmMain main;
        main.setDatabaseProblem(problem);
        main.show();
        QTRY_VERIFY(main.startUpDone());
        // The short wait gives a second message a chance to appear before the count is checked.
        QTest::qWait(20);
        QCOMPARE(dialogs.messages.size(), 1);
        // One message captioned "错误", whose text is exactly the computed problem.
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QCOMPARE(dialogs.messages[0].text, problem);
        QCOMPARE(main.statusPanelText(1), QString("当前用户: [未登录]"));
        // The window stays usable after the message.
        main.OpenFormInTab(ScreenKind::Student); // still usable
        QCOMPARE(tabs(main)->count(), 1);
    }

    // A desk set to a server it cannot reach says so once, naming the server and database but
    // never the password, and stays usable without data.
    void unreachableServerGivesOneMessageNamingServerAndDatabase() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString ini = AppPaths::configFile();
        QString password;
        // The password is stored encrypted with DecryptKey, so the message check below proves the
        // plain text never leaks.
        QVERIFY(EncryptString("Secret-Pass-7", DecryptKey(), password));
        WriteIniString("Database", "Kind", "PostgreSQL", ini);
        // The data source is a path inside the test folder.
        WriteIniString("postgresql", "DataSource", app.appDir() + "/no-server:5432", ini);
        WriteIniString("postgresql", "Database", "receipts", ini);
        WriteIniString("postgresql", "UserID", "desk", ini);
        WriteIniString("postgresql", "Password", password, ini);
        const QString problem = DatabaseStartProblem();
        QVERIFY(problem.contains(app.appDir() + "/no-server:5432"));
        QVERIFY(problem.contains("receipts"));
        QVERIFY(!problem.contains("Secret-Pass-7"));
        // With a server configured, the message leaves out the local database path.
        QVERIFY(!problem.contains(AppPaths::databaseFile())); // the local file plays no part
        TfrmMain main;
        main.setDatabaseProblem(problem);
        main.show();
        QTRY_VERIFY(main.startUpDone());
        QTest::qWait(20);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, problem);
        // Opening a screen without data adds no second message.
        main.OpenFormInTab(ScreenKind::Student); // still usable, silently without data
        QCOMPARE(tabs(main)->count(), 1);
        QCOMPARE(dialogs.messages.size(), 1);
    }
};

// Creates the application object and runs every private slot of TestMainWindow in order.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
