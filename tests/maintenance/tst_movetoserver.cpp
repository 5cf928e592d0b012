/*
 * Checks moving a desk's local SQLite database into an empty PostgreSQL database on the test
 * server. MoveLocalDatabaseToServer copies every table, checks row counts and money sums on both
 * sides, then writes the server settings and switches the configured engine. The tests compare
 * table contents row by row through rowsOf on both connections, and the audit chain is also
 * checked on the server. Refused or failed moves must leave the server empty and the config and
 * local file byte-identical. The window test drives the same move through TfrmMoveToServer and its
 * end-of-program handler.
 */
#include "TestSupport.h"
#include "audit/AuditChain.h"
#include "audit/AuditLog.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/ServerMove.h"
#include "maintenance/ui/TfrmMoveToServer.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"
#include "storage/SqliteEngine.h"

#include <QFile>
#include <QLineEdit>
#include <QtTest>

// Moving a desk's local database up to an empty database on the test server.
namespace {

// Returns an empty array when the file cannot be opened. The tests compare these bytes before and
// after a move.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds the settings in the aggregate's field order from the test server database's data source,
// name, user and password.
ServerSettings settingsOf(const TestServerDatabase& database) {
    return {database.dataSource(), database.name(), database.userId(), database.password()};
}

// Students (one inactive), course items, receipts with lines, a deleted receipt (its ID is not
// given again) and texts COPY must escape, in the local file.
void seedLocalFile() {
    // R004 is inserted and then deleted, so three receipts remain but ID 4 was handed out. Tabs,
    // CRLF, a quote and a backslash test how texts are escaped. Receipt money sums to 1204.1 + 0.3
    // + 99999.99 = 101204.39, and refund money to 150.5 + 0.1 = 150.6.
    const QStringList statements{
        "insert into tb_School(Name) values('第一中学'), ('第二中学')",
        "insert into tb_Student(SchoolID, StudentCardNo, StudentName, Addr) values"
        " (1, 'S001', '张三', 'a\tb'), (2, 's002', '李四', 'line1\r\nline2'),"
        " (1, 'S003', 'O''Brien \\ back', null)",
        "update tb_Student set Inactive = 1 where StudentCardNo = 'S003'", // 停用 moves along
        "insert into tb_Product(Code, Name, Unit, Price) values('K1', '钢琴课', '课时', 150.5),"
        " ('K2', '教材', '本', 0.1)",
        "insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney, Remark) values"
        " ('R001', '2024-03-01 09:00:00', 'S001', 1204.1, '学费'),"
        " ('R002', '2024-03-02 10:30:00', 's002', 0.3, ''),"
        " ('R003', '2024-03-03 11:00:00', 'S003', 99999.99, null),"
        " ('R004', '2024-03-04 12:00:00', 'S001', 1, 'deleted')",
        "insert into tb_ReceiptDetail([index], ReceiptNO, Product, Price, Num, SubTotal, Money1)"
        " values (1, 'R001', '钢琴课', 150.5, 8, 1204, '¥'), (2, 'R001', '教材', 0.1, 1, 0.1, ''),"
        " (1, 'R002', '教材', 0.1, 3, 0.3, null), (1, 'R003', '钢琴课', 99999.99, 1, 99999.99, "
        "'9')",
        "delete from tb_ReceiptMain where ReceiptNO = 'R004'",
        // A refund of R001 standing and one voided, with their lines.
        "insert into tb_Refund(RefundNO, RefundDate, ReceiptID, ReceiptNO, CardNo, PayType, "
        " UserName, Reason, TotalMoney, TotalMoneyBig, Voided, VoidReason, PrintCount) values"
        " ('TF0001', '2024-03-05 09:00:00', 1, 'R001', 'S001', '现金', 'admin', '退课', 150.5,"
        " '壹佰伍拾元伍角零分', 0, null, 1),"
        " ('TF0002', '2024-03-06 09:00:00', 1, 'R001', 'S001', '微信', 'admin', 'a\tb', 0.1,"
        " '零元壹角零分', 1, '退错了', 0)",
        "insert into tb_RefundDetail(RefundID, LineIndex, Product, ProUnit, Price, Num, SubTotal)"
        " values (1, 1, '钢琴课', '课时', 150.5, 1, 150.5), (2, 2, '教材', '本', 0.1, null, 0.1)",
    };
    // Goes through the program's configured database, which in a fresh TestAppFolder is the local
    // file.
    for (const QString& sql : statements)
        QVERIFY2(ExecSql(sql), qPrintable(sql));
}

// Every row of a table as text, ordered by its first column.
QStringList rowsOf(DbConnection& conn, const QString& table) {
    // Orders by the first two columns, so rows that tie on the first still come in one order on
    // both engines. A failed select gives a single "failed:" row, so the comparison shows the
    // error.
    AdoQuery query;
    if (!conn.select(query, QStringLiteral("select * from ") + table + " order by 1, 2"))
        return {QStringLiteral("failed: ") + conn.lastError()};
    QStringList rows;
    for (int r = 0; r < query.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < query.FieldNames().size(); ++c) {
            const QVariant v = query.value(r, c);
            // Nulls print as <null> so they differ from empty text. Doubles use 17 significant
            // digits, so a value such as 0.1 that came out differently on one side would show.
            cells << (v.isNull()                        ? QStringLiteral("<null>")
                      : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17)
                                                        : v.toString());
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// Tables, views and functions of the database's own schema: none in an empty database.
int objectsIn(const TestServerDatabase& database) {
    // Counts every relation in the public schema: tables, views, indexes and sequences alike.
    // Returns -1 if the query fails, which never equals the expected 0.
    const auto conn = PgEngine::open(database.connInfo(), 3);
    AdoQuery query;
    if (!conn->select(query, "select count(*) from pg_class c join pg_namespace n on n.oid = "
                             "c.relnamespace where n.nspname = 'public'"))
        return -1;
    return int(query.value(0, 0).toLongLong());
}

// The tables compared row by row between the two sides after a successful move.
const QStringList kTables{"tb_ReceiptMain", "tb_ReceiptDetail", "tb_Student", "tb_School",
                          "tb_Product",     "tb_User",          "tb_Setting", "tb_PrintSetting",
                          "tb_PayType",     "tb_StudyTime",     "tb_Remark",  "tb_Cashier",
                          "tb_Refund",      "tb_RefundDetail"};

} // namespace

class TestMoveToServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { REQUIRE_TEST_SERVER(); }

    void moveCopiesEveryRowChecksAndSwitches() {
        TestAppFolder app;
        seedLocalFile();
        // The move only reads the local file, which is checked byte for byte afterwards.
        const QByteArray fileBefore = readAll(AppPaths::databaseFile());
        TestServerDatabase target(TestServerDatabase::Empty);
        QVERIFY2(target.isReady(), qPrintable(target.error()));
        QList<qint64> progress;

        // The progress callback records each done count, to prove progress was reported.
        const MoveResult result = MoveLocalDatabaseToServer(
            settingsOf(target), [&](const QString&, qint64 done, qint64) { progress << done; });

        QVERIFY2(result.verified && result.error.isEmpty(), qPrintable(result.error));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(readAll(AppPaths::databaseFile()), fileBefore);
        // After the check passes, the configured engine is PostgreSQL and the written settings
        // name the target database and password.
        QCOMPARE(DbEngine::configuredKind(), DbEngine::kPostgreSql);
        ServerSettings written;
        QVERIFY(ReadServerSettings(written));
        QCOMPARE(written.database, target.name());
        QCOMPARE(written.password, target.password());

        const auto local = SqliteEngine::openFile(AppPaths::databaseFile(), 3);
        const auto server = PgEngine::open(target.connInfo(), 3);
        QVERIFY2(server->isOpen(), qPrintable(server->lastError()));
        for (const QString& table : kTables)
            QCOMPARE(rowsOf(*server, table), rowsOf(*local, table));

        // The check saw the same rows and money on both sides.
        bool sawReceipts = false;
        bool sawRefunds = false;
        // Every table's check must match. tb_Refund holds 2 rows, the voided one included, with
        // money 150.6, that is 15060 in hundredths.
        for (const MovedTable& table : result.tables) {
            QVERIFY2(table.matches(), qPrintable(table.table));
            if (table.table == QLatin1String("tb_Refund")) {
                sawRefunds = true;
                QCOMPARE(table.serverRows, qint64(2));
                QCOMPARE(table.money.size(), 1);
                QCOMPARE(qRound64(table.money[0].server * 100), qint64(15060));
            }
            if (table.table == QLatin1String("tb_RefundDetail"))
                QCOMPARE(table.money.size(), 2); // SubTotal and Price
            if (table.table == QLatin1String("tb_ReceiptMain")) {
                sawReceipts = true;
                // Three receipts, since R004 was deleted. The money is 101204.39, that is 10120439
                // in hundredths.
                QCOMPARE(table.serverRows, qint64(3));
                QCOMPARE(table.money.size(), 1);
                QCOMPARE(qRound64(table.money[0].server * 100), qint64(10120439));
            }
        }
        QVERIFY(sawReceipts);
        QVERIFY(sawRefunds);

        // The next receipt on the server gets an ID past every one the local file gave,
        // the deleted R004 included; the next student one past the copied ones.
        AdoQuery id;
        QVERIFY(server->select(id, "insert into tb_ReceiptMain(ReceiptNO) values('N1') "
                                   "returning ID"));
        // 5, not 4: the ID the deleted R004 took is not given again on the server.
        QCOMPARE(id.value(0, 0).toLongLong(), 5);
        QVERIFY(
            server->select(id, "insert into tb_Student(StudentName) values('新') returning ID"));
        // Three students were copied, so the next gets 4.
        QCOMPARE(id.value(0, 0).toLongLong(), 4);
        QVERIFY(server->select(id, "insert into tb_Refund(RefundNO, ReceiptID, ReceiptNO) "
                                   "values('TF0003', 1, 'R001') returning ID"));
        // Two refunds were copied, so the next gets 3.
        QCOMPARE(id.value(0, 0).toLongLong(), 3);
    }

    // The log moves with its hashes: on the server its chain checks whole, and a row the desk
    // appends there follows the moved ones.
    void movedLogKeepsItsChain() {
        TestAppFolder app;
        for (int i = 1; i <= 9; ++i)
            QVERIFY(AuditLog::Append(AuditLog::kStore, QString("R%1").arg(i), "金额 10\r第1行: 钢琴课"));
        QVERIFY(AuditLog::Append(AuditLog::kFailedLogin, "mallory", QString(), "mallory"));
        TestServerDatabase target(TestServerDatabase::Empty);
        QVERIFY2(target.isReady(), qPrintable(target.error()));

        const MoveResult result =
            MoveLocalDatabaseToServer(settingsOf(target), [](const QString&, qint64, qint64) {});
        QVERIFY2(result.verified && result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(DbEngine::configuredKind(), DbEngine::kPostgreSql);

        // Runs a chain check in steps of four rows until it is done. The guard of 100 steps keeps
        // a check that never finishes from hanging the test.
        const auto checked = [] {
            AuditChain::Check check;
            for (int guard = 0; !check.done() && guard < 100; ++guard)
                check.step(4);
            return check;
        };
        const AuditChain::Check moved = checked();
        QVERIFY2(moved.outcome() == AuditChain::Check::Outcome::Whole, qPrintable(moved.resultText()));
        // At least the ten appended rows were checked, so the chain moved whole.
        QVERIFY(moved.checkedRows() >= 10);
        QVERIFY(AuditLog::Append(AuditLog::kLogin, "admin"));
        const AuditChain::Check after = checked();
        QVERIFY2(after.outcome() == AuditChain::Check::Outcome::Whole, qPrintable(after.resultText()));
        // The login appended on the server extends the same chain by exactly one row.
        QCOMPARE(after.checkedRows(), moved.checkedRows() + 1);
    }

    void nonEmptyTargetIsRefused() {
        TestAppFolder app;
        seedLocalFile();
        const QByteArray configBefore = readAll(AppPaths::configFile());
        // The delivered database already holds the program's tables, so it is not empty, and the
        // move is refused before any row is copied.
        TestServerDatabase target(TestServerDatabase::Delivered);
        QVERIFY2(target.isReady(), qPrintable(target.error()));

        const MoveResult result = MoveLocalDatabaseToServer(settingsOf(target));

        QVERIFY(!result.verified);
        QVERIFY2(result.error.startsWith("目标数据库不是空的"), qPrintable(result.error));
        // The config stays unchanged and the server's receipt table stays empty.
        QCOMPARE(readAll(AppPaths::configFile()), configBefore);
        const auto server = PgEngine::open(target.connInfo(), 3);
        AdoQuery count;
        QVERIFY(server->select(count, "select count(*) from tb_ReceiptMain"));
        QCOMPARE(count.value(0, 0).toLongLong(), 0);
    }

    // A copy that fails after some tables were copied leaves nothing on the server and the
    // settings as they were.
    void failedCopyLeavesTargetEmptyAndSettingsUnchanged_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        // Each row gives the failure to cause and the text the error must contain. For "terminate"
        // the text is empty, which any error contains.
        QTest::newRow("a row the server refuses") << "row"
                                                  << "复制表 tb_ReceiptMain 失败";
        QTest::newRow("connection ended midway") << "terminate"
                                                 << "";
        QTest::newRow("database missing") << "missing"
                                          << "无法连接数据库服务器";
    }
    void failedCopyLeavesTargetEmptyAndSettingsUnchanged() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        TestAppFolder app;
        seedLocalFile();
        // The column's type keeps the word as text, so the server refuses the row when
        // tb_ReceiptMain is copied.
        if (failure == "row") // a text in a money column, as a hand-edited file may hold
            QVERIFY(ExecSql("insert into tb_ReceiptMain(ReceiptNO, TotalMoney) values('BAD', "
                            "'twelve')"));
        const QByteArray fileBefore = readAll(AppPaths::databaseFile());
        const QByteArray configBefore = readAll(AppPaths::configFile());
        TestServerDatabase target(TestServerDatabase::Empty);
        QVERIFY2(target.isReady(), qPrintable(target.error()));
        ServerSettings settings = settingsOf(target);
        if (failure == "missing")
            settings.database = target.name() + "_missing";
        QStringList copiedTables;
        const MoveResult result =
            MoveLocalDatabaseToServer(settings, [&](const QString& table, qint64, qint64) {
                copiedTables << table;
                // When tb_ReceiptDetail is reported, a separate connection to the postgres
                // database ends every session on the target, the move's own included.
                if (failure == "terminate" && table == QLatin1String("tb_ReceiptDetail")) {
                    const auto admin =
                        PgEngine::open(PgEngine::connInfo(target.dataSource(), "postgres",
                                                          target.userId(), target.password()),
                                       3);
                    AdoQuery ended;
                    admin->select(ended,
                                  "select pg_terminate_backend(pid) from "
                                  "pg_stat_activity where datname = ?",
                                  QVariantList{target.name()});
                }
            });

        QVERIFY(!result.verified);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        if (failure != "missing")
            QVERIFY(copiedTables.contains("tb_Product")); // tables before it were copied
        // Nothing copied before the failure is left on the server, and the engine stays the local
        // file.
        QCOMPARE(objectsIn(target), 0);
        QCOMPARE(readAll(AppPaths::configFile()), configBefore);
        QCOMPARE(readAll(AppPaths::databaseFile()), fileBefore);
        QCOMPARE(DbEngine::configuredKind(), DbEngine::kLocalFile);
    }

    void windowMovesAndEndsTheProgram() {
        TestAppFolder app;
        seedLocalFile();
        TestServerDatabase target(TestServerDatabase::Empty);
        QVERIFY2(target.isReady(), qPrintable(target.error()));
        DialogRecorder dialogs;
        int ended = 0;
        // The handler counts the end of the program instead of ending it.
        SetEndProgramHandler([&] { ++ended; });
        TfrmMoveToServer window;
        // The window's fields are found by object name and filled with the target's settings.
        window.findChild<QLineEdit*>("edtDataSource")->setText(target.dataSource());
        window.findChild<QLineEdit*>("edtDatabase")->setText(target.name());
        window.findChild<QLineEdit*>("edtUserID")->setText(target.userId());
        window.findChild<QLineEdit*>("edtPassword")->setText(target.password());
        window.show();

        QVERIFY(window.btnMoveClick());

        QCOMPARE(dialogs.lastText(),
                 QString("数据已迁移到数据库服务器，核对无误。请重新运行程序！"));
        QCOMPARE(ended, 1);
        QCOMPARE(DbEngine::configuredKind(), DbEngine::kPostgreSql);
        // Saves a picture of the window only when that environment variable names a folder.
        const QString shot = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
        if (!shot.isEmpty())
            window.grab().save(shot + "/TfrmMoveToServer.png");

        // A second move into the now filled database is refused with the reason.
        dialogs.clear();
        // The target is now filled, so a second move is refused with the reason. The program is
        // not ended again, so the count stays 1.
        QVERIFY(!window.btnMoveClick());
        QVERIFY(dialogs.lastText().startsWith("迁移到数据库服务器失败！\r\r目标数据库不是空的"));
        QCOMPARE(ended, 1);
        // An empty handler is set back, so no test after this one calls a lambda that holds this
        // test's locals.
        SetEndProgramHandler({});
    }
};

QTEST_MAIN(TestMoveToServer)
#include "tst_movetoserver.moc"
