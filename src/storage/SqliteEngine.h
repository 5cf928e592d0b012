#pragma once
#include "storage/DbEngine.h"

// The local database file through SQLite's own interface.
namespace SqliteEngine {
// Opens the file named by a connection string "Provider=QSQLITE;Data Source=<file>;".
std::unique_ptr<DbConnection> open(const QString& connString, int timeoutSeconds);
// Opens an existing database file for reading and writing; it is never created.
std::unique_ptr<DbConnection> openFile(const QString& path, int timeoutSeconds);
const DbDialect& dialect();
} // namespace SqliteEngine
