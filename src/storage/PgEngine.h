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

// The libpq connection string for the settings; empty parts are left to libpq's defaults.
QString connInfo(const QString& dataSource, const QString& database, const QString& user,
                 const QString& password);

// "服务器：host，数据库：name", for messages (never the password); no host is this machine.
QString describe(const QString& dataSource, const QString& database);

std::unique_ptr<DbConnection> open(const QString& connInfo, int timeoutSeconds);
const DbDialect& dialect();

void closeIdleConnections();

} // namespace PgEngine
