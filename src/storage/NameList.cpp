/*
 * Reads and checks the ID-and-Name tables. Each call first passes the table through requireKnown,
 * because the table name is joined into the statement text rather than bound. LoadNameRecords
 * throws when its query is closed. LoadNamePickerEntries instead reports the error and returns
 * false.
 */
#include "storage/NameList.h"

#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

namespace NameTables {
void requireKnown(const QString& table) {
    static const QStringList known{School,      Major,   Teacher,    StudyTime, ProductUnit,
                                   PayType,     Accountant, ReCheck, Cashier,   Remark,
                                   QStringLiteral("tb_Recheck")};
    if (!known.contains(table))
        throw AppError(QStringLiteral("未知的数据表: %1").arg(table));
}
} // namespace NameTables

bool NameExists(const QString& table, const QString& name) {
    NameTables::requireKnown(table);
    return Exists(table, QStringLiteral("Name"), name, true);
}

// The rows come back sorted by descending ID, so index 0 holds the highest ID. Each row keeps only
// the ID and Name columns, found by column name rather than position.
QVector<NameRecord> LoadNameRecords(const QString& table) {
    NameTables::requireKnown(table);
    AdoQuery query;
    GetQuery(query, JoinSqlLines({QStringLiteral(" select * "), QStringLiteral(" from ") + table,
                                  QStringLiteral(" order by ID desc ")}));
    const int count = query.RecordCount(); // a closed query throws here
    const int idColumn = query.columnIndex(QStringLiteral("ID"));
    const int nameColumn = query.columnIndex(QStringLiteral("Name"));
    QVector<NameRecord> records;
    records.reserve(count);
    for (int row = 0; row < count; ++row)
        records.push_back({query.value(row, idColumn).toLongLong(),
                           query.value(row, nameColumn).toString()});
    return records;
}

bool LoadNamePickerEntries(const QString& table, NamePickerEntries& entries) {
    NameTables::requireKnown(table);
    AdoQuery query;
    GetQuery(query, JoinSqlLines({QStringLiteral(" select * "), QStringLiteral(" from ") + table}));
    // A failed select is reported here, and the caller's entries are left as they were.
    if (!query.isOpen()) {
        ShowErrorReport(QStringLiteral("BindComboBox1"), QStringLiteral("AppError"),
                        QStringLiteral("数据集未打开，无法读取数据"));
        return false;
    }
    const int idColumn = query.columnIndex(QStringLiteral("ID"));
    const int nameColumn = query.columnIndex(QStringLiteral("Name"));
    NamePickerEntries loaded;
    for (int row = 0; row < query.RecordCount(); ++row) {
        loaded.ids << query.value(row, idColumn).toString();
        loaded.names << query.value(row, nameColumn).toString();
    }
    // Entries are built in a local and moved in only after every row is read, so ids[i] and
    // names[i] always come from the same row.
    entries = std::move(loaded);
    return true;
}

QString RecordCountCaption(int count) { return QStringLiteral("记录总数: ") + QString::number(count); }
