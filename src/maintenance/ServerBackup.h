#pragma once
#include "maintenance/ServerSettings.h"

#include <QString>
#include <QStringList>

// Backup and restore of a server database through PostgreSQL's own tools: pg_dump in its
// custom format, pg_restore in one transaction. The tools are run as child processes with an
// argument list (no shell); the password reaches them only through PGPASSWORD in the child's
// environment, never on a command line, and the desk's TLS settings through PGSSLMODE and
// PGSSLROOTCERT. What the tools say on failure is put in Chinese words (ServerMessages.h).
namespace ServerBackup {

// The tool of the PostgreSQL 15 client (/usr/lib/postgresql/15/bin), else the one on PATH;
// empty when there is none.
QString ToolPath(const QString& name);

// Dumps the database of `server` into `target`, an existing empty file (its permissions are
// kept). False, with the reason, when pg_dump fails.
bool DumpTo(const ServerSettings& server, const QString& target, QString* why = nullptr);

// The other connections to the database of `server` (this program's own kept connections
// should be closed first), one line each: program (a desk by its machine's name, 收费台 PC-2),
// address (本机 for this machine's socket) and user. False, with the reason, when they cannot
// be listed.
// Whether the database server in use may be in the middle of a restore: the desks' write lock
// is held (a restore holds it from start to end; a store holds it briefly), or the server
// cannot be asked. A desk whose sessions a restore ended reads its data again only after.
bool RestoreUnderWay();

// A session's application_name as the list names it: this program's desks by their machine.
QString SessionProgramText(const QString& applicationName);

bool OtherSessions(const ServerSettings& server, QStringList& sessions, QString* why = nullptr);

// Replaces the contents of the database of `server` by the dump `source`. The file must be a
// pg_dump of this program's database (its contents list is checked first). The restore takes
// the database for itself: it holds the desks' write lock, ends every other connection to the
// database, and runs pg_restore in one transaction, so a failed restore leaves the database as
// it was. The citext extension is created only when missing and is left out of the restore, so
// whoever owns it, the restore needs no rights on it. Afterwards the log rows newer than the
// dump's are carried over, the running numbers kept (RestoreKeeping.h), the restore's row
// (naming `keptBackup`) appended, and the schema compared with the program's. False, with the
// reason, on any failure.
bool RestoreFrom(const ServerSettings& server, const QString& source, const QString& keptBackup,
                 QString* why = nullptr);

} // namespace ServerBackup
