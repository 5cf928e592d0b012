#pragma once

class DbConnection;

// A restore recreates the tables without their rights (pg_restore runs without privileges, so
// that a dump from another server's roles restores at all), and the owner's default privileges
// would then hand the desks' role every right on every table, the audit log included. The
// rights other roles held on the tables, views and ID counters before the restore are kept in a
// table of the session and put back afterwards, exactly.
namespace ServerGrants {
// Before the restore, on the connection that outlives it.
bool Keep(DbConnection& keeper);
// After the restore, inside its closing transaction: every role that held a right before holds
// exactly the rights it held, on every relation that exists again.
bool PutBack(DbConnection& keeper);
} // namespace ServerGrants
