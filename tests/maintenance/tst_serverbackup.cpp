#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/ServerBackup.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QDir>
#include <QFile>
#include <QtTest>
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
        RestoreDatabase();

        QCOMPARE(dialogs.confirmations, QStringList{kRestoreConfirmText});
        QCOMPARE(dialogs.lastText(), QString("恢复数据库成功，请重新运行程序！"));
        QCOMPARE(ended, 1);
        QCOMPARE(receipts(), before);
        // The identity counters came back with the rows: the next receipt follows them.
        storeReceipt("R004", 1);
        QCOMPARE(receipts().last().section(u'|', 0, 0), QString("3"));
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
                         {other.dataSource(), other.name(), other.userId(), other.password()}, file,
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

        QVERIFY2(dialogs.lastText().startsWith("备份数据库失败！\r\r"),
                 qPrintable(dialogs.lastText()));
        QVERIFY(dialogs.lastText().size() > QString("备份数据库失败！\r\r").size());
        QVERIFY(!dialogs.lastText().contains(app.server.password()));
        QCOMPARE(QDir(app.folder.backupDir()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
};

QTEST_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
