#include "storage/SqliteEngine.h"
#include "storage/SqlTrace.h"

#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>
#include <vector>

namespace {

// LCase folds A-Z only, like the statements expect.
void lcaseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    std::string lowered(text, size);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    sqlite3_result_text(ctx, lowered.data(), int(lowered.size()), SQLITE_TRANSIENT);
}

class SqliteDialect final : public DbDialect {
public:
    QString statementText(const QString& sql) const override { return sql; }
    QString dateTimeTextOf(const QString& column) const override {
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', ") + column + QStringLiteral(")");
    }
    QString lastInsertIdSql() const override {
        return QStringLiteral("select last_insert_rowid()");
    }
};

const SqliteDialect kDialect;

QString connStringPart(const QString& connString, const QString& name) {
    for (const QString& part : connString.split(';')) {
        const int eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return QString();
}

// One prepared statement. A select is read straight through SQLite's own interface: every
// value of a large result costs far less than through a generic SQL layer. One statement
// only: a text holding a second one is refused before anything runs.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : db_(db) {
        const QByteArray utf8 = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, &tail) !=
            SQLITE_OK) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db));
            return;
        }
        if (!stmt_) {
            error_ = QStringLiteral("语句为空");
            return;
        }
        if (tail && !QByteArray(tail).trimmed().isEmpty())
            error_ = QStringLiteral("Unable to execute multiple statements at a time");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    // Binds the values; with a trace asked for, the statement is recorded as it will run.
    bool bind(const QVariantList& values) {
        for (int i = 0; i < values.size() && ok(); ++i)
            if (bindOne(i + 1, values[i]) != SQLITE_OK)
                error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        if (ok() && SqlTrace::enabled())
            recordExpanded();
        return ok();
    }

    bool readAll(AdoQuery& result) {
        QVector<QVector<QVariant>> rows;
        const bool read = readEach([&rows](const DbRow& row) {
            const int columnCount = int(row.columns().size());
            QVector<QVariant> values(columnCount);
            for (int i = 0; i < columnCount; ++i)
                values[i] = row.value(i);
            rows.push_back(std::move(values));
        });
        if (!read)
            return false;
        result.setResult(columns_, std::move(rows));
        return true;
    }

    bool readEach(const DbRowVisitor& visit) {
        const int columnCount = sqlite3_column_count(stmt_);
        if (columnCount == 0) {
            error_ = QStringLiteral("语句没有返回数据集");
            return false;
        }
        columns_.clear();
        for (int i = 0; i < columnCount; ++i)
            columns_ << QString::fromUtf8(sqlite3_column_name(stmt_, i));
        const CurrentRow row(*this);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW)
            visit(row);
        if (rc != SQLITE_DONE) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
            return false;
        }
        return true;
    }

    // Runs the statement to its end; the rows it changed, -1 on failure.
    int run() {
        const int before = sqlite3_total_changes(db_);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
            return -1;
        }
        return sqlite3_total_changes(db_) - before;
    }

private:
    void recordExpanded() {
        char* expanded = sqlite3_expanded_sql(stmt_);
        SqlTrace::record(expanded ? QByteArray(expanded) : QByteArray(sqlite3_sql(stmt_)));
        sqlite3_free(expanded);
    }

    // The row the statement stands on.
    class CurrentRow final : public DbRow {
    public:
        explicit CurrentRow(const Statement& statement) : statement_(statement) {}
        const QStringList& columns() const override { return statement_.columns_; }
        QVariant value(int column) const override { return statement_.columnValue(column); }
        std::optional<QByteArrayView> utf8Text(int column) const override {
            return statement_.columnUtf8Text(column);
        }

    private:
        const Statement& statement_;
    };

    int bindOne(int index, const QVariant& value) {
        if (value.isNull())
            return sqlite3_bind_null(stmt_, index);
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            return sqlite3_bind_int64(stmt_, index, value.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(stmt_, index, value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()),
                                     SQLITE_TRANSIENT);
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            return sqlite3_bind_text(stmt_, index, text.constData(), int(text.size()),
                                     SQLITE_TRANSIENT);
        }
        }
    }

    std::optional<QByteArrayView> columnUtf8Text(int i) const {
        if (sqlite3_column_type(stmt_, i) != SQLITE_TEXT)
            return std::nullopt;
        return QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                              sqlite3_column_bytes(stmt_, i));
    }

    QVariant columnValue(int i) const {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, i));
        case SQLITE_TEXT:
            return QVariant(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                                  sqlite3_column_bytes(stmt_, i)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, i)),
                                       sqlite3_column_bytes(stmt_, i)));
        default:
            return QVariant();
        }
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString error_;
    QStringList columns_;
};

// The file a path names and its last change, as the file system tells them: a database file
// replaced under the same name (a restore renames its copy over it) is another file, and one
// written over in place has changed.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identifyRegularFile(const QByteArray& path, FileIdentity& identity) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    identity = {info.st_dev, info.st_ino, info.st_size,
                qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    return true;
}

// Connections of this thread that finished their work, kept for its next call: a connection
// opened afresh for every statement reads the schema again and fills an empty page cache, which
// made typing into the student box cost twice what the command line needs. They are handed out
// only while the file at the path is the one they opened, unchanged since (any write, the
// program's own too, lets them go).
class IdleConnections {
public:
    ~IdleConnections() { closeAll(); }

    sqlite3* take(const QByteArray& path, const FileIdentity& identity) {
        if (path != path_ || !(identity == identity_)) {
            closeAll();
            return nullptr;
        }
        if (idle_.empty())
            return nullptr;
        sqlite3* db = idle_.back();
        idle_.pop_back();
        return db;
    }

    // Keeps the connection when it holds nothing open; closes it otherwise.
    void give(const QByteArray& path, const FileIdentity& identity, sqlite3* db) {
        const bool settled =
            sqlite3_get_autocommit(db) && sqlite3_next_stmt(db, nullptr) == nullptr;
        if (!settled || idle_.size() >= kMaxIdle) {
            sqlite3_close_v2(db);
            return;
        }
        if (path != path_ || !(identity == identity_)) {
            closeAll();
            path_ = path;
            identity_ = identity;
        }
        idle_.push_back(db);
    }

private:
    static constexpr size_t kMaxIdle = 3;

    void closeAll() {
        for (sqlite3* db : idle_)
            sqlite3_close_v2(db);
        idle_.clear();
    }

    QByteArray path_;
    FileIdentity identity_;
    std::vector<sqlite3*> idle_;
};

// One per thread: a connection is only ever used by one thread at a time.
IdleConnections& idleConnections() {
    thread_local IdleConnections idle;
    return idle;
}

class SqliteConnection final : public DbConnection {
public:
    SqliteConnection(const QString& path, int timeoutSeconds) : path_(QFile::encodeName(path)) {
        if (!identifyRegularFile(path_, identity_)) {
            error_ = QStringLiteral("数据库文件不存在: %1").arg(path);
            return;
        }
        db_ = idleConnections().take(path_, identity_);
        if (!db_ && !openFile())
            return;
        sqlite3_busy_timeout(db_, timeoutSeconds * 1000);
    }
    ~SqliteConnection() override {
        if (!db_)
            return;
        if (!sqlite3_get_autocommit(db_))
            rollback();
        idleConnections().give(path_, identity_, db_);
    }

    bool isOpen() const override { return db_ != nullptr; }
    QString lastError() const override { return error_; }
    DbErrorKind lastErrorKind() const override {
        if (!db_)
            return DbErrorKind::Unavailable;
        return busy_ ? DbErrorKind::Busy : DbErrorKind::Other;
    }

    bool select(AdoQuery& result, const QString& sql, const QVariantList& binds) override {
        if (!requireOpen())
            return false;
        Statement statement(db_, sql);
        if (statement.ok() && statement.bind(binds) && statement.readAll(result))
            return true;
        noteFailure(statement.error());
        return false;
    }

    bool selectEach(const QString& sql, const QVariantList& binds,
                    const DbRowVisitor& visit) override {
        if (!requireOpen())
            return false;
        Statement statement(db_, sql);
        if (statement.ok() && statement.bind(binds) && statement.readEach(visit))
            return true;
        noteFailure(statement.error());
        return false;
    }

    int exec(const QString& sql, const QVariantList& binds) override {
        if (!requireOpen())
            return -1;
        Statement statement(db_, sql);
        const int changed = statement.ok() && statement.bind(binds) ? statement.run() : -1;
        if (changed < 0)
            noteFailure(statement.error());
        return changed;
    }

    bool beginWrite() override { return exec(QStringLiteral("BEGIN IMMEDIATE"), {}) >= 0; }
    bool commit() override { return exec(QStringLiteral("COMMIT"), {}) >= 0; }
    bool rollback() override { return exec(QStringLiteral("ROLLBACK"), {}) >= 0; }
    qint64 lastInsertId() override { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
    const DbDialect& dialect() const override { return kDialect; }

private:
    // Without SQLITE_OPEN_CREATE an existing file is opened and a missing one never made.
    // A connection is only ever used by one thread at a time: without its own mutex every read
    // of a value is a call cheaper (a large list reads millions of them).
    bool openFile() {
        if (sqlite3_open_v2(path_.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            error_ = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return false;
        }
        sqlite3_create_function_v2(db_, "LCase", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   lcaseFunction, nullptr, nullptr, nullptr);
        return true;
    }

    // Called while the failed statement still stands, so the connection's error code is its.
    void noteFailure(const QString& error) {
        error_ = error;
        const int code = sqlite3_errcode(db_) & 0xff;
        busy_ = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    }

    bool requireOpen() {
        if (db_)
            return true;
        if (error_.isEmpty())
            error_ = QStringLiteral("数据库连接不可用");
        return false;
    }

    QByteArray path_;
    FileIdentity identity_;
    sqlite3* db_ = nullptr;
    QString error_;
    bool busy_ = false;
};

} // namespace

namespace SqliteEngine {
std::unique_ptr<DbConnection> open(const QString& connString, int timeoutSeconds) {
    if (connStringPart(connString, QStringLiteral("Provider")) != QLatin1String("QSQLITE"))
        return DbEngine::refusedConnection(QStringLiteral("不支持的数据库类型"), kDialect);
    return openFile(connStringPart(connString, QStringLiteral("Data Source")), timeoutSeconds);
}

std::unique_ptr<DbConnection> openFile(const QString& path, int timeoutSeconds) {
    return std::make_unique<SqliteConnection>(path, timeoutSeconds);
}

const DbDialect& dialect() {
    return kDialect;
}
} // namespace SqliteEngine
