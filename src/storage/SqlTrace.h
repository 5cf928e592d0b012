#pragma once
#include <QByteArray>

// A record of every statement the program runs, for rerunning them by hand: when the
// environment variable RECEIPTDESK_SQL_TRACE names a file, each statement is appended to it as
// one line of SQL with its values written in and a closing ';', so `sqlite3 Data.db < file` or
// `psql -f file` runs the same work. No connection's password is written, nor the values of a
// write to the users' table (their password hashes).
namespace SqlTrace {
// Whether statements are recorded; the environment is read once.
bool enabled();
// Appends one statement (its values already written in). Call only when enabled().
void record(const QByteArray& statement);
} // namespace SqlTrace
