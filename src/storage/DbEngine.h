#pragma once
#include "storage/AdoQuery.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

// The one seam between the program and a database engine. Two engines stand behind it: the
// local SQLite file (kind "access", the default: nothing to set up) and a PostgreSQL server
// shared by several desks (kind "postgresql"). Stores and screens never ask which one they talk
// to: they use the database helpers (ADOHelper.h) and the neutral dialect functions
// (SqlDialect.h), which route to the engine of the configured kind.

// How one engine writes the statement pieces that differ between engines.
class DbDialect {
public:
    virtual ~DbDialect() = default;
    // A statement as the program writes it (`?` markers, [name] identifiers) in the engine's
    // own form.
    virtual QString statementText(const QString& sql) const = 0;
    // An expression giving a date-time text column as 'yyyy-MM-dd hh:mm:ss'.
    virtual QString dateTimeTextOf(const QString& column) const = 0;
    // The select reading the ID given to the last row inserted on the same connection.
    virtual QString lastInsertIdSql() const = 0;
    // Both engines keep dates as text 'yyyy-MM-dd hh:mm:ss': a literal is a quoted text.
    virtual QString dateTimeLiteral(const QDateTime& moment) const;
    // Folds only A-Z: both engines have the function LCase (a registered function on SQLite,
    // an SQL function in the PostgreSQL schema).
    virtual QString lowerAsciiOf(const QString& expression) const;
    // A case-insensitive text column as its key index keeps it (SqlDialect::foldedKeyOf): the
    // local file's NOCASE index serves the column itself.
    virtual QString foldedKeyOf(const QString& column) const { return column; }
    // A text expression that orders by its characters' codes, letter case included (a sort that
    // follows what a cell shows rather than the column's case-insensitive comparison).
    virtual QString binaryTextOf(const QString& expression) const {
        return expression + QStringLiteral(" collate binary");
    }
    // Whether a long select makes a write of another connection wait until it ends (the local
    // file's read lock does; the server's readers never hold writers back).
    virtual bool longReadsHoldWriters() const { return true; }
};

// One row of a select read row by row (DbConnection::selectEach): each value as select()
// would give it. Valid only during the call that hands it over.
class DbRow {
public:
    virtual ~DbRow() = default;
    virtual const QStringList& columns() const = 0;
    virtual QVariant value(int column) const = 0;
    // A text value's own bytes (UTF-8) without making a value, for reading many rows quickly;
    // nothing when the value is no text (NULL, a number, bytes): value() gives those.
    virtual std::optional<QByteArrayView> utf8Text(int) const { return std::nullopt; }
    // The value as text, as value().toString() gives it, without the value between for a text.
    QString text(int column) const;
    // The column of the name, matched without regard to letter case; -1 when absent.
    int columnIndex(const QString& name) const;
};
using DbRowVisitor = std::function<void(const DbRow&)>;

// The rows of a whole result, read as a select hands its rows over: `row` is the one read.
class AdoQueryRow final : public DbRow {
public:
    explicit AdoQueryRow(const AdoQuery& query) : query_(query), columns_(query.FieldNames()) {}
    const QStringList& columns() const override { return columns_; }
    QVariant value(int column) const override { return query_.rows()[row].value(column); }
    int row = 0;

private:
    const AdoQuery& query_;
    QStringList columns_;
};

// What kind of failure the last error was, as far as what the user is told depends on it.
enum class DbErrorKind {
    Unavailable, // no usable connection: the database cannot be opened or the link broke
    Busy,        // another desk held what was needed past the wait (lock timeout, deadlock,
                 // a local file busy with another program's write)
    Denied,      // the database user lacks the right for the statement
    Other,       // any other failure of a statement
};

// One open connection to a database. Failures are reported through lastError(), never shown.
class DbConnection {
public:
    virtual ~DbConnection() = default;
    virtual bool isOpen() const = 0;
    virtual QString lastError() const = 0;
    // The kind of the failure lastError() tells (only meaningful after a failure).
    virtual DbErrorKind lastErrorKind() const {
        return isOpen() ? DbErrorKind::Other : DbErrorKind::Unavailable;
    }
    // Runs one select and fills `result` with its whole result; false on failure.
    virtual bool select(AdoQuery& result, const QString& sql, const QVariantList& binds = {}) = 0;
    // Runs one select and hands its rows one at a time to `visit`, holding none of them as
    // values: a large result then costs the memory of what the caller keeps. False on failure
    // (some rows may have been handed over already).
    virtual bool selectEach(const QString& sql, const QVariantList& binds,
                            const DbRowVisitor& visit) = 0;
    // Runs one statement; the rows it changed, -1 on failure.
    virtual int exec(const QString& sql, const QVariantList& binds = {}) = 0;
    // A write transaction. On SQLite it takes the write lock at once (BEGIN IMMEDIATE), so a
    // second writing process waits the busy timeout instead of failing halfway.
    virtual bool beginWrite() = 0;
    virtual bool commit() = 0;
    virtual bool rollback() = 0;
    // The ID given to the last row inserted on this connection (call it after an insert).
    virtual qint64 lastInsertId() = 0;
    virtual const DbDialect& dialect() const = 0;
};

namespace DbEngine {
inline const QString kLocalFile = QStringLiteral("access");
inline const QString kPostgreSql = QStringLiteral("postgresql");

// The kind in use: [Database] Kind in Config.ini, in lower case; "access" when unset.
QString configuredKind();
bool usesLocalFile(); // the configured kind is the local file
// The helpers' kind "access" names the program's own database: the configured kind.
QString resolve(const QString& kind);

// Opens the database of the kind with the connection settings of that kind. Never null: a
// connection that did not open tells why in lastError().
std::unique_ptr<DbConnection> open(const QString& kind, int timeoutSeconds = 3);
const DbDialect& dialect(const QString& kind);

// Where the database of the kind is, for messages: the file, or the server and database
// (never the password).
QString describe(const QString& kind);
// Why the database of the kind cannot be used (cannot be opened, or lacks one of the
// tables); empty when it can.
QString problemWith(const QString& kind, const QStringList& requiredTables);

// A connection that did not open, telling why (for the engines).
std::unique_ptr<DbConnection> refusedConnection(const QString& error, const DbDialect& dialect);

// Closes the server connections kept for reuse (tests drop their database afterwards).
void closeIdleConnections();
} // namespace DbEngine
