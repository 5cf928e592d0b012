/*
 * Routes the program's database kinds to engines. open resolves "access" to the kind configured in
 * Config.ini, picks the open and dialect functions of SQLite or PostgreSQL, and passes the kind's
 * connection string. An unknown kind gets a RefusedConnection whose every call fails, so callers
 * always receive a non-null connection and read the reason from lastError. describe and
 * problemWith use the same resolution for messages and for checking tables. The file also holds
 * the default dialect pieces and the DbRow helpers shared by both engines.
 */
#include "storage/DbEngine.h"

#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"
#include "storage/SqlDialect.h"
#include "storage/SqliteEngine.h"

#include <QDir>

QString DbDialect::dateTimeLiteral(const QDateTime& moment) const {
    return SqlDialect::dateTimeLiteral(moment);
}

QString DbDialect::lowerAsciiOf(const QString& expression) const {
    return QStringLiteral("LCase(") + expression + QStringLiteral(")");
}

QString DbRow::text(int column) const {
    // Text bytes go straight to a QString, with no QVariant made between; NULLs and numbers go
    // through value().
    if (const std::optional<QByteArrayView> bytes = utf8Text(column))
        return QString::fromUtf8(*bytes);
    return value(column).toString();
}

int DbRow::columnIndex(const QString& name) const {
    const QStringList& names = columns();
    // A linear scan in which the first case-insensitive match wins.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// A connection that never opened: because isOpen is false, the base lastErrorKind reports
// Unavailable.
class RefusedConnection final : public DbConnection {
public:
    RefusedConnection(QString error, const DbDialect& dialect)
        : error_(std::move(error)), dialect_(dialect) {}
    bool isOpen() const override { return false; }
    QString lastError() const override { return error_; }
    bool select(AdoQuery&, const QString&, const QVariantList&) override { return false; }
    bool selectEach(const QString&, const QVariantList&, const DbRowVisitor&) override {
        return false;
    }
    int exec(const QString&, const QVariantList&) override { return -1; }
    bool beginWrite() override { return false; }
    bool commit() override { return false; }
    bool rollback() override { return false; }
    qint64 lastInsertId() override { return 0; }
    const DbDialect& dialect() const override { return dialect_; }

private:
    QString error_;
    // Held by reference: the dialect must outlive the connection, as the engines' static dialects
    // do.
    const DbDialect& dialect_;
};

struct Engine {
    std::unique_ptr<DbConnection> (*open)(const QString& connString, int timeoutSeconds);
    const DbDialect& (*dialect)();
};

// The engines by kind; the other described kinds have connection strings but no engine here.
const Engine* engineOf(const QString& kind) {
    // Built once, on the first call; both entries point at the engine's own functions.
    static const Engine sqlite{SqliteEngine::open, SqliteEngine::dialect};
    static const Engine postgresql{PgEngine::open, PgEngine::dialect};
    if (kind == DbEngine::kLocalFile)
        return &sqlite;
    if (kind == DbEngine::kPostgreSql)
        return &postgresql;
    return nullptr;
}

QString serverSetting(const QString& key) {
    // Reads the [postgresql] section of the configuration file and trims surrounding blanks.
    return ReadIniString(DbEngine::kPostgreSql, key, QString(), AppPaths::configFile()).trimmed();
}

} // namespace

namespace DbEngine {

QString configuredKind() {
    const QString kind =
        ReadIniString(QStringLiteral("Database"), QStringLiteral("Kind"), kLocalFile, kConfigIni)
            .trimmed()
            .toLower();
    // Example: a value of " PostgreSQL " gives "postgresql", and a blank value gives "access".
    return kind.isEmpty() ? kLocalFile : kind;
}

bool usesLocalFile() {
    return configuredKind() == kLocalFile;
}

QString resolve(const QString& kind) {
    // Only "access" is resolved. An explicit "postgresql" stays as given, so the server can be
    // reached even while the local file is configured.
    return kind == kLocalFile ? configuredKind() : kind;
}

std::unique_ptr<DbConnection> open(const QString& kind, int timeoutSeconds) {
    const QString resolved = resolve(kind);
    const Engine* engine = engineOf(resolved);
    if (!engine)
        return refusedConnection(QStringLiteral("不支持的数据库类型"), SqliteEngine::dialect());
    return engine->open(GetConnString(resolved), timeoutSeconds);
}

const DbDialect& dialect(const QString& kind) {
    const Engine* engine = engineOf(resolve(kind));
    // Unknown kinds fall back to the SQLite dialect, as in open.
    return engine ? engine->dialect() : SqliteEngine::dialect();
}

QString describe(const QString& kind) {
    const QString resolved = resolve(kind);
    if (resolved == kLocalFile)
        return QDir::toNativeSeparators(AppPaths::databaseFile());
    if (resolved == kPostgreSql)
        return PgEngine::describe(serverSetting(QStringLiteral("DataSource")),
                                  serverSetting(QStringLiteral("Database")));
    // Any other kind is described by its own name.
    return resolved;
}

QString problemWith(const QString& kind, const QStringList& requiredTables) {
    const auto conn = open(kind);
    // An open failure is returned as it is, and no tables are checked.
    if (!conn->isOpen())
        return conn->lastError();
    QStringList missing;
    for (const QString& table : requiredTables) {
        AdoQuery none;
        // "where 1 = 0" returns no rows, so success only shows that the table exists and can be
        // read. Any failure counts the table as missing.
        if (!conn->select(none, QStringLiteral("select * from ") + table +
                                    QStringLiteral(" where 1 = 0")))
            missing << table;
    }
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("数据库缺少数据表：") + missing.join(QStringLiteral("、"));
}

std::unique_ptr<DbConnection> refusedConnection(const QString& error, const DbDialect& dialect) {
    return std::make_unique<RefusedConnection>(error, dialect);
}

void closeIdleConnections() {
    PgEngine::closeIdleConnections();
}

} // namespace DbEngine
