#pragma once
#include "audit/AuditChain.h"

#include <QString>
#include <QStringList>
#include <QVector>

class DbConnection;

// A database file this program did not create (an older copy of the desk, another tool) may
// hold the program's tables but lack the views, indexes, columns and rows the program relies
// on. Completing it adds what is missing; of the existing rows it changes only the keys the
// counter matches, which it writes half-width (HalfWidth.h).
namespace DatabaseCompletion {

struct Plan {
    QStringList added; // one line per thing to add or change, for the user ("视图 vb_Student")
    QStringList statements; // the statements that do it, in order
    QStringList refusals;   // what is missing and cannot be added; then nothing is done
    QStringList keptKeys;   // keys left full-width: half-width they would equal another row's
    int foldedKeys = 0;     // keys the statements write half-width
    int rewrittenDates = 0; // receipt dates the statements write in the program's form
    int unreadableDates = 0; // receipt dates in no form the program reads, left as they are
};

// A stored key (a student number or a course-item code) of one record.
struct KeyRecord {
    qint64 id = 0;
    QString key;
    QString name; // the student's or item's name, for the report
};
// What writing the keys half-width does to a table's records: the records whose key changes,
// with the new key, and those left as they are because their half-width key would equal
// another record's (letters A-Z without regard to case, as the keys are compared).
struct KeyFolding {
    struct Change {
        KeyRecord record;
        QString halfWidth;
    };
    QVector<Change> changes;
    QVector<KeyRecord> kept;
};
KeyFolding PlanKeyFolding(const QVector<KeyRecord>& records);

// What the database file at `path` lacks of the delivered schema.sql and its required rows.
// Only reads the file. A file that cannot be read gives a refusal.
Plan PlanFor(const QString& path);

// Only the columns and tables that later versions added to the tables older files already have
// (those files are still this program's database, e.g. a backup taken before): what `path` lacks of
// them. Only reads the file.
QStringList LaterColumns(); // "tb_ReceiptMain.Voided", ...
QStringList LaterTables();  // tables later versions added, with their indexes and triggers
Plan LaterColumnsPlanFor(const QString& path);

// The later tables a server database of an earlier version is given whole (the refunds); the
// log, with its guard, is the server's from its first version.
QStringList LaterServerTables();
// What a server database on `conn` made by an earlier version lacks of the later tables, the
// later columns (with the views that show them) and of the indexes, as the statements that add
// it.
QStringList LaterServerStatements(DbConnection& conn);

// Runs the plan's statements on `path` in one transaction: all of them or, with `error` set,
// none.
bool Apply(const QString& path, const Plan& plan, QString* error = nullptr);

} // namespace DatabaseCompletion

// At start on the local database file: when something is missing, copies the file into the
// backup folder, completes it and says once what was added. A server database made by an
// earlier version gains the columns, view columns and indexes added since, and its keys are
// written half-width. A log kept before its rows were chained is chained in one transaction,
// `progress` told after each slice (an interrupted chaining is done again at the next start).
// Returns the text shown when the database cannot be used, empty when it can.
QString CompleteDatabaseAtStart(const AuditChain::ChainProgress& progress = {});
