#pragma once
#include <QString>
#include <QVariantList>
#include <functional>

class AdoQuery;
class DbConnection;
class DbTransaction;

// The audit log's hash chain. Each row's RowHash is the SHA-256 (hex) of its content and of the
// hash of the row before it in ID order, so changing a row, or removing one from the middle,
// breaks the chain at that point. Rows are appended one at a time while no other desk appends:
// the server takes a lock for it inside the appending transaction (the local file is locked by
// its write transaction already), then the ID, then the previous row's hash.
namespace AuditChain {

// One row's content as the hash covers it.
struct Row {
    qint64 id = 0;
    QString logTime, userName, desk, action, target, detail;
};

// The row's hash after `previousHash` (empty for the first row). Every field is written with
// its length before it, so no two different rows give the same text to hash; an absent value
// counts as an empty text.
QString RowHash(const QString& previousHash, const Row& row);

// The statements of one transaction, on whichever handle the caller holds it.
struct Writer {
    std::function<int(const QString&, const QVariantList&)> exec;
    std::function<bool(AdoQuery&, const QString&, const QVariantList&)> select;
    bool onServer = false;
};
Writer On(DbTransaction& tx);
Writer On(DbConnection& db);

// Appends `row` (its id is given here) with its hash; false when a statement failed.
bool AppendRow(const Writer& writer, Row row);

// Appends the rows of `sourceTable` (a table with the log's columns) whose ID lies beyond the
// highest ID of tb_AuditLog, with their IDs and content, each hashed anew after the row before
// it. Returns the number of rows carried, -1 on failure.
int CarryRows(DbConnection& db, const QString& sourceTable);

// How far a chaining has come: the last ID hashed and the highest ID of the log.
using ChainProgress = std::function<void(qint64 lastId, qint64 highestId)>;

// A log written before rows were chained (its first row has no hash) gets every row's hash
// computed once, in ID order, `progress` told after each slice. The refusal of updates is
// lifted for that within the caller's transaction only (on the server that needs the owner);
// a chaining cut short leaves the log as it was when the transaction rolls back. Returns the
// number of rows chained (0 when the log was chained already), -1 on failure.
qint64 ChainUnchainedLog(DbConnection& db, const ChainProgress& progress = {});

// Walks the chain in ID order a slice at a time (call step() until done()), so a large log is
// checked with progress shown between slices.
class Check {
public:
    enum class Outcome { Running, Whole, Changed, Missing, Failed };

    bool step(int sliceRows = 20000); // false when a select failed
    bool done() const { return outcome_ != Outcome::Running; }
    Outcome outcome() const { return outcome_; }
    qint64 checkedRows() const { return checked_; }
    qint64 lastCheckedId() const { return lastId_; }
    // The first row where the chain breaks; for Missing, the IDs absent before it.
    const Row& brokenRow() const { return broken_; }
    qint64 missingFrom() const { return lastId_ + 1; }
    qint64 missingTo() const { return broken_.id - 1; }
    // What the user is told when done.
    QString resultText() const;
    // The highest ID now, for a progress bar's range (0 for an empty log, -1 on failure).
    static qint64 HighestId();

private:
    Outcome outcome_ = Outcome::Running;
    qint64 checked_ = 0;
    qint64 lastId_ = 0;
    QString lastHash_;
    Row broken_;
};

} // namespace AuditChain
