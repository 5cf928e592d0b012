/*
 * Checks that an open desk notices a restore made by another connection. A second libpq connection
 * takes the advisory write lock in a transaction, ends the desk's sessions and inserts receipts, a
 * counter and a pay type. While that transaction is open, the desk's status label shows the first
 * notice once, and the print screen keeps its old rows and number. After the commit, the notice
 * changes. The screen then shows three receipts, the new receipt number, the added pay type and
 * the pay type chosen earlier.
 */
#include "TestSupport.h"
#include "app/Session.h"
#include "app/ui/TfrmMain.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ui/TfrmPrint.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>
#include <libpq-fe.h>

// A desk left open while another desk restores the server's database: its sessions are ended,
// it says so once on the status bar and, once the restore is over, the open receipt screen
// shows the restored receipts, pickers and number.
namespace {

// The restoring desk, through libpq of its own.
class RestoringDesk {
public:
    // Connects synchronously; isOpen tells whether it worked, and the destructor finishes the
    // connection either way.
    explicit RestoringDesk(const QString& connInfo)
        : conn_(PQconnectdb(connInfo.toUtf8().constData())) {}
    ~RestoringDesk() { PQfinish(conn_); }
    bool isOpen() const { return PQstatus(conn_) == CONNECTION_OK; }
    QString run(const QString& sql) {
        PGresult* res = PQexec(conn_, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(res);
        // A one-row result yields its first value (a count as text), any other success yields
        // "ok", and a failure yields "failed: " plus the connection's error text.
        QString answer = status == PGRES_TUPLES_OK && PQntuples(res) == 1
                             ? QString::fromUtf8(PQgetvalue(res, 0, 0))
                             : status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                                   ? QStringLiteral("ok")
                                   : QStringLiteral("failed: ") + QString::fromUtf8(PQerrorMessage(conn_));
        PQclear(res);
        return answer;
    }
    // Takes the desks' write lock for the rest of its transaction, as a restore does.
    bool beginRestore() {
        // Both statements go in one call, and the answer is the last statement's single value, so
        // only a "failed" prefix counts as failure.
        return !run("begin; select pg_advisory_xact_lock(1380143188)").startsWith("failed");
    }
    int endOtherSessions() {
        // Each other client session on this database is terminated, waiting up to 5000 ms per
        // session; the count comes back as text, and toInt turns a failure answer into 0.
        return run("select count(pg_terminate_backend(pid, 5000)) from pg_stat_activity "
                   "where datname = current_database() and pid <> pg_backend_pid() "
                   "  and backend_type = 'client backend'")
            .toInt();
    }

private:
    PGconn* conn_;
};

// Clock::now as text, used as the ReceiptDate literal in the inserts.
QString now() {
    return Clock::now().toString("yyyy-MM-dd hh:mm:ss");
}

} // namespace

class TestRestoreReload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        // The restore under test only exists with the server engine.
        if (!TestEngine::usesServer())
            QSKIP("a restore on the server only");
    }
    // Closes the engine's idle connections after each test, including any the restore ended.
    void cleanup() { DbEngine::closeIdleConnections(); }

    void openScreensReadAgainAfterTheRestore() {
        TestAppFolder app;
        // Receipt numbers use the custom prefix S, matching the S0001 to S0003 rows and the S
        // counter inserted below.
        WriteIniString("Main", "ReceiptNOPreCustom", "S", kConfigIni);
        WriteIniString("Main", "ReceiptNOPreDate", "0", kConfigIni);
        WriteIniString("Main", "ReceiptNOBeginNum", "0001", kConfigIni);
        RestoringDesk other(app.serverDatabase()->connInfo());
        QVERIFY(other.isOpen());
        // Seeded through the other connection before the print screen opens, so the screen's first
        // read finds them.
        QCOMPARE(other.run("insert into tb_School(Name) values('第一中学')"), QString("ok"));
        QCOMPARE(other.run("insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, "
                           "StudentName) values((select max(ID) from tb_School), 2, 'C001', '张三')"),
                 QString("ok"));
        QCOMPARE(other.run(QString("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, "
                                   "TotalMoney) values('S0001', '%1', 'C001', 10)").arg(now())),
                 QString("ok"));

        TfrmMain host;
        host.resize(1400, 800);
        host.show();
        host.OpenFormInTab(ScreenKind::Print);
        auto* print = host.findChild<TfrmPrint*>();
        QVERIFY(print && print->hasBeenShown());
        auto* list = print->findChild<QTableView*>("sgList");
        auto* number = print->findChild<QLineEdit*>("edtReceiptNO");
        auto* payType = print->findChild<QComboBox*>("cbPayType");
        auto* note = host.findChild<QLabel*>("lblServerNote");
        QVERIFY(list && number && payType && note);
        // The list loads asynchronously; QTRY waits for the single seeded receipt.
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QVERIFY(payType->count() >= 2);
        // A non-default choice that must survive the pickers being filled again.
        payType->setCurrentIndex(1);
        const QString chosenPayType = payType->currentText();
        const QString numberBefore = number->text();
        QVERIFY(note->text().isEmpty());

        // The restore: it holds the desks' write lock, ends their sessions (twice, as the
        // restore does) and replaces the data.
        QVERIFY(other.beginRestore());
        // At least the desk's own session must be among those ended.
        QVERIFY(other.endOtherSessions() >= 1);
        QCOMPARE(other.run("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney) "
                           "values('S0002', '" + now() + "', 'C001', 20), "
                           "('S0003', '" + now() + "', 'C001', 30)"),
                 QString("ok"));
        // Moves the S counter, so the number after reloading differs from numberBefore and equals
        // GetNewReceiptNO.
        QCOMPARE(other.run("insert into tb_ReceiptNOCounter(Prefix, RunningNumber) "
                           "values('S', '0041')"),
                 QString("ok"));
        QCOMPARE(other.run("insert into tb_PayType(Name) values('对公转账')"), QString("ok"));

        // The idle desk hears of it by itself and says so; it does not read while the
        // restore holds the database.
        const QString told = QStringLiteral("数据库已由管理员还原，程序将重新读取数据。");
        // The notice must appear within 5 s with no user action.
        QTRY_COMPARE_WITH_TIMEOUT(note->text(), told, 5000);
        // A second termination, as the restore does; the notice must not be repeated.
        other.endOtherSessions();
        // Waits while the lock is still held: text, rows and number must stay as before.
        QTest::qWait(2500);
        QCOMPARE(note->text(), told); // said once
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(number->text(), numberBefore);

        // Commit releases the transaction's advisory lock and makes the inserts visible.
        QCOMPARE(other.run("commit"), QString("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(note->text().startsWith("数据库已由管理员还原，程序已重新读取数据（"),
                                 5000);
        // S0001 plus the two receipts inserted during the restore.
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(number->text(), GetNewReceiptNO());
        QVERIFY(number->text() != numberBefore);
        QVERIFY(payType->findText("对公转账") >= 0);
        QCOMPARE(payType->currentText(), chosenPayType);

        // The screenshot is only taken when the environment names a folder.
        if (const QByteArray dir = qgetenv("RECEIPT_SCREENSHOT_DIR"); !dir.isEmpty())
            host.grab().save(QDir(QString::fromUtf8(dir)).filePath("restore-reload.png"));
    }
};

QTEST_MAIN(TestRestoreReload)
#include "tst_restorereload.moc"
