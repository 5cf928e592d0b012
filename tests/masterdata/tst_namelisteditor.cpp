/*
 * Exercises the name-list screens as a user would: typing into edtName, pressing buttons, and
 * reading the status line and the sgList grid. ListScreen creates a screen through ScreenRegistry
 * and caches its widgets by object name. tableNames reads the stored names, so every check
 * compares the screen with the database. A data-driven test walks add, rename and delete across
 * ten list kinds. Further tests cover duplicate detection, names with any characters, the hidden
 * receipt screen shared through FakeScreenHost, Enter in the name box, the status line's countdown
 * and an unreachable database.
 */
#include "MasterDataTestSupport.h"
#include "TestSupport.h"
#include "masterdata/NameListKinds.h"
#include "masterdata/NameListStore.h"
#include "masterdata/ui/TfrmBaseForm.h"
#include "storage/ADOHelper.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>

// Needed so ScreenKind can be a column type in the QTest data tables below.
Q_DECLARE_METATYPE(ScreenKind)

namespace {
// One list screen, created through its registration as the work area does, and shown.
struct ListScreen {
    // The unique_ptr owns the screen for the helper's lifetime. Widgets are looked up by object
    // name after the screen is shown, and a name that is not found leaves that pointer null.
    explicit ListScreen(ScreenKind kind) : widget(ScreenRegistry::create(kind)) {
        screen = qobject_cast<TfrmBaseForm*>(widget.get());
        screen->resize(900, 500);
        screen->show();
        grid = screen->findChild<QTableWidget*>("sgList");
        name = screen->findChild<QLineEdit*>("edtName");
        add = screen->findChild<QPushButton*>("btnAdd");
        update = screen->findChild<QPushButton*>("btnUpdate");
        remove = screen->findChild<QPushButton*>("btnDelete");
        clean = screen->findChild<QPushButton*>("btnClean");
        box = screen->findChild<QGroupBox*>("gbList");
    }
    QString message() const { return messageText(screen); }
    void type(const QString& text) { name->setText(text); }
    // Finds the row whose column 2 equals the text and clicks it, the same way a user selects a
    // record.
    void select(const QString& text) { clickRow(grid, rowOf(grid, 2, text)); }
    // Column 2 holds the names; column 1 is hidden, as the first test checks.
    QStringList names() const { return gridColumn(grid, 2); }

    std::unique_ptr<QWidget> widget;
    TfrmBaseForm* screen = nullptr;
    QTableWidget* grid = nullptr;
    QLineEdit* name = nullptr;
    QPushButton *add = nullptr, *update = nullptr, *remove = nullptr, *clean = nullptr;
    QGroupBox* box = nullptr;
};

// Reads names in the order LoadNameRecords returns them, so a test can compare either contents or
// size against the grid.
QStringList tableNames(const QString& table) {
    QStringList names;
    for (const NameRecord& record : LoadNameRecords(table))
        names << record.name;
    return names;
}
} // namespace

class TestNameListEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        // The receipt screen kind must be creatable in tests, because four of the lists refresh
        // pickers on it.
        registerFakeReceiptScreenIfMissing();
    }

    // The differences between the ten lists, walked through add, rename and delete.
    void eachListFollowsItsRow_data() {
        // refusesEmpty says whether a blank name is refused. disablesButtons says whether update
        // and delete turn off after a rename. receiptPicker names the combo box on the receipt
        // screen that mirrors the list, and is empty when the list feeds none.
        QTest::addColumn<ScreenKind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("refusesEmpty");
        QTest::addColumn<bool>("disablesButtons");
        QTest::addColumn<QString>("receiptPicker");
        QTest::newRow("school") << ScreenKind::School << "学校信息"
                                << "tb_School" << true << true << "";
        QTest::newRow("major") << ScreenKind::Major << "专业课程"
                               << "tb_Major" << true << true << "";
        QTest::newRow("teacher") << ScreenKind::Teacher << "专业教师"
                                 << "tb_Teacher" << true << false << "";
        QTest::newRow("unit") << ScreenKind::ProductUnit << "课程单位"
                              << "tb_ProductUnit" << true << true << "";
        QTest::newRow("studytime") << ScreenKind::StudyTime << "学习时间"
                                   << "tb_StudyTime" << true << false << "";
        QTest::newRow("paytype") << ScreenKind::PayType << "付款方式"
                                 << "tb_PayType" << true << false << "cbPayType";
        QTest::newRow("accountant") << ScreenKind::Accountant << "会计"
                                    << "tb_Accountant" << true << false << "cbAccountant";
        QTest::newRow("recheck") << ScreenKind::ReCheck << "复核"
                                 << "tb_ReCheck" << true << true << "cbRecheck";
        QTest::newRow("cashier") << ScreenKind::Cashier << "出纳"
                                 << "tb_Cashier" << true << true << "cbCashier";
        // Remarks are the only list that stores an empty name.
        QTest::newRow("remark") << ScreenKind::Remark << "备注"
                                << "tb_Remark" << false << true << "";
    }
    void eachListFollowsItsRow() {
        QFETCH(ScreenKind, kind);
        QFETCH(QString, caption);
        QFETCH(QString, table);
        QFETCH(bool, refusesEmpty);
        QFETCH(bool, disablesButtons);
        QFETCH(QString, receiptPicker);
        TestAppFolder app;
        DialogRecorder dialogs;
        FakeScreenHost host;
        ListScreen list(kind);
        // The object name comes from ScreenClassName, and the caption doubles as the window title
        // and the name column's heading.
        QCOMPARE(list.screen->objectName(), ScreenClassName(kind));
        QCOMPARE(list.screen->windowTitle(), caption);
        QCOMPARE(list.grid->horizontalHeaderItem(2)->text(), caption);
        QVERIFY(list.grid->isColumnHidden(1));
        const int before = tableNames(table).size();
        QCOMPARE(list.box->title(), QString("记录总数: %1").arg(before));
        // Nothing is selected yet, so update and delete start disabled.
        QVERIFY(!list.update->isEnabled() && !list.remove->isEnabled());

        // An empty name: refused, or (remarks) stored as an empty entry.
        list.type("   ");
        // Three spaces trim to nothing, which tests the empty-name rule.
        list.add->click();
        if (refusesEmpty) {
            QCOMPARE(list.message(), QString("提示: 请填写名称！"));
            QCOMPARE(tableNames(table).size(), before);
        } else {
            QCOMPARE(list.message(), QString("提示: 增加成功！"));
            QVERIFY(tableNames(table).contains(QString()));
        }

        list.type("  Alpha  ");
        list.add->click();
        QCOMPARE(list.message(), QString("提示: 增加成功！"));
        QCOMPARE(list.names().first(), QString("Alpha")); // newest first, trimmed
        QVERIFY(list.name->text().isEmpty());
        // The group title follows the stored count after every change.
        QCOMPARE(list.box->title(), QString("记录总数: %1").arg(tableNames(table).size()));

        // Both lambdas ask the host again on each call, because the receipt screen may only come
        // into being during an add.
        auto receiptScreen = [&] { return host.existing(ScreenKind::Print); };
        auto receiptNames = [&] {
            return pickerItems(receiptScreen()->findChild<QComboBox*>(receiptPicker));
        };
        if (receiptPicker.isEmpty()) {
            QVERIFY(!receiptScreen());
        } else {
            QVERIFY(receiptScreen());
            QVERIFY(!receiptScreen()->isVisible()); // created hidden in its slot
            QVERIFY(receiptNames().contains("Alpha"));
            // The picker holds every stored name, not only the new one, so its size must equal the
            // table's.
            QCOMPARE(receiptNames().size(), tableNames(table).size());
        }

        list.select("Alpha");
        QCOMPARE(list.name->text(), QString("Alpha"));
        QVERIFY(list.update->isEnabled() && list.remove->isEnabled());
        // Kept to show later that the buttons still act on this record after the box is cleared.
        const QString alphaId = list.screen->selectedId();
        list.type(" Beta ");
        list.update->click();
        QCOMPARE(list.message(), QString("提示: 修改成功！"));
        QVERIFY(list.name->text().isEmpty());
        // For disablesButtons lists the selection ends with the rename, while the others keep
        // acting on the same record.
        QCOMPARE(list.update->isEnabled(), !disablesButtons);
        QCOMPARE(list.remove->isEnabled(), !disablesButtons);
        QVERIFY(list.names().contains("Beta") && !list.names().contains("Alpha"));
        if (!receiptPicker.isEmpty())
            QVERIFY(receiptNames().contains("Beta") && !receiptNames().contains("Alpha"));

        if (!disablesButtons) {
            // The buttons still act on the row clicked before; the box was cleared.
            list.update->click();
            QCOMPARE(list.message(), QString("提示: 请填写名称！"));
            list.type("Gamma");
            list.update->click();
            QCOMPARE(list.message(), QString("提示: 修改成功！"));
            QCOMPARE(list.screen->selectedId(), alphaId);
        } else {
            // These lists need the row selected again before delete is enabled.
            list.select("Beta");
        }
        list.remove->click();
        QCOMPARE(list.message(), QString("提示: 删除成功！"));
        QCOMPARE(list.update->isEnabled(), !disablesButtons);
        QVERIFY(!list.names().contains("Beta") && !list.names().contains("Gamma"));
        if (!receiptPicker.isEmpty()) {
            QVERIFY(!receiptNames().contains("Beta") && !receiptNames().contains("Gamma"));
            // However many changes reached the receipt screen, it was created only once.
            QCOMPARE(host.created[ScreenKind::Print], 1);
        }
        if (!disablesButtons) {
            // The remembered ID no longer exists, so a second delete reports failure.
            list.remove->click(); // the record is gone
            QCOMPARE(list.message(), QString("提示: 删除失败！"));
        }
        // Every outcome went to the status line, never to a dialog.
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The expected results say that duplicates ignore outer blanks and the case of A to Z only.
    // Case in other letters, full-width letters and inner blanks still make names differ.
    void duplicateNamesIgnoreOnlyLatinLetterCase_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("duplicate");
        QTest::newRow("other case") << "Office"
                                    << "office" << true;
        QTest::newRow("upper case, blanks") << "Office"
                                            << "  OFFICE " << true;
        QTest::newRow("chinese") << "第一中学"
                                 << "第一中学" << true;
        QTest::newRow("quote") << "O'Neil"
                               << "o'neil" << true;
        QTest::newRow("non-latin case differs") << "Ärger"
                                                << "ärger" << false;
        QTest::newRow("full-width letters differ") << "ＡＢ"
                                                   << "ａｂ" << false;
        QTest::newRow("inner blank differs") << "Of fice"
                                             << "Office" << false;
    }
    void duplicateNamesIgnoreOnlyLatinLetterCase() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, duplicate);
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(InsertName(NameTables::School, stored));
        ListScreen list(ScreenKind::School);
        list.type(typed);
        list.add->click();
        if (duplicate) {
            // The message quotes the trimmed text, while the box keeps exactly what was typed.
            QCOMPARE(list.message(), "提示: 名称已存在: " + typed.trimmed());
            QCOMPARE(list.name->text(), typed); // the box keeps the text
            QCOMPARE(tableNames(NameTables::School), QStringList{stored});
        } else {
            QCOMPARE(list.message(), QString("提示: 增加成功！"));
            QCOMPARE(tableNames(NameTables::School).size(), 2);
        }
    }

    // Only adding checks for duplicates: a rename may produce a second 王老师. Clean empties the box
    // but keeps the selection, so update stays enabled, refuses the empty name and returns focus
    // to the box.
    void renameMayDuplicateAndCleanKeepsTheSelection() {
        TestAppFolder app;
        DialogRecorder dialogs;
        InsertName(NameTables::Teacher, "王老师");
        InsertName(NameTables::Teacher, "李老师");
        ListScreen list(ScreenKind::Teacher);
        list.select("李老师");
        list.clean->click();
        QVERIFY(list.name->text().isEmpty());
        QVERIFY(list.update->isEnabled());
        list.update->click();
        QCOMPARE(list.message(), QString("提示: 请填写名称！"));
        QCOMPARE(list.screen->focusWidget(), list.name);
        list.type("王老师");
        list.update->click();
        QCOMPARE(list.message(), QString("提示: 修改成功！"));
        QCOMPARE(tableNames(NameTables::Teacher), (QStringList{"王老师", "王老师"}));
    }

    void remarkUpdateWritesAnEmptyName() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ListScreen list(ScreenKind::Remark);
        // 学费 must already be among the stored remarks when the test starts.
        list.select("学费");
        list.clean->click();
        // Unlike the other lists, an empty update on remarks succeeds and stores an empty name.
        list.update->click();
        QCOMPARE(list.message(), QString("提示: 修改成功！"));
        QVERIFY(tableNames(NameTables::Remark).contains(QString()));
        QVERIFY(!tableNames(NameTables::Remark).contains("学费"));
    }

    void namesWithAnyCharactersAreStoredExactly() {
        TestAppFolder app;
        DialogRecorder dialogs;
        FakeScreenHost host;
        ListScreen list(ScreenKind::PayType);
        // Quotes, SQL fragments, LIKE wildcards, backslashes and a character outside the basic
        // plane must all round-trip unchanged.
        const QStringList hostile{"O'Neil", "'); drop table tb_PayType; --", "a\"b<c>&d%_", "\\'\\",
                                  "收费😀"};
        for (const QString& name : hostile) {
            list.type(name);
            list.add->click();
            QCOMPARE(list.message(), QString("提示: 增加成功！"));
        }
        for (const QString& name : hostile) {
            QVERIFY(list.names().contains(name));
            // NameExists checks storage directly, apart from what the grid shows.
            QVERIFY(NameExists(NameTables::PayType, name));
        }
        list.type("O'Neil");
        list.add->click();
        // The duplicate check still matches a name that contains a quote.
        QCOMPARE(list.message(), QString("提示: 名称已存在: O'Neil"));
        list.select("'); drop table tb_PayType; --");
        list.type("x' where 1=1; --");
        list.update->click();
        QCOMPARE(list.message(), QString("提示: 修改成功！"));
        QCOMPARE(tableNames(NameTables::PayType).count("x' where 1=1; --"), 1);
        // The rename touched exactly one row, and the pre-existing 现金 entry survives.
        QVERIFY(tableNames(NameTables::PayType).contains("现金")); // nothing else renamed
        QVERIFY(dialogs.messages.isEmpty());
    }

    void hiddenReceiptScreenIsTheOneShownLater() {
        TestAppFolder app;
        DialogRecorder dialogs;
        FakeScreenHost host;
        ListScreen payTypes(ScreenKind::PayType);
        ListScreen cashiers(ScreenKind::Cashier);
        QVERIFY(!host.existing(ScreenKind::Print));
        payTypes.type("刷卡");
        payTypes.add->click();
        // The first pay-type add creates the receipt screen, hidden.
        QWidget* receipt = host.existing(ScreenKind::Print);
        QVERIFY(receipt && !receipt->isVisible());
        QCOMPARE(pickerItems(receipt->findChild<QComboBox*>("cbPayType")),
                 (QStringList{"现金", "微信", "支付宝", "银行卡", "转账", "刷卡"}));
        cashiers.type("张出纳");
        cashiers.add->click();
        // The cashier add reuses the same hidden receipt screen instead of creating a second one.
        QCOMPARE(host.existing(ScreenKind::Print), receipt);
        QCOMPARE(pickerItems(receipt->findChild<QComboBox*>("cbCashier")), QStringList{"张出纳"});
        // Opening the receipt screen in a tab shows that hidden instance rather than creating
        // another.
        host.OpenFormInTab(ScreenKind::Print);
        QCOMPARE(host.created[ScreenKind::Print], 1);
        QVERIFY(receipt->isVisible());
    }

    void enterInTheNameBoxAdds() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ListScreen list(ScreenKind::Major);
        list.name->setFocus();
        QTest::keyClicks(list.name, "Law");
        // Return in the name box triggers the same add as the button.
        QTest::keyClick(list.name, Qt::Key_Return);
        QCOMPARE(list.message(), QString("提示: 增加成功！"));
        QCOMPARE(tableNames(NameTables::Major), QStringList{"Law"});
    }

    void messageLineRestsAfterFiveTicks() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ListScreen list(ScreenKind::School);
        // The countdown is driven by calling tick() directly instead of waiting on a timer.
        auto* line = list.screen->findChild<MessageLine*>();
        line->tick();
        line->tick();
        list.type("一中");
        // The add posts a new message and restarts the count, so the two earlier ticks do not
        // count toward the five.
        list.add->click(); // restarts the countdown
        for (int i = 0; i < 4; ++i)
            line->tick();
        QCOMPARE(list.message(), QString("提示: 增加成功！"));
        line->tick();
        // The fifth tick after the message leaves only the bare prefix.
        QCOMPARE(list.message(), QString("提示:"));
    }

    void listWithoutDatabaseKeepsTheGrid() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ListScreen list(ScreenKind::StudyTime);
        const QStringList shown = list.names();
        // The add must fail without the grid being reloaded or cleared.
        QVERIFY(app.makeDatabaseUnreachable());
        list.type("夜校");
        list.add->click();
        QCOMPARE(list.message(), QString("提示: 增加失败！"));
        QCOMPARE(list.names(), shown);
    }
};

QTEST_MAIN(TestNameListEditor)
#include "tst_namelisteditor.moc"
