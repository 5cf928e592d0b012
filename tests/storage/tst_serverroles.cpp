/*
 * Runs the delivered rights script schema-postgresql-roles.sql on a fresh test server database for
 * a desk role named per process. It then checks that statements outside the desk's rights fail
 * with the Denied kind and a Chinese lead-in. It also checks that the program's start checks,
 * receipt store and refund store and void succeed when Config.ini names the desk role, and that
 * after a backup and restore the role's rights are unchanged. initTestCase creates the role and
 * one student as the owner, then runs the script; asOwner and asDesk open a new connection as each
 * user. cleanupTestCase drops what the role owns and then the role itself.
 */
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "maintenance/DatabaseCompletion.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/ServerBackup.h"
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"
#include "receipts/RefundStore.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <unistd.h>

// The delivered rights script: the desk role reads and writes the working tables, adds to the
// audit log and reads it, and can do nothing else; the program still starts and stores
// receipts as that role.
namespace {

// The password is used only for the role this test creates.
const QString kDeskPassword = QStringLiteral("desk-role-test-only");

// Roles belong to the whole PostgreSQL server, not to one database, so the process id keeps two
// runs sharing a server from using one role.
QString deskRoleName() {
    return QStringLiteral("rdt_desk_%1").arg(::getpid());
}

// Runs the delivered script with psql as the documentation says (ON_ERROR_STOP), as the
// database's owner; what psql printed when it failed.
QString runRightsScript(const TestServerDatabase& database, const QString& deskRole) {
    // The password goes in through PGPASSWORD, not the command line. -X skips psqlrc,
    // ON_ERROR_STOP makes psql exit nonzero at the first failing statement, and "desk" hands the
    // role name to the script. Merged channels let readAll return errors too.
    const PgEngine::ServerAddress address = PgEngine::splitDataSource(database.dataSource());
    QProcess psql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PGPASSWORD", database.password());
    psql.setProcessEnvironment(environment);
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start(ServerBackup::ToolPath("psql"),
               {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-v", "desk=" + deskRole, "-h", address.host,
                "-p", address.port, "-U", database.userId(), "-d", database.name(), "-f",
                QStringLiteral(SOURCE_DATA_DIR "/schema-postgresql-roles.sql")});
    // Both a run longer than 60 s and a nonzero exit count as failure. An empty result means the
    // script ran through.
    if (!psql.waitForFinished(60000) || psql.exitCode() != 0)
        return QStringLiteral("psql failed: ") + QString::fromUtf8(psql.readAll());
    return QString();
}

// The card number S001 matches the student initTestCase inserts. 10000 cents in capitals matches
// the 100.00 total. The single filled line is padded with default lines to 40 entries.
ReceiptDraft oneLineDraft() {
    ReceiptDraft d;
    d.receiptNO = QStringLiteral("R0000001");
    d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9));
    d.cardNo = QStringLiteral("S001");
    d.payType = QStringLiteral("现金");
    d.lines = {{QStringLiteral("钢琴课"), QStringLiteral("课时"), QStringLiteral("1"),
                QStringLiteral("100"), QStringLiteral("100.00"), QString()}};
    d.lines.resize(40);
    d.totalMoney = QStringLiteral("100.00");
    d.totalMoneyBig = MoneyToCapitalCents(10000);
    return d;
}

} // namespace

class TestServerRoles : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServerDatabase> database_;
    QString deskRole_;

    // The database's own connInfo connects as its owner.
    std::unique_ptr<DbConnection> asOwner() { return PgEngine::open(database_->connInfo(), 3); }
    // Same data source and database as the owner, but with the desk role's user name and password.
    std::unique_ptr<DbConnection> asDesk() {
        return PgEngine::open(PgEngine::connInfo(database_->dataSource(), database_->name(),
                                                 deskRole_, kDeskPassword),
                              3);
    }

private slots:
    // The role is dropped first, with the result ignored, so a leftover role of the same name does
    // not make create fail. exec returns -1 on failure, hence ">= 0". The student is inserted as
    // the owner before the rights are applied.
    void initTestCase() {
        REQUIRE_TEST_SERVER();
        database_ = std::make_unique<TestServerDatabase>();
        QVERIFY2(database_->isReady(), qPrintable(database_->error()));
        deskRole_ = deskRoleName();
        const auto owner = asOwner();
        owner->exec(QStringLiteral("drop role if exists %1").arg(deskRole_));
        QVERIFY2(owner->exec(QStringLiteral("create role %1 login password '%2'")
                                 .arg(deskRole_, kDeskPassword)) >= 0,
                 qPrintable(owner->lastError()));
        // The student a receipt is stored for, as the school's data would hold it.
        QVERIFY(owner->exec(" insert into tb_School(Name) values('第一中学') ") == 1);
        QVERIFY2(owner->exec(" insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, "
                             " StudentName, Phone, QQ, Addr) values((select max(ID) from "
                             " tb_School), 2, 'S001', '张三', '13800000000', '12345', '南京路1号') ") == 1,
                 qPrintable(owner->lastError()));
        const QString problem = runRightsScript(*database_, deskRole_);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The role's privileges are removed with "drop owned by" before the role is dropped, because
    // PostgreSQL refuses to drop a role that still holds granted privileges.
    void cleanupTestCase() {
        if (!database_ || !database_->isReady())
            return;
        DbEngine::closeIdleConnections();
        const auto owner = asOwner();
        owner->exec(QStringLiteral("drop owned by %1").arg(deskRole_));
        owner->exec(QStringLiteral("drop role if exists %1").arg(deskRole_));
        database_.reset();
    }

    // Each row is a statement outside the desk's rights: changing or emptying the audit log,
    // switching off its trigger, schema changes, emptying receipts, and changing or deleting
    // refunds.
    void deskRoleIsRefusedWhatNoDeskDoes_data() {
        QTest::addColumn<QString>("statement");
        QTest::newRow("empty the log") << "truncate tb_AuditLog";
        QTest::newRow("rewrite a log row") << "update tb_AuditLog set Detail = 'x'";
        QTest::newRow("delete log rows") << "delete from tb_AuditLog";
        QTest::newRow("switch the log's guard off")
            << "alter table tb_AuditLog disable trigger trg_AuditLog_AppendOnly";
        QTest::newRow("create a table") << "create table tb_Other (ID int)";
        QTest::newRow("drop an index") << "drop index if exists ix_AuditLog_UserName";
        QTest::newRow("empty the receipts") << "truncate tb_ReceiptMain cascade";
        QTest::newRow("delete a refund") << "delete from tb_Refund";
        QTest::newRow("rewrite a refund's amount") << "update tb_Refund set TotalMoney = 0";
        QTest::newRow("rewrite a refund's line") << "update tb_RefundDetail set SubTotal = 0";
    }
    // A refusal must return -1, be classed as Denied and begin with the Chinese lead-in followed
    // by a full-width colon.
    void deskRoleIsRefusedWhatNoDeskDoes() {
        QFETCH(QString, statement);
        const auto desk = asDesk();
        QVERIFY2(desk->isOpen(), qPrintable(desk->lastError()));
        QCOMPARE(desk->exec(statement), -1);
        QCOMPARE(desk->lastErrorKind(), DbErrorKind::Denied);
        QVERIFY2(desk->lastError().startsWith(QStringLiteral("数据库用户没有这项权限：")),
                 qPrintable(desk->lastError()));
    }

    // The program as the desk role: it starts without a box (what it would complete at start
    // it may not, and goes on without), stores a receipt with its log row and reads the log.
    void programWorksAsDeskRole() {
        // Config.ini first gets the owner's settings, then UserID and Password are overwritten for
        // the desk role. The password is stored enciphered with DecryptKey, in the form the
        // program reads.
        TestAppFolder app;
        DialogRecorder dialogs;
        WriteServerSettings(AppPaths::configFile(), *database_);
        QVERIFY(WriteIniString(DbEngine::kPostgreSql, "UserID", deskRole_, AppPaths::configFile()));
        QString enciphered;
        QVERIFY(EncryptString(kDeskPassword, DecryptKey(), enciphered));
        QVERIFY(WriteIniString(DbEngine::kPostgreSql, "Password", enciphered,
                               AppPaths::configFile()));
        // Closes idle connections so that later calls connect with the desk settings just written.
        DbEngine::closeIdleConnections();

        // An empty string from either call means no problem was found.
        QCOMPARE(DatabaseStartProblem(), QString());
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        const StoreResult stored = StoreNewReceipt(oneLineDraft());
        QVERIFY2(stored.stored, qPrintable(dialogs.lastText()));
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
        AdoQuery log;
        GetQuery(log, "select count(*) from tb_AuditLog where Target = ?",
                 QVariantList{stored.receiptNO});
        // Storing the receipt writes exactly one audit row with its receipt number as Target.
        QCOMPARE(log.value(0, 0).toInt(), 1);

        // A refund is stored and voided as the desk role: the columns a void changes are its.
        Session::set("admin", Permissions::kAdministrator);
        RefundLineRequest line;
        line.lineIndex = 1;
        // 4000 cents, that is 40.00 of the 100.00 receipt.
        line.amountCents = 4000;
        const RefundResult refund =
            StoreRefund({{stored.id, stored.receiptNO}, {line}, "现金", "退课"});
        QVERIFY2(refund.stored, qPrintable(dialogs.lastText()));
        QVERIFY2(VoidRefund(refund.key(), "退错了"), qPrintable(dialogs.lastText()));
        Session::clear();
    }

    // A restore recreates the tables; afterwards the desk role holds the rights it held
    // before, not the owner's default privileges (which would let it rewrite the log).
    void aRestoreKeepsTheDeskRolesRights() {
        // The clock is fixed at 07:08:09, so the backup is named Data_2024-05-06-070809.dump. The
        // queued file answer hands that path to the restore's file dialog. The end-program handler
        // becomes a no-op while the restore runs; it, the clock and the session are reset
        // afterwards.
        TestAppFolder app;
        DialogRecorder dialogs;
        WriteServerSettings(AppPaths::configFile(), *database_);
        DbEngine::closeIdleConnections();
        Session::set("admin", Permissions::kAdministrator);
        SetEndProgramHandler([] {});
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        BackupDatabase();
        const QString dump = QDir(app.backupDir()).filePath("Data_2024-05-06-070809.dump");
        dialogs.clear();
        dialogs.fileAnswers.enqueue(dump);
        Clock::setFixed(QDateTime(QDate(2024, 5, 6), QTime(7, 9, 0)));
        RestoreDatabase();
        Clock::setFixed({});
        SetEndProgramHandler({});
        Session::set(QString(), QString());
        QVERIFY2(dialogs.lastText().startsWith("恢复数据库成功"), qPrintable(dialogs.lastText()));
        // Closes idle connections again after the restore, before connecting as the desk role.
        DbEngine::closeIdleConnections();

        const auto desk = asDesk();
        QVERIFY2(desk->isOpen(), qPrintable(desk->lastError()));
        // After the restore, the same refusals must still come back as Denied.
        for (const char* refused : {"update tb_AuditLog set Detail = 'x'", "delete from tb_AuditLog",
                                    "truncate tb_AuditLog", "create table tb_Other (ID int)"}) {
            QVERIFY2(desk->exec(refused) == -1, refused);
            QCOMPARE(desk->lastErrorKind(), DbErrorKind::Denied);
        }
        // Setting Phone to itself changes nothing, yet it needs the update right and must hit the
        // one S001 row.
        QVERIFY2(desk->exec(" update tb_Student set Phone = Phone where StudentCardNo = 'S001' ") == 1,
                 qPrintable(desk->lastError()));
        AdoQuery log;
        // Reading the log needs the select right. Rows stored earlier in this run make the count
        // nonzero.
        QVERIFY2(desk->select(log, " select count(*) from tb_AuditLog "), qPrintable(desk->lastError()));
        QVERIFY(log.value(0, 0).toInt() > 0);
    }
};

QTEST_GUILESS_MAIN(TestServerRoles)
#include "tst_serverroles.moc"
