#include "TestSupport.h"
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"
#include "storage/ServerMessages.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

// How the program's database sessions behave towards other desks and how they are secured:
// the session settings every server connection gets, a write refused because another desk
// holds the database, the server's messages in Chinese, the password file and TLS.
namespace {

void addStudent(const QString& cardNo) {
    QVERIFY(ExecSql(" insert into tb_School(Name) values('第一中学') "));
    QVERIFY(ExecSql(" insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, StudentName, "
                    " Phone, QQ, Addr) values((select max(ID) from tb_School), 2, ?, '张三', "
                    " '13800000000', '12345', '南京路1号') ",
                    QVariantList{cardNo}));
}

ReceiptDraft oneLineDraft(const QString& receiptNO) {
    ReceiptDraft d;
    d.receiptNO = receiptNO;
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

QString firstValue(DbConnection& conn, const QString& sql) {
    AdoQuery result;
    if (!conn.select(result, sql) || result.RecordCount() != 1)
        return QStringLiteral("failed: ") + conn.lastError();
    return result.value(0, 0).toString();
}

void setServerSetting(const QString& key, const QString& value) {
    QVERIFY(WriteIniString(DbEngine::kPostgreSql, key, value, AppPaths::configFile()));
}

// A free TCP port on this machine, for a server of the test's own.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestServerSessions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void cleanup() { DbEngine::closeIdleConnections(); }

    // A frozen desk cannot hold the others for long: every session waits at most 5 s for a
    // lock and is ended when it sits inside a transaction for 30 s.
    void sessionsLimitWaits() {
        if (!TestEngine::usesServer())
            QSKIP("the server's session settings");
        TestAppFolder app;
        const auto conn = DbEngine::open(kAccess);
        QVERIFY2(conn->isOpen(), qPrintable(conn->lastError()));
        QCOMPARE(firstValue(*conn, "show lock_timeout"), QString("5s"));
        QCOMPARE(firstValue(*conn, "show idle_in_transaction_session_timeout"), QString("30s"));
    }

    // A store while another desk holds the write lock past the wait is refused with words
    // that say so, not as a database that cannot be opened; once the other desk is done the
    // same receipt is stored.
    void storeWhileAnotherDeskWrites() {
        TestAppFolder app;
        addStudent("S001");
        DialogRecorder dialogs;
        {
            DbTransaction otherDesk;
            QVERIFY2(otherDesk.isOpen(), qPrintable(otherDesk.lastError()));
            const StoreResult refused = StoreNewReceipt(oneLineDraft("B0000001"));
            QVERIFY(!refused.stored);
            const QString text = dialogs.lastText();
            QVERIFY2(dialogs.messages.size() == 1, qPrintable(text));
            QVERIFY2(text.startsWith(QStringLiteral("其他收费台正在保存，请稍后再试。收据没有保存！")),
                     qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("无法打开数据库")), qPrintable(text));
            if (TestEngine::usesServer())
                QVERIFY2(text.contains("lock timeout"), qPrintable(text)); // the original words
        }
        dialogs.clear();
        QVERIFY(StoreNewReceipt(oneLineDraft("B0000001")).stored);
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }

    // A database that is not there is still told as such.
    void unreachableDatabaseKeepsItsWords() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001");
        QVERIFY(app.makeDatabaseUnreachable());
        QVERIFY(!StoreNewReceipt(oneLineDraft("B0000001")).stored);
        QVERIFY2(dialogs.lastText().startsWith(QStringLiteral("无法打开数据库，收据没有保存！")),
                 qPrintable(dialogs.lastText()));
    }

    void messagesInChinese_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("lead");
        QTest::newRow("refused") << "connection to server at \"10.0.0.5\", port 5432 failed: "
                                    "Connection refused\n\tIs the server running on that host?"
                                 << "无法连接数据库服务器";
        QTest::newRow("password") << "FATAL:  password authentication failed for user \"desk\""
                                  << "数据库服务器拒绝了用户名或密码";
        QTest::newRow("no database") << "FATAL:  database \"receipts\" does not exist"
                                     << "数据库服务器上没有这个数据库";
        QTest::newRow("SSL required") << "FATAL:  no pg_hba.conf entry for host \"10.0.0.7\", "
                                         "user \"desk\", database \"r\", no encryption"
                                      << "数据库服务器与本机的安全连接（SSL）设置不一致";
        QTest::newRow("SSL unsupported") << "server does not support SSL, but SSL was required"
                                         << "数据库服务器与本机的安全连接（SSL）设置不一致";
        QTest::newRow("wrong certificate") << "SSL error: certificate verify failed"
                                           << "无法验证数据库服务器的证书";
        QTest::newRow("lock timeout") << "ERROR:  canceling statement due to lock timeout"
                                      << "等待其他收费台超时";
        QTest::newRow("deadlock") << "ERROR:  deadlock detected\nDETAIL:  Process 1 waits ..."
                                  << "与其他收费台的操作互相等待（死锁）";
        QTest::newRow("permission") << "ERROR:  permission denied for table tb_auditlog"
                                    << "数据库用户没有这项权限";
        QTest::newRow("owner") << "pg_restore: error: must be owner of extension citext"
                               << "数据库用户没有这项权限";
        QTest::newRow("other") << "ERROR:  syntax error at or near \"selct\""
                               << "数据库服务器报告错误";
    }
    // The common cases in Chinese words, the original after them; anything else still gets a
    // Chinese lead-in.
    void messagesInChinese() {
        QFETCH(QString, original);
        QFETCH(QString, lead);
        const QString shown = ServerMessageInChinese(original);
        QVERIFY2(shown.startsWith(lead), qPrintable(shown));
        QVERIFY2(shown.endsWith(original.trimmed()), qPrintable(shown));
    }

    // What the server really says reaches the user in Chinese words with its own after them.
    void realServerMessagesInChinese() {
        REQUIRE_TEST_SERVER();
        TestServerDatabase database;
        QVERIFY2(database.isReady(), qPrintable(database.error()));
        const auto wrongPassword = PgEngine::open(
            PgEngine::connInfo(database.dataSource(), database.name(), database.userId(), "wrong"),
            3);
        QVERIFY(!wrongPassword->isOpen());
        QVERIFY2(wrongPassword->lastError().startsWith(QStringLiteral("数据库服务器拒绝了用户名或密码：")),
                 qPrintable(wrongPassword->lastError()));
        QVERIFY(wrongPassword->lastError().contains("password authentication failed"));
        const auto noDatabase =
            PgEngine::open(PgEngine::connInfo(database.dataSource(), database.name() + "_none",
                                              database.userId(), database.password()),
                           3);
        QVERIFY2(noDatabase->lastError().startsWith(QStringLiteral("数据库服务器上没有这个数据库：")),
                 qPrintable(noDatabase->lastError()));
        const auto conn = PgEngine::open(database.connInfo(), 3);
        QCOMPARE(conn->exec("selct 1"), -1);
        QVERIFY2(conn->lastError().startsWith(QStringLiteral("数据库服务器报告错误：")) &&
                     conn->lastError().contains("syntax error"),
                 qPrintable(conn->lastError()));
        QCOMPARE(conn->lastErrorKind(), DbErrorKind::Other);
    }

    // With no password in Config.ini the desk takes it from the standard password file
    // (PGPASSFILE, else ~/.pgpass, readable by its owner only); the enciphered value in
    // Config.ini keeps working.
    void passwordFromPasswordFile() {
        REQUIRE_TEST_SERVER();
        TestAppFolder app;
        TestServerDatabase database;
        QVERIFY2(database.isReady(), qPrintable(database.error()));
        WriteServerSettings(AppPaths::configFile(), database);
        QVERIFY(DbEngine::open(kAccess)->isOpen()); // the enciphered password
        DbEngine::closeIdleConnections();

        setServerSetting("Password", "");
        QVERIFY(!GetConnString(DbEngine::kPostgreSql).contains("password"));
        QTemporaryDir home;
        const QString passFile = home.filePath("pgpass");
        QFile file(passFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("%1:%2:%3:%4:%5\n")
                       .arg(PgEngine::splitDataSource(database.dataSource()).host,
                            PgEngine::splitDataSource(database.dataSource()).port, database.name(),
                            database.userId(), database.password())
                       .toUtf8());
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const QByteArray before = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
        const auto fromFile = DbEngine::open(kAccess);
        const QString fromFileError = fromFile->lastError();
        DbEngine::closeIdleConnections();
        QVERIFY(QFile::remove(passFile));
        const auto noPassword = DbEngine::open(kAccess);
        before.isNull() ? qunsetenv("PGPASSFILE") : qputenv("PGPASSFILE", before);
        QVERIFY2(fromFile->isOpen(), qPrintable(fromFileError));
        QVERIFY(!noPassword->isOpen());
        QVERIFY2(noPassword->lastError().startsWith(QStringLiteral("数据库服务器拒绝了用户名或密码：")),
                 qPrintable(noPassword->lastError()));
    }

    // [postgresql] SSLMode=verify-full with SSLRootCert: the desk connects only to a server
    // whose certificate the named authority signed for the host name it dialled. A server of
    // the test's own takes only TLS connections (the shared test server has no TCP).
    void tlsVerifyFull() {
        REQUIRE_TEST_SERVER();
        QTemporaryDir folder(QStringLiteral("/tmp/receiptdesk-tls.XXXXXX"));
        const QString script = QStringLiteral(SOURCE_DATA_DIR "/../tests/storage/tls-test-server.sh");
        const quint16 port = freePort();
        QProcess start;
        start.start(script, {"start", folder.path(), QString::number(port)});
        QVERIFY(start.waitForFinished(120000));
        if (start.exitCode() == 77)
            QSKIP(start.readAllStandardError().constData());
        QCOMPARE(start.exitCode(), 0);
        const QString user = QString::fromUtf8(start.readAllStandardOutput()).trimmed().mid(5);
        const auto stop = qScopeGuard([&] {
            DbEngine::closeIdleConnections();
            QProcess::execute(script, {"stop", folder.path()});
        });

        TestAppFolder app;
        QVERIFY(QFile::copy(folder.filePath("ca.crt"), app.dataDir() + "/server-ca.crt"));
        QVERIFY(WriteIniString("Database", "Kind", DbEngine::kPostgreSql, AppPaths::configFile()));
        setServerSetting("DataSource", QStringLiteral("localhost:%1").arg(port));
        setServerSetting("Database", "postgres");
        setServerSetting("UserID", user);
        setServerSetting("Password", "");
        setServerSetting("SSLMode", "verify-full");
        setServerSetting("SSLRootCert", "server-ca.crt"); // beside Config.ini
        {
            const auto conn = DbEngine::open(kAccess);
            QVERIFY2(conn->isOpen(), qPrintable(conn->lastError()));
            QCOMPARE(firstValue(*conn, "select ssl::text from pg_stat_ssl "
                                       "where pid = pg_backend_pid()"),
                     QString("true"));
            // Over TCP the server also probes a vanished desk.
            QCOMPARE(firstValue(*conn, "show tcp_keepalives_idle"), QString("60"));
            QCOMPARE(firstValue(*conn, "show lock_timeout"), QString("5s"));
        }
        DbEngine::closeIdleConnections();

        // The certificate names localhost, not the address dialled.
        setServerSetting("DataSource", QStringLiteral("127.0.0.1:%1").arg(port));
        const auto wrongHost = DbEngine::open(kAccess);
        QVERIFY(!wrongHost->isOpen());
        QVERIFY2(wrongHost->lastError().startsWith(QStringLiteral("无法验证数据库服务器的证书")) &&
                     wrongHost->lastError().contains("does not match host name"),
                 qPrintable(wrongHost->lastError()));

        // An authority that did not sign the server's certificate.
        setServerSetting("DataSource", QStringLiteral("localhost:%1").arg(port));
        setServerSetting("SSLRootCert", folder.filePath("other-ca.crt"));
        const auto wrongAuthority = DbEngine::open(kAccess);
        QVERIFY(!wrongAuthority->isOpen());
        QVERIFY2(wrongAuthority->lastError().startsWith(QStringLiteral("无法验证数据库服务器的证书")),
                 qPrintable(wrongAuthority->lastError()));

        // Without TLS this server refuses the desk.
        setServerSetting("SSLMode", "disable");
        const auto plain = DbEngine::open(kAccess);
        QVERIFY(!plain->isOpen());
        QVERIFY2(plain->lastError().startsWith(
                     QStringLiteral("数据库服务器与本机的安全连接（SSL）设置不一致")),
                 qPrintable(plain->lastError()));
    }
};

QTEST_GUILESS_MAIN(TestServerSessions)
#include "tst_serversessions.moc"
