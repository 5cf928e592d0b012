#pragma once
#include <QString>
#include <QStringList>

// A database file this program did not create (an older copy of the desk, another tool) may
// hold the program's tables but lack the views, indexes, columns and rows the program relies
// on. Completing it adds what is missing and never changes an existing row.
namespace DatabaseCompletion {

struct Plan {
    QStringList added;      // one line per thing to add, for the user ("视图 vb_Student")
    QStringList statements; // the statements that add them, in order
    QStringList refusals;   // what is missing and cannot be added; then nothing is done
};

// What the database file at `path` lacks of the delivered schema.sql and its required rows.
// Only reads the file. A file that cannot be read gives a refusal.
Plan PlanFor(const QString& path);

// Only the columns and tables that later versions added to the tables older files already have
// (those files are still this program's database, e.g. a backup taken before): what `path` lacks of
// them. Only reads the file.
QStringList LaterColumns(); // "tb_ReceiptMain.Voided", ...
QStringList LaterTables();  // tables later versions added, with their indexes and triggers
Plan LaterColumnsPlanFor(const QString& path);

// Runs the plan's statements on `path` in one transaction: all of them or, with `error` set,
// none.
bool Apply(const QString& path, const Plan& plan, QString* error = nullptr);

} // namespace DatabaseCompletion

// At start on the local database file (the server kind is left alone): when something is
// missing, copies the file into the backup folder, completes it and says once what was added.
// Returns the text shown when the file cannot be used, empty when it can.
QString CompleteDatabaseAtStart();
