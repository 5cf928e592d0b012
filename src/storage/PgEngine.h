#pragma once
#include "storage/DbEngine.h"

#include <functional>

class QObject;

// A PostgreSQL server through libpq. Connections are kept for reuse between calls (opening one
// costs a round of authentication); one that broke or is inside a transaction is never reused.
// A read outside a transaction whose session was found gone is read again on a new session;
// a write that was under way is not (it is reported as failed, and never stored twice).
namespace PgEngine {

// "host", "host:port", "[v6 address]:port"; a path starting with / names the folder of the
// server's socket.
struct ServerAddress {
    QString host;
    QString port;
};
ServerAddress splitDataSource(const QString& dataSource);

// How the connection is secured: libpq's sslmode ("disable", "prefer", "require",
// "verify-ca", "verify-full") and the file of the certificate authority that signed the
// server's certificate (sslrootcert). Empty parts are libpq's defaults (prefer; ~/.postgresql/
// root.crt).
struct TlsSettings {
    QString sslMode;
    QString sslRootCert;
};

// The libpq connection string for the settings; empty parts are left to libpq's defaults. With
// no password libpq looks in the password file (PGPASSFILE, else ~/.pgpass).
QString connInfo(const QString& dataSource, const QString& database, const QString& user,
                 const QString& password, const TlsSettings& tls = {});

// "服务器：host，数据库：name", for messages (never the password); no host is this machine.
QString describe(const QString& dataSource, const QString& database);

std::unique_ptr<DbConnection> open(const QString& connInfo, int timeoutSeconds);
const DbDialect& dialect();

void closeIdleConnections();

// The name every session of this desk gives the server (application_name): "ReceiptDesk@" and
// the machine's host name, the desk's name in the audit log. A restore lists the other desks
// by it.
QString applicationName();

// When the server ended this desk's sessions on an administrator's command (a restore on
// another desk ends them all, SQLSTATE 57P01), `handler` runs once for that ending, queued to
// the thread of `context`: never inside the statement or transaction that found it. Sessions
// are found ended when next used, or by checkIdleConnections.
void setSessionEndedHandler(QObject* context, std::function<void()> handler);

// Reads what the server sent to the kept idle sessions (no round trip): ended ones are dropped
// and an administrator's ending is told to the handler.
void checkIdleConnections();

// Whether another session holds the desks' write lock (a store under way, or a restore, which
// holds it from its start to its end); also true when that cannot be read.
bool writeLockTaken(DbConnection& conn);

} // namespace PgEngine
