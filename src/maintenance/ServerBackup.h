#pragma once
#include "maintenance/ServerSettings.h"

#include <QString>

// Backup and restore of a server database through PostgreSQL's own tools: pg_dump in its
// custom format, pg_restore in one transaction. The tools are run as child processes with an
// argument list (no shell); the password reaches them only through PGPASSWORD in the child's
// environment, never on a command line.
namespace ServerBackup {

// The tool of the PostgreSQL 15 client (/usr/lib/postgresql/15/bin), else the one on PATH;
// empty when there is none.
QString ToolPath(const QString& name);

// Dumps the database of `server` into `target`, an existing empty file (its permissions are
// kept). False, with the reason, when pg_dump fails.
bool DumpTo(const ServerSettings& server, const QString& target, QString* why = nullptr);

// Replaces the contents of the database of `server` by the dump `source`. The file must be a
// pg_dump of this program's database (its contents list is checked first); pg_restore then
// runs in one transaction, so a failed restore leaves the database as it was. Afterwards the
// server's schema is compared with the program's. False, with the reason, on any failure.
bool RestoreFrom(const ServerSettings& server, const QString& source, QString* why = nullptr);

} // namespace ServerBackup
