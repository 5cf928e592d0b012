#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "audit/AuditChain.h"
#include "audit/AuditLog.h"
#include "maintenance/DatabaseCompletion.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/ServerBackup.h"
#include "receipts/RefundStore.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>
#include <libpq-fe.h>
#include <sys/stat.h>

// Backup and restore when the database in use is on a PostgreSQL server: pg_dump into the
// backup folder, pg_restore in one transaction.
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Every receipt and line as text: what a restore must bring back.
QStringList receipts() {
    AdoQuery query;
    GetQuery(query, "select m.ID, m.ReceiptNO, m.TotalMoney, d.Product, d.SubTotal from "
                    "tb_ReceiptMain m left join tb_ReceiptDetail d on d.ReceiptNO = m.ReceiptNO "
                    "order by m.ID, d.ID");
    QStringList rows;
    for (int r = 0; r < query.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << query.value(r, c).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

void storeReceipt(const QString& number, double total) {
    QVERIFY(ExecSql("insert into tb_ReceiptMain(ReceiptNO, TotalMoney) values(?, ?)",
                    QVariantList{number, total}));
    QVERIFY(ExecSql("insert into tb_ReceiptDetail([index], ReceiptNO, Product, SubTotal) "
                    "values(1, ?, '钢琴课', ?)",
                    QVariantList{number, total}));
}

// Every log row as text (ID, time, user, desk, action, target, detail), oldest first.
QStringList logRows() {
    AdoQuery log;
    GetQuery(log, "select ID, LogTime, UserName, Desk, Action, Target, Detail from tb_AuditLog "
                  "order by ID");
    QStringList rows;
    for (int r = 0; r < log.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 7; ++c)
            cells << log.value(r, c).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

QString counterOf(const QString& prefix) {
    AdoQuery counter;
    GetQuery(counter, "select RunningNumber from tb_ReceiptNOCounter where Prefix = ?",
             QVariantList{prefix});
    return counter.RecordCount() == 1 ? counter.value(0, 0).toString() : QString();
}

// Runs statements through libpq as the given connection string names (the test's own setup).
bool runAs(const QString& connInfo, const QString& sql, QString* error) {
    PGconn* conn = PQconnectdb(connInfo.toUtf8().constData());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(conn, sql.toUtf8().constData());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    if (!ok)
        *error = QString::fromUtf8(PQerrorMessage(conn));
    PQfinish(conn);
    return ok;
}

// A test app folder whose Config.ini names a fresh database on the test server.
class ServerApp {
public:
    ServerApp() {
        if (server.isReady())
            WriteServerSettings(AppPaths::configFile(), server);
    }
    TestAppFolder folder;
    TestServerDatabase server;
};

// A free TCP port on this machine, for a server of the test's own.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Makes the database on the test server what an earlier version left: a log without its hash
// column and students without 停用 (the view without it too).
void makeOlderSchema() {
    const QByteArray script = readAll(QStringLiteral(SOURCE_DATA_DIR "/schema-postgresql.sql"));
    const QRegularExpressionMatch view =
        QRegularExpression("CREATE VIEW vb_Student AS[^;]*;").match(QString::fromUtf8(script));
    QVERIFY(view.hasMatch());
    const QString olderView =
        view.captured(0).remove(QRegularExpression(",\\s*s\\.Inactive AS Inactive"));
    QVERIFY(!olderView.contains("Inactive"));
    const auto db = DbEngine::open(DbEngine::configuredKind());
    for (const QString& sql : {QString("alter table tb_AuditLog drop column RowHash"),
                               QString("drop view vb_Student"),
                               QString("alter table tb_Student drop column Inactive"), olderView})
        QVERIFY2(db->exec(sql) >= 0, qPrintable(sql + ": " + db->lastError()));
}

AuditChain::Check checkedLog() {
    AuditChain::Check check;
    for (int guard = 0; !check.done() && guard < 1000; ++guard)
        check.step(7);
    return check;
}

} // namespace

class TestServerBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        REQUIRE_TEST_SERVER();
        QVERIFY(!ServerBackup::ToolPath("pg_dump").isEmpty());
        QVERIFY(!ServerBackup::ToolPath("pg_restore").isEmpty());
    }
    void cleanup() {
        Session::set(QString(), QString());
        SetEndProgramHandler({});
    }

    void backupThenRestoreBringsTheRowsBack() {
        ServerApp app;
        QVERIFY2(app.server.isReady(), qPrintable(app.server.error()));
        storeReceipt("R001", 120.5);
        storeReceipt("R002", 30);
        const QStringList before = receipts();
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        DialogRecorder dialogs;

        BackupDatabase();

        const QString dump = QDir(app.folder.backupDir()).filePath("Data_2024-05-06-070809.dump");
        QCOMPARE(dialogs.lastText(), "备份数据库成功！\r\r备份文件：" + dump);
        QVERIFY(QFileInfo(dump).isFile());
        QVERIFY(readAll(dump).startsWith("PGDMP")); // pg_dump's custom format
        QCOMPARE(modeOf(dump), 0600);
        QCOMPARE(QDir(app.folder.backupDir()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // A second backup in the same second is refused and keeps the first.
        const QByteArray first = readAll(dump);
        dialogs.clear();
        BackupDatabase();
        QVERIFY(dialogs.lastText().startsWith("备份数据库失败！"));
        QCOMPARE(readAll(dump), first);

        QVERIFY(ExecSql("delete from tb_ReceiptDetail where ReceiptNO = 'R001'"));
        storeReceipt("R003", 7);
        QVERIFY(receipts() != before);

        Session::set("admin", Permissions::kAdministrator);
        int ended = 0;
        SetEndProgramHandler([&] { ++ended; });
        dialogs.clear();
        dialogs.fileAnswers.enqueue(dump);
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 9, 0)));
        RestoreDatabase();

        QCOMPARE(dialogs.confirmations, QStringList{kRestoreConfirmText});
        const QString kept = QDir(app.folder.backupDir()).filePath("Data_2024-05-06-070900.dump");
        QCOMPARE(dialogs.lastText(),
                 "恢复数据库成功，请重新运行程序！\r\r还原前的数据库已备份为：\r" + kept);
        QVERIFY(readAll(kept).startsWith("PGDMP"));
        QCOMPARE(ended, 1);
        QCOMPARE(receipts(), before);
        // The identity counters came back with the rows: the next receipt follows them.
        storeReceipt("R004", 1);
        QCOMPARE(receipts().last().section(u'|', 0, 0), QString("3"));
    }

    // The restore takes the database for itself: the other desks are named, asked about and
    // disconnected. The log rows newer than the dump's are carried over with their content and
    // the log's identity moves past them; each prefix's counter keeps the larger of its values
    // before and after and passes the numbers the log holds.
    void restoreEndsOtherDesksKeepsTheLogAndTheNumbers() {
        ServerApp app;
        QVERIFY2(app.server.isReady(), qPrintable(app.server.error()));
        Session::set("admin", Permissions::kAdministrator);
        WriteIniString("Main", "ReceiptNOPreCustom", "S", kConfigIni);
        WriteIniString("Main", "ReceiptNOPreDate", "0", kConfigIni);
        QVERIFY(ExecSql("insert into tb_ReceiptNOCounter(Prefix, RunningNumber) values "
                        "('S', '0005'), ('T', '0040'), ('U', '0100')"));
        storeReceipt("S0004", 10);
        QVERIFY(AuditLog::Append(AuditLog::kStore, "S0004", "金额 10"));
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QString dump;
        QVERIFY(BackupDatabaseFile(&dump));
        const int rowsInTheDump = logRows().size();
        // After the backup: numbers handed out, a deletion, a failed login; one counter moved
        // back by hand.
        QVERIFY(ExecSql("update tb_ReceiptNOCounter set RunningNumber = '0010' where Prefix = 'S'"));
        QVERIFY(ExecSql("update tb_ReceiptNOCounter set RunningNumber = '0030' where Prefix = 'T'"));
        QVERIFY(AuditLog::Append(AuditLog::kStore, "S0012", "金额 20\r第1行: 钢琴课"));
        QVERIFY(AuditLog::Append(AuditLog::kDelete, "S0004", "收据编号: S0004"));
        QVERIFY(AuditLog::Append(AuditLog::kFailedLogin, "mallory", QString(), "mallory"));
        const QStringList logBefore = logRows();

        // Another desk in the middle of a store.
        const auto other = PgEngine::open(app.server.connInfo(), 5);
        QVERIFY(other->isOpen());
        QVERIFY(other->beginWrite());
        QCOMPARE(other->exec("insert into tb_Remark(Name) values('未提交')"), 1);

        DialogRecorder dialogs;
        int ended = 0;
        SetEndProgramHandler([&] { ++ended; });
        dialogs.fileAnswers.enqueue(dump);
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0)));
        RestoreDatabase();

        QCOMPARE(ended, 1);
        QCOMPARE(dialogs.confirmations.size(), 2);
        const QString desks = dialogs.confirmations[1];
        // The other desk is named by its machine, as the log names desks.
        QVERIFY2(desks.startsWith("以下 1 个连接正在使用这个数据库：\r收费台 " + AuditLog::Desk() +
                                  "（本机，用户 " + app.server.userId() + "）"),
                 qPrintable(desks));
        QVERIFY2(dialogs.lastText().startsWith("恢复数据库成功"), qPrintable(dialogs.lastText()));
        QVERIFY(!other->commit()); // its session was ended
        QVERIFY(!Exists("tb_Remark", "Name", "未提交", false));

        const QStringList log = logRows();
        QCOMPARE(log.size(), logBefore.size() + 1);
        QCOMPARE(log.mid(0, logBefore.size()), logBefore);
        QVERIFY(logBefore.size() > rowsInTheDump);
        const QStringList own = log.last().split(u'|');
        QCOMPARE(own[1], QString("2024-05-06 09:00:00"));
        QCOMPARE(own[4], AuditLog::kRestore);
        QCOMPARE(own[5], dump);
        QVERIFY(own[6].contains("Data_2024-05-06-090000.dump"));
        QVERIFY(AuditLog::Append(AuditLog::kLogin, "admin"));
        QCOMPARE(logRows().last().section(u'|', 0, 0).toInt(), own[0].toInt() + 1);

        QCOMPARE(counterOf("S"), QString("0013")); // past S0012 of the carried log
        QCOMPARE(counterOf("T"), QString("0040")); // the restored value is the larger
        QCOMPARE(counterOf("U"), QString("0100"));
    }

    // A dump made by an earlier version (no hash column in the log, no 停用 for students) is
    // brought up to date before the newer log rows are carried after its own: the chain checks
    // whole across the restored, carried and restore rows, and 停用 works on the restored data.
    void restoreOfAnOlderDumpCompletesItAndKeepsTheChainWhole() {
        ServerApp app;
        QVERIFY2(app.server.isReady(), qPrintable(app.server.error()));
        Session::set("admin", Permissions::kAdministrator);
        storeReceipt("R001", 10);
        QVERIFY(ExecSql("insert into tb_Student(StudentCardNo, StudentName) values('S1', '张三')"));
        for (int i = 0; i < 12; ++i)
            QVERIFY(AuditLog::Append(AuditLog::kStore, QString("R%1").arg(i), "金额 10"));
        makeOlderSchema();
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QString dump;
        QVERIFY(BackupDatabaseFile(&dump));
        // Today's program completes the live database at start, then logs on.
        {
            DialogRecorder startDialogs;
            QCOMPARE(CompleteDatabaseAtStart(), QString());
        }
        QVERIFY(AuditLog::Append(AuditLog::kDelete, "R001", "收据编号: R001"));
        QVERIFY(AuditLog::Append(AuditLog::kFailedLogin, "mallory", QString(), "mallory"));
        const QStringList logBefore = logRows();

        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0)));
        QString why;
        QVERIFY2(ReplaceDatabaseFile(dump, &why, "kept.dump"), qPrintable(why));

        const QStringList log = logRows();
        QCOMPARE(log.size(), logBefore.size() + 1);
        QCOMPARE(log.mid(0, logBefore.size()), logBefore);
        AuditChain::Check check = checkedLog();
        QVERIFY2(check.outcome() == AuditChain::Check::Outcome::Whole, qPrintable(check.resultText()));
        QCOMPARE(check.checkedRows(), qint64(log.size()));
        QVERIFY(AuditLog::Append(AuditLog::kLogin, "admin"));
        QCOMPARE(checkedLog().checkedRows(), qint64(log.size() + 1));
        QVERIFY(!ExecSql("update tb_AuditLog set Detail = 'x'")); // still refused
        QVERIFY(ExecSql("update tb_Student set Inactive = 1 where StudentCardNo = 'S1'"));
        AdoQuery student;
        GetQuery(student, "select Inactive from vb_Student where StudentCardNo = 'S1'");
        QCOMPARE(student.RecordCount(), 1);
        QCOMPARE(student.value(0, 0).toInt(), 1);
        QCOMPARE(receipts().size(), 1);
    }

    // A database of the version before refunds gains their tables at start, and so does a dump
    // of it when it is restored; refund numbers never move backward across the restore, and a
    // right the desk role holds on single columns of tb_Refund (voiding, counting prints) is
    // kept as it was.
    void restoreKeepsRefundTablesNumbersAndColumnRights() {
        ServerApp app;
        QVERIFY2(app.server.isReady(), qPrintable(app.server.error()));
        Session::set("admin", Permissions::kAdministrator);
        storeReceipt("R001", 100);
        {
            const auto db = DbEngine::open(DbEngine::configuredKind());
            QVERIFY2(db->exec("drop table tb_RefundDetail, tb_Refund") >= 0,
                     qPrintable(db->lastError()));
        }
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QString olderDump;
        QVERIFY(BackupDatabaseFile(&olderDump));
        {
            DialogRecorder startDialogs;
            QCOMPARE(CompleteDatabaseAtStart(), QString());
        }
        AdoQuery indexes;
        GetQuery(indexes, "select count(*) from pg_indexes where indexname in ('ix_refund_refundno', "
                          "'ix_refund_receiptid', 'ix_refunddetail_refundid')");
        QCOMPARE(indexes.value(0, 0).toInt(), 3);

        const QString role = QStringLiteral("rdt_refund_%1").arg(QCoreApplication::applicationPid());
        QString error;
        runAs(app.server.connInfo(), QStringLiteral("drop role if exists %1").arg(role), &error);
        QVERIFY2(runAs(app.server.connInfo(),
                       QStringLiteral("create role %1; grant select, insert on tb_Refund to %1; "
                                      "grant update (Voided, VoidReason, PrintCount) on tb_Refund "
                                      "to %1")
                           .arg(role),
                       &error),
                 qPrintable(error));

        DialogRecorder dialogs;
        RefundLineRequest line;
        line.lineIndex = 1;
        line.amountCents = 1000;
        for (const char* expected : {"TF0001", "TF0002"}) {
            const RefundResult r = StoreRefund({{1, "R001"}, {line}, "现金", "退课"});
            QVERIFY2(r.stored, qPrintable(dialogs.lastText()));
            QCOMPARE(r.refundNO, QString(expected));
        }
        QCOMPARE(counterOf("TF"), QString("0003"));

        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0)));
        QString why;
        QVERIFY2(ReplaceDatabaseFile(olderDump, &why, "kept.dump"), qPrintable(why));
        Clock::setFixed({});
        DbEngine::closeIdleConnections();

        // The restored database has the tables, empty; the next refund does not take a number
        // handed out before the restore.
        AdoQuery refunds;
        GetQuery(refunds, "select count(*) from tb_Refund");
        QVERIFY(refunds.isOpen());
        QCOMPARE(refunds.value(0, 0).toInt(), 0);
        QCOMPARE(counterOf("TF"), QString("0003"));
        const RefundResult after = StoreRefund({{1, "R001"}, {line}, "现金", "退课"});
        QVERIFY2(after.stored, qPrintable(dialogs.lastText()));
        QCOMPARE(after.refundNO, QString("TF0003"));

        AdoQuery rights;
        GetQuery(rights, "select has_column_privilege(?, 'tb_refund', 'voided', 'UPDATE'), "
                         "has_column_privilege(?, 'tb_refund', 'totalmoney', 'UPDATE'), "
                         "has_table_privilege(?, 'tb_refund', 'INSERT'), "
                         "has_table_privilege(?, 'tb_refund', 'DELETE')",
                 QVariantList{role, role, role, role});
        QCOMPARE(rights.RecordCount(), 1);
        QCOMPARE(rights.value(0, 0).toBool(), true);
        QCOMPARE(rights.value(0, 1).toBool(), false);
        QCOMPARE(rights.value(0, 2).toBool(), true);
        QCOMPARE(rights.value(0, 3).toBool(), false);
        DbEngine::closeIdleConnections();
        runAs(app.server.connInfo(), QStringLiteral("drop owned by %1; drop role %1").arg(role),
              &error);
    }

    // A school's server often has citext made by a superuser; the desk's owner of the database
    // then does not own the extension, and the restore must not need to.
    void restoreWorksWhenASuperuserOwnsCitext() {
        TestAppFolder folder;
        TestServerDatabase server(TestServerDatabase::Empty);
        QVERIFY2(server.isReady(), qPrintable(server.error()));
        const QString role = "rdt_owner_" + QString::number(QCoreApplication::applicationPid());
        const QString password = "owner-test-only";
        QString error;
        QVERIFY2(runAs(server.connInfo(),
                       QString("drop role if exists %1; create role %1 login password '%2'; "
                               "alter database %3 owner to %1; create extension citext;")
                           .arg(role, password, server.name()),
                       &error),
                 qPrintable(error));
        const QString ownerConnInfo = PgEngine::connInfo(server.dataSource(), server.name(), role,
                                                         password);
        QFile schema(SOURCE_DATA_DIR "/schema-postgresql.sql");
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QVERIFY2(runAs(ownerConnInfo, QString::fromUtf8(schema.readAll()), &error),
                 qPrintable(error));
        WriteServerSettings(AppPaths::configFile(), server);
        QString enciphered;
        QVERIFY(EncryptString(password, DecryptKey(), enciphered));
        WriteIniString("postgresql", "UserID", role, AppPaths::configFile());
        WriteIniString("postgresql", "Password", enciphered, AppPaths::configFile());

        storeReceipt("R001", 5);
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QString dump;
        QVERIFY(BackupDatabaseFile(&dump, &error));
        storeReceipt("R002", 6);
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)));
        QVERIFY2(ReplaceDatabaseFile(dump, &error, "kept.dump"), qPrintable(error));
        QCOMPARE(receipts().size(), 1);
        // Still the superuser's extension.
        AdoQuery owner;
        GetQuery(owner, "select r.rolsuper from pg_extension e join pg_roles r on r.oid = "
                        "e.extowner where e.extname = 'citext'");
        QCOMPARE(owner.value(0, 0).toBool(), true);
        DbEngine::closeIdleConnections();
        runAs(server.connInfo(), QString("reassign owned by %1 to current_user").arg(role), &error);
        runAs(server.connInfo(), QString("drop owned by %1; drop role %1").arg(role), &error);
    }

    // A file that is not a dump of this program's database is refused before anything on the
    // server changes.
    void restoreRefusesForeignFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text file") << "text"
                                   << "文件不是数据库服务器的备份文件";
        QTest::newRow("local backup") << "local"
                                      << "文件不是数据库服务器的备份文件";
        QTest::newRow("another database's dump") << "other"
                                                 << "文件不是本程序的数据库备份";
        QTest::newRow("missing file") << "missing"
                                      << "文件不存在";
    }
    void restoreRefusesForeignFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ServerApp app;
        QVERIFY2(app.server.isReady(), qPrintable(app.server.error()));
        storeReceipt("R001", 12);
        const QStringList before = receipts();
        const QString file = QDir(app.folder.appDir()).filePath("chosen.dump");
        if (kind == "text") {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not a dump\n");
        } else if (kind == "local") {
            QVERIFY(QFile::copy(QStringLiteral(PRISTINE_DATA_DIR "/Data.db"), file));
        } else if (kind == "other") {
            TestServerDatabase other(TestServerDatabase::Empty);
            QVERIFY2(other.isReady(), qPrintable(other.error()));
            const QString script = QDir(app.folder.appDir()).filePath("other.sql");
            QFile sql(script);
            QVERIFY(sql.open(QIODevice::WriteOnly));
            sql.write("create table tb_ReceiptMain(x int); create table notes(t text);");
            sql.close();
            QString error;
            QVERIFY2(other.runScript(script, &error), qPrintable(error));
            QFile(file).open(QIODevice::WriteOnly);
            QVERIFY2(ServerBackup::DumpTo(
                         {other.dataSource(), other.name(), other.userId(), other.password(), {}}, file,
                         &error),
                     qPrintable(error));
        }
        Session::set("admin", Permissions::kAdministrator);
        int ended = 0;
        SetEndProgramHandler([&] { ++ended; });
        DialogRecorder dialogs;
        dialogs.fileAnswers.enqueue(file);

        RestoreDatabase();

        QVERIFY2(dialogs.lastText().startsWith("恢复数据库失败！\r\r" + reason),
                 qPrintable(dialogs.lastText()));
        QCOMPARE(ended, 0);
        QCOMPARE(receipts(), before);
    }

    void backupOfAnUnreachableServerSaysWhyAndLeavesNoFile() {
        ServerApp app;
        QVERIFY2(app.server.isReady(), qPrintable(app.server.error()));
        // A socket folder where no server listens.
        QVERIFY(WriteIniString("postgresql", "DataSource", app.folder.appDir() + "/no-server:5432",
                               AppPaths::configFile()));
        DialogRecorder dialogs;

        BackupDatabase();

        // pg_dump's words, in Chinese with the original after them.
        QVERIFY2(dialogs.lastText().startsWith("备份数据库失败！\r\r无法连接数据库服务器"),
                 qPrintable(dialogs.lastText()));
        QVERIFY2(dialogs.lastText().contains("pg_dump: error:"), qPrintable(dialogs.lastText()));
        QVERIFY(!dialogs.lastText().contains(app.server.password()));
        QCOMPARE(QDir(app.folder.backupDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    // The tools connect as the desk does: SSLMode=disable still reaches the local socket, and
    // against a server that takes only TLS, pg_dump checks the certificate with the desk's
    // SSLRootCert and refuses an authority that did not sign it, saying so in Chinese.
    void backupFollowsTheDesksTlsSettings() {
        {
            ServerApp app;
            QVERIFY2(app.server.isReady(), qPrintable(app.server.error()));
            QVERIFY(WriteIniString("postgresql", "SSLMode", "disable", AppPaths::configFile()));
            QString backup;
            QString why;
            QVERIFY2(BackupDatabaseFile(&backup, &why), qPrintable(why));
            QVERIFY(readAll(backup).startsWith("PGDMP"));
        }

        QTemporaryDir folder(QStringLiteral("/tmp/receiptdesk-tls.XXXXXX"));
        const QString script = QStringLiteral(SOURCE_DATA_DIR "/../tests/storage/tls-test-server.sh");
        const quint16 port = freePort();
        QProcess start;
        start.start(script, {"start", folder.path(), QString::number(port)});
        QVERIFY(start.waitForFinished(120000));
        if (start.exitCode() == 77)
            QSKIP(start.readAllStandardError().constData());
        QCOMPARE(start.exitCode(), 0);
        const auto stop = qScopeGuard([&] { QProcess::execute(script, {"stop", folder.path()}); });

        ServerSettings server;
        server.dataSource = QStringLiteral("localhost:%1").arg(port);
        server.database = "postgres";
        server.userId = QString::fromUtf8(start.readAllStandardOutput()).trimmed().mid(5);
        server.tls = {"verify-full", folder.filePath("ca.crt")};
        QTemporaryDir target;
        const QString dump = target.filePath("tls.dump");
        QString why;
        QVERIFY2(ServerBackup::DumpTo(server, dump, &why), qPrintable(why));
        QVERIFY(readAll(dump).startsWith("PGDMP"));

        server.tls.sslRootCert = folder.filePath("other-ca.crt");
        QVERIFY(!ServerBackup::DumpTo(server, target.filePath("wrong-ca.dump"), &why));
        QVERIFY2(why.startsWith("无法验证数据库服务器的证书") && why.contains("pg_dump"),
                 qPrintable(why));

        server.tls = {"disable", QString()};
        QVERIFY(!ServerBackup::DumpTo(server, target.filePath("plain.dump"), &why));
        QVERIFY2(why.startsWith("数据库服务器与本机的安全连接（SSL）设置不一致"), qPrintable(why));
    }
};

QTEST_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
