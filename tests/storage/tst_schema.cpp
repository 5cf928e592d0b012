/*
 * Checks that the SQLite schema built from schema.sql and the PostgreSQL schema built from
 * schema-postgresql.sql agree on tables, columns, views, plain indexes, delivered rows and
 * A-Z-only case-insensitive text. initTestCase builds both databases once, and every slot reads
 * them through the shared sqlite_ and pg_ connections. The column checks reduce each engine's
 * catalogue to strings of one form, "name:class[:nocase][:notnull][:pk]", so QCOMPARE can compare
 * whole lists in order. The only slot that writes does so inside a transaction on each engine and
 * rolls it back.
 */
#include "TestSupport.h"
#include "storage/AppError.h"
#include "storage/PgEngine.h"
#include "storage/SqliteEngine.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

// The server's schema (schema-postgresql.sql) holds what the local file's schema (schema.sql)
// holds, and its text columns compare without regard to letter case as the local file's do.
namespace {

// A failed select throws AppError carrying the connection's message. This stops the calling test
// instead of returning an empty list that could compare equal to another empty list.
QStringList firstColumn(DbConnection& conn, const QString& sql) {
    AdoQuery q;
    if (!conn.select(q, sql))
        throw AppError(conn.lastError());
    QStringList values;
    for (const auto& row : q.rows())
        values << row.at(0).toString();
    return values;
}

// NULL becomes "<null>" so that a NULL on one engine and an empty string on the other compare
// unequal.
QString cellText(const QVariant& v) {
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Merges each engine's spelling into one class: integer and bigint give "integer", real and double
// precision give "real", text and citext give "text". Anything else keeps its lowered name, so
// "VARCHAR(20)" gives "other:varchar(20)" and shows up in the comparison.
QString typeClass(const QString& declared) {
    const QString t = declared.toLower();
    if (t == "integer" || t == "bigint")
        return "integer";
    if (t == "real" || t == "double precision")
        return "real";
    return t == "text" || t == "citext" ? "text" : "other:" + t;
}

} // namespace

class TestSchema : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Kept so sqliteColumns can open a second, raw handle on the same file.
    QString sqlitePath_;
    // cleanupTestCase resets pg_ before server_, so the connection is closed before the database
    // object goes.
    std::unique_ptr<TestServerDatabase> server_;
    std::unique_ptr<DbConnection> sqlite_;
    std::unique_ptr<DbConnection> pg_;

    // SQLite comes first, so a failure in the write test names the local engine before the server.
    QList<DbConnection*> both() const { return {sqlite_.get(), pg_.get()}; }

    // Names are lowered because SQLite keeps them as written in schema.sql, while the server
    // reports unquoted names folded to lower case. The "sqlite_%" filter drops SQLite's own tables
    // such as sqlite_sequence.
    QStringList sqliteTables(const QString& type) {
        return firstColumn(*sqlite_, "select lower(name) from sqlite_master where type = '" + type +
                                         "' and name not like 'sqlite_%' order by lower(name)");
    }
    // type takes information_schema's spelling, "BASE TABLE" or "VIEW", and only the public schema
    // is listed.
    QStringList pgTables(const QString& type) {
        return firstColumn(*pg_, "select table_name from information_schema.tables where "
                                 "table_schema = 'public' and table_type = '" +
                                     type + "' order by table_name");
    }

    // name:type class[:nocase][:notnull][:pk] of each column, in order.
    QStringList sqliteColumns(const QString& table) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(sqlitePath_).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        AdoQuery q;
        // "notnull" is quoted because NOTNULL is an SQLite keyword. pk is the column's 1-based
        // place in the primary key, or 0 when the column is not in it.
        sqlite_->select(q, "select name, type, \"notnull\", pk from pragma_table_info(?)", {table});
        QStringList columns;
        for (const auto& row : q.rows()) {
            const char* collation = nullptr;
            sqlite3_table_column_metadata(db, "main", table.toUtf8().constData(),
                                          row[0].toString().toUtf8().constData(), nullptr,
                                          &collation, nullptr, nullptr, nullptr);
            // A key column counts as not null, as the server reports primary key columns. For
            // example, "ID integer primary key" gives "id:integer:notnull:pk".
            const bool pk = row[3].toInt() > 0;
            columns << row[0].toString().toLower() + ':' + typeClass(row[1].toString()) +
                           (qstricmp(collation, "NOCASE") == 0 ? ":nocase" : "") +
                           (row[2].toInt() || pk ? ":notnull" : "") + (pk ? ":pk" : "");
        }
        sqlite3_close_v2(db);
        return columns;
    }
    // The exists subquery joins a PRIMARY KEY constraint to its key columns by constraint name.
    // For an extension type such as citext, data_type reads "USER-DEFINED", which is why udt_name
    // is fetched as well.
    QStringList pgColumns(const QString& table) {
        AdoQuery q;
        const bool ok = pg_->select(
            q,
            "select c.column_name, c.data_type, c.udt_name, c.is_nullable, "
            "  exists (select 1 from information_schema.table_constraints t "
            "          join information_schema.key_column_usage k "
            "            on k.constraint_name = t.constraint_name "
            "          where t.constraint_type = 'PRIMARY KEY' and k.table_name = c.table_name "
            "            and k.column_name = c.column_name) "
            "from information_schema.columns c "
            "where c.table_schema = 'public' and c.table_name = ? order by c.ordinal_position",
            {table});
        if (!ok)
            throw AppError(pg_->lastError());
        QStringList columns;
        for (const auto& row : q.rows()) {
            // citext is the server's counterpart of a NOCASE column, so it is written as text with
            // ":nocase".
            const bool citext = row[2].toString() == "citext";
            columns << row[0].toString() + ':' + typeClass(citext ? "citext" : row[1].toString()) +
                           (citext ? ":nocase" : "") +
                           (row[3].toString() == "NO" ? ":notnull" : "") +
                           (row[4].toLongLong() ? ":pk" : "");
        }
        return columns;
    }

private slots:
    // The SQLite file is made by running all of schema.sql through sqlite3_exec. The error text is
    // copied and freed, and the handle closed, before QVERIFY2, because a failing QVERIFY2 returns
    // from the function.
    void initTestCase() {
        REQUIRE_TEST_SERVER();
        QVERIFY(dir_.isValid());
        sqlitePath_ = dir_.filePath("schema.db");
        QFile schema(QStringLiteral(SOURCE_DATA_DIR "/schema.sql"));
        QVERIFY(schema.open(QIODevice::ReadOnly));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(sqlitePath_).constData(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, schema.readAll().constData(), nullptr, nullptr, &error);
        const QString message = QString::fromUtf8(error);
        sqlite3_free(error);
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
        sqlite_ = SqliteEngine::openFile(sqlitePath_, 3);
        QVERIFY(sqlite_->isOpen());

        // The server database is created with the Empty option, so it holds only what
        // schema-postgresql.sql creates.
        server_ = std::make_unique<TestServerDatabase>(TestServerDatabase::Empty);
        QVERIFY2(server_->isReady(), qPrintable(server_->error()));
        QString scriptError;
        QVERIFY2(server_->runScript(SOURCE_DATA_DIR "/schema-postgresql.sql", &scriptError),
                 qPrintable(scriptError));
        pg_ = PgEngine::open(server_->connInfo(), 3);
        QVERIFY2(pg_->isOpen(), qPrintable(pg_->lastError()));
    }

    void cleanupTestCase() {
        pg_.reset();
        server_.reset();
    }

    // removeOne returns false when the counter table is missing, so the server must have it. Both
    // lists are sorted by name and compared in order.
    void sameTablesAndColumns() {
        const QStringList tables = sqliteTables("table");
        QStringList serverTables = pgTables("BASE TABLE");
        // The server keeps the running receipt numbers every desk shares; the local file keeps
        // its one in Config.ini.
        QVERIFY(serverTables.removeOne("tb_receiptnocounter"));
        QCOMPARE(serverTables, tables);
        // Without this check, two empty lists would pass.
        QVERIFY(tables.contains("tb_receiptmain"));
        for (const QString& table : tables)
            QCOMPARE(pgColumns(table), sqliteColumns(table));
    }

    // "where 1 = 0" returns only the field names. They are lowered because SQLite keeps the case
    // of schema.sql.
    void sameViewsWithTheSameColumns() {
        const QStringList views = sqliteTables("view");
        QCOMPARE(pgTables("VIEW"), views);
        QCOMPARE(views, QStringList{"vb_student"});
        for (const QString& view : views) {
            AdoQuery local, server;
            QVERIFY(sqlite_->select(local, "select * from " + view + " where 1 = 0"));
            QVERIFY(pg_->select(server, "select * from " + view + " where 1 = 0"));
            QCOMPARE(server.FieldNames().join(',').toLower(),
                     local.FieldNames().join(',').toLower());
        }
    }

    // Locally, origin 'c' keeps only indexes made by CREATE INDEX, with columns in seqno order. On
    // the server, primary key indexes and expression indexes (indexprs not null) are left out.
    // unnest with ordinality keeps key order, giving strings like "tb_receiptmain(receiptno)
    // unique".
    void sameIndexes() {
        // table(columns) and "unique", for the indexes made by CREATE INDEX on columns. The
        // server's indexes on folded texts (what the local file's NOCASE indexes give by
        // themselves) are not compared.
        const QStringList local = firstColumn(
            *sqlite_, "select lower(m.name || '(' || (select group_concat(name, ',') from "
                      "(select name from pragma_index_info(l.name) order by seqno)) || ')' || "
                      "case l.\"unique\" when 1 then ' unique' else '' end) "
                      "from sqlite_master m, pragma_index_list(m.name) l "
                      "where m.type = 'table' and l.origin = 'c' order by 1");
        const QStringList server = firstColumn(
            *pg_,
            "select t.relname || '(' || (select string_agg(a.attname::text, ',' order by k.n) "
            "from unnest(x.indkey) with ordinality k(attnum, n) "
            "join pg_attribute a on a.attrelid = t.oid and a.attnum = k.attnum) || ')' || "
            "case when x.indisunique then ' unique' else '' end "
            "from pg_index x join pg_class t on t.oid = x.indrelid "
            "join pg_namespace s on s.oid = t.relnamespace "
            "where s.nspname = 'public' and not x.indisprimary and x.indexprs is null "
            "order by 1");
        QCOMPARE(server, local);
        QVERIFY(local.contains("tb_receiptmain(receiptno) unique"));
    }

    // "order by 1, 2" makes both engines return rows in the same order. Cells are then compared as
    // text, position by position.
    void sameDeliveredRows() {
        for (const QString& table : sqliteTables("table")) {
            AdoQuery local, server;
            const QString sql = "select * from " + table + " order by 1, 2";
            QVERIFY2(sqlite_->select(local, sql), qPrintable(sqlite_->lastError()));
            QVERIFY2(pg_->select(server, sql), qPrintable(pg_->lastError()));
            QCOMPARE(server.RecordCount(), local.RecordCount());
            for (int r = 0; r < local.RecordCount(); ++r)
                for (int c = 0; c < local.FieldCount(); ++c)
                    QCOMPARE(cellText(server.value(r, c)), cellText(local.value(r, c)));
        }
        // The delivered print setting must keep its \r\n line breaks on the server.
        AdoQuery remark;
        QVERIFY(pg_->select(remark, "select BottomRemark from tb_PrintSetting"));
        QVERIFY(remark.value(0, 0).toString().contains("\r\n"));
    }

    // Both engines: IDs are given in order, text matches ignoring the case of A-Z only, and a
    // receipt number is taken in any letter case.
    void textComparesIgnoringTheCaseOfAToZ() {
        for (DbConnection* conn : both()) {
            QVERIFY(conn->beginWrite());
            QCOMPARE(conn->exec("insert into tb_School(Name) values (?), (?), (?)",
                                {"Abc", "aBC", "Äbc"}),
                     3);
            // The third of three new rows gets ID 3, which shows IDs are given in order from 1 in
            // the empty table.
            QCOMPARE(conn->lastInsertId(), qint64(3));
            // 'ABC' matches "Abc" and "aBC" but not "Äbc", giving 2.
            QCOMPARE(firstColumn(*conn, "select count(*) from tb_School where Name = 'ABC'"),
                     QStringList{"2"});
            QCOMPARE(firstColumn(*conn, "select count(*) from tb_School where Name like 'ab%'"),
                     QStringList{"2"});
            // Ä and ä are not folded, so nothing matches.
            QCOMPARE(firstColumn(*conn, "select count(*) from tb_School where Name = 'äBC'"),
                     QStringList{"0"});
            // "Abc" and "aBC" fall into one group and "Äbc" into another, giving 2.
            QCOMPARE(firstColumn(*conn, "select count(*) from "
                                        "(select Name from tb_School group by Name) g"),
                     QStringList{"2"});
            // LCase folds only A-Z too.
            QCOMPARE(firstColumn(*conn, "select LCase(Name) from tb_School order by ID"),
                     (QStringList{"abc", "abc", "Äbc"}));
            QCOMPARE(conn->exec("insert into tb_ReceiptMain(ReceiptNO) values ('SJ-a1')"), 1);
            // The second receipt number differs only in letter case, so the unique index on
            // ReceiptNO refuses it and exec returns -1.
            QCOMPARE(conn->exec("insert into tb_ReceiptMain(ReceiptNO) values ('sj-A1')"), -1);
            // Rolling back leaves both databases as delivered for any later slot.
            QVERIFY(conn->rollback());
        }
    }
};

QTEST_MAIN(TestSchema)
#include "tst_schema.moc"
