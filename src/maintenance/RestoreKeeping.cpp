#include "maintenance/RestoreKeeping.h"

#include "audit/AuditChain.h"
#include "audit/AuditLog.h"
#include "receipts/ReceiptNumber.h"
#include "storage/AdoQuery.h"
#include "storage/DbEngine.h"
#include "storage/PgEngine.h"

#include <algorithm>

namespace {

constexpr int kMaxRunningDigits = 10; // 2147483647

// The value of a running number text; -1 when it is none.
qint64 valueOf(const QString& text) {
    return RunningNumberProblem(text).isEmpty() ? text.toLongLong() : -1;
}

// The largest running number in `column` of `table` after `prefixLength` characters equal to
// the prefix (letter case aside) and `dateDigits` more; the remainder must be all digits. The
// numbers written into the statement are computed here, never taken from input.
qint64 highestIn(DbConnection& db, const QString& table, const QString& column,
                 const QString& customPrefix, int dateDigits) {
    const int prefixLength = int(customPrefix.size());
    const int firstDigit = prefixLength + dateDigits + 1;
    const QString sql =
        QStringLiteral(" select max(cast(substr(%1, %2) as bigint)) from %3 "
                       " where LCase(substr(%1, 1, %4)) = LCase(?) "
                       "   and length(%1) between %2 and %5 "
                       "   and ltrim(substr(%1, %6), '0123456789') = '' ")
            .arg(column)
            .arg(firstDigit)
            .arg(table)
            .arg(prefixLength)
            .arg(firstDigit + kMaxRunningDigits - 1)
            .arg(prefixLength + 1);
    AdoQuery found;
    if (!db.select(found, sql, {customPrefix}))
        return -2;
    if (found.RecordCount() == 0 || found.value(0, 0).isNull())
        return -1;
    return found.value(0, 0).toLongLong();
}

// Whether the database holds refunds at all: a backup of an earlier version has no such table.
// Asked of the catalog, so a failed select never ends the caller's transaction on the server.
int refundTableState(DbConnection& db) {
    const bool server = &db.dialect() == &PgEngine::dialect();
    AdoQuery found;
    if (!db.select(found, server ? QStringLiteral(" select count(*) from information_schema.tables "
                                                  " where table_schema = current_schema() "
                                                  "   and table_name = 'tb_refund' ")
                                 : QStringLiteral(" select count(*) from sqlite_master "
                                                  " where type = 'table' "
                                                  "   and lower(name) = 'tb_refund' ")))
        return -2;
    return found.value(0, 0).toInt() > 0 ? 1 : 0;
}

bool writeCounter(DbConnection& db, const QString& prefix, const QString& runningNumber) {
    return db.exec(QStringLiteral(" insert into tb_ReceiptNOCounter (Prefix, RunningNumber) "
                                  " values (?, ?) on conflict (Prefix) "
                                  " do update set RunningNumber = excluded.RunningNumber "),
                   {prefix, runningNumber}) == 1;
}

} // namespace

namespace RestoreKeeping {

int CarryNewerLogRows(DbConnection& db, const QString& sourceTable) {
    // A log written before rows were chained is chained first, so the carried rows follow a
    // chained row.
    if (AuditChain::ChainUnchainedLog(db) < 0)
        return -1;
    return AuditChain::CarryRows(db, sourceTable);
}

bool AppendRestoreRow(DbConnection& db, const QString& restoredFile, const QString& keptBackup,
                      int carriedRows) {
    QString detail = QStringLiteral("还原前的数据库已备份为：%1").arg(keptBackup);
    if (carriedRows > 0)
        detail += QStringLiteral("\r保留了还原前数据库中较新的 %1 条操作日志，"
                                 "它们的校验值已接在还原的日志之后重新计算")
                      .arg(carriedRows);
    return AuditLog::Append(db, AuditLog::kRestore, restoredFile, detail);
}

qint64 HighestRunningNumber(DbConnection& db, const QString& customPrefix, int dateDigits) {
    const qint64 receipts =
        highestIn(db, QStringLiteral("tb_ReceiptMain"), QStringLiteral("ReceiptNO"), customPrefix,
                  dateDigits);
    const qint64 log = highestIn(db, QStringLiteral("tb_AuditLog"), QStringLiteral("Target"),
                                 customPrefix, dateDigits);
    const int refunds = refundTableState(db);
    const qint64 refundNumbers =
        refunds == 1 ? highestIn(db, QStringLiteral("tb_Refund"), QStringLiteral("RefundNO"),
                                 customPrefix, dateDigits)
                     : refunds == 0 ? -1 : -2;
    if (receipts == -2 || log == -2 || refundNumbers == -2)
        return -2;
    return std::max({receipts, log, refundNumbers});
}

QString KeptRunningNumber(const QString& before, const QString& restored, qint64 highestUsed) {
    qint64 value = highestUsed >= 0 ? highestUsed + 1 : -1;
    int width = 1;
    for (const QString& text : {before, restored}) {
        const qint64 own = valueOf(text);
        if (own < 0)
            continue;
        value = std::max(value, own);
        width = std::max(width, int(text.size()));
    }
    if (value < 0)
        return QString();
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

bool ReadCounters(DbConnection& db, Counters& counters) {
    AdoQuery rows;
    if (!db.select(rows, QStringLiteral(" select Prefix, RunningNumber from tb_ReceiptNOCounter ")))
        return false;
    for (int r = 0; r < rows.RecordCount(); ++r) {
        const QString prefix = rows.value(r, 0).toString();
        counters.insert(prefix.toLower(), {prefix, rows.value(r, 1).toString()});
    }
    return true;
}

bool KeepCounters(DbConnection& db, const Counters& before, const QString& todaysPrefix,
                  const QString& todaysBeginNum) {
    return KeepCounters(db, before, QVector<Counter>{{todaysPrefix, todaysBeginNum}});
}

bool KeepCounters(DbConnection& db, const Counters& before, const QVector<Counter>& todays) {
    Counters restored;
    if (!ReadCounters(db, restored))
        return false;
    Counters prefixes = before;
    prefixes.insert(restored); // the union; a restored row's spelling wins
    QMap<QString, QString> withoutRow; // today's prefixes without a row: their desk's number
    for (const Counter& today : todays) {
        const QString key = today.prefix.toLower();
        if (prefixes.contains(key))
            continue;
        withoutRow.insert(key, today.runningNumber);
        prefixes.insert(key, today);
    }
    for (auto it = prefixes.cbegin(); it != prefixes.cend(); ++it) {
        const qint64 highest = HighestRunningNumber(db, it->prefix, 0);
        if (highest == -2)
            return false;
        // A prefix without a row gets one only when a stored number would otherwise come again.
        if (withoutRow.contains(it.key()) && highest < valueOf(withoutRow.value(it.key())))
            continue;
        const QString kept =
            KeptRunningNumber(before.value(it.key()).runningNumber,
                              restored.contains(it.key()) ? restored.value(it.key()).runningNumber
                                                          : it->runningNumber,
                              highest);
        if (kept.isEmpty() || kept == restored.value(it.key()).runningNumber)
            continue;
        if (!writeCounter(db, it->prefix, kept))
            return false;
    }
    return true;
}

} // namespace RestoreKeeping
