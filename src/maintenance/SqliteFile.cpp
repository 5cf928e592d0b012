#include "maintenance/SqliteFile.h"

#include "maintenance/DatabaseCompletion.h"
#include "maintenance/DatabaseSchema.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 3000;

// One sqlite3 handle, closed when it goes away.
class Handle {
public:
    Handle(const QString& path, int flags) {
        const QByteArray name = QFile::encodeName(path);
        rc_ = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
        if (db_)
            sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    ~Handle() { sqlite3_close_v2(db_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool isOpen() const { return rc_ == SQLITE_OK && db_; }
    sqlite3* get() const { return db_; }
    QString error() const {
        return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    }

private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// The first column of every row of `sql`; false when the statement cannot run.
bool firstColumn(sqlite3* db, const char* sql, QStringList& values) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

const QString kNotReadable = QStringLiteral("文件无法读取，或不是数据库文件。");
const QString kDamaged = QStringLiteral("数据库文件已损坏。");

// Why a statement on `db` failed: a damaged database or a file that is none.
QString readFailure(const Handle& db) {
    return sqlite3_errcode(db.get()) == SQLITE_CORRUPT ? kDamaged : kNotReadable;
}

// A file from another tool that lacks its users still is this program's database: the completion
// at start adds the table with the delivered administrator.
bool addedByCompletion(const QString& table) {
    return table.compare(QStringLiteral("tb_User"), Qt::CaseInsensitive) == 0;
}

QString problemWithOpen(const Handle& db) {
    if (!db.isOpen())
        return kNotReadable;
    QStringList tables;
    if (!firstColumn(db.get(), "select name from sqlite_master where type = 'table'", tables))
        return kNotReadable;
    QStringList missing;
    for (const QString& table : SqliteFile::RequiredTables())
        if (!tables.contains(table, Qt::CaseInsensitive) && !addedByCompletion(table))
            missing << table;
    if (!missing.isEmpty())
        return QStringLiteral("文件不是本程序的数据库（缺少数据表 %1）。")
            .arg(missing.join(QStringLiteral("、")));
    return QString();
}

} // namespace

namespace SqliteFile {

const QStringList& RequiredTables() {
    static const QStringList tables{QStringLiteral("tb_ReceiptMain"),
                                    QStringLiteral("tb_ReceiptDetail"), QStringLiteral("tb_User"),
                                    QStringLiteral("tb_Setting")};
    return tables;
}

QString ProblemWith(const QString& path) {
    if (!QFileInfo(path).isFile())
        return QStringLiteral("文件不存在。");
    Handle db(path, SQLITE_OPEN_READONLY);
    return problemWithOpen(db);
}

QString PrepareRestoreCopy(const QString& path) {
    if (!QFileInfo(path).isFile())
        return QStringLiteral("文件不存在。");
    Handle db(path, SQLITE_OPEN_READWRITE);
    if (!db.isOpen())
        return kNotReadable;
    // The file comes from outside: its schema may not run functions with side effects.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // The first read rolls back a hot journal; leaving WAL mode writes what the -wal holds
    // into the file and removes it. Either way the file alone then holds the database.
    QStringList mode;
    if (!firstColumn(db.get(), "PRAGMA journal_mode = DELETE", mode))
        return readFailure(db);
    if (mode.value(0) != QLatin1String("delete"))
        return kNotReadable;
    QStringList pages;
    if (!firstColumn(db.get(), "PRAGMA page_count", pages))
        return readFailure(db);
    if (pages.value(0).toInt() == 0)
        return kNotReadable; // an empty file is a database without anything in it
    QStringList result;
    if (!firstColumn(db.get(), "PRAGMA integrity_check", result))
        return readFailure(db);
    if (result.value(0) != QLatin1String("ok"))
        return kDamaged;
    // A backup taken before later columns were added is completed with them first.
    const DatabaseCompletion::Plan later = DatabaseCompletion::LaterColumnsPlanFor(path);
    QString error;
    if (!later.statements.isEmpty() && !DatabaseCompletion::Apply(path, later, &error))
        return QStringLiteral("补全备份文件失败：\r") + error;
    const QStringList differences = DatabaseSchema::Differences(db.get());
    if (!differences.isEmpty())
        return QStringLiteral("文件不是本程序的数据库：\r") +
               differences.join(QStringLiteral("\r"));
    return QString();
}

bool BackupTo(const QString& source, const QString& target, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo(source).isFile())
        return fail(QStringLiteral("数据库文件不存在"));
    if (QFileInfo(target).size() > 0)
        return fail(QStringLiteral("目标文件已存在"));
    bool done = false;
    QString why;
    {
        Handle from(source, SQLITE_OPEN_READONLY);
        Handle to(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!from.isOpen() || !to.isOpen()) {
            why = from.isOpen() ? to.error() : from.error();
        } else if (sqlite3_backup* backup =
                       sqlite3_backup_init(to.get(), "main", from.get(), "main")) {
            int rc = sqlite3_backup_step(backup, -1);
            for (int waited = 0;
                 (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < kBusyTimeoutMs;
                 waited += 100) {
                sqlite3_sleep(100);
                rc = sqlite3_backup_step(backup, -1);
            }
            sqlite3_backup_finish(backup);
            done = rc == SQLITE_DONE && sqlite3_errcode(to.get()) == SQLITE_OK;
            if (!done)
                why = to.error();
        } else {
            why = to.error();
        }
    }
    if (!done) {
        QFile::remove(target);
        return fail(why);
    }
    return true;
}

} // namespace SqliteFile
