/*
 * Builds and verifies the audit log's hash chain over tb_AuditLog. Appends go through a Writer
 * that wraps either a transaction or a connection. AppendRow takes the server's append lock, picks
 * the next ID, reads the hash of the row below that ID, and inserts the row with the hash computed
 * from both. CarryRows copies rows from another table past the log's highest ID and chains them on
 * the same way. ChainUnchainedLog hashes an older log in slices, with the update triggers lifted
 * inside the caller's transaction. Check walks the stored chain slice by slice, recomputing each
 * hash from the previous row's stored hash.
 */
#include "audit/AuditChain.h"

#include "storage/ADOHelper.h"
#include "storage/DbEngine.h"
#include "storage/PgEngine.h"

#include <QCryptographicHash>

namespace AuditChain {

namespace {

// The server's lock that keeps appends in ID order ("AUDT"); held until the transaction ends.
constexpr qint64 kAppendLockKey = 0x41554454;
// Rows hashed per update while an older log is chained.
constexpr int kChainSliceRows = 500;

// Every select and insert here shares this column order: rowFrom reads positions 0 to 6 as the
// Row, and Check reads the stored hash at position 7.
const QString kColumns =
    QStringLiteral(" ID, LogTime, UserName, Desk, Action, Target, Detail, RowHash ");

// Each field goes in as its UTF-8 byte length in decimal, a colon, then the bytes. For example,
// "ab" then "c" hashes "2:ab1:c", while "a" then "bc" hashes "1:a2:bc", so moving text across a
// field boundary changes the hash.
void addField(QCryptographicHash& hash, const QString& value) {
    const QByteArray bytes = value.toUtf8();
    hash.addData(QByteArray::number(bytes.size()));
    hash.addData(QByteArrayView(":"));
    hash.addData(bytes);
}

// Maps a result row in kColumns order (the ID, then six texts) to a Row; the stored hash at
// position 7 is left to the caller.
Row rowFrom(const DbRow& values) {
    return {values.value(0).toLongLong(), values.text(1), values.text(2), values.text(3),
            values.text(4),               values.text(5), values.text(6)};
}

// The same mapping for row r of a fetched query.
Row rowFrom(const AdoQuery& rows, int r) {
    const auto text = [&](int c) { return rows.value(r, c).toString(); };
    return {rows.value(r, 0).toLongLong(), text(1), text(2), text(3), text(4), text(5), text(6)};
}

// On the local file this succeeds without running a statement. On the server,
// pg_advisory_xact_lock waits until no other transaction holds the key and keeps it until this
// transaction ends, so the ID and the previous hash read after it cannot change before the insert.
bool lockAppends(const Writer& writer) {
    AdoQuery locked;
    return !writer.onServer ||
           writer.select(locked, QStringLiteral(" select pg_advisory_xact_lock(%1) ")
                                     .arg(kAppendLockKey),
                         {});
}

// The ID the next row gets: past every row, and past the IDs the engine handed out before (a
// row of the local file's log never reuses an ID; the server's counter moves on).
bool nextId(const Writer& writer, qint64& id) {
    // On the server, nextval advances the sequence even when the transaction later rolls back, so
    // such an ID is skipped. greatest with max(ID)+1 keeps the new ID above rows inserted with
    // their own IDs, as CarryRows does. On the local file, sqlite_sequence holds the highest ID
    // handed out: seq 40 with max(ID) 37 gives 41.
    const QString sql =
        writer.onServer
            ? QStringLiteral(" select greatest(nextval(pg_get_serial_sequence('tb_auditlog', 'id')), "
                             " coalesce((select max(ID) from tb_AuditLog), 0) + 1) ")
            : QStringLiteral(" select max(coalesce((select seq from sqlite_sequence "
                             " where name = 'tb_AuditLog'), 0), "
                             " coalesce((select max(ID) from tb_AuditLog), 0)) + 1 ");
    AdoQuery next;
    // Anything other than exactly one row counts as a failure and leaves id untouched.
    if (!writer.select(next, sql, {}) || next.RecordCount() != 1)
        return false;
    id = next.value(0, 0).toLongLong();
    return true;
}

// Takes the hash of the nearest lower ID, not of id-1, so gaps from skipped IDs still chain. No
// lower row means this is the first row, and it chains from an empty hash.
bool hashBefore(const Writer& writer, qint64 id, QString& hash) {
    AdoQuery last;
    if (!writer.select(last,
                       QStringLiteral(" select RowHash from tb_AuditLog where ID < ? "
                                      " order by ID desc limit 1 "),
                       {id}))
        return false;
    hash = last.RecordCount() == 1 ? last.value(0, 0).toString() : QString();
    return true;
}

// Succeeds only when exactly one row was inserted.
bool insertRow(const Writer& writer, const Row& row, const QString& hash) {
    return writer.exec(QStringLiteral(" insert into tb_AuditLog (%1) values (?, ?, ?, ?, ?, ?, ?, ?) ")
                           .arg(kColumns),
                       {row.id, row.logTime, row.userName, row.desk, row.action, row.target,
                        row.detail, hash}) == 1;
}

// Decided by whether the connection's dialect is the very object that PgEngine::dialect() returns.
bool onServer(const DbConnection& db) {
    return &db.dialect() == &PgEngine::dialect();
}

// The local file has no way to switch a trigger off: the update refusal is dropped and made
// again from its own text, inside the transaction.
struct UpdateRefusal {
    QString name;
    QString sql;
};

// On the server, one statement disables every user trigger on the table. On the local file, each
// trigger whose text contains "before update" is recorded with its creating SQL and then dropped.
// Double quotes in its name are doubled so the name stays one quoted identifier. A failure part
// way returns false after the earlier drops were already made in the transaction.
bool liftUpdateRefusal(DbConnection& db, QVector<UpdateRefusal>& lifted) {
    if (onServer(db))
        return db.exec(QStringLiteral(" alter table tb_AuditLog disable trigger user ")) >= 0;
    AdoQuery triggers;
    if (!db.select(triggers, QStringLiteral(" select name, sql from sqlite_master where "
                                            " type = 'trigger' and tbl_name = 'tb_AuditLog' "
                                            " and sql like '%before update%' ")))
        return false;
    for (int r = 0; r < triggers.RecordCount(); ++r) {
        lifted.push_back({triggers.value(r, 0).toString(), triggers.value(r, 1).toString()});
        if (db.exec(QStringLiteral(" drop trigger \"%1\" ")
                        .arg(lifted.back().name.replace(u'"', QStringLiteral("\"\"")))) < 0)
            return false;
    }
    return true;
}

// Recreates each dropped trigger from its recorded text, in the order the triggers were dropped.
bool restoreUpdateRefusal(DbConnection& db, const QVector<UpdateRefusal>& lifted) {
    if (onServer(db))
        return db.exec(QStringLiteral(" alter table tb_AuditLog enable trigger user ")) >= 0;
    for (const UpdateRefusal& trigger : lifted)
        if (db.exec(trigger.sql) < 0)
            return false;
    return true;
}

// One update writing the hashes of a slice of rows, joined by ID to a list of values (a CASE
// of as many branches would be tried branch by branch for every row).
bool writeHashes(DbConnection& db, const QVector<QPair<qint64, QString>>& hashes) {
    // Each pair becomes one row of a VALUES list. The ID is cast to bigint so column1 compares as
    // a number with tb_AuditLog.ID. Three hashes give three "(cast(? as bigint), ?)" rows and six
    // binds. The update succeeds only if it touches exactly as many rows as there are hashes.
    QStringList values;
    QVariantList binds;
    for (const auto& [id, hash] : hashes) {
        values << QStringLiteral("(cast(? as bigint), ?)");
        binds << id << hash;
    }
    return db.exec(QStringLiteral(" update tb_AuditLog set RowHash = v.column2 "
                                  " from (values %1) as v where tb_AuditLog.ID = v.column1 ")
                       .arg(values.join(u',')),
                   binds) == hashes.size();
}

// Returns 0 both for an empty log and when the select fails.
qint64 highestId(DbConnection& db) {
    AdoQuery highest;
    return db.select(highest, QStringLiteral(" select coalesce(max(ID), 0) from tb_AuditLog ")) &&
                   highest.RecordCount() == 1
               ? highest.value(0, 0).toLongLong()
               : 0;
}

// Reads rows after the last ID hashed, kChainSliceRows at a time, so only one slice is held in
// memory. previous carries over between slices, so the chain continues unbroken. The highest ID is
// looked up only when there is a progress listener. With 1200 rows, the slices are 500, 500 and
// 200, and the next, empty read returns 1200. A failed select or update returns -1.
qint64 chainAll(DbConnection& db, const ChainProgress& progress) {
    const qint64 highest = progress ? highestId(db) : 0;
    qint64 chained = 0;
    qint64 after = 0;
    QString previous;
    for (;;) {
        AdoQuery rows;
        if (!db.select(rows,
                       QStringLiteral(" select %1 from tb_AuditLog where ID > ? order by ID limit %2 ")
                           .arg(kColumns)
                           .arg(kChainSliceRows),
                       {after}))
            return -1;
        if (rows.RecordCount() == 0)
            return chained;
        QVector<QPair<qint64, QString>> hashes;
        for (int r = 0; r < rows.RecordCount(); ++r) {
            const Row row = rowFrom(rows, r);
            previous = RowHash(previous, row);
            hashes.append({row.id, previous});
            after = row.id;
        }
        if (!writeHashes(db, hashes))
            return -1;
        chained += hashes.size();
        if (progress)
            progress(after, highest);
    }
}

} // namespace

// The fields go in a fixed order that ends with previousHash, so the first row still hashes "0:"
// last. The ID goes in as decimal text: ID 7 becomes "1:7". The result is 64 lowercase hex
// characters.
QString RowHash(const QString& previousHash, const Row& row) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& field : {QString::number(row.id), row.logTime, row.userName, row.desk,
                                 row.action, row.target, row.detail, previousHash})
        addField(hash, field);
    return QString::fromLatin1(hash.result().toHex());
}

// The lambdas capture tx by reference, so the Writer must not outlive it. Here onServer comes from
// the engine setting, not from the handle's dialect.
Writer On(DbTransaction& tx) {
    return {[&tx](const QString& sql, const QVariantList& binds) { return tx.exec(sql, binds); },
            [&tx](AdoQuery& result, const QString& sql, const QVariantList& binds) {
                return tx.query(result, sql, binds);
            },
            !DbEngine::usesLocalFile()};
}

// The same for a bare connection; here onServer comes from the connection's dialect.
Writer On(DbConnection& db) {
    return {[&db](const QString& sql, const QVariantList& binds) { return db.exec(sql, binds); },
            [&db](AdoQuery& result, const QString& sql, const QVariantList& binds) {
                return db.select(result, sql, binds);
            },
            onServer(db)};
}

// The order is required. The lock comes first, so the next ID and the previous hash are read while
// no other desk can append. The ID must be known before hashBefore can look below it. Any ID the
// caller put in row is overwritten, and the chain stops at the first failing step.
bool AppendRow(const Writer& writer, Row row) {
    QString previous;
    return lockAppends(writer) && nextId(writer, row.id) && hashBefore(writer, row.id, previous) &&
           insertRow(writer, row, RowHash(previous, row));
}

// After the lock, rows beyond the log's highest ID are read in ID order. The first is chained to
// the hash below its ID, and each later row to the hash just computed. The first failed insert
// returns -1, and rows inserted before it stay in the caller's transaction. sourceTable is placed
// into the SQL as plain text.
int CarryRows(DbConnection& db, const QString& sourceTable) {
    const Writer writer = On(db);
    AdoQuery rows;
    if (!lockAppends(writer) ||
        !db.select(rows, QStringLiteral(" select %1 from %2 where ID > "
                                        " (select coalesce(max(ID), 0) from tb_AuditLog) "
                                        " order by ID ")
                             .arg(kColumns, sourceTable)))
        return -1;
    if (rows.RecordCount() == 0)
        return 0;
    QString previous;
    if (!hashBefore(writer, rows.value(0, 0).toLongLong(), previous))
        return -1;
    for (int r = 0; r < rows.RecordCount(); ++r) {
        const Row row = rowFrom(rows, r);
        previous = RowHash(previous, row);
        if (!insertRow(writer, row, previous))
            return -1;
    }
    return rows.RecordCount();
}

// Only the lowest-ID row decides. An empty log, or a first row that has a hash, returns 0 and
// changes nothing. A null first hash makes the whole log chain again from the start, overwriting
// any hashes that later rows already carry.
qint64 ChainUnchainedLog(DbConnection& db, const ChainProgress& progress) {
    AdoQuery first;
    if (!db.select(first, QStringLiteral(" select RowHash from tb_AuditLog order by ID limit 1 ")))
        return -1;
    if (first.RecordCount() == 0 || !first.value(0, 0).isNull())
        return 0;
    QVector<UpdateRefusal> lifted;
    if (!lockAppends(On(db)) || !liftUpdateRefusal(db, lifted))
        return -1;
    const qint64 chained = chainAll(db, progress);
    // The triggers are put back only after the chaining succeeded.
    return chained >= 0 && restoreUpdateRefusal(db, lifted) ? chained : -1;
}

// Reads up to sliceRows rows above lastId_. Each row's hash is recomputed from lastHash_, the
// previous row's stored hash. At the first mismatch the row is recorded, and later rows in the
// slice are passed over. A mismatch where the ID jumps past lastId_+1 counts as Missing, otherwise
// as Changed: lastId_ 10 with a bad row 14 gives Missing 11 to 13. A slice with fewer good rows
// than asked means the end was reached, so the log is Whole (an empty log gives Whole with 0
// rows).
bool Check::step(int sliceRows) {
    if (done())
        return true;
    const auto visit = [this](const DbRow& values) {
        if (done())
            return;
        const Row row = rowFrom(values);
        const QString stored = values.text(7);
        if (RowHash(lastHash_, row) != stored) {
            broken_ = row;
            outcome_ = row.id > lastId_ + 1 ? Outcome::Missing : Outcome::Changed;
            return;
        }
        lastHash_ = stored;
        lastId_ = row.id;
        ++checked_;
    };
    const qint64 before = checked_;
    const bool read = SelectEach(
        QStringLiteral(" select %1 from tb_AuditLog where ID > ? order by ID limit %2 ")
            .arg(kColumns)
            .arg(sliceRows),
        {lastId_}, visit);
    if (!read) {
        outcome_ = Outcome::Failed;
        return false;
    }
    if (!done() && checked_ - before < sliceRows)
        outcome_ = Outcome::Whole;
    return true;
}

// Returns -1 when the query did not open or did not return exactly one row.
qint64 Check::HighestId() {
    AdoQuery highest;
    GetQuery(highest, QStringLiteral(" select coalesce(max(ID), 0) from tb_AuditLog "));
    return highest.isOpen() && highest.RecordCount() == 1 ? highest.value(0, 0).toLongLong() : -1;
}

// where names the broken row by its ID, time and action; it matters only for Changed and Missing.
// Running gives an empty text.
QString Check::resultText() const {
    const QString where = QStringLiteral("序号 %1（%2，%3）")
                              .arg(broken_.id)
                              .arg(broken_.logTime, broken_.action);
    switch (outcome_) {
    case Outcome::Whole:
        return QStringLiteral("操作日志完整：共 %1 行，校验链没有断开。").arg(checked_);
    case Outcome::Changed:
        return QStringLiteral("操作日志的校验链在%1处断开：这一行写入后被改动过（或缺少校验值）。"
                              "\r在它之前的 %2 行完整。")
            .arg(where)
            .arg(checked_);
    case Outcome::Missing:
        return QStringLiteral("操作日志的校验链在%1处断开：它之前的行（序号 %2 至 %3）已缺失。"
                              "\r在它之前的 %4 行完整。")
            .arg(where)
            .arg(missingFrom())
            .arg(missingTo())
            .arg(checked_);
    case Outcome::Failed:
        return QStringLiteral("无法读取操作日志，校验没有完成。");
    case Outcome::Running:
        break;
    }
    return QString();
}

} // namespace AuditChain
