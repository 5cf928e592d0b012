/*
 * Copies this program's local SQLite database into an empty PostgreSQL database and checks the
 * copy before keeping it. Mover runs its steps in a fixed order, each returning false with its
 * reason in the result: open and read the local file inside one read transaction, connect, begin
 * one server transaction, refuse a database that already holds objects, create the schema, stream
 * every table through COPY, move the identity counters past the local IDs, compare row counts and
 * money totals, and only then commit. A failure before the commit rolls the server transaction
 * back, so no part of the copy is kept. MoveLocalDatabaseToServer then switches the configuration
 * to the server, and MoveReportLines turns the result into lines for display.
 */
#include "maintenance/ServerMove.h"

#include "maintenance/DatabaseSchema.h"
#include "maintenance/ServerSchema.h"
#include "maintenance/SqliteFile.h"
#include "storage/AppPaths.h"
#include "storage/PgEngine.h"
#include "storage/ServerMessages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <cmath>
#include <libpq-fe.h>
#include <optional>
#include <sqlite3.h>

namespace {

// Passed to libpq as connect_timeout, so a server that does not answer ends the connection attempt
// after this many seconds.
constexpr int kConnectTimeoutSeconds = 10;
// How long SQLite waits on a locked local file before a read gives up with a busy error.
constexpr int kBusyTimeoutMs = 3000;
// COPY data go out in pieces of about 1 MiB (1 << 20 bytes): a buffer that reaches this size is
// sent and emptied.
constexpr qsizetype kCopyChunkBytes = 1 << 20;
// Progress is reported each time the count of copied rows, over all tables, reaches a multiple of
// this.
constexpr qint64 kProgressEveryRows = 5000;
// Money totals are compared to the cent: both sides add the same values, perhaps in another
// order, which moves a total by far less than half a cent.
constexpr double kHalfCent = 0.005;

// Columns holding money: receipt and refund totals, line amounts and prices.
struct MoneyColumn {
    const char* table;
    const char* column;
};
// An entry is checked only for a local table of that name (case ignored) that has that column;
// other entries are skipped.
constexpr MoneyColumn kMoneyColumns[] = {{"tb_ReceiptMain", "TotalMoney"},
                                         {"tb_ReceiptDetail", "SubTotal"},
                                         {"tb_ReceiptDetail", "Price"},
                                         {"tb_Refund", "TotalMoney"},
                                         {"tb_RefundDetail", "SubTotal"},
                                         {"tb_RefundDetail", "Price"},
                                         {"tb_Product", "Price"}};

// Quotes an identifier and doubles any quote inside it, so ab"c becomes "ab""c".
QString sqliteName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The server keeps the schema's unquoted names in lower case.
QString serverName(const QString& name) {
    // Example: tb_ReceiptMain becomes "tb_receiptmain", the name the server gave the unquoted
    // tb_ReceiptMain of the schema script.
    return sqliteName(name.toLower());
}

// The result's message when there is a result, else the connection's, with libpq's trailing
// newline trimmed.
QString pgMessage(PGconn* conn, const PGresult* res) {
    return QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
}

// Text as COPY's text format reads it: backslash, tab, newline and carriage return escaped.
void appendCopyText(QByteArray& out, const char* text, int size) {
    // A backslash becomes two backslashes and a tab the two characters backslash and t, so no
    // value can break the tab-separated row; every other byte passes unchanged.
    for (int i = 0; i < size; ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// One field of a COPY text row, chosen by the storage class of this value: NULL as \N, which COPY
// reads as null, integers and floats as digits, and anything else (text, and blobs read as text)
// escaped.
void appendCopyValue(QByteArray& out, sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        out += "\\N";
        break;
    case SQLITE_INTEGER:
        out += QByteArray::number(sqlite3_column_int64(stmt, column));
        break;
    case SQLITE_FLOAT:
        // 17 significant digits give the same double back.
        out += QByteArray::number(sqlite3_column_double(stmt, column), 'g', 17);
        break;
    default:
        appendCopyText(out, reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                       sqlite3_column_bytes(stmt, column));
    }
}

struct LocalTable {
    QString name;
    QStringList columns;
    // Counted inside the read transaction; check compares it with the server's count after the
    // copy.
    qint64 rows = 0;
    qint64 sequence = 0; // the highest ID AUTOINCREMENT ever gave, deleted rows included
};

// Owns both handles for one copy. Copying is deleted because the destructor closes the handles,
// and a copy would close them twice.
class Mover {
public:
    Mover(const ServerSettings& server, const MoveProgress& progress)
        : server_(server), progress_(progress) {}
    // The local file is closed only if a handle was made; the server connection is finished
    // whichever step the move reached.
    ~Mover() {
        if (local_)
            sqlite3_close_v2(local_);
        PQfinish(conn_);
    }
    Mover(const Mover&) = delete;
    Mover& operator=(const Mover&) = delete;

    // The steps run left to right and stop at the first that fails, whose reason is then already
    // in result_.error.
    MoveResult run() {
        QElapsedTimer clock;
        clock.start();
        const bool ok = openLocal() && readLocalTables() && connectServer() && begin() &&
                        refuseNonEmptyTarget() && createSchema() && copyTables() &&
                        resetIdentities() && check() && commit();
        // verified is true only when every step, the commit included, succeeded.
        result_.verified = ok;
        result_.elapsedMs = clock.elapsed();
        // A failed step can leave the server transaction open or aborted; rolling it back drops
        // everything created and copied. After a successful commit the status is idle and nothing
        // is rolled back.
        if (!ok && conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
        // Ends the local read transaction whether or not the copy worked; if BEGIN never ran, the
        // error is ignored.
        if (local_)
            sqlite3_exec(local_, "ROLLBACK", nullptr, nullptr, nullptr);
        return result_;
    }

private:
    // Records the reason and returns false, so a step can end with return fail(...); a later call
    // replaces an earlier reason.
    bool fail(const QString& why) {
        result_.error = why;
        return false;
    }

    // ---- the local file, only read, all of it in one read transaction ----

    bool openLocal() {
        const QString path = AppPaths::databaseFile();
        // The file is checked before it is opened and its schema compared with the program's
        // after, so the copy only runs on a file whose tables match what the server schema
        // expects.
        const QString problem = SqliteFile::ProblemWith(path);
        if (!problem.isEmpty())
            return fail(QStringLiteral("本地数据库文件无法使用：%1\r%2")
                            .arg(QDir::toNativeSeparators(path), problem));
        // Opened read-only: the move never changes the local file.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &local_, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK)
            return fail(QStringLiteral("本地数据库文件无法打开：") + localError());
        sqlite3_busy_timeout(local_, kBusyTimeoutMs);
        const QStringList differences = DatabaseSchema::Differences(local_);
        if (!differences.isEmpty())
            return fail(QStringLiteral("本地数据库的结构与本程序不符：\r") +
                        differences.join(u'\r'));
        // Every later read happens inside this one transaction, so the table list, row counts,
        // copied rows and totals come from the same state of the file.
        return localExec("BEGIN");
    }

    QString localError() const { return QString::fromUtf8(sqlite3_errmsg(local_)); }

    bool localExec(const char* sql) {
        if (sqlite3_exec(local_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        return fail(QStringLiteral("读取本地数据库失败：") + localError());
    }

    // Runs `sql` and hands each row to `row`; false (with the reason) on failure.
    template <typename Row> bool localRows(const QString& sql, Row row) {
        // When `row` returns false the loop stops and localRows returns false without a reason of
        // its own, leaving that to the callback or its caller.
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(local_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return fail(QStringLiteral("读取本地数据库失败：") + localError());
        // rc starts as SQLITE_ROW so the loop runs at least once; afterwards SQLITE_DONE means
        // every row was read, and any other code is a read error.
        int rc = SQLITE_ROW;
        bool ok = true;
        while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
            ok = row(stmt);
        sqlite3_finalize(stmt);
        if (!ok)
            return false;
        if (rc != SQLITE_DONE)
            return fail(QStringLiteral("读取本地数据库失败：") + localError());
        return true;
    }

    // A NULL value gives an empty string.
    static QString text(sqlite3_stmt* stmt, int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    }

    bool readLocalTables() {
        // Tables only, without SQLite's own (names starting sqlite_, the underscore escaped so
        // LIKE does not take it as any character), sorted by name, so tables are copied and
        // reported in that order.
        const bool listed = localRows(
            QStringLiteral("select name from sqlite_master where type = 'table' and name not "
                           "like 'sqlite\\_%' escape '\\' order by name"),
            [&](sqlite3_stmt* stmt) {
                tables_.push_back({text(stmt, 0), {}, 0, 0});
                return true;
            });
        if (!listed)
            return false;
        QHash<QString, qint64> sequences;
        // Keyed by lower-cased name so the lookup below ignores case; a failed read leaves every
        // table's sequence at 0.
        localRows(QStringLiteral("select name, seq from sqlite_sequence"), [&](sqlite3_stmt* s) {
            sequences.insert(text(s, 0).toLower(), sqlite3_column_int64(s, 1));
            return true;
        });
        result_.error.clear(); // a file without AUTOINCREMENT tables has no sqlite_sequence
        for (LocalTable& table : tables_) {
            table.sequence = sequences.value(table.name.toLower());
            const bool ok =
                localRows(QStringLiteral("select name from pragma_table_info(%1)")
                              .arg(u'\'' + QString(table.name).replace(u'\'', "''") + u'\''),
                          [&](sqlite3_stmt* stmt) {
                              table.columns << text(stmt, 0);
                              return true;
                          }) &&
                localRows(QStringLiteral("select count(*) from ") + sqliteName(table.name),
                          [&](sqlite3_stmt* stmt) {
                              table.rows = sqlite3_column_int64(stmt, 0);
                              return true;
                          });
            if (!ok)
                return false;
            // The sum over all tables is the total the progress callback reports against.
            totalRows_ += table.rows;
        }
        return true;
    }

    // ---- the server, everything in one transaction ----

    bool connectServer() {
        // The byte arrays live until the function returns because the values array points into
        // them while PQconnectdbParams runs.
        const QByteArray host = server_.host().toUtf8();
        const QByteArray port = server_.port().toUtf8();
        const QByteArray database = server_.database.trimmed().toUtf8();
        const QByteArray user = server_.userId.trimmed().toUtf8();
        const QByteArray password = server_.password.toUtf8();
        const QByteArray timeout = QByteArray::number(kConnectTimeoutSeconds);
        // The desk's own TLS settings: the data travel as the desks' later will.
        const QByteArray sslMode = server_.tls.sslMode.trimmed().toUtf8();
        const QByteArray sslRootCert = server_.tls.sslRootCert.trimmed().toUtf8();
        const QByteArray application = PgEngine::applicationName().toUtf8();
        // Each keyword pairs with the value at the same index, and both arrays end in nullptr; a
        // keyword added to one must be added to the other at the same place.
        const char* keywords[] = {"host",
                                  "port",
                                  "dbname",
                                  "user",
                                  "password",
                                  "connect_timeout",
                                  "client_encoding",
                                  "application_name",
                                  "sslmode",
                                  "sslrootcert",
                                  nullptr};
        const char* values[] = {host.constData(),        port.constData(),
                                database.constData(),    user.constData(),
                                password.constData(),    timeout.constData(),
                                "UTF8",                  application.constData(),
                                sslMode.constData(),     sslRootCert.constData(),
                                nullptr};
        // An empty database name stops the move before any connection is tried.
        if (database.isEmpty())
            return fail(QStringLiteral("没有指定数据库服务器上的数据库名称（Database）"));
        // The last argument 0 keeps dbname a plain name rather than reading it as a connection
        // string.
        conn_ = PQconnectdbParams(keywords, values, 0);
        // PQconnectdbParams returns a connection object even on failure; it stays in conn_ and the
        // destructor finishes it.
        if (PQstatus(conn_) != CONNECTION_OK)
            return fail(QStringLiteral("无法连接数据库服务器（%1）：%2")
                            .arg(server_.describe(),
                                 ServerMessageInChinese(pgMessage(conn_, nullptr))));
        // Server notices, such as those the schema script may raise, are dropped instead of being
        // printed.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        return true;
    }

    // Takes statements and queries alike; with several statements in one string, PQexec reports
    // the last result, and an error stops the rest.
    bool exec(const QString& sql) {
        PGresult* res = PQexec(conn_, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(res);
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok)
            fail(QStringLiteral("数据库服务器报告错误：") + pgMessage(conn_, res));
        PQclear(res);
        return ok;
    }

    // The first column of every row; nothing (with the reason noted) on failure.
    std::optional<QStringList> column(const QString& sql) {
        // Only PGRES_TUPLES_OK yields values; an error, or a statement that returns no rows, gives
        // nullopt.
        PGresult* res = PQexec(conn_, sql.toUtf8().constData());
        std::optional<QStringList> values;
        if (PQresultStatus(res) == PGRES_TUPLES_OK) {
            values.emplace();
            for (int r = 0; r < PQntuples(res); ++r)
                *values << QString::fromUtf8(PQgetvalue(res, r, 0));
        } else {
            fail(QStringLiteral("数据库服务器报告错误：") + pgMessage(conn_, res));
        }
        PQclear(res);
        return values;
    }

    bool begin() { return exec(QStringLiteral("BEGIN")); }

    // Tables, views, sequences and functions of its own (not an extension's) make a database
    // non-empty: copying into it could mix two desks' data or overwrite someone's.
    bool refuseNonEmptyTarget() {
        // At most 6 user objects are listed. Schemas named pg_ and information_schema belong to
        // the system, and functions an extension owns (pg_depend deptype 'e') are left out, so an
        // installed extension alone does not count.
        const auto found = column(QStringLiteral(
            "select n.nspname || '.' || c.relname from pg_class c join pg_namespace n on n.oid "
            "= c.relnamespace where n.nspname <> 'information_schema' and n.nspname not like "
            "'pg\\_%' and c.relkind in ('r', 'p', 'v', 'm', 'S', 'f') "
            "union all "
            "select n.nspname || '.' || p.proname || '()' from pg_proc p join pg_namespace n on "
            "n.oid = p.pronamespace where n.nspname <> 'information_schema' and n.nspname not "
            "like 'pg\\_%' and not exists (select 1 from pg_depend d where d.classid = "
            "'pg_proc'::regclass and d.objid = p.oid and d.deptype = 'e') "
            "order by 1 limit 6"));
        if (!found)
            return false;
        if (found->isEmpty())
            return true;
        // Example: with 7 objects the query returns 6, the first 5 are shown and … marks that
        // there are more; with exactly 5, no … is added.
        QStringList shown = found->mid(0, 5);
        if (found->size() > 5)
            shown << QStringLiteral("…");
        return fail(QStringLiteral("目标数据库不是空的（已有 %1）。为免覆盖其中的数据，没有复制"
                                   "任何内容。请指定一个新建的空数据库。")
                        .arg(shown.join(QStringLiteral("、"))));
    }

    // The server schema with its delivered rows; the copied tables are then emptied, as the
    // local file's rows take their place.
    bool createSchema() {
        // The script runs inside the transaction begun before, so a later failure in the move
        // removes the schema as well.
        const QString script = ServerSchema::ScriptInCallersTransaction();
        if (script.isEmpty())
            return fail(QStringLiteral("无法读取本程序的数据库服务器结构"));
        if (!exec(script))
            return false;
        // Names come back as the server stores them, so the local names are lower-cased before the
        // lookup.
        const auto serverTables = column(
            QStringLiteral("select table_name from information_schema.tables where table_schema = "
                           "current_schema() and table_type = 'BASE TABLE'"));
        if (!serverTables)
            return false;
        QStringList names;
        for (const LocalTable& table : tables_) {
            if (!serverTables->contains(table.name.toLower()))
                return fail(QStringLiteral("数据库服务器的结构中没有表 %1").arg(table.name));
            names << serverName(table.name);
        }
        // One TRUNCATE for all copied tables removes the rows the script delivered; with no local
        // tables it is skipped, as TRUNCATE needs at least one table.
        return names.isEmpty() || exec(QStringLiteral("TRUNCATE ") + names.join(u','));
    }

    bool copyTables() {
        // Tables are copied one after another in name order, and the first failure stops the move.
        for (const LocalTable& table : tables_)
            if (!copyTable(table))
                return false;
        return true;
    }

    bool copyTable(const LocalTable& table) {
        QStringList serverColumns;
        QStringList localColumns;
        for (const QString& column : table.columns) {
            serverColumns << serverName(column);
            localColumns << sqliteName(column);
        }
        // The column list follows the local column order, so each field the select below writes
        // lands in the server column of the same name; server columns not listed take their
        // defaults.
        PGresult* started = PQexec(conn_, QStringLiteral("COPY %1 (%2) FROM STDIN")
                                              .arg(serverName(table.name), serverColumns.join(u','))
                                              .toUtf8()
                                              .constData());
        const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
        if (!copying)
            fail(QStringLiteral("数据库服务器报告错误：") + pgMessage(conn_, started));
        PQclear(started);
        if (!copying)
            return false;
        // Reported at the start of each table, so an empty table still shows in the progress.
        if (progress_)
            progress_(table.name, doneRows_, totalRows_);
        QByteArray buffer;
        // Room for one chunk plus the row that crosses the limit, so a typical row does not make
        // the buffer grow.
        buffer.reserve(kCopyChunkBytes + 4096);
        bool sent = true;
        const int columnCount = int(table.columns.size());
        // A false from the callback, after a refused send, stops the reading; rows still in the
        // buffer are then never sent.
        const bool rowsRead = localRows(QStringLiteral("select %1 from %2 order by rowid")
                                            .arg(localColumns.join(u','), sqliteName(table.name)),
                                        [&](sqlite3_stmt* stmt) {
                                            for (int c = 0; c < columnCount; ++c) {
                                                if (c > 0)
                                                    buffer += '\t';
                                                appendCopyValue(buffer, stmt, c);
                                            }
                                            buffer += '\n';
                                            // Example: rows of 300 bytes pass the limit after
                                            // 3,496 rows (3,496 × 300 = 1,048,800 ≥ 1,048,576),
                                            // which go out in one call.
                                            if (buffer.size() >= kCopyChunkBytes) {
                                                sent = PQputCopyData(conn_, buffer.constData(),
                                                                     int(buffer.size())) == 1;
                                                buffer.clear();
                                            }
                                            // doneRows_ counts over all tables, so the callback
                                            // fires every 5,000 rows of the whole move, not of
                                            // this table.
                                            if (++doneRows_ % kProgressEveryRows == 0 && progress_)
                                                progress_(table.name, doneRows_, totalRows_);
                                            return sent;
                                        });
        const bool read = rowsRead || !sent; // a refused send stops the rows, not a read error
        // The rest of the buffer, smaller than a chunk, goes out after the last row.
        if (sent && !buffer.isEmpty())
            sent = PQputCopyData(conn_, buffer.constData(), int(buffer.size())) == 1;
        // Saved before the copy's own error, which the loop below may write over result_.error.
        const QString readError = result_.error;
        // A non-null message makes the server abort the COPY with an error instead of keeping the
        // rows sent so far; that happens when reading or sending failed.
        PQputCopyEnd(conn_, read && sent ? nullptr : "reading the local database failed");
        bool copied = true;
        // Results are read until none is left, so the connection is ready for the next command;
        // only the first error is kept.
        while (PGresult* res = PQgetResult(conn_)) {
            if (PQresultStatus(res) != PGRES_COMMAND_OK && copied) {
                copied = false;
                fail(QStringLiteral("复制表 %1 失败：%2").arg(table.name, pgMessage(conn_, res)));
            }
            PQclear(res);
        }
        if (!read)
            return fail(readError); // the local file's reason, not the aborted copy's
        // The send failed but the server reported nothing, so the connection's own message is the
        // reason.
        if (!sent && copied)
            return fail(
                QStringLiteral("复制表 %1 失败：%2").arg(table.name, pgMessage(conn_, nullptr)));
        // Reported again at the end of a table, so the count shown includes its last rows.
        if (progress_)
            progress_(table.name, doneRows_, totalRows_);
        return copied && sent;
    }

    // Rows keep their IDs; the next row made on the server gets an ID past all of them, and
    // past the IDs of rows the local file gave and deleted again, as it would have.
    bool resetIdentities() {
        // Identity columns of the ordinary tables in the current schema, keyed below by table name
        // as the server stores it.
        PGresult* res =
            PQexec(conn_, "select c.relname, a.attname from pg_attribute a join pg_class c "
                          "on c.oid = a.attrelid where c.relnamespace = "
                          "current_schema()::regnamespace and c.relkind = 'r' and "
                          "a.attidentity <> ''");
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            fail(QStringLiteral("数据库服务器报告错误：") + pgMessage(conn_, res));
            PQclear(res);
            return false;
        }
        QHash<QString, QString> identities;
        for (int r = 0; r < PQntuples(res); ++r)
            identities.insert(QString::fromUtf8(PQgetvalue(res, r, 0)),
                              QString::fromUtf8(PQgetvalue(res, r, 1)));
        PQclear(res);
        for (const LocalTable& table : tables_) {
            const QString identity = identities.value(table.name.toLower());
            // A table without an identity column has no counter to move.
            if (identity.isEmpty())
                continue;
            const QString name = serverName(table.name);
            // setval with false makes the given value the next one handed out. Example: highest ID
            // 120 and sqlite_sequence 125 (rows 121 to 125 deleted) give setval(…, 126, false), so
            // the next row gets 126; an empty table without a sequence entry gives 1.
            if (!exec(QStringLiteral("select setval(pg_get_serial_sequence('%1', '%2'), "
                                     "greatest(coalesce(max(%3), 0), %4) + 1, false) from %1")
                          .arg(name, identity, serverName(identity))
                          .arg(table.sequence)))
                return false;
        }
        return true;
    }

    // nullopt when the query fails or returns no row; the first column is read as a double.
    std::optional<double> localNumber(const QString& sql) {
        std::optional<double> value;
        localRows(sql, [&](sqlite3_stmt* stmt) {
            value = sqlite3_column_double(stmt, 0);
            return true;
        });
        return value;
    }

    // The server's sum arrives as text and is parsed as a double here, so both sides are compared
    // as doubles.
    std::optional<double> serverNumber(const QString& sql) {
        const auto values = column(sql);
        if (!values || values->isEmpty())
            return std::nullopt;
        return values->first().toDouble();
    }

    // Inside the transaction, before it commits: rows per table and the money totals.
    bool check() {
        // Runs before the commit, so a mismatch leaves nothing on the server: run rolls the
        // transaction back.
        for (const LocalTable& table : tables_) {
            MovedTable moved;
            moved.table = table.name;
            moved.localRows = table.rows;
            const auto serverRows =
                serverNumber(QStringLiteral("select count(*) from ") + serverName(table.name));
            if (!serverRows)
                return false;
            moved.serverRows = qint64(*serverRows);
            for (const MoneyColumn& money : kMoneyColumns) {
                const QString column = QString::fromLatin1(money.column);
                if (table.name.compare(QLatin1String(money.table), Qt::CaseInsensitive) != 0 ||
                    !table.columns.contains(column, Qt::CaseInsensitive))
                    continue;
                // total() gives 0.0 for a table without rows, as coalesce(sum, 0) does on the
                // server, so empty tables compare equal.
                const auto local =
                    localNumber(QStringLiteral("select total(%1) from %2")
                                    .arg(sqliteName(column), sqliteName(table.name)));
                const auto server =
                    serverNumber(QStringLiteral("select coalesce(sum(%1), 0) from %2")
                                     .arg(serverName(column), serverName(table.name)));
                if (!local || !server)
                    return false;
                moved.money.push_back({column, *local, *server});
            }
            // Every table is recorded before any is compared, so the report lists all tables even
            // when one does not match.
            result_.rows += moved.serverRows;
            result_.tables.push_back(moved);
        }
        // The first table that does not match gives the reason.
        for (const MovedTable& moved : result_.tables)
            if (!moved.matches())
                return fail(
                    QStringLiteral("复制后核对不符（表 %1），没有保存任何内容。").arg(moved.table));
        return true;
    }

    bool commit() {
        // COMMIT on an aborted transaction still returns COMMAND_OK but with the tag ROLLBACK, so
        // the tag is checked too.
        PGresult* res = PQexec(conn_, "COMMIT");
        const bool ok =
            PQresultStatus(res) == PGRES_COMMAND_OK && qstrcmp(PQcmdStatus(res), "COMMIT") == 0;
        if (!ok)
            fail(QStringLiteral("提交到数据库服务器失败：") + pgMessage(conn_, res));
        PQclear(res);
        return ok;
    }

    // A copy of the caller's settings, so the caller's object need not outlive the Mover.
    ServerSettings server_;
    MoveProgress progress_;
    // Handles owned by the Mover and closed in its destructor.
    sqlite3* local_ = nullptr;
    PGconn* conn_ = nullptr;
    // Local tables in name order; every step after readLocalTables walks this list, so it fixes
    // what is truncated, copied, counted and checked.
    QVector<LocalTable> tables_;
    qint64 totalRows_ = 0;
    // Rows sent so far over all tables; with totalRows_ it is what the progress callback receives.
    qint64 doneRows_ = 0;
    MoveResult result_;
};

// Two decimals, as the report shows totals: 1234.5 becomes 1234.50.
QString money(double value) {
    return QString::number(value, 'f', 2);
}

} // namespace

// Example: totals 1234.50 and 1234.5000001 match; 100.00 and 100.01 differ by 0.01, at least half
// a cent, and do not.
bool MovedTable::matches() const {
    if (localRows != serverRows)
        return false;
    for (const Money& m : money)
        if (std::fabs(m.local - m.server) >= kHalfCent)
            return false;
    return true;
}

MoveResult CopyLocalDatabaseToServer(const ServerSettings& server, const MoveProgress& progress) {
    // A fresh Mover per call, so its handles and counters belong to this one copy.
    Mover mover(server, progress);
    return mover.run();
}

MoveResult MoveLocalDatabaseToServer(const ServerSettings& server, const MoveProgress& progress) {
    MoveResult result = CopyLocalDatabaseToServer(server, progress);
    // The configuration is switched only after a verified copy. When switching fails, verified
    // stays true and error says the data are on the server but Config.ini must be edited by hand,
    // so a caller has to look at both.
    if (result.verified && !SwitchToServer(server))
        result.error = QStringLiteral("数据已复制到数据库服务器并核对无误，但无法修改 Config.ini："
                                      "请把 [Database] 的 Kind 改为 postgresql，并填写 "
                                      "[postgresql] 的连接设置。");
    return result;
}

QStringList MoveReportLines(const MoveResult& result) {
    QStringList lines;
    // One line per table: rows on each side, then each money column's two totals, then whether
    // they match.
    for (const MovedTable& table : result.tables) {
        QString line = QStringLiteral("%1：本地 %2 行，服务器 %3 行")
                           .arg(table.table)
                           .arg(table.localRows)
                           .arg(table.serverRows);
        for (const MovedTable::Money& m : table.money)
            line += QStringLiteral("；%1 合计 本地 %2，服务器 %3")
                        .arg(m.column, money(m.local), money(m.server));
        line += table.matches() ? QStringLiteral("　一致") : QStringLiteral("　不一致！");
        lines << line;
    }
    // Example: elapsedMs 12345 is shown as 12.3 seconds.
    lines << QStringLiteral("共 %1 行，用时 %2 秒")
                 .arg(result.rows)
                 .arg(QString::number(double(result.elapsedMs) / 1000.0, 'f', 1));
    return lines;
}
