#pragma once
#include "maintenance/ServerSettings.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// Moving a desk's data up: the whole local database (Data/Data.db) is copied into an empty
// PostgreSQL database in one transaction, checked there before it commits, and only then the
// settings switch to the server. The local file is only read.

// What the check found for one table: its rows, and for tables holding money the total of
// each money column, on both sides.
struct MovedTable {
    QString table;
    qint64 localRows = 0;
    qint64 serverRows = 0;
    struct Money {
        QString column;
        double local = 0;
        double server = 0;
    };
    QVector<Money> money;
    bool matches() const;
};

struct MoveResult {
    bool verified = false; // copied, checked equal and committed
    QString error;         // why not, for the user
    QVector<MovedTable> tables;
    qint64 rows = 0;
    qint64 elapsedMs = 0;
};

// Told which table is being copied and how many rows of all are done.
using MoveProgress = std::function<void(const QString& table, qint64 done, qint64 total)>;

// Copies the local database into the server database of `server`, which must be empty: the
// server schema is made there, every table's rows are copied with their IDs, the identity
// counters are set past the highest ID, and rows and money totals are compared per table.
// Nothing is left on the server unless all of it succeeded. Settings are not changed.
MoveResult CopyLocalDatabaseToServer(const ServerSettings& server,
                                     const MoveProgress& progress = {});

// CopyLocalDatabaseToServer, then, when verified, SwitchToServer. A verified copy whose
// settings could not be written has verified set and the error telling so.
MoveResult MoveLocalDatabaseToServer(const ServerSettings& server,
                                     const MoveProgress& progress = {});

// The check per table and the time taken, one line each, for the user.
QStringList MoveReportLines(const MoveResult& result);
