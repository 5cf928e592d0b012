#include "TestSupport.h"
#include "audit/AuditLog.h"
#include "storage/ADOHelper.h"
#include "storage/DbEngine.h"
#include "storage/PgEngine.h"

#include <QtTest>
#include <libpq-fe.h>
#include <vector>

// A desk whose server sessions an administrator ended (a restore on another desk ends them
// all): it is told once, reads go on on new sessions, and a write under way is not stored.
namespace {

// Another desk on the same database, through libpq of its own (none of the desk's kept
// sessions).
class OtherDesk {
public:
    explicit OtherDesk(const QString& connInfo) : conn_(PQconnectdb(connInfo.toUtf8().constData())) {}
    ~OtherDesk() { PQfinish(conn_); }
    bool isOpen() const { return PQstatus(conn_) == CONNECTION_OK; }

    QString value(const QString& sql) {
        PGresult* res = PQexec(conn_, sql.toUtf8().constData());
        const QString text = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1
                                 ? QString::fromUtf8(PQgetvalue(res, 0, 0))
                                 : QStringLiteral("failed: ") + QString::fromUtf8(PQerrorMessage(conn_));
        PQclear(res);
        return text;
    }

    // Ends every other session on the database, as a restore does; how many it ended.
    int endOtherSessions() {
        return value("select count(pg_terminate_backend(pid, 5000)) from pg_stat_activity "
                     "where datname = current_database() and pid <> pg_backend_pid() "
                     "  and backend_type = 'client backend'")
            .toInt();
    }

    int otherSessions() {
        return value("select count(*) from pg_stat_activity where datname = current_database() "
                     "and pid <> pg_backend_pid() and backend_type = 'client backend'")
            .toInt();
    }

private:
    PGconn* conn_;
};

QString firstValue(DbConnection& conn, const QString& sql) {
    AdoQuery result;
    if (!conn.select(result, sql) || result.RecordCount() != 1)
        return QStringLiteral("failed: ") + conn.lastError();
    return result.value(0, 0).toString();
}

// Leaves `count` idle sessions kept by the engine, each having read once.
void keepIdleSessions(int count) {
    std::vector<std::unique_ptr<DbConnection>> sessions;
    for (int i = 0; i < count; ++i) {
        sessions.push_back(DbEngine::open(kAccess));
        QCOMPARE(firstValue(*sessions.back(), "select 1"), QString("1"));
    }
}

QString remarkCount() {
    AdoQuery count;
    GetQuery(count, "select count(*) from tb_Remark where Name like '会话%'");
    return count.RecordCount() == 1 ? count.value(0, 0).toString() : QString("failed");
}

} // namespace

class TestSessionEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        if (!TestEngine::usesServer())
            QSKIP("the server's sessions only");
    }
    void init() {
        told_ = 0;
        PgEngine::setSessionEndedHandler(&context_, [this] { ++told_; });
    }
    void cleanup() {
        PgEngine::setSessionEndedHandler(nullptr, {});
        DbEngine::closeIdleConnections();
    }

    // The server lists each session of the desk by the desk's machine, as the log names it.
    void sessionsCarryTheDeskName() {
        TestAppFolder app;
        OtherDesk other(app.serverDatabase()->connInfo());
        QVERIFY(other.isOpen());
        const auto conn = DbEngine::open(kAccess);
        QVERIFY2(conn->isOpen(), qPrintable(conn->lastError()));
        const QString expected = "ReceiptDesk@" + AuditLog::Desk();
        QCOMPARE(PgEngine::applicationName(), expected);
        QCOMPARE(other.value("select application_name from pg_stat_activity "
                             "where datname = current_database() and pid <> pg_backend_pid()"),
                 expected.left(63)); // the server keeps at most 63 bytes
    }

    // Several kept sessions ended at once are told once, after the statement that found them
    // and outside it; the read that found them is answered on a new session.
    void endedIdleSessionsAreToldOnce() {
        TestAppFolder app;
        OtherDesk other(app.serverDatabase()->connInfo());
        QVERIFY(other.isOpen());
        keepIdleSessions(3);
        QCOMPARE(other.endOtherSessions(), 3);

        QCOMPARE(remarkCount(), QString("0"));
        QCOMPARE(told_, 0); // queued, never inside the statement
        QTRY_COMPARE(told_, 1);
        // The other ended sessions are met later and tell nothing new.
        keepIdleSessions(4);
        QCOMPARE(remarkCount(), QString("0"));
        QTest::qWait(100);
        QCOMPARE(told_, 1);

        // A later restore is another ending, told again.
        QVERIFY(other.endOtherSessions() >= 1);
        QCOMPARE(remarkCount(), QString("0"));
        QTRY_COMPARE(told_, 2);
    }

    // An idle desk hears it without a statement of its own (the main window asks each second).
    void idleSessionsAreChecked() {
        TestAppFolder app;
        OtherDesk other(app.serverDatabase()->connInfo());
        QVERIFY(other.isOpen());
        keepIdleSessions(2);
        QCOMPARE(other.endOtherSessions(), 2);
        QTRY_VERIFY_WITH_TIMEOUT((PgEngine::checkIdleConnections(), told_ == 1), 5000);
        QCOMPARE(other.otherSessions(), 0); // nothing was opened anew
        QCOMPARE(remarkCount(), QString("0"));
        QTest::qWait(100);
        QCOMPARE(told_, 1);
    }

    // A session held between statements: the next read is read again on a new session; a
    // write that was under way fails and is not stored, and the one after it begins anew.
    void heldSessionReadsOnWriteFails() {
        TestAppFolder app;
        OtherDesk other(app.serverDatabase()->connInfo());
        QVERIFY(other.isOpen());
        const auto desk = DbEngine::open(kAccess);
        QVERIFY(desk->isOpen());
        const QString firstPid = firstValue(*desk, "select pg_backend_pid()");
        QCOMPARE(other.endOtherSessions(), 1);
        const QString secondPid = firstValue(*desk, "select pg_backend_pid()");
        QVERIFY2(!secondPid.startsWith("failed") && secondPid != firstPid, qPrintable(secondPid));
        QTRY_COMPARE(told_, 1);

        QVERIFY(desk->beginWrite());
        QCOMPARE(desk->exec("insert into tb_Remark(Name) values('会话一')"), 1);
        QCOMPARE(other.endOtherSessions(), 1);
        QCOMPARE(desk->exec("insert into tb_Remark(Name) values('会话二')"), -1);
        QCOMPARE(desk->lastErrorKind(), DbErrorKind::Unavailable);
        QVERIFY(!desk->commit());
        QCOMPARE(remarkCount(), QString("0"));
        QTRY_COMPARE(told_, 2);

        // Ended before the next write began: nothing was written, so it begins on a new session.
        QCOMPARE(other.endOtherSessions(), 1); // the kept one that counted the remarks
        QVERIFY2(desk->beginWrite(), qPrintable(desk->lastError()));
        QCOMPARE(desk->exec("insert into tb_Remark(Name) values('会话三')"), 1);
        QVERIFY(desk->commit());
        QCOMPARE(remarkCount(), QString("1"));
        QTRY_COMPARE(told_, 3);
    }

    // A broken link is no administrator's ending: reads go on, nothing is told.
    void otherBreaksAreNotTold() {
        TestAppFolder app;
        keepIdleSessions(1);
        DbEngine::closeIdleConnections();
        QCOMPARE(remarkCount(), QString("0"));
        QTest::qWait(100);
        QCOMPARE(told_, 0);
    }

private:
    QObject context_;
    int told_ = 0;
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "tst_sessionend.moc"
