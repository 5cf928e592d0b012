/*
 * Tests the database backup, restore, start checks and opening of the backup folder, each in its
 * own TestAppFolder. DialogRecorder stands in for every box, confirmation and file choice,
 * replaying queued answers; Clock::setFixed fixes the second that names each backup file, and
 * SetEndProgramHandler and SetFolderOpener replace ending the program and starting a file manager
 * with counters. The helpers make SQLite files in states a copy can be found in (changes only in a
 * -wal, a hot rollback journal, an older schema) and snapshot files, folders, row counts and log
 * rows to compare before and after. init and cleanup reset the session and both handlers so
 * lambdas that capture a test's locals are never called after it.
 */
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "audit/AuditChain.h"
#include "audit/AuditLog.h"
#include "maintenance/DatabaseCompletion.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/SqliteFile.h"
#include "receipts/ReceiptNumber.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty file compare equal
// in the before-and-after checks.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // QVERIFY in a helper returns from the helper only; the failure is recorded, but the calling
    // test goes on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

int rowCount(const QString& table) {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select count(*) as n from ") + table);
    // A query that did not open, for example on a table that is not there, gives -1 so it is never
    // taken for an empty table's 0.
    return query.isOpen() ? int(query.AsInteger(QStringLiteral("n"))) : -1;
}

int receiptRemarkCount() {
    return rowCount(QStringLiteral("tb_Remark"));
}

// The permission bits of a file, such as 0600.
int modeOf(const QString& path) {
    struct stat info {};
    // The mask keeps the permission bits and drops the file type, so a regular file with st_mode
    // 0100600 gives 0600; a failed stat gives -1.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Name, size, time and content of every file in a folder: equal lists mean nothing in it was
// created, removed or written.
QStringList folderState(const QString& dir) {
    QStringList state;
    const QFileInfoList files =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // The SHA-1 of the content catches a rewrite that keeps the size and lands within the same
    // modification time.
    for (const QFileInfo& file : files)
        state << QStringLiteral("%1 %2 %3 %4")
                     .arg(file.fileName())
                     .arg(file.size())
                     .arg(file.lastModified().toMSecsSinceEpoch())
                     .arg(QString::fromLatin1(QCryptographicHash::hash(readAll(file.filePath()),
                                                                       QCryptographicHash::Sha1)
                                                  .toHex()));
    return state;
}

// Runs statements on a database file through Qt's driver, as any SQLite tool would.
void execOn(const QString& path, const QStringList& statements) {
    {
        // A connection of its own name keeps the fixture apart from the program's connection; the
        // inner block destroys the database handle and queries before removeDatabase, which Qt
        // otherwise reports as a connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fixture");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(sql), qPrintable(sql + ": " + query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
}

void rawExec(sqlite3* db, const QByteArray& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    // The message is copied before sqlite3_free releases it; with no error it stays null and the
    // text is empty.
    const QByteArray text = message ? QByteArray(message) : QByteArray();
    sqlite3_free(message);
    QVERIFY2(rc == SQLITE_OK, text.constData());
}

// Statements inserting `count` receipts, each with a long remark so that they fill many pages.
QByteArray insertReceipts(int count) {
    // With 400 bytes of remark per row, 300 receipts come to about 120 KB, many pages, enough to
    // overflow a small page cache.
    QByteArray sql;
    for (int i = 1; i <= count; ++i)
        sql += "insert into tb_ReceiptMain(ReceiptNO, TotalMoney, Remark) values('R" +
               QByteArray::number(i) + "', 10, '" + QByteArray(400, 'x') + "');";
    return sql;
}

// Leaves `path` in WAL mode with `sql` written only to its -wal, as a copy taken from a desk
// that still had the database open: the main file and its -wal, without the -shm.
void makeWalDatabase(const QString& path, const QByteArray& sql) {
    sqlite3* db = nullptr;
    // The C API is used directly because the Qt driver offers no way to keep the -wal from being
    // checkpointed at close.
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // WAL with automatic checkpoints off keeps every commit in the -wal instead of copying it into
    // the main file.
    rawExec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    // Without this option the last connection's close would checkpoint the -wal into the main file
    // and remove it, leaving nothing that only the -wal holds.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    rawExec(db, sql);
    sqlite3_close(db);
    QVERIFY(QFileInfo(path + "-wal").size() > 0);
    // A copy made from a desk holding the database open carries the main file and -wal but not the
    // shared-memory index, so it is removed here.
    QFile::remove(path + "-shm");
}

// Copies `database` and its rollback journal to `path` and `path`-journal in the middle of a
// large transaction, after part of it has already been written into the database file: what
// a copy taken while a desk was storing looks like.
void makeCopyWithHotJournal(const QString& database, const QString& path) {
    const QByteArray before = readAll(database);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
    // A cache of five pages makes SQLite spill changed pages into the database file before commit,
    // after saving the original pages to the -journal, which makes the journal hot.
    rawExec(db, "PRAGMA cache_size=5; BEGIN;" + insertReceipts(300));
    // The journal is copied, then the database, both while the transaction is still open, so the
    // copy pairs the half-written file with the journal that undoes it.
    QVERIFY(QFile::copy(database + "-journal", path + "-journal"));
    QVERIFY(QFile::copy(database, path));
    // The rollback puts the live file back; only the copy keeps the half-written state.
    rawExec(db, "ROLLBACK;");
    sqlite3_close(db);
    QVERIFY(readAll(path) != before); // the transaction had reached the file
}

QByteArray deliveredSchema() {
    // SOURCE_DATA_DIR is a compile definition naming the folder with the delivered schema script.
    return readAll(QStringLiteral(SOURCE_DATA_DIR "/schema.sql"));
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A recorder that also notes the filter and suffix of the file choice.
class FileDialogRecorder : public DialogRecorder {
public:
    QString filter;
    QString suffix;
    // Notes the last filter and suffix, then calls the base class so queued file answers and the
    // fileDialogs list keep working.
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
        // Opened read-only so counting a backup never changes the file that is compared; a file
        // that will not open gives the single entry "cannot open", which matches no real list.
        db.setConnectOptions("QSQLITE_OPEN_READONLY");
        if (!db.open())
            return {"cannot open"};
        QSqlQuery tables(db);
        tables.exec("select name from sqlite_master where type='table' order by name");
        while (tables.next()) {
            QSqlQuery count(db);
            // The table name is quoted because it comes from sqlite_master, which also lists
            // sqlite_sequence.
            count.exec("select count(*) from \"" + tables.value(0).toString() + "\"");
            count.next();
            counts << tables.value(0).toString() + "=" + count.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase("counts");
    return counts;
}

// The counts without the audit trail, which gains a row for the backup or restore itself.
QStringList countsBesideTheLog(const QString& path) {
    QStringList counts = rowCounts(path);
    // Both entries are left out: the backup or restore appends its own log row, and with it the
    // autoincrement counter in sqlite_sequence moves.
    counts.removeIf([](const QString& count) {
        return count.startsWith("tb_AuditLog=") || count.startsWith("sqlite_sequence=");
    });
    return counts;
}

// Every log row as text (ID, time, user, desk, action, target, detail), oldest first.
QStringList logRows() {
    AdoQuery log;
    GetQuery(log, "select ID, LogTime, UserName, Desk, Action, Target, Detail from tb_AuditLog "
                  "order by ID");
    QStringList rows;
    for (int r = 0; r < log.RecordCount(); ++r) {
        QStringList cells;
        // The seven cells follow the select's column order, so after splitting on '|' index 0 is
        // the ID, 1 the time, 2 the user, 4 the action, 5 the target and 6 the detail.
        for (int c = 0; c < 7; ++c)
            cells << log.value(r, c).toString();
        rows << cells.join(u'|');
    }
    return rows;
}

void setNumberRule(const QString& custom, bool date, const QString& beginNum) {
    WriteIniString("Main", "ReceiptNOPreCustom", custom, kConfigIni);
    // The date part of the rule is stored as "-1" when on and "0" when off.
    WriteIniString("Main", "ReceiptNOPreDate", date ? "-1" : "0", kConfigIni);
    WriteIniString("Main", "ReceiptNOBeginNum", beginNum, kConfigIni);
}

// A receipt header and the log row its store writes.
void storeWithLogRow(const QString& number) {
    QVERIFY(ExecSql("insert into tb_ReceiptMain(ReceiptNO, TotalMoney) values(?, 10)",
                    QVariantList{number}));
    // The number is the log row's target, where the restore looks for numbers held only in the
    // carried log.
    QVERIFY(AuditLog::Append(AuditLog::kStore, number, "金额 10"));
}

// The statements that make a copy of today's database what an earlier version left: a log
// without its hash column and its REPLACE refusal, students without 停用.
QStringList olderSchemaStatements() {
    // The view's definition is cut from the delivered schema up to its first semicolon, and the
    // Inactive column is removed from its select list.
    const QRegularExpressionMatch view = QRegularExpression("CREATE VIEW vb_Student AS[^;]*;")
                                             .match(QString::fromUtf8(deliveredSchema()));
    QString olderView = view.captured(0);
    olderView.remove(QRegularExpression(",\\s*s\\.Inactive AS Inactive"));
    // The view is dropped before the student column it reads is dropped, and made again from the
    // shortened definition afterwards, so each statement finds what it needs.
    return {"drop trigger trg_AuditLog_NoReplace", "alter table tb_AuditLog drop column RowHash",
            "drop view vb_Student", "alter table tb_Student drop column Inactive", olderView};
}

AuditChain::Check checkedLog() {
    AuditChain::Check check;
    for (int guard = 0; !check.done() && guard < 1000; ++guard)
        check.step(7);
    return check;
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
        // The name is Data_ followed by the date and the time as six digits without separators, so
        // midnight gives 000000.
        QCOMPARE(BackupFileName(QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9))),
                 QString("Data_2015-07-03-140509.bak"));
        QCOMPARE(BackupFileName(QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0))),
                 QString("Data_2024-12-31-000000.bak"));
    }

    void firstBackupCreatesTheFolderAndACopy() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Fixing the clock fixes the backup's file name, which the checks below spell out.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        QVERIFY(!QFileInfo::exists(app.backupDir()));
        BackupDatabase();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("完成"));
        QCOMPARE(filesIn(app.backupDir()), QStringList{"Data_2024-03-05-170809.bak"});
        const QString backup = QDir(app.backupDir()).filePath("Data_2024-03-05-170809.bak");
        QCOMPARE(dialogs.messages[0].text, "备份数据库成功！\r\r备份文件：" + backup);
        // Owner read and write only, so other local users cannot read the copy.
        QCOMPARE(modeOf(backup), 0600); // the database holds password hashes and ID numbers
        QVERIFY(rowCounts(backup).contains("tb_User=1"));
        // Every table but the log has the same row count in the copy as in the live database.
        QCOMPARE(countsBesideTheLog(backup), countsBesideTheLog(AppPaths::databaseFile()));
        // The backup's own log row is written after the copy is made.
        QVERIFY(rowCounts(backup).contains("tb_AuditLog=0"));
        QVERIFY(rowCounts(AppPaths::databaseFile()).contains("tb_AuditLog=1"));
        QString why;
        // The fresh backup passes the same checks a restore applies, so what BackupDatabase writes
        // can always be restored.
        QVERIFY2(ReplaceDatabaseFile(backup, &why), qPrintable(why));
    }

    void secondBackupInTheSameSecondIsRefused() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        // BackupDatabaseFile makes the copy without a box; the remark inserted next makes the live
        // database differ, so an overwrite would show in the content.
        QVERIFY(BackupDatabaseFile());
        const QString first = QDir(app.backupDir()).filePath("Data_2024-03-05-170809.bak");
        const QByteArray firstContent = readAll(first);
        QVERIFY(ExecSql(QStringLiteral("insert into tb_Remark(Name) values('新备注')")));

        // In the same second the name is taken: the backup fails with a box and the first file
        // keeps its content, rather than being replaced.
        BackupDatabase();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QCOMPARE(dialogs.messages[0].text, QString("备份数据库失败！"));
        QCOMPARE(readAll(first), firstContent);
        QCOMPARE(filesIn(app.backupDir()), QStringList{"Data_2024-03-05-170809.bak"});

        // One second later the name is free and a second file is made.
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 10)));
        BackupDatabase();
        QVERIFY(dialogs.lastText().startsWith("备份数据库成功！"));
        QVERIFY(dialogs.lastText().endsWith("Data_2024-03-05-170810.bak"));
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
        // The missing-parent row points the backup folder two levels below a folder that does not
        // exist.
        const QString folder = missingParent ? app.appDir() + "/none/backup" : app.backupDir();
        AppPaths::setBackupDir(folder);
        BackupDatabase();
        QCOMPARE(dialogs.lastText(), QString("备份数据库失败！"));
        // Only the backup folder's last level may be created; a missing parent makes the backup
        // fail instead of building the whole path.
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
        // Counts calls to the end-program handler so a restore that should not end the program can
        // be seen not to.
        int endings = 0;
        SetEndProgramHandler([&] { ++endings; });
        RestoreDatabase();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("提示"));
        QCOMPARE(dialogs.messages[0].text,
                 QString("还原数据库需要管理员权限，请用管理员账号登录。"));
        // A refusal comes before the confirmation and the file choice, so neither is shown.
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
        // One answer is queued for the confirmation; when it is yes the file choice follows with
        // no file answer queued, which the recorder answers as a cancelled choice.
        dialogs.confirmAnswers.enqueue(confirm);
        RestoreDatabase();
        QCOMPARE(dialogs.confirmations, QStringList{kRestoreConfirmText});
        QCOMPARE(kRestoreConfirmText,
                 QString("此操作将删除当前使用的数据库，且不能恢复！\r\r先【是】执行操作，选【否】"
                         "取消操作"));
        // A no at the confirmation ends the restore before any file choice.
        QCOMPARE(dialogs.fileDialogs.size(), confirm ? 1 : 0);
        if (confirm) {
            QCOMPARE(dialogs.filter, QString("备份文件 (*.bak)"));
            QCOMPARE(dialogs.suffix, QString("bak"));
        }
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(readAll(AppPaths::databaseFile()), before);
        QCOMPARE(endings, 0);
    }

    // The chosen file is made from a copy of the delivered database (or from nothing) by the
    // statements of its row; the reasons must all appear in the failure message.
    void restoreRefusesFilesThatAreNotOurDatabase_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QStringList>("reasons");
        // Text that starts like an SQLite header and an empty file get the same reason.
        const QString notReadable = "文件无法读取，或不是数据库文件。";
        QTest::newRow("text file") << "text" << QStringList() << QStringList{notReadable};
        QTest::newRow("empty file") << "empty" << QStringList() << QStringList{notReadable};
        // Half of a real database file is reported as a damaged database, not as an unreadable
        // file.
        QTest::newRow("truncated database")
            << "truncated" << QStringList() << QStringList{"数据库文件已损坏。"};
        QTest::newRow("file that does not exist")
            << "missing" << QStringList() << QStringList{"文件不存在。"};
        // Reasons are checked with contains, so for a list of missing tables only its start up to
        // the first separator is fixed.
        QTest::newRow("database without our tables")
            << "new" << QStringList{"create table tb_Other(ID integer primary key, Name text)"}
            << QStringList{"缺少表: tb_Accountant、", "含有未知的表: tb_Other"};
        // The four tables' columns are not ours, so both the missing and the unknown columns of
        // tb_User are reported along with the missing tables and view.
        QTest::newRow("only four of our tables, any columns")
            << "new"
            << QStringList{"create table tb_ReceiptMain(a)", "create table tb_ReceiptDetail(a)",
                           "create table tb_User(a)", "create table tb_Setting(Item, Content)"}
            << QStringList{"缺少表: tb_Accountant、", "缺少视图: vb_Student",
                           "表 tb_User 缺少列: ID、UserName、RealName、PWD、Power、Status",
                           "表 tb_User 含有未知的列: a"};
        QTest::newRow("missing column")
            << "ours" << QStringList{"alter table tb_User drop column Status"}
            << QStringList{"表 tb_User 缺少列: Status"};
        QTest::newRow("unknown column")
            << "ours" << QStringList{"alter table tb_Remark add column Secret text"}
            << QStringList{"表 tb_Remark 含有未知的列: Secret"};
        QTest::newRow("unknown table") << "ours" << QStringList{"create table tb_Extra(x)"}
                                       << QStringList{"含有未知的表: tb_Extra"};
        QTest::newRow("view missing")
            << "ours" << QStringList{"drop view vb_Student"} << QStringList{"缺少视图: vb_Student"};
        QTest::newRow("view with other columns")
            << "ours"
            << QStringList{"drop view vb_Student",
                           "create view vb_Student as select ID as aID from tb_Student"}
            << QStringList{"视图 vb_Student 缺少列: SchoolName、"};
        QTest::newRow("view on a missing table")
            << "ours"
            << QStringList{"drop view vb_Student",
                           "create view vb_Student as select * from tb_Nothing"}
            << QStringList{"视图 vb_Student 无法读取"};
        // A trigger the program does not make is refused by name.
        QTest::newRow("trigger that deletes receipts")
            << "ours"
            << QStringList{"create trigger trg_wipe after insert on tb_ReceiptDetail begin "
                           "delete from tb_ReceiptMain; end"}
            << QStringList{"含有未知的触发器: trg_wipe"};
        // The program's view with its columns but a query that finds no student.
        QTest::newRow("view that finds nothing")
            << "ours"
            << QStringList{"drop view vb_Student",
                           "create view vb_Student as select s.ID as aID, sc.Name as SchoolName, "
                           "m.Name as MajorName, t.Name as TeacherName, st.Name as StudyTimeName,"
                           " s.StudentCardNo as StudentCardNo, s.StudentName as StudentName, "
                           "s.Sex as Sex, s.Phone as Phone, s.QQ as QQ, s.IDcard as IDcard, "
                           "s.Addr as Addr, s.Inactive as Inactive from tb_Student s left join "
                           "tb_School sc on sc.ID = s.SchoolID left join tb_Major m on m.ID = "
                           "s.MajorID left join tb_Teacher t on t.ID = s.TeacherID left join "
                           "tb_StudyTime st on st.ID = s.StudyTimeID limit 0"}
            << QStringList{"视图的定义与本程序的不同: vb_Student"};
        // The folder, fifo and link rows are made at the chosen path by the test itself and run no
        // statements.
        QTest::newRow("folder") << "folder" << QStringList()
                                << QStringList{"所选的是文件夹，不是备份文件。"};
        QTest::newRow("fifo") << "fifo" << QStringList()
                              << QStringList{"所选的不是普通文件（而是管道、设备等）"};
        QTest::newRow("link to the database in use")
            << "link" << QStringList()
            << QStringList{"所选的文件就是正在使用的数据库（或指向它的链接）"};
    }

    // A start removes what a killed restore left beside the database and a killed backup left in
    // the backup folder; a copy another desk is still writing (it holds its lock) and files of
    // other names stay.
    void startRemovesLeftoversOfKilledCopies() {
        TestAppFolder app;
        QVERIFY(QDir().mkpath(app.backupDir()));
        const QString data = app.dataDir() + "/";
        const QString backups = app.backupDir() + "/";
        // In the data folder a restore- name with a six-character suffix, alone or with -journal
        // or -wal, counts as a leftover; restore-notes and Data.db.old do not match and stay.
        // Hidden .part names are the backup folder's leftovers.
        for (const QString& path :
             {data + "Data.db.restore-aB3xYz", data + "Data.db.restore-aB3xYz-journal",
              data + "Data.db.restore-Q1w2E3-wal", data + "Data.db.restore-busy01",
              data + "Data.db.restore-notes", data + "Data.db.old",
              backups + ".Data_backup-Zx81Qa.part", backups + ".Data_backup-busy02.part",
              backups + "Data_2024-01-01-000000.bak"})
            writeFile(path, "leftover");
        // Copies a running backup or restore holds.
        const auto hold = [](const QString& path) {
            // An exclusive flock on a descriptor kept open is how a running copy is imitated;
            // closing the descriptor releases the lock.
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            return fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? fd : -1;
        };
        const int restoring = hold(data + "Data.db.restore-busy01");
        const int backingUp = hold(backups + ".Data_backup-busy02.part");
        QVERIFY(restoring >= 0 && backingUp >= 0);
        // A start that clears leftovers reports no problem; the locked copies must survive it.
        QCOMPARE(DatabaseStartProblem(), QString());
        ::close(restoring);
        ::close(backingUp);
        QCOMPARE(
            QDir(app.dataDir()).entryList({"Data.db*"}, QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{"Data.db", "Data.db.old", "Data.db.restore-busy01",
                         "Data.db.restore-notes"}));
        QCOMPARE(QDir(app.backupDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{".Data_backup-busy02.part", "Data_2024-01-01-000000.bak"}));
        // Freed, they go at the next start.
        QCOMPARE(DatabaseStartProblem(), QString());
        QVERIFY(!QFile::exists(data + "Data.db.restore-busy01"));
        QVERIFY(!QFile::exists(backups + ".Data_backup-busy02.part"));
    }

    // The delivered view written in another layout and letter case is still the program's.
    void restoreAcceptsTheViewInAnotherLayout() {
        TestAppFolder app;
        const QString chosen = app.appDir() + "/chosen.bak";
        QVERIFY(QFile::copy(AppPaths::databaseFile(), chosen));
        // The view is written with an SQL comment, line breaks, other spacing and other keyword
        // case; the restore still takes it as the program's view.
        execOn(chosen,
               {"drop view vb_Student",
                "CREATE VIEW vb_Student AS -- the students with their lists' names\n"
                "select s.ID as aID, sc.Name as SchoolName, m.Name as MajorName, t.Name as "
                "TeacherName, st.Name as StudyTimeName, s.StudentCardNo as StudentCardNo, "
                "s.StudentName as StudentName, s.Sex as Sex, s.Phone as Phone, s.QQ as QQ, "
                "s.IDcard as IDcard, s.Addr as Addr, s.Inactive as Inactive\n\n  from tb_Student s "
                "LEFT JOIN tb_School sc ON sc.ID=s.SchoolID left join tb_Major m on m.ID = "
                "s.MajorID left join tb_Teacher t on t.ID = s.TeacherID left join "
                "tb_StudyTime st on st.ID = s.StudyTimeID"});
        QString why;
        QVERIFY2(ReplaceDatabaseFile(chosen, &why), qPrintable(why));
    }
    void restoreRefusesFilesThatAreNotOurDatabase() {
        QFETCH(QString, kind);
        QFETCH(QStringList, statements);
        QFETCH(QStringList, reasons);
        TestAppFolder app;
        FileDialogRecorder dialogs;
        Session::set("admin", "管理员");
        int endings = 0;
        SetEndProgramHandler([&] { ++endings; });
        const QString chosenDir = app.appDir() + "/chosen";
        QVERIFY(QDir().mkdir(chosenDir));
        const QString chosen = chosenDir + "/chosen.bak";
        if (kind == "text") {
            // The text starts like an SQLite file but is not one.
            writeFile(chosen, "SQLite format 3 -- not really\n");
        } else if (kind == "empty") {
            writeFile(chosen, QByteArray());
        } else if (kind == "truncated") {
            const QByteArray whole = readAll(AppPaths::databaseFile());
            // Cutting the live file in half gives a database whose pages run out early.
            writeFile(chosen, whole.left(whole.size() / 2));
        } else if (kind == "ours") {
            QVERIFY(QFile::copy(AppPaths::databaseFile(), chosen));
        } else if (kind == "folder") {
            // The chosen path is itself a folder.
            QVERIFY(QDir().mkdir(chosen));
        } else if (kind == "fifo") {
            // A named pipe in place of a file.
            QCOMPARE(::mkfifo(QFile::encodeName(chosen).constData(), 0600), 0);
        } else if (kind == "link") {
            // A symbolic link to the live database; it must be recognised as the database in use.
            QVERIFY(QFile::link(AppPaths::databaseFile(), chosen));
        }
        if (!statements.isEmpty())
            execOn(chosen, statements);
        // The live file, the data folder's listing and the chosen folder are recorded so the
        // checks below show the failed restore touched none of them.
        const QByteArray before = readAll(AppPaths::databaseFile());
        const QStringList dataFiles = filesIn(app.dataDir());
        const QStringList chosenState = folderState(chosenDir);
        dialogs.fileAnswers.enqueue(chosen);
        RestoreDatabase();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        const QString text = dialogs.messages[0].text;
        QVERIFY2(text.startsWith("恢复数据库失败！"), qPrintable(text));
        for (const QString& reason : reasons)
            QVERIFY2(text.contains(reason), qPrintable(text));
        QCOMPARE(readAll(AppPaths::databaseFile()), before);
        // No temporary copy is left beside the live database.
        QCOMPARE(filesIn(app.dataDir()), dataFiles); // no temporary copy left
        // Nothing is written beside the chosen file, such as a -wal, -shm or -journal.
        QCOMPARE(folderState(chosenDir), chosenState);
        QCOMPARE(endings, 0);
    }

    void restoreAcceptsExtraIndexes() {
        TestAppFolder app;
        const QString chosen = app.appDir() + "/chosen.bak";
        QVERIFY(QFile::copy(AppPaths::databaseFile(), chosen));
        // An extra index is accepted, while an extra table, column or trigger is refused.
        execOn(chosen, {"create index ix_Extra on tb_ReceiptMain (CardNo, TotalMoney)"});
        QString why;
        QVERIFY2(ReplaceDatabaseFile(chosen, &why), qPrintable(why));
    }

    // SQLite reads a database together with the -wal or the hot journal beside it; a restore
    // takes that content, checks exactly what it installs, writes nothing beside the chosen
    // file and leaves a plain file in rollback-journal mode.
    void restoreTakesTheJournalBesideTheChosenFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("receipts");
        QTest::addColumn<int>("users");
        // 500 receipts that only the -wal holds must be in the restored database.
        QTest::newRow("500 receipts only in the -wal") << "wal receipts" << 500 << 1;
        // The main file has no tables; all of the schema is in the -wal, so the restore's checks
        // must read the -wal to pass.
        QTest::newRow("tables only in the -wal") << "wal tables" << 0 << 1;
        // The hot journal undoes the half-written transaction, so the restored file has the
        // original single user and no receipts.
        QTest::newRow("hot rollback journal") << "hot journal" << 0 << 1;
    }
    void restoreTakesTheJournalBesideTheChosenFile() {
        QFETCH(QString, kind);
        QFETCH(int, receipts);
        QFETCH(int, users);
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString chosenDir = app.appDir() + "/chosen";
        QVERIFY(QDir().mkdir(chosenDir));
        const QString chosen = chosenDir + "/chosen.bak";
        if (kind == "wal receipts") {
            QVERIFY(QFile::copy(AppPaths::databaseFile(), chosen));
            makeWalDatabase(chosen, "BEGIN;" + insertReceipts(500) + "COMMIT;");
        } else if (kind == "wal tables") {
            makeWalDatabase(chosen, deliveredSchema());
        } else {
            const QString live = app.appDir() + "/live.db";
            QVERIFY(QFile::copy(AppPaths::databaseFile(), live));
            makeCopyWithHotJournal(live, chosen);
        }
        // Every case lacks the -shm, as a copy from another desk would.
        QVERIFY(!QFileInfo::exists(chosen + "-shm"));
        const QStringList chosenState = folderState(chosenDir);

        QString why;
        QVERIFY2(ReplaceDatabaseFile(chosen, &why), qPrintable(why));
        QCOMPARE(rowCount("tb_ReceiptMain"), receipts);
        QCOMPARE(rowCount("tb_User"), users);
        QCOMPARE(folderState(chosenDir), chosenState);
        // The live database stands alone, with no -wal or -journal left beside it.
        QCOMPARE(filesIn(app.dataDir()).filter("Data.db"), QStringList{"Data.db"});
        // Header bytes 18 and 19 are SQLite's file format write and read versions; 1 and 1 mean a
        // rollback-journal file, where WAL mode would give 2 and 2.
        QCOMPARE(readAll(AppPaths::databaseFile()).mid(18, 2), QByteArray("\x01\x01"));
        AdoQuery mode;
        GetQuery(mode, "PRAGMA journal_mode");
        QCOMPARE(mode.AsString("journal_mode"), QString("delete"));
        AdoQuery check;
        GetQuery(check, "PRAGMA integrity_check");
        QCOMPARE(check.AsString("integrity_check"), QString("ok"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The database the restore replaces is backed up first and named; its log rows newer than
    // the restored file's are carried into it with their content, then the restore's own row.
    void restoreReplacesTheDatabaseAndEndsTheProgram() {
        TestAppFolder app;
        FileDialogRecorder dialogs;
        Session::set("admin", "管理员");
        // A login row before the backup, so the backup's log is not empty.
        QVERIFY(AuditLog::Append(AuditLog::kLogin, "admin"));
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        QString backup;
        QVERIFY(BackupDatabaseFile(&backup));
        const QStringList logOfTheBackup = logRows();
        const int remarks = receiptRemarkCount();
        // A remark and two log rows after the backup make the live database newer than the backup,
        // in both its rows and its log.
        QVERIFY(ExecSql(QStringLiteral("insert into tb_Remark(Name) values('备份之后')")));
        QVERIFY(AuditLog::Append(AuditLog::kDelete, "R9", "收据编号: R9\r金额: 12"));
        QVERIFY(AuditLog::Append(AuditLog::kFailedLogin, "mallory", QString(), "mallory"));
        const QStringList logBefore = logRows();
        // An empty journal beside the live database must not stop the restore.
        writeFile(AppPaths::databaseFile() + "-journal", QByteArray()); // a stale journal

        // A day later, so the backup the restore makes of the replaced database gets a new name.
        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0)));
        const QString kept = QDir(app.backupDir()).filePath("Data_2024-03-06-080000.bak");
        int endings = 0;
        // The success box must already be shown when the program is ended.
        SetEndProgramHandler([&] {
            ++endings;
            QVERIFY(dialogs.lastText().startsWith("恢复数据库成功，请重新运行程序！"));
        });
        dialogs.fileAnswers.enqueue(backup);
        RestoreDatabase();
        QCOMPARE(endings, 1);
        // The file choice is recorded as caption and starting folder, here the backup folder.
        QCOMPARE(dialogs.fileDialogs, QStringList{"还原数据库|" + app.backupDir()});
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("完成"));
        QCOMPARE(dialogs.messages[0].text,
                 "恢复数据库成功，请重新运行程序！\r\r还原前的数据库已备份为：\r" + kept);
        // The kept backup is the replaced database.
        QCOMPARE(modeOf(kept), 0600);
        // The kept file has the remark added after the backup, so it is the replaced database and
        // not a second copy of the chosen one.
        QVERIFY(rowCounts(kept).contains(QString("tb_Remark=%1").arg(remarks + 1)));
        QVERIFY(rowCounts(kept).contains(QString("tb_AuditLog=%1").arg(logBefore.size())));
        // The live database is back to the backup's remarks.
        QCOMPARE(receiptRemarkCount(), remarks);
        // The restored rows, with every log row of the replaced database after them.
        QCOMPARE(countsBesideTheLog(AppPaths::databaseFile()), countsBesideTheLog(backup));
        const QStringList log = logRows();
        QCOMPARE(log.size(), logBefore.size() + 1);
        // All rows of the replaced log come first, with their IDs and content unchanged, then one
        // restore row; the backup's own rows are a strict prefix of them.
        QCOMPARE(log.mid(0, logBefore.size()), logBefore);
        QVERIFY(logBefore.size() > logOfTheBackup.size());
        const QStringList own = log.last().split(u'|');
        // The restore row holds the fixed time, the logged-in user, the restore action, the chosen
        // file as target, and the kept backup's path in its detail.
        QCOMPARE(own[1], QString("2024-03-06 08:00:00"));
        QCOMPARE(own[2], QString("admin"));
        QCOMPARE(own[4], AuditLog::kRestore);
        QCOMPARE(own[5], backup);
        QVERIFY2(own[6].contains(kept), qPrintable(own[6]));
        QCOMPARE(filesIn(app.dataDir()).filter("Data.db"), QStringList{"Data.db"});
        QCOMPARE(modeOf(AppPaths::databaseFile()), 0600);
        // The next log row follows the carried ones.
        QVERIFY(AuditLog::Append(AuditLog::kLogin, "admin"));
        // The next appended row takes the ID after the restore row.
        QCOMPARE(logRows().last().section(u'|', 0, 0).toInt(), own[0].toInt() + 1);
    }

    // A backup made by an earlier version is completed as the start completes a database (the
    // hash column, 停用, the REPLACE refusal) and its log chained before it replaces the file:
    // the chain checks whole across the restored, carried and restore rows, and the next start
    // finds nothing left to do.
    void restoreOfAnOlderBackupCompletesItBeforeItReplacesTheFile() {
        TestAppFolder app;
        Session::set("admin", "管理员");
        // Twelve stored receipts give the older copy a log that has to be chained.
        for (int i = 0; i < 12; ++i)
            storeWithLogRow(QString("R%1").arg(i));
        QVERIFY(ExecSql("insert into tb_Student(StudentCardNo, StudentName) values('S1', '张三')"));
        const QString older = app.appDir() + "/older.bak";
        QVERIFY(QFile::copy(AppPaths::databaseFile(), older));
        // The copy is turned into an older version's database before the restore reads it.
        execOn(older, olderSchemaStatements());
        QVERIFY(AuditLog::Append(AuditLog::kDelete, "R1", "收据编号: R1"));
        QVERIFY(AuditLog::Append(AuditLog::kFailedLogin, "mallory", QString(), "mallory"));
        const QStringList logBefore = logRows();

        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0)));
        QString why;
        // The third argument names the backup kept of the replaced database.
        QVERIFY2(ReplaceDatabaseFile(older, &why, "kept.bak"), qPrintable(why));

        const QStringList log = logRows();
        QCOMPARE(log.size(), logBefore.size() + 1);
        QCOMPARE(log.mid(0, logBefore.size()), logBefore);
        AuditChain::Check check = checkedLog();
        QVERIFY2(check.outcome() == AuditChain::Check::Outcome::Whole,
                 qPrintable(check.resultText()));
        // The chain checks whole over every row: restored, carried and the restore's own.
        QCOMPARE(check.checkedRows(), qint64(log.size()));
        // The REPLACE refusal and the update refusal are back on the log, and the student table
        // has its Inactive column again.
        QVERIFY(!ExecSql("insert or replace into tb_AuditLog(ID, Action) values(1, '登录')"));
        QVERIFY(!ExecSql("update tb_AuditLog set Detail = 'x'"));
        QVERIFY(ExecSql("update tb_Student set Inactive = 1 where StudentCardNo = 'S1'"));
        DialogRecorder dialogs;
        // The completion at the next start finds nothing to add: no box, and the log is unchanged.
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QCOMPARE(dialogs.messages.size(), 0);
        QCOMPARE(logRows(), log);
    }

    // Without a copy of what it replaces, nothing is restored.
    void restoreWithoutABackupOfTheDatabaseRestoresNothing() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        QString backup;
        // The backup takes the name of this fixed second.
        QVERIFY(BackupDatabaseFile(&backup));
        QVERIFY(ExecSql(QStringLiteral("insert into tb_Remark(Name) values('备份之后')")));
        const QByteArray before = readAll(AppPaths::databaseFile());
        // The restore's own backup would take the name of that same second, which is taken.
        Session::set("admin", "管理员");
        int endings = 0;
        SetEndProgramHandler([&] { ++endings; });
        dialogs.fileAnswers.enqueue(backup);
        RestoreDatabase();
        QCOMPARE(endings, 0);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QVERIFY2(
            dialogs.lastText().startsWith(
                "恢复数据库失败！\r\r无法先备份当前数据库，没有还原。\r同名的备份文件已存在。"),
            qPrintable(dialogs.lastText()));
        // Because the replaced database could not be kept, it is left exactly as it was, and no
        // second file appears in the backup folder.
        QCOMPARE(readAll(AppPaths::databaseFile()), before);
        QCOMPARE(filesIn(app.backupDir()), QStringList{QFileInfo(backup).fileName()});
    }

    // The running number (one for every day) never moves back and passes every number that the
    // restored receipts and the carried log hold under the rule's custom prefix.
    void restoreKeepsTheRunningNumberPastHeldNumbers_data() {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("beginNum");
        QTest::addColumn<QStringList>("inTheBackup");
        QTest::addColumn<QStringList>("afterTheBackup");
        QTest::addColumn<QString>("expected");
        // The held numbers A0003 and A0019 are below the counter 0020, so it stays: the number
        // never moves back.
        QTest::newRow("nothing held beyond the counter")
            << "A" << false << "0020" << QStringList{"A0003"} << QStringList{"A0019"} << "0020";
        // a0009 counts despite its lower-case prefix, B0050 has another prefix and A00x9 is not
        // all digits; the highest held is 9, so the counter becomes 0010.
        QTest::newRow("restored receipt beyond the counter")
            << "A" << false << "0004" << QStringList{"A0007", "a0009", "B0050", "A00x9"}
            << QStringList() << "0010";
        // A0012 and A0011 exist only in the carried log; the highest is 12, giving 0013.
        QTest::newRow("number only in the carried log")
            << "A" << false << "0004" << QStringList{"A0002"} << QStringList{"A0012", "A0011"}
            << "0013";
        // With a date prefix, numbers from any day count: 041 and 044 give 045, and the
        // nineteen-digit number does not raise it.
        QTest::newRow("date prefix of any day")
            << "" << true << "001" << QStringList{"240305041"}
            << QStringList{"240306044", "2403061234567890123"} << "045";
        // The counter grows past the width of its begin number: NO00120 gives 121, not a
        // zero-padded five-digit value.
        QTest::newRow("wider numbers held")
            << "NO" << false << "98" << QStringList{"NO00120"} << QStringList() << "121";
    }
    void restoreKeepsTheRunningNumberPastHeldNumbers() {
        QFETCH(QString, custom);
        QFETCH(bool, date);
        QFETCH(QString, beginNum);
        QFETCH(QStringList, inTheBackup);
        QFETCH(QStringList, afterTheBackup);
        QFETCH(QString, expected);
        TestAppFolder app;
        DialogRecorder dialogs;
        setNumberRule(custom, date, beginNum);
        for (const QString& number : inTheBackup)
            storeWithLogRow(number);
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        QString backup;
        QVERIFY(BackupDatabaseFile(&backup));
        for (const QString& number : afterTheBackup)
            storeWithLogRow(number);
        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0)));
        QString why;
        QVERIFY2(ReplaceDatabaseFile(backup, &why, "kept.bak"), qPrintable(why));
        // The counter is written back to the same key of the configuration file, and the prefix is
        // left as it was.
        QCOMPARE(ReadIniString("Main", "ReceiptNOBeginNum", "?", kConfigIni), expected);
        QCOMPARE(ReadIniString("Main", "ReceiptNOPreCustom", "?", kConfigIni), custom);
    }

    // The refund rule's running number is kept the same way: past the refunds the restored file
    // holds and the refund numbers of the carried log, also when the backup is of the version
    // before refunds (its copy gains the tables before it replaces the file).
    void restoreKeepsTheRefundRunningNumberPastHeldNumbers_data() {
        QTest::addColumn<bool>("olderBackup");
        QTest::newRow("backup with refunds") << false;
        QTest::newRow("backup without refund tables") << true;
    }
    void restoreKeepsTheRefundRunningNumberPastHeldNumbers() {
        QFETCH(bool, olderBackup);
        TestAppFolder app;
        DialogRecorder dialogs;
        WriteIniString("Main", "RefundNOPreCustom", "TF", kConfigIni);
        WriteIniString("Main", "RefundNOBeginNum", "0001", kConfigIni);
        // Only the newer backup holds the refund TF0005; for the older one the refund tables are
        // dropped from the backup after it is made.
        if (!olderBackup)
            QVERIFY(ExecSql("insert into tb_Refund(RefundNO, ReceiptID, ReceiptNO) "
                            "values('TF0005', 1, 'R1')"));
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(17, 8, 9)));
        QString backup;
        QVERIFY(BackupDatabaseFile(&backup));
        if (olderBackup)
            execOn(backup, {"drop table tb_RefundDetail", "drop table tb_Refund"});
        // A refund log row with TF0003, written after the backup and so carried into the restored
        // database.
        QVERIFY(AuditLog::Append("退费", "TF0003", "收据 R1"));
        Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(8, 0, 0)));
        QString why;
        QVERIFY2(ReplaceDatabaseFile(backup, &why, "kept.bak"), qPrintable(why));
        // Without refund tables only the carried TF0003 is held, giving 0004; otherwise TF0005 is
        // the highest, giving 0006.
        QCOMPARE(ReadIniString("Main", "RefundNOBeginNum", "?", kConfigIni),
                 QString(olderBackup ? "0004" : "0006"));
        // The next refund number is the custom prefix followed by the kept counter.
        QCOMPARE(GetNewRefundNO(), QString(olderBackup ? "TF0004" : "TF0006"));
    }

    void startProblemNamesThePath() {
        TestAppFolder app;
        QCOMPARE(DatabaseStartProblem(), QString());
        ExecSql(QStringLiteral("drop table tb_Setting")); // changes no rows: reports false
        // A start problem names the database file's path along with the missing table.
        QVERIFY(DatabaseStartProblem().contains(AppPaths::databaseFile()));
        QVERIFY(DatabaseStartProblem().contains("tb_Setting"));
        QVERIFY(QFile::remove(AppPaths::databaseFile()));
        // A missing file is reported with its path too.
        QVERIFY(DatabaseStartProblem().contains(AppPaths::databaseFile()));
        QVERIFY(DatabaseStartProblem().contains("文件不存在"));
    }

    void openBackupFolderOnlyWhenItExists() {
        TestAppFolder app;
        QStringList opened;
        // The opener is stubbed to report success and record the folder it was asked to open.
        SetFolderOpener([&](const QString& folder) {
            opened << folder;
            return true;
        });
        OpenBackupFolder();
        // While the backup folder does not exist the opener is never called.
        QVERIFY(opened.isEmpty());
        QVERIFY(QDir().mkdir(app.backupDir()));
        OpenBackupFolder();
        QCOMPARE(opened, QStringList{app.backupDir()});
    }

    // Without a file manager the clerk is told where the folder is.
    void openBackupFolderNamesTheFolderWhenNoFileManagerStarts() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(QDir().mkdir(app.backupDir()));
        // An opener that reports failure stands for a system where no file manager starts; a box
        // then names the folder.
        SetFolderOpener([](const QString&) { return false; });
        OpenBackupFolder();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("提示"));
        QVERIFY(dialogs.lastText().contains("文件管理器"));
        QVERIFY(dialogs.lastText().endsWith(app.backupDir()));
        SetFolderOpener({});
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
