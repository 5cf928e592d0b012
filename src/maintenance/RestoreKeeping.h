#pragma once
#include <QMap>
#include <QString>
#include <QVector>

class DbConnection;

// What a restore keeps of the database it replaces, on either engine: the audit log is never
// rolled back and a running receipt number never moves backward. Every function works on the
// connection it is given, so the caller decides the transaction (the local restore works on the
// copy that is about to replace the database, the server restore on a connection of its own).
namespace RestoreKeeping {

// Appends to tb_AuditLog the rows of `sourceTable` (a table with the log's columns: the log of
// the replaced database) whose ID lies beyond the highest ID in tb_AuditLog, with their IDs and
// content, hashed anew after the last row of tb_AuditLog (chained first if it never was).
// Returns the number of rows carried, -1 on failure (db.lastError() says why).
int CarryNewerLogRows(DbConnection& db, const QString& sourceTable);

// Appends the restore's own row: who restored which file, and which file keeps the replaced
// database.
bool AppendRestoreRow(DbConnection& db, const QString& restoredFile, const QString& keptBackup,
                      int carriedRows);

// The highest running number that follows `customPrefix` and then `dateDigits` digits (a date
// part of any day, or 0 for none) in a stored receipt or refund number or an audit-log target;
// -1 when there is none, -2 when a select failed.
qint64 HighestRunningNumber(DbConnection& db, const QString& customPrefix, int dateDigits);

// The running number to go on with: the largest of the two texts' values and highestUsed + 1,
// as wide as the wider text (zero-padded). Texts that are no running number are passed over;
// empty when nothing gives a number.
QString KeptRunningNumber(const QString& before, const QString& restored, qint64 highestUsed);

// The server's running numbers, by prefix (tb_ReceiptNOCounter). The keys are the prefixes in
// lower case, as the table compares them; each value is {prefix as stored, running number}.
struct Counter {
    QString prefix;
    QString runningNumber;
};
using Counters = QMap<QString, Counter>;
bool ReadCounters(DbConnection& db, Counters& counters);
// Moves every counter of `before`, of the restored table and of `todaysPrefix` to
// KeptRunningNumber of its values before and after the restore and the numbers the database
// holds under that prefix. `todaysBeginNum` stands for a prefix without a row (the desk's own
// running number, as a store would start from it).
bool KeepCounters(DbConnection& db, const Counters& before, const QString& todaysPrefix,
                  const QString& todaysBeginNum);
// The same for several rules at once (the receipt rule and the refund rule): each of `todays`
// is a prefix of today with the desk's running number for it.
bool KeepCounters(DbConnection& db, const Counters& before, const QVector<Counter>& todays);

} // namespace RestoreKeeping
