/*
 * Checks that a local database file laid out by another tool is completed when the program starts:
 * what is missing is planned, the file is backed up, then the view, indexes, columns, settings,
 * users and date forms are added or rewritten, and what cannot be added refuses the start. The
 * helpers build databases straight through sqlite3. They prove a file untouched by comparing
 * SHA-256 digests and counting backups. Tests that use the program's database first make a
 * TestAppFolder, because AppPaths points into it. The planning functions PlanFor, PlanKeyFolding
 * and LaterColumnsPlanFor are also tested on their own, apart from CompleteDatabaseAtStart.
 */
#include "TestSupport.h"
#include "app/Login.h"
#include "app/Permissions.h"
#include "app/PasswordHash.h"
#include "app/Session.h"
#include "maintenance/DatabaseCompletion.h"
#include "maintenance/DatabaseMaintenance.h"
#include "receipts/ReceiptStore.h"
#include "receipts/RefundStore.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A database in the described layout, as another tool makes it: the tables with their
// described columns, plain types, the password kept as typed; no view, no index.
const char* const kDescribedLayout = R"(
create table tb_ReceiptMain (ID integer primary key autoincrement, ReceiptNO text,
  ReceiptDate text, CardNo text, PayType text, Accountant text, Recheck text, Cashier text,
  TotalMoney real, TotalMoneyBig text, Remark text);
create table tb_ReceiptDetail (ID integer primary key autoincrement, [index] integer,
  ReceiptNO text, Product text, ProUnit text, Price real, Num real, SubTotal real, Remark text,
  Money1 text, Money2 text, Money3 text, Money4 text, Money5 text, Money6 text, Money7 text,
  Money8 text, Money9 text);
create table tb_School (ID integer primary key autoincrement, Name text);
create table tb_Major (ID integer primary key autoincrement, Name text);
create table tb_Teacher (ID integer primary key autoincrement, Name text);
create table tb_StudyTime (ID integer primary key autoincrement, Name text);
create table tb_ProductUnit (ID integer primary key autoincrement, Name text);
create table tb_PayType (ID integer primary key autoincrement, Name text);
create table tb_Accountant (ID integer primary key autoincrement, Name text);
create table tb_ReCheck (ID integer primary key autoincrement, Name text);
create table tb_Cashier (ID integer primary key autoincrement, Name text);
create table tb_Remark (ID integer primary key autoincrement, Name text);
create table tb_Student (ID integer primary key autoincrement, SchoolID integer,
  MajorID integer, TeacherID integer, StudyTimeID integer, Sex text, StudentCardNo text,
  StudentName text, Phone text, QQ text, IDcard text);
create table tb_Product (ID integer primary key autoincrement, Code text, Name text, Unit text,
  Price real, Remark text);
create table tb_User (ID integer primary key autoincrement, UserName text, RealName text,
  PWD text, Power text, Status text);
create table tb_Setting (Item text, Content text);
create table tb_PrintSetting (id integer primary key, Logo text, QRCode text,
  ReceiptTitle text, RightRemark text, BottomRemark text);
insert into tb_User (UserName, RealName, PWD, Power, Status)
  values ('admin', '系统管理员', '', '管理员', '有效');
insert into tb_School (Name) values ('一中');
insert into tb_Student (SchoolID, StudentCardNo, StudentName) values (1, 'S001', '张三');
insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, TotalMoney)
  values ('20150703001', '2015-07-03 14:05:09', 100);
)";

// Runs every statement of `sql` in one sqlite3_exec against `path`, which sqlite3_open creates if
// it is absent. SQLite's error text is copied before sqlite3_free and close, so it can still be
// shown when the check fails afterwards.
void runSql(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// Replaces the test folder's database by one made from `sql`.
void putDatabase(const QString& sql) {
    // The file in the test folder must exist, or the remove check fails. Removing it first means
    // `sql` builds a new file rather than running against the delivered tables, where its create
    // table statements would fail.
    const QString path = AppPaths::databaseFile();
    QVERIFY(QFile::remove(path));
    runSql(path, sql);
}

// Returns an empty array when the file cannot be read, so an unreadable file never equals a real
// digest.
QByteArray digestOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

// Counts only *.bak files lying directly in the backup folder.
int backupCount(const TestAppFolder& app) {
    return int(QDir(app.backupDir()).entryList({"*.bak"}, QDir::Files).size());
}

QString firstValue(const QString& sql) {
    AdoQuery query;
    GetQuery(query, sql);
    return query.RecordCount() > 0 ? query.value(0, 0).toString() : QStringLiteral("<none>");
}

} // namespace

class TestDatabaseCompletion : public QObject {
    Q_OBJECT

private slots:
    // Every test here reads or writes the local file, so the whole case is skipped when the tests
    // run against a server.
    void initTestCase() {
        if (TestEngine::usesServer())
            QSKIP("completion works on the local database file only");
    }
    // Runs after each test, so that a session set by a refund test and a fixed clock do not carry
    // into the next test. A null QDateTime is passed to undo the fixed time.
    void cleanup() {
        Session::clear();
        Clock::setFixed(QDateTime());
    }

    // A fresh folder holds the delivered database. It plans no additions and no refusals, and
    // completing it shows no dialog, takes no backup and leaves every byte as it was.
    void deliveredDatabaseNeedsNothing() {
        TestAppFolder app;
        const DatabaseCompletion::Plan plan = DatabaseCompletion::PlanFor(AppPaths::databaseFile());
        QCOMPARE(plan.added, QStringList());
        QCOMPARE(plan.refusals, QStringList());
        DialogRecorder dialogs;
        const QByteArray before = digestOf(AppPaths::databaseFile());
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(backupCount(app), 0);
        QCOMPARE(digestOf(AppPaths::databaseFile()), before);
    }

    // The described layout with a plain password opens, is completed once after a backup, keeps
    // every row, and admin logs in with the empty password.
    void describedLayoutIsCompletedOnce() {
        TestAppFolder app;
        putDatabase(QString::fromUtf8(kDescribedLayout));
        DialogRecorder dialogs;
        // An empty return lets the start go on. What was added is reported in exactly one dialog.
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QCOMPARE(dialogs.messages.size(), 1);
        const QString said = dialogs.messages[0].text;
        // Each added item is named with its kind in front (view, index, column, setting item,
        // print setting).
        for (const char* added :
             {"视图 vb_Student", "索引 ix_ReceiptMain_ReceiptNO", "索引 ix_Student_CardNo",
              "列 tb_Student.Addr", "设置项 DirectLogin", "打印设置"})
            QVERIFY2(said.contains(QString::fromUtf8(added)), qPrintable(said));
        QVERIFY2(!said.contains("用户 admin"), qPrintable(said)); // the file has its users
        // The layout has tb_ReCheck, and SQLite table names ignore letter case, so no spelling of
        // that table may be reported missing.
        QVERIFY(!said.contains("tb_ReCheck") && !said.contains("tb_Recheck"));

        // The backup is the file as it was.
        const QStringList backups = QDir(app.backupDir()).entryList({"*.bak"}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        // The message names the backup file, so the user can find the copy taken before the
        // change.
        QVERIFY(said.contains(backups[0]));

        // Existing rows unchanged; the view finds the student with the school's name.
        QCOMPARE(firstValue("select SchoolName || '/' || StudentName from vb_Student"),
                 QString("一中/张三"));
        // Completion kept the one user and left the password as stored: the empty plain text, not
        // yet a hash.
        QCOMPARE(firstValue("select count(*) from tb_User"), QString("1"));
        QCOMPARE(firstValue("select PWD from tb_User"), QString(""));
        QCOMPARE(firstValue("select TotalMoney from tb_ReceiptMain"), QString("100"));
        // The added DirectLogin setting item is given the value "0".
        QCOMPARE(firstValue("select Content from tb_Setting where Item='DirectLogin'"),
                 QString("0"));
        // Completion added exactly one print setting row.
        QCOMPARE(firstValue("select count(*) from tb_PrintSetting"), QString("1"));

        // Logging in with the empty password succeeds against the plain stored value. Afterwards
        // the stored PWD is a hash, so the login rewrote it.
        QVERIFY(DoLogin("admin", "", false).ok);
        QVERIFY(PasswordHash::isHash(firstValue("select PWD from tb_User")));

        // Said once: the next start finds nothing missing and writes nothing.
        Clock::setFixed(QDateTime::currentDateTime().addSecs(5));
        // The clock was set five seconds later above. A second run must still find nothing: no
        // dialog, the backup count still one and the file byte-identical.
        const QByteArray completed = digestOf(AppPaths::databaseFile());
        dialogs.clear();
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(backupCount(app), 1);
        QCOMPARE(digestOf(AppPaths::databaseFile()), completed);
    }

    // A file of the version before refunds gets their tables with their indexes, and refunds
    // can then be stored in it.
    void aFileWithoutRefundTablesGetsThem() {
        TestAppFolder app;
        // Dropping the detail table first, then the main one, makes the delivered file look like
        // one from before refunds.
        runSql(AppPaths::databaseFile(), "drop table tb_RefundDetail; drop table tb_Refund;");
        DialogRecorder dialogs;
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QCOMPARE(dialogs.messages.size(), 1);
        const QString said = dialogs.messages[0].text;
        // Lines of the message end in "\r", so "表 tb_Refund\r" matches only the tb_Refund line and
        // not the start of "tb_RefundDetail".
        QVERIFY2(said.contains("表 tb_Refund\r") && said.contains("表 tb_RefundDetail"),
                 qPrintable(said));
        // All five refund indexes must be made together with the tables.
        QCOMPARE(firstValue("select count(*) from sqlite_master where type = 'index' and "
                            "name in ('ix_Refund_RefundNO', 'ix_Refund_ReceiptID', "
                            "'ix_Refund_RefundDate', 'ix_Refund_CardNo', "
                            "'ix_RefundDetail_RefundID')"),
                 QString("5"));

        // The receipt below is for card S001, so a student with that card is added first.
        QVERIFY(ExecSql(" insert into tb_Student(StudentCardNo, StudentName) values('S001', '张三') "));
        ReceiptDraft d;
        d.receiptNO = "0000001";
        d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(10, 0));
        d.cardNo = "S001";
        d.lines = {{"英语", "课时", "2", "50", "100.00", QString()}};
        d.totalMoney = "100.00";
        const StoreResult receipt = StoreNewReceipt(d);
        QVERIFY(receipt.stored);
        // The refund is stored in an administrator's session.
        Session::set("admin", Permissions::kAdministrator);
        RefundLineRequest line;
        line.lineIndex = 1;
        line.by = RefundLineRequest::By::Quantity;
        // Quantities are in hundredths, so 100 is one of the two units at 50. The stored refund
        // total is therefore 50, as checked below.
        line.quantityHundredths = 100;
        const RefundResult refund =
            StoreRefund({{receipt.id, receipt.receiptNO}, {line}, "现金", "退课"});
        QVERIFY2(refund.stored, qPrintable(dialogs.lastText()));
        QCOMPARE(firstValue("select TotalMoney from tb_Refund"), QString("50"));
        // The number stays unique, letter case aside, as the delivered index keeps it.
        QVERIFY(!ExecSql(" insert into tb_Refund(RefundNO, ReceiptID, ReceiptNO) "
                         " values('tf0001', 1, '0000001') "));
    }

    // Keys are written half-width unless that would make two records share one: those stay.
    void keyFoldingLeavesCollisions() {
        using DatabaseCompletion::KeyRecord;
        // Traced: 1 folds to S108 with no clash, so it is written. 3 folds to s200, which clashes
        // with record 2's S200 when case is ignored, so 3 stays. Records 4 and 5 fold to S3 and s3
        // and clash with each other, so both stay. Record 2 is already half-width. Records 6 and 7
        // appear in neither list.
        const QVector<KeyRecord> records{{1, "Ｓ１０８", "张三"},   {2, "S200", "李四"},
                                         {3, "ｓ２００", "李四重"}, {4, "Ｓ３", "王五"},
                                         {5, "ｓ３", "王五重"},     {6, "", "无编号"},
                                         {7, "①", "圈号"}};
        // Only plans the folding: the records are plain values and no database is touched.
        const DatabaseCompletion::KeyFolding folding = DatabaseCompletion::PlanKeyFolding(records);
        QStringList changes;
        for (const auto& change : folding.changes)
            changes << QString::number(change.record.id) + ":" + change.halfWidth;
        QCOMPARE(changes, QStringList{"1:S108"});
        QStringList kept;
        for (const KeyRecord& record : folding.kept)
            kept << QString::number(record.id);
        QCOMPARE(kept, (QStringList{"3", "4", "5"}));
    }

    // A backup taken before students could be set inactive is given the column and the view's
    // column before it is checked for a restore, so it is this program's database again.
    void backupBeforeTheStateColumnIsCompletedForRestore() {
        // Works on a file in a temporary folder, not the program's database. The plan and apply
        // calls below therefore take the path explicitly.
        QTemporaryDir dir;
        const QString path = dir.filePath("old.bak");
        // The program's schema script, read from its resources, builds a current database that is
        // then made old.
        QFile schema(":/maintenance/schema.sql");
        QVERIFY(schema.open(QIODevice::ReadOnly));
        runSql(path, QString::fromUtf8(schema.readAll()));
        // Removes the Inactive column and puts a three-column view in vb_Student's place. The plan
        // must not treat this view as one that only lacks Inactive.
        runSql(path, "drop view vb_Student; alter table tb_Student drop column Inactive;"
                     "create view vb_Student as select s.ID as aID, s.StudentCardNo as "
                     "StudentCardNo, s.StudentName as StudentName from tb_Student s;");
        // Not the earlier view of this program (columns missing that no later version added).
        QVERIFY(!DatabaseCompletion::LaterColumnsPlanFor(path).added.contains(
            "视图 vb_Student 的列 Inactive"));
        // Now the view has every column the later check expects except Inactive, and one student
        // row exists to show what the new column holds.
        runSql(path, "drop view vb_Student; create view vb_Student as select s.ID as aID, "
                     "null as SchoolName, null as MajorName, null as TeacherName, null as "
                     "StudyTimeName, s.StudentCardNo as StudentCardNo, s.StudentName as "
                     "StudentName, s.Sex as Sex, s.Phone as Phone, s.QQ as QQ, s.IDcard as "
                     "IDcard, s.Addr as Addr from tb_Student s;"
                     "insert into tb_Student (StudentCardNo, StudentName) values ('S1', '张三');");
        // Both the table column and the view column are planned, in that order.
        const DatabaseCompletion::Plan plan = DatabaseCompletion::LaterColumnsPlanFor(path);
        QCOMPARE(plan.added,
                 (QStringList{"列 tb_Student.Inactive", "视图 vb_Student 的列 Inactive"}));
        QVERIFY(DatabaseCompletion::Apply(path, plan));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        // Read through raw sqlite3, because the path is not the program's configured database.
        QCOMPARE(sqlite3_prepare_v2(db, "select StudentName, Inactive from vb_Student", -1, &stmt,
                                    nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                 QString("张三"));
        // The student who existed before the column was added reads 0, so it counts as active.
        QCOMPARE(sqlite3_column_int(stmt, 1), 0);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        // A second plan on the completed file has no statements, so applying it again would change
        // nothing.
        QVERIFY(DatabaseCompletion::LaterColumnsPlanFor(path).statements.isEmpty());
    }

    // Emptying tb_User makes completion add the delivered admin with an empty password, and it
    // says so.
    void emptyUserTableGetsTheDeliveredAdmin() {
        TestAppFolder app;
        putDatabase(QString::fromUtf8(kDescribedLayout) + "delete from tb_User;");
        DialogRecorder dialogs;
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QVERIFY(dialogs.lastText().contains("用户 admin"));
        QVERIFY(DoLogin("admin", "", false).ok);
    }

    // Receipt dates another tool wrote in other forms are rewritten in the program's form after
    // the backup, so the receipts are found by their day again; the message says how many.
    void receiptDatesInOtherFormsAreRewritten() {
        // Traced: A1 gains 00:00:00, A2 changes slashes to dashes, A3 loses the T, and A4 is
        // zero-padded to 09:05:00. A5 is not a date, and A6 (February 30) is not a real day, so
        // both stay as written and are counted as unrecognised. Totals: 4 rewritten, 2 not.
        TestAppFolder app;
        putDatabase(QString::fromUtf8(kDescribedLayout) +
                    "insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, TotalMoney) values "
                    "('A1', '2020-06-25', 10), ('A2', '2020/04/18 03:14:00', 20), "
                    "('A3', '2020-06-25T11:48:00', 30), ('A4', '2020/6/25 9:05', 40), "
                    "('A5', '上周三', 50), ('A6', '2020-02-30', 60);");
        DialogRecorder dialogs;
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        const QString said = dialogs.lastText();
        QVERIFY2(said.contains("4 张收款单的开单日期改写为程序使用的形式（yyyy-MM-dd hh:mm:ss）"),
                 qPrintable(said));
        QVERIFY2(said.contains("另有 2 张收款单的开单日期无法识别"), qPrintable(said));
        QVERIFY2(said.contains("原有的数据除上述编号和日期外没有改动"), qPrintable(said));
        // Ordered by ID, so the concatenation follows insertion order. The rewritten fixed-width
        // form sorts as text in time order, which the day filter below relies on: A1, A3 and A4
        // all fall within 2020-06-25.
        QCOMPARE(firstValue("select group_concat(ReceiptNO || '=' || ReceiptDate, ';') from "
                            "(select * from tb_ReceiptMain order by ID)"),
                 QString("20150703001=2015-07-03 14:05:09;A1=2020-06-25 00:00:00;"
                         "A2=2020-04-18 03:14:00;A3=2020-06-25 11:48:00;A4=2020-06-25 09:05:00;"
                         "A5=上周三;A6=2020-02-30"));
        // The day's filter, as the daily report runs it, finds all three receipts of the day.
        QCOMPARE(firstValue("select count(*) from tb_ReceiptMain where ReceiptDate between "
                            "'2020-06-25 00:00:00' and '2020-06-25 23:59:59'"),
                 QString("3"));
        // The backup holds the dates as they were.
        const QStringList backups = QDir(app.backupDir()).entryList({"*.bak"}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        // The backup is opened directly to prove it holds A2's date in its original slashed form.
        sqlite3* db = nullptr;
        QCOMPARE(
            sqlite3_open(QFile::encodeName(QDir(app.backupDir()).filePath(backups[0])).constData(),
                         &db),
            SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db,
                                    "select ReceiptDate from tb_ReceiptMain where "
                                    "ReceiptNO = 'A2'",
                                    -1, &stmt, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
        QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                 QString("2020/04/18 03:14:00"));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    // A file without its users opens: the table comes with the delivered administrator.
    void missingUserTableIsAdded() {
        TestAppFolder app;
        putDatabase(QString::fromUtf8(kDescribedLayout) + "drop table tb_User;");
        // A missing user table does not stop the start check, because completion can add it.
        QCOMPARE(DatabaseStartProblem(), QString());
        DialogRecorder dialogs;
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        const QString said = dialogs.lastText();
        QVERIFY2(said.contains("数据表 tb_User") && said.contains("用户 admin（初始密码为空）"),
                 qPrintable(said));
        // The one receipt of the layout survives the added table.
        QCOMPARE(firstValue("select count(*) from tb_ReceiptMain"), QString("1"));
        QVERIFY(DoLogin("admin", "", false).ok);
    }

    // What cannot be added leaves the file exactly as it was and the start refused with why.
    void whatCannotBeCompletedIsRefusedUntouched_data() {
        // Each row gives the SQL appended to the layout, text the refusal must contain, and
        // whether a backup is expected. Every row here expects none.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("backedUp");
        // tb_PrintSetting is rebuilt without its id column, which completion reports it cannot
        // add.
        QTest::newRow("key column missing")
            << "drop table tb_PrintSetting; create table tb_PrintSetting (Logo text, QRCode text,"
               " ReceiptTitle text, RightRemark text, BottomRemark text);"
            << "表 tb_PrintSetting 缺少列 id，无法补上" << false;
        // A view already named vb_Student but with other columns is reported as missing columns
        // rather than replaced.
        QTest::newRow("view of that name with other columns")
            << "create view vb_Student as select ID as aID from tb_Student;"
            << "视图 vb_Student 缺少列" << false;
        // A second receipt with the same number makes the unique index impossible. The refusal
        // lists every copy of the number.
        QTest::newRow("receipt number twice: the unique index cannot be made")
            << "insert into tb_ReceiptMain (ReceiptNO) values ('20150703001');"
            << "无法建立唯一索引 ix_ReceiptMain_ReceiptNO，请先修改其中的编号：\r"
               "20150703001、20150703001"
            << false;
        // The column compares without case. LS001/ls001 and B2/b2 are named as pairs, sorted with
        // B2 first. C3 has no partner. The two nulls are not duplicates, since a unique index lets
        // nulls repeat.
        QTest::newRow("receipt numbers differing only in letter case are named")
            << "drop table tb_ReceiptMain; create table tb_ReceiptMain (ID integer primary key "
               "autoincrement, ReceiptNO text collate nocase, ReceiptDate text, CardNo text, "
               "PayType text, Accountant text, Recheck text, Cashier text, TotalMoney real, "
               "TotalMoneyBig text, Remark text);"
               "insert into tb_ReceiptMain (ReceiptNO) values ('LS001'), ('B2'), ('ls001'), "
               "('b2'), ('C3'), (null), (null);"
            << "表 tb_ReceiptMain 中以下 ReceiptNO 的值重复（不区分大小写）"
               "，无法建立唯一索引 ix_ReceiptMain_ReceiptNO，请先修改其中的编号：\r"
               "B2、b2\rLS001、ls001"
            << false;
    }
    // A refusal comes back as the returned text, which names the file in native separators,
    // instead of as a dialog. The digest and backup count show nothing was written.
    void whatCannotBeCompletedIsRefusedUntouched() {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        QFETCH(bool, backedUp);
        TestAppFolder app;
        putDatabase(QString::fromUtf8(kDescribedLayout) + change);
        const QByteArray before = digestOf(AppPaths::databaseFile());
        DialogRecorder dialogs;
        const QString problem = CompleteDatabaseAtStart();
        QVERIFY2(problem.contains(reason), qPrintable(problem));
        QVERIFY(problem.contains(QDir::toNativeSeparators(AppPaths::databaseFile())));
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(digestOf(AppPaths::databaseFile()), before);
        QCOMPARE(backupCount(app), backedUp ? 1 : 0);
    }
};

QTEST_MAIN(TestDatabaseCompletion)
#include "tst_databasecompletion.moc"
