#pragma once
#include "storage/DbEngine.h"

// A PostgreSQL server through libpq. Connections are kept for reuse between calls (opening one
// costs a round of authentication); one that broke or is inside a transaction is never reused.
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

} // namespace PgEngine
