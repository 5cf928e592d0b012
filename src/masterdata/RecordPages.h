#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

// A grid of records read a page at a time, sorted by the database: a screen reads what it
// shows, never the whole table. Pages follow each other by key (the sort value and the record ID
// of the last row read), so a page costs the same wherever it lies.

// Where a grid's records come from: a table or view, its ID field and the fields of grid
// columns 1, 2, ... (column 0 is the running number the grid writes itself).
struct RecordSource {
    QString from;             // " from vb_Student "
    QString idField;          // "aID"
    QStringList fields;       // the ID field first
    bool newestFirst = false; // the order before any caption click: ID descending
};

// The order of a grid: by one field (an index into fields) with the ID after it, or by ID alone
// (field -1). NULLs come after every value when ascending, first when descending.
struct RecordOrder {
    int field = -1;
    bool descending = false;
};

// One row read: its ID, the value it is sorted by and the texts of the fields. Sorted by a
// caption, the running number stays with its record: `number` is the record's place in the
// source's own order (0 in that order itself, where the place in the grid is the number).
struct RecordRow {
    qint64 id = 0;
    QVariant sortValue;
    QStringList texts;
    qint64 number = 0;
};

// The rows after `after` (or the first ones), at most `limit`. Nothing when the select failed
// (reported by the database layer).
std::optional<QVector<RecordRow>> ReadRecordPage(const RecordSource& source,
                                                 const RecordOrder& order,
                                                 const std::optional<RecordRow>& after, int limit);
// The one record with this ID; nothing when it is gone or the select failed.
std::optional<RecordRow> ReadRecord(const RecordSource& source, const RecordOrder& order,
                                    qint64 id);
// How many records come before `row` in the order (where a new record goes in the grid).
std::optional<qint64> CountRecordsBefore(const RecordSource& source, const RecordOrder& order,
                                         const RecordRow& row);
// All records, one aggregate statement; nothing when it failed.
std::optional<qint64> CountRecords(const RecordSource& source);

// The statement and its values, as ReadRecordPage runs it (also for the benches).
struct RecordStatement {
    QString sql;
    QVariantList binds;
};
RecordStatement RecordPageStatement(const RecordSource& source, const RecordOrder& order,
                                    const std::optional<RecordRow>& after, int limit);
// The highest record ID (the record added last on this desk); nothing when empty or failed.
std::optional<qint64> NewestRecordId(const RecordSource& source);
