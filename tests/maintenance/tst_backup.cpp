#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/SqliteFile.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

int receiptRemarkCount() {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select count(*) as n from tb_Remark"));
    return query.isOpen() ? int(query.AsInteger(QStringLiteral("n"))) : -1;
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A recorder that also notes the filter and suffix of the file choice.
class FileDialogRecorder : public DialogRecorder {
public:
    QString filter;
    QString suffix;
    QString openFileName(const QString& caption, const QString& dir, const QString& f,
                         const QString& s) override {
        filter = f;
        suffix = s;
        return DialogRecorder::openFileName(caption, dir, f, s);
    }
};

// Rows per table of a database file, to compare a copy with its original.
QStringList rowCounts(const QString& path) {
    QStringList counts;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "counts");
        db.setDatabaseName(path);
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (!db.open())
            return {"cannot open"};
        QSqlQuery tables(db);
        tables.exec("select name from sqlite_master where type='table' order by name");
        while (tables.next()) {
            QSqlQuery count(db);
            count.exec("select count(*) from \"" + tables.value(0).toString() + "\"");
            count.next();
            counts << tables.value(0).toString() + "=" + count.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("counts");
    return counts;
}

// A sound SQLite database that is not one of ours.
void makeForeignDatabase(const QString& path) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "foreign");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("create table tb_Other(ID integer primary key, Name text)"));
        QVERIFY(query.exec("insert into tb_Other(Name) values('x')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("foreign");
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void init() { Session::clear(); }
    void cleanup() {
        Session::clear();
        SetEndProgramHandler({});
        SetFolderOpener({});
    }

    void backupNameUsesTheClock() {
        QCOMPARE(BackupFileName(QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9))),
                 QString("Data_2015-07-03-140509.bak"));
        QCOMPARE(BackupFileName(QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0))),
                 QString("Data_2024-12-31-000000.bak"));
    }

    void firstBackupCreatesTheFolderAndACopy() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        QVERIFY(!QFileInfo::exists(app.backupDir()));
        BackupDatabase();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("完成"));
        QCOMPARE(dialogs.messages[0].text, QString("备份数据库成功！"));
        QCOMPARE(filesIn(app.backupDir()), QStringList{"Data_2024-03-05-170809.bak"});
        const QString backup = QDir(app.backupDir()).filePath("Data_2024-03-05-170809.bak");
        QCOMPARE(SqliteFile::ProblemWithRestoreCandidate(backup), QString());
        QVERIFY(rowCounts(backup).contains("tb_User=1"));
        QCOMPARE(rowCounts(backup), rowCounts(AppPaths::databaseFile()));
    }

    void secondBackupInTheSameSecondIsRefused() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        QVERIFY(BackupDatabaseFile());
        const QString first = QDir(app.backupDir()).filePath("Data_2024-03-05-170809.bak");
        const QByteArray firstContent = readAll(first);
        QVERIFY(ExecSql(QStringLiteral("insert into tb_Remark(Name) values('新备注')")));

        BackupDatabase();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QCOMPARE(dialogs.messages[0].text, QString("备份数据库失败！"));
        QCOMPARE(readAll(first), firstContent);
        QCOMPARE(filesIn(app.backupDir()), QStringList{"Data_2024-03-05-170809.bak"});

        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 10)));
        BackupDatabase();
        QCOMPARE(dialogs.lastText(), QString("备份数据库成功！"));
        QCOMPARE(filesIn(app.backupDir()).size(), 2);
    }

    void backupFailsCleanly_data() {
        QTest::addColumn<bool>("removeDatabase");
        QTest::addColumn<bool>("missingParent");
        QTest::newRow("database missing") << true << false;
        QTest::newRow("folder above the backup folder missing") << false << true;
    }
    void backupFailsCleanly() {
        QFETCH(bool, removeDatabase);
        QFETCH(bool, missingParent);
        TestAppFolder app;
        DialogRecorder dialogs;
        if (removeDatabase)
            QVERIFY(QFile::remove(AppPaths::databaseFile()));
        const QString folder = missingParent ? app.appDir() + "/none/backup" : app.backupDir();
        AppPaths::setBackupDir(folder);
        BackupDatabase();
        QCOMPARE(dialogs.lastText(), QString("备份数据库失败！"));
        QVERIFY(!QFileInfo::exists(app.appDir() + "/none")); // only the last level is made
        QCOMPARE(filesIn(folder), QStringList());            // no half-written file is left behind
    }

    void restoreIsForAdministratorsOnly_data() {
        QTest::addColumn<QString>("role");
        QTest::newRow("nobody logged in") << "";
        QTest::newRow("ordinary user") << "普通用户";
    }
    void restoreIsForAdministratorsOnly() {
        QFETCH(QString, role);
        TestAppFolder app;
        DialogRecorder dialogs;
        Session::set("someone", role);
        int endings = 0;
        SetEndProgramHandler([&] { ++endings; });
        RestoreDatabase();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("提示"));
        QCOMPARE(dialogs.messages[0].text, kHelpText);
        QVERIFY(dialogs.confirmations.isEmpty());
        QVERIFY(dialogs.fileDialogs.isEmpty());
        QCOMPARE(endings, 0);
    }

    void cancellingLeavesEverythingAlone_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("No at the confirmation") << false;
        QTest::newRow("file choice cancelled") << true;
    }
    void cancellingLeavesEverythingAlone() {
        QFETCH(bool, confirm);
        TestAppFolder app;
        FileDialogRecorder dialogs;
        Session::set("admin", "管理员");
        int endings = 0;
        SetEndProgramHandler([&] { ++endings; });
        const QByteArray before = readAll(AppPaths::databaseFile());
        dialogs.confirmAnswers.enqueue(confirm);
        RestoreDatabase();
        QCOMPARE(dialogs.confirmations, QStringList{kRestoreConfirmText});
        QCOMPARE(kRestoreConfirmText,
                 QString("此操作将删除当前使用的数据库，且不能恢复！\r\r先【是】执行操作，选【否】"
                         "取消操作"));
        QCOMPARE(dialogs.fileDialogs.size(), confirm ? 1 : 0);
        if (confirm) {
            QCOMPARE(dialogs.filter, QString("备份文件 (*.bak)"));
            QCOMPARE(dialogs.suffix, QString("bak"));
        }
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(readAll(AppPaths::databaseFile()), before);
        QCOMPARE(endings, 0);
    }

    void restoreRefusesFilesThatAreNotOurDatabase_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("database without our tables") << "foreign";
        QTest::newRow("truncated database") << "truncated";
        QTest::newRow("file that does not exist") << "missing";
    }
    void restoreRefusesFilesThatAreNotOurDatabase() {
        QFETCH(QString, kind);
        TestAppFolder app;
        FileDialogRecorder dialogs;
        Session::set("admin", "管理员");
        int endings = 0;
        SetEndProgramHandler([&] { ++endings; });
        const QString chosen = app.appDir() + "/chosen.bak";
        if (kind == "text") {
            writeFile(chosen, "SQLite format 3 -- not really\n");
        } else if (kind == "empty") {
            writeFile(chosen, QByteArray());
        } else if (kind == "foreign") {
            makeForeignDatabase(chosen);
        } else if (kind == "truncated") {
            const QByteArray whole = readAll(AppPaths::databaseFile());
            writeFile(chosen, whole.left(whole.size() / 2));
        }
        const QByteArray before = readAll(AppPaths::databaseFile());
        const QStringList dataFiles = filesIn(app.dataDir());
        dialogs.fileAnswers.enqueue(chosen);
        RestoreDatabase();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QCOMPARE(dialogs.messages[0].text, QString("恢复数据库失败！"));
        QCOMPARE(readAll(AppPaths::databaseFile()), before);
        QCOMPARE(filesIn(app.dataDir()), dataFiles); // no temporary copy left
        QCOMPARE(endings, 0);
    }

    void restoreReplacesTheDatabaseAndEndsTheProgram() {
        TestAppFolder app;
        FileDialogRecorder dialogs;
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        QString backup;
        QVERIFY(BackupDatabaseFile(&backup));
        const int remarks = receiptRemarkCount();
        QVERIFY(ExecSql(QStringLiteral("insert into tb_Remark(Name) values('备份之后')")));
        QCOMPARE(receiptRemarkCount(), remarks + 1);
        writeFile(AppPaths::databaseFile() + "-journal", QByteArray()); // a stale journal

        Session::set("admin", "管理员");
        int endings = 0;
        SetEndProgramHandler([&] {
            ++endings;
            QCOMPARE(dialogs.lastText(), QString("恢复数据库成功，请重新运行程序！"));
        });
        dialogs.fileAnswers.enqueue(backup);
        RestoreDatabase();
        QCOMPARE(endings, 1);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("完成"));
        QCOMPARE(readAll(AppPaths::databaseFile()), readAll(backup));
        QCOMPARE(receiptRemarkCount(), remarks);
        QCOMPARE(filesIn(app.dataDir()).filter("Data.db"), QStringList{"Data.db"});
        QVERIFY(QFileInfo(AppPaths::databaseFile()).isWritable());
    }

    void startProblemNamesThePath() {
        TestAppFolder app;
        QCOMPARE(DatabaseStartProblem(), QString());
        ExecSql(QStringLiteral("drop table tb_Setting")); // changes no rows: reports false
        QVERIFY(DatabaseStartProblem().contains(AppPaths::databaseFile()));
        QVERIFY(DatabaseStartProblem().contains("tb_Setting"));
        QVERIFY(QFile::remove(AppPaths::databaseFile()));
        QVERIFY(DatabaseStartProblem().contains(AppPaths::databaseFile()));
        QVERIFY(DatabaseStartProblem().contains("文件不存在"));
    }

    void openBackupFolderOnlyWhenItExists() {
        TestAppFolder app;
        QStringList opened;
        SetFolderOpener([&](const QString& folder) {
            opened << folder;
            return true;
        });
        OpenBackupFolder();
        QVERIFY(opened.isEmpty());
        QVERIFY(QDir().mkdir(app.backupDir()));
        OpenBackupFolder();
        QCOMPARE(opened, QStringList{app.backupDir()});
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
