/*
 * Tests the four navigation pages alone, with a RecordingHost that only notes the screen kinds
 * they ask for, and also inside a real TfrmMain. The cases check each page's item list and
 * pictures, the click rules, and that the items of the print, base and stat pages cover each
 * ScreenKind exactly once. Database actions run with the folder opener replaced and dialogs
 * recorded. Administrator items follow every change of Session. cleanup resets the folder opener
 * after each test.
 */
#include "FakeScreens.h"
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/AppIcons.h"
#include "app/ui/GroupBar.h"
#include "app/ui/NavigationPages.h"
#include "app/ui/TfrmMain.h"
#include "maintenance/DatabaseMaintenance.h"

#include <QDir>
#include <QTabBar>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Records what the pages ask of the work area.
class RecordingHost : public ScreenHost {
public:
    QList<ScreenKind> opened;
    // Records the kind in call order instead of opening anything.
    void OpenFormInTab(ScreenKind kind) override { opened << kind; }
    // Returns no instance, so the pages never get a screen.
    QWidget* ScreenInSlot(ScreenKind) override { return nullptr; }
};

void clickItem(QTreeWidget* tree, int row) {
    // Mouse events go to the viewport, so the item's rectangle in viewport coordinates is used.
    const QRect rect = tree->visualItemRect(tree->topLevelItem(row));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
}

void clickEmptyArea(QTreeWidget* tree) {
    // 20 pixels in and 4 above the viewport's bottom edge; the tests rely on this point lying past
    // the last row.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(20, tree->viewport()->height() - 4));
}

QStringList tabCaptions(const TfrmMain& main) {
    auto* tabs = main.findChild<QTabBar*>("chrmtbsMain");
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    return captions;
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { RegisterFakeScreens(); }
    void init() { Session::clear(); }
    void cleanup() { SetFolderOpener({}); }

    void pagesListTheirItemsWithPictures() {
        RecordingHost host;
        TframPrint print(host);
        TframBase base(host);
        TframStat stat(host);
        TframDatabase database;
        // Expected captions per page in tree order; TframDatabase takes no host.
        const QList<QPair<NavigationPage*, QStringList>> expected{
            {&print, {"打印收据", "打印设置", "打印模板"}},
            {&base,
             {"收据编号", "学校信息", "专业课程", "专业教师", "课程项目", "课程单位", "学习时间",
              "学生档案", "付款方式", "会计", "复核", "出纳", "备注", "登录用户"}},
            {&stat, {"收据统计", "销量统计", "收款日报"}},
            {&database, {"备份数据库", "还原数据库", "打开备份目录", "迁移到服务器", "操作日志"}},
        };
        for (const auto& [page, captions] : expected) {
            QTreeWidget* tree = page->findChild<QTreeWidget*>("sTreeView1");
            QVERIFY(tree);
            QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
            QCOMPARE(tree->topLevelItemCount(), captions.size());
            for (int i = 0; i < captions.size(); ++i) {
                QTreeWidgetItem* item = tree->topLevelItem(i);
                QCOMPARE(item->text(0), captions[i]);
                QCOMPARE(item->childCount(), 0);
                QVERIFY(!(item->flags() & Qt::ItemIsEditable));
                // The base page has 14 items, so normal pictures sit at 0 to 13 and selected ones
                // start at index 15.
                const QSize size(AppIcons::kNavPictureSize, AppIcons::kNavPictureSize);
                const QImage normal = item->icon(0).pixmap(size, QIcon::Normal).toImage();
                const QImage selected = item->icon(0).pixmap(size, QIcon::Selected).toImage();
                QCOMPARE(normal, page->pictures().at(i).toImage());
                QCOMPARE(selected, page->pictures().at(15 + i).toImage());
                QVERIFY(normal != selected);
            }
        }
    }

    void clickRules() {
        RecordingHost host;
        TframBase page(host);
        page.resize(185, 700);
        page.show();
        QTreeWidget* tree = page.findChild<QTreeWidget*>("sTreeView1");

        // An empty-area click with no selection opens nothing.
        clickEmptyArea(tree); // nothing selected yet: nothing happens
        QVERIFY(host.opened.isEmpty());

        // Row 7 opens Student.
        clickItem(tree, 7);
        QCOMPARE(host.opened, QList<ScreenKind>{ScreenKind::Student});
        // Clicking the selected item again opens it again.
        clickItem(tree, 7); // the selected item again opens it again
        clickItem(tree, 13);
        clickItem(tree, 0);
        QCOMPARE(host.opened, (QList<ScreenKind>{ScreenKind::Student, ScreenKind::Student,
                                                 ScreenKind::User, ScreenKind::ReceiptNO}));
        // The selection follows the last click, row 0.
        QCOMPARE(tree->selectedItems().value(0)->text(0), QString("收据编号"));

        // A click anywhere with an item selected opens the selected item.
        host.opened.clear();
        // With an item selected, a click on empty space opens that item.
        clickEmptyArea(tree);
        QCOMPARE(host.opened, QList<ScreenKind>{ScreenKind::ReceiptNO});
        // A right click on row 3 opens nothing.
        QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                          tree->visualItemRect(tree->topLevelItem(3)).center());
        QCOMPARE(host.opened.size(), 1);
    }

    void everyItemOpensItsScreen() {
        RecordingHost host;
        TframPrint print(host);
        TframBase base(host);
        TframStat stat(host);
        for (NavigationPage* page : std::initializer_list<NavigationPage*>{&print, &base, &stat}) {
            QTreeWidget* tree = page->tree();
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                // Selecting an item and calling the click handler directly opens it without a
                // mouse event.
                tree->setCurrentItem(tree->topLevelItem(i));
                page->sTreeView1Click();
            }
        }
        // Together with the check below, a count equal to kScreenKindCount means each kind is
        // opened exactly once.
        QCOMPARE(host.opened.size(), kScreenKindCount);
        for (int i = 0; i < kScreenKindCount; ++i)
            QVERIFY2(host.opened.contains(ScreenKind(i)),
                     qPrintable(ScreenClassName(ScreenKind(i))));
        // Index 2 is the third print item, which opens Template.
        QCOMPARE(host.opened.at(2), ScreenKind::Template);
        // After the 3 print items, base row 4 opens Product.
        QCOMPARE(host.opened.at(3 + 4), ScreenKind::Product);
    }

    void itemsOpenTabsInTheMainWindow() {
        TestAppFolder app;
        TfrmMain main;
        main.resize(1200, 800);
        main.show();
        auto* bar = main.findChild<GroupBar*>("sfrmbr1");
        bar->setOpen(0, true);
        QTreeWidget* printTree = bar->page(0)->findChild<QTreeWidget*>("sTreeView1");
        clickItem(printTree, 2);
        // A second click on the same item adds no tab.
        clickItem(printTree, 2);
        QCOMPARE(tabCaptions(main), QStringList{"修改收据模板"});

        bar->setOpen(1, true);
        QTreeWidget* baseTree = bar->page(1)->findChild<QTreeWidget*>("sTreeView1");
        clickItem(baseTree, 7);
        clickItem(baseTree, 4);
        clickItem(baseTree, 7);
        // Reopening Student adds no tab; tabs keep their first-opening order, and Student becomes
        // active.
        QCOMPARE(tabCaptions(main), (QStringList{"修改收据模板", "学生档案", "课程项目"}));
        auto* tabs = main.findChild<QTabBar*>("chrmtbsMain");
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QString("学生档案"));
        bar->setOpen(0, true);
        // Reopening the print group keeps its earlier selection.
        QCOMPARE(printTree->selectedItems().value(0)->text(0), QString("打印模板")); // kept
    }

    void databasePageRunsTheActions() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QStringList openedFolders;
        // The opener records folders instead of opening them and reports success.
        SetFolderOpener([&](const QString& folder) {
            openedFolders << folder;
            return true;
        });
        TframDatabase page;
        page.resize(185, 400);
        page.show();
        QTreeWidget* tree = page.tree();

        // Before any backup the folder does not exist, so the opener is never called.
        clickItem(tree, 2); // no backup yet: the folder does not exist, nothing happens
        QVERIFY(openedFolders.isEmpty());
        QVERIFY(dialogs.messages.isEmpty());

        clickItem(tree, 0);
        QVERIFY(dialogs.lastText().startsWith("备份数据库成功！"));
        QVERIFY(dialogs.lastText().contains(app.backupDir()));
        // The backup writes one file into the backup folder and reports its path.
        QCOMPARE(QDir(app.backupDir()).entryList(QDir::Files).size(), 1);

        dialogs.clear();
        clickItem(tree, 1); // nobody logged in: disabled, the selection stays, nothing runs
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(dialogs.confirmations.isEmpty());
        QCOMPARE(QDir(app.backupDir()).entryList(QDir::Files).size(), 1);

        // Now that the folder exists, the opener gets the backup folder.
        clickItem(tree, 2);
        QCOMPARE(openedFolders, QStringList{app.backupDir()});

        clickItem(tree, 3); // moving up and the log are for administrators too
        clickItem(tree, 4);
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(openedFolders.size(), 1);
    }

    // What only an administrator may do is disabled for a clerk and for nobody logged in,
    // with a tooltip naming the right; it follows every login and logout.
    void administratorItemsFollowTheLoggedInUser() {
        TestAppFolder app;
        DialogRecorder dialogs;
        TframDatabase page;
        page.resize(185, 400);
        page.show();
        QTreeWidget* tree = page.tree();
        const QList<int> adminOnly{1, 3, 4}; // 还原数据库, 迁移到服务器, 操作日志
        // QVERIFY inside the lambda returns only from the lambda on failure.
        auto check = [&](bool administrator) {
            for (int row = 0; row < tree->topLevelItemCount(); ++row) {
                QTreeWidgetItem* item = tree->topLevelItem(row);
                const bool needsAdmin = adminOnly.contains(row);
                const bool enabled = !needsAdmin || administrator;
                QVERIFY2(bool(item->flags() & Qt::ItemIsEnabled) == enabled,
                         qPrintable(item->text(0)));
                QCOMPARE(item->toolTip(0), enabled ? QString() : QString("需要管理员权限"));
            }
        };
        check(false);
        Session::set("boss", "管理员");
        check(true);
        // The queued answer declines the restore's confirmation, so nothing is restored.
        dialogs.confirmAnswers.enqueue(false); // the restore asks first; no
        clickItem(tree, 1);
        QCOMPARE(dialogs.confirmations.size(), 1);
        Session::set("clerk", "普通用户"); // another login
        check(false);
        // A change of user clears the selection.
        QVERIFY(tree->selectedItems().isEmpty());
        // With no selection, an empty-area click does not repeat the restore.
        clickEmptyArea(tree); // the restore selected before does not run again
        QCOMPARE(dialogs.confirmations.size(), 1);
        QVERIFY(dialogs.messages.isEmpty());
        Session::set("boss", "管理员");
        check(true);
        Session::clear(); // logged out
        check(false);
        // The screenshot must save to the temp folder for the test to pass.
        QVERIFY(page.grab().save(QDir::temp().filePath("tframdatabase_clerk.png")));
    }
};

// Creates the application object and runs every private slot of TestNavigation.
QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
