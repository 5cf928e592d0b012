/*
 * Tests the name-list storage functions against a test database server. They load a table into a
 * grid under a record-count title, fill combo boxes, and insert, find, rename and delete names,
 * including awkward or refused text. Every test builds a TestAppFolder and a DialogRecorder, so
 * any dialog shown is recorded and checked. initTestCase skips the whole class when no test server
 * is available.
 */
#include "AwkwardTexts.h"
#include "TestSupport.h"
#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/NameList.h"
#include "storage/ui/NameListWidgets.h"
#include "masterdata/NameListStore.h"

#include <QComboBox>
#include <QGroupBox>
#include <QTableWidget>
#include <QtTest>

class TestNameList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // Rows come newest first. Column 0 numbers them from 1 and column 1 holds the ID, so IDs 5, 2,
    // 1 show as rows 1, 2, 3. Reloading after two deletes shrinks the grid from 3 rows to 1.
    void loadsNewestFirstAndDropsSurplusRows() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // The table is emptied so that only the three inserted IDs exist. The gap at 5 shows that
        // the row number is not the ID.
        ExecSql(" delete from tb_School ");
        for (const char* id : {"1", "2", "5"})
            QVERIFY(ExecSql(QString(" insert into tb_School(ID,Name) values(%1,'S%1') ").arg(id)));
        QTableWidget grid(0, 3);
        QGroupBox box(QStringLiteral("记录总数: 0"));
        LoadNameList(NameTables::School, &grid, &box);
        QCOMPARE(grid.rowCount(), 3);
        QCOMPARE(box.title(), QString("记录总数: 3"));
        const QStringList numbers{"1", "2", "3"}, ids{"5", "2", "1"};
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(grid.item(r, 0)->text(), numbers[r]);
            QCOMPARE(grid.item(r, 1)->text(), ids[r]);
        }
        QVERIFY(DeleteName(NameTables::School, "5"));
        QVERIFY(DeleteName(NameTables::School, "2"));
        LoadNameList(NameTables::School, &grid, &box);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(box.title(), QString("记录总数: 1"));
    }

    // A grid that starts with 4 rows is cleared to 0. The combo box's old item is dropped, leaving
    // no selection.
    void emptyTable() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QTableWidget grid(4, 3);
        QGroupBox box;
        LoadNameList(NameTables::Teacher, &grid, &box);
        QCOMPARE(grid.rowCount(), 0);
        QCOMPARE(box.title(), QString("记录总数: 0"));
        QComboBox picker;
        picker.addItems({"old"});
        BindComboBoxNames(NameTables::Teacher, &picker);
        QCOMPARE(picker.count(), 0);
        QCOMPARE(picker.currentIndex(), -1);
    }

    // Quotes, markup, SQL-like text and an emoji are stored and found again. Lookups ignore letter
    // case but not a leading space.
    void namesWithAnyCharactersAndLetterCase() {
        TestAppFolder app;
        DialogRecorder dialogs;
        for (const QString name : {"Office", "O'Neil", "a\"b<c>&d", "'); drop table tb_User; --",
                                   "学费😀"}) {
            QVERIFY(InsertName(NameTables::Remark, name));
            QVERIFY(NameExists(NameTables::Remark, name));
        }
        QVERIFY(NameExists(NameTables::Remark, "office"));
        QVERIFY(NameExists(NameTables::Remark, "OFFICE"));
        QVERIFY(NameExists(NameTables::Remark, "o'neil"));
        QVERIFY(!NameExists(NameTables::Remark, " Office"));
        QVERIFY(dialogs.messages.isEmpty());
        const auto records = LoadNameRecords(NameTables::Remark);
        QCOMPARE(records.first().name, QString("学费😀"));
        // Checking that tb_User still holds admin shows the SQL-like name was kept as data.
        QVERIFY(Exists("tb_User", "UserName", "admin", true)); // still there
    }

    void awkwardNames_data() { addAwkwardTextRows(); }
    // A name goes in as a bound value: it is stored, read back, found (ignoring letter case) and
    // updated exactly; one the database cannot keep is refused before any statement runs.
    void awkwardNames() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString table = NameTables::Cashier;
        QVERIFY(InsertName(table, "plain"));
        const QString id = QString::number(LoadNameRecords(table).first().id);
        // A refused text fails both insert and update with a dialog about 名称. NameExists answers
        // false without a dialog, and the table still holds only "plain".
        if (!refusal.isEmpty()) {
            QVERIFY(!InsertName(table, text));
            verifyRefusal(dialogs, "名称", refusal);
            dialogs.clear();
            QVERIFY(!UpdateName(table, id, text));
            verifyRefusal(dialogs, "名称", refusal);
            dialogs.clear();
            QVERIFY(!NameExists(table, text));
            QVERIFY(dialogs.messages.isEmpty());
            QCOMPARE(LoadNameRecords(table).size(), 1);
            QCOMPARE(LoadNameRecords(table).first().name, QString("plain"));
            return;
        }
        QVERIFY(InsertName(table, text));
        QCOMPARE(LoadNameRecords(table).first().name, text);
        QVERIFY(NameExists(table, text));
        QVERIFY(NameExists(table, text.toUpper()));
        // The update renames the "plain" row. Being the older row it comes last, so that is where
        // the new name is checked.
        QVERIFY(UpdateName(table, id, text + "2"));
        const auto records = LoadNameRecords(table);
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.last().name, text + "2");
        QVERIFY(NameExists(table, text + "2"));
        QVERIFY(!NameExists(table, "plain"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A missing ID, and one that is not a number, give false without a dialog. A table that is not
    // a name table throws AppError.
    void changesOnMissingOrBadIds() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(!UpdateName(NameTables::PayType, "999", "x"));
        QVERIFY(!DeleteName(NameTables::PayType, "999"));
        QVERIFY(!DeleteName(NameTables::PayType, "1 or 1=1"));
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(UpdateName(NameTables::PayType, "1", "现金支付"));
        QVERIFY(NameExists(NameTables::PayType, "现金支付"));
        QVERIFY_THROWS_EXCEPTION(AppError, NameExists("tb_User", "admin"));
    }

    // A repeated name gets its own ID. Each entry in the ID box is matched to its record, and the
    // name box must hold that record's name at the same index.
    void pickersPairIdsWithNames() {
        TestAppFolder app;
        DialogRecorder dialogs;
        ExecSql(" delete from tb_School ");
        InsertName(NameTables::School, "一中");
        InsertName(NameTables::School, "二中");
        InsertName(NameTables::School, "一中"); // same name, other ID
        QComboBox ids, names;
        BindComboBoxIDsAndNames(NameTables::School, &ids, &names);
        QCOMPARE(ids.count(), 3);
        QCOMPARE(names.count(), 3);
        QCOMPARE(names.currentIndex(), 0);
        const auto records = LoadNameRecords(NameTables::School);
        for (int i = 0; i < 3; ++i) {
            const auto it = std::find_if(records.begin(), records.end(), [&](const NameRecord& r) {
                return QString::number(r.id) == ids.itemText(i);
            });
            QCOMPARE(it->name, names.itemText(i));
        }
    }
};

// QTEST_MAIN starts a full application, because the tests build widgets.
QTEST_MAIN(TestNameList)
#include "tst_namelist.moc"
