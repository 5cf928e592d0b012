#pragma once
#include <QString>
#include <QStringList>

class DbConnection;

// The program's database on a PostgreSQL server, as the delivered schema-postgresql.sql makes
// it, compared with a server database and with the contents list of a pg_dump file.
namespace ServerSchema {

// The statements of schema-postgresql.sql without its own BEGIN and COMMIT, to run inside the
// caller's transaction. Empty when the file cannot be read.
QString ScriptInCallersTransaction();

// Names (lower case) of the tables and functions the server schema makes, read from the
// script. The tables include those only the server has.
QStringList TableNames();
QStringList FunctionNames();

// One line for each way the database on `conn` (its current schema) differs from the
// program's: missing or unknown tables and views, missing or unknown columns of the tables
// and views the local file has too, any trigger. Empty when it is the program's.
QStringList Differences(DbConnection& conn);

// The script's CREATE TABLE statements of the tables of `laterTables` ("tb_Refund") the database
// on `conn` (its current schema) lacks: a database made by an earlier version gains the tables
// added since (their indexes follow with MissingIndexStatements).
QStringList MissingTableStatements(DbConnection& conn, const QStringList& laterTables);

// The script's CREATE INDEX statements for the indexes the database on `conn` (its current
// schema) lacks by name: a database made by an earlier version gains the indexes added since.
QStringList MissingIndexStatements(DbConnection& conn);

// The statements that give a database on `conn` made by an earlier version the columns of
// `laterColumns` ("tb_Student.Inactive") it lacks, as the script defines them, and then make
// again each view of the script that lacks columns (the added ones come last in the view).
QStringList MissingColumnStatements(DbConnection& conn, const QStringList& laterColumns);

// The same for the contents of a dump as `pg_restore --list` prints them: its tables, views
// and functions must be the program's, and it may hold no trigger, rule or policy. The tables
// of `addedLater` may be missing (a dump of an earlier version; the restore adds them).
QStringList DumpListDifferences(const QString& list, const QStringList& addedLater = {});
// The tables (lower case) such a list holds.
QStringList DumpListTables(const QString& list);

} // namespace ServerSchema
