#pragma once
#include <QString>
#include <QStringList>

// Direct checks and copies of database files through the SQLite library, outside the
// program's connections: a backup must be a consistent copy, and a file offered for restore
// must be looked at without ever being written.
namespace SqliteFile {

// Tables every database of this program has.
const QStringList& RequiredTables();

// Empty when the file exists, opens read-only as a database and has our tables (but tb_User,
// which the completion at start adds); otherwise a short reason for the user. The check made
// at start.
QString ProblemWith(const QString& path);

// Makes `path`, the program's own copy of a file chosen for restore (with the copy of the
// file's "-wal" or "-journal" beside it when the file had one), into a plain database in
// rollback-journal mode holding what SQLite reads from the chosen file, and checks it: empty
// when it is a sound database whose tables, views, columns and triggers are this program's;
// otherwise the reasons for the user. It writes `path` and may create journals beside it.
QString PrepareRestoreCopy(const QString& path);

// Copies the database `source` into the new file `target` with SQLite's online backup, so the
// copy is consistent even while the database is being written. `target` must be missing or
// an empty file (such as a freshly made temporary file); it is removed again on failure.
bool BackupTo(const QString& source, const QString& target, QString* error = nullptr);

} // namespace SqliteFile
