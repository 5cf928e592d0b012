#include "maintenance/DatabaseCompletion.h"

#include "audit/AuditChain.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/ServerSchema.h"
#include "storage/AppPaths.h"
#include "storage/DbEngine.h"
#include "storage/Dialogs.h"
#include "storage/HalfWidth.h"
#include "storage/SqlDialect.h"
#include "storage/SqliteEngine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <memory>
#include <sqlite3.h>

namespace {

using Db = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

Db openDb(const QString& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    Db db(raw, &sqlite3_close);
    if (rc != SQLITE_OK)
        return Db(nullptr, &sqlite3_close);
    sqlite3_busy_timeout(raw, 3000);
    return db;
}

// The delivered database, made in memory from schema.sql.
Db deliveredDb() {
    QFile file(QStringLiteral(":/maintenance/schema.sql"));
    Db db = openDb(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE);
    if (!db || !file.open(QIODevice::ReadOnly) ||
        sqlite3_exec(db.get(), file.readAll().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return Db(nullptr, &sqlite3_close);
    return db;
}

// Every row of `sql` (bound to `binds`) as texts; false when it cannot run.
bool rowsOf(sqlite3* db, const QString& sql, QVector<QStringList>& rows,
            const QStringList& binds = {}) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    for (int i = 0; i < binds.size(); ++i) {
        const QByteArray value = binds[i].toUtf8();
        sqlite3_bind_text(stmt, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
        rows << row;
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

struct SchemaObject {
    QString type; // table, view, index
    QString name;
    QString table;
    QString sql;
};

bool objectsOf(sqlite3* db, QVector<SchemaObject>& objects) {
    QVector<QStringList> rows;
    if (!rowsOf(db,
                QStringLiteral(
                    "select type, name, tbl_name, coalesce(sql, '') from sqlite_master "
                    "where type in ('table', 'view', 'index', 'trigger') and sql is not null "
                    "and name not like 'sqlite\\_%' escape '\\' order by rowid"),
                rows))
        return false;
    for (const QStringList& row : rows)
        objects << SchemaObject{row[0], row[1], row[2], row[3]};
    return true;
}

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// Names of the columns of `table` in `db`, as written.
QStringList columnNames(sqlite3* db, const QString& table) {
    QVector<QStringList> rows;
    rowsOf(db, QStringLiteral("select name from pragma_table_info(?1)"), rows, {table});
    QStringList names;
    for (const QStringList& row : rows)
        names << row[0];
    return names;
}

// Lower-case names of the columns of `table` in `db`.
QStringList columnKeys(sqlite3* db, const QString& table) {
    QStringList keys = columnNames(db, table);
    for (QString& key : keys)
        key = key.toLower();
    return keys;
}

// The inserts that put the delivered rows of `table` chosen by `where` into a file; values are
// rendered by SQLite's own quote().
QStringList deliveredInserts(sqlite3* delivered, const QString& table,
                             const QString& where = QString()) {
    QStringList names;
    QStringList values;
    for (const QString& column : columnNames(delivered, table)) {
        names << quoted(column);
        values << QStringLiteral("quote(%1)").arg(quoted(column));
    }
    QVector<QStringList> rows;
    rowsOf(delivered,
           QStringLiteral("select %1 from %2 %3 order by rowid")
               .arg(values.join(QStringLiteral(" || ',' || ")), quoted(table), where),
           rows);
    QStringList inserts;
    for (const QStringList& row : rows)
        inserts << QStringLiteral("insert into %1 (%2) values (%3)")
                       .arg(quoted(table), names.join(QLatin1Char(',')), row[0]);
    return inserts;
}

// "ADD COLUMN" text for a delivered column, or empty when SQLite cannot add it to a table that
// has rows (a key, or NOT NULL without a default).
QString addedColumnDefinition(sqlite3* delivered, const QString& table, const QString& column) {
    QVector<QStringList> info;
    rowsOf(delivered,
           QStringLiteral("select type, \"notnull\", coalesce(dflt_value, ''), pk, "
                          "dflt_value is null from pragma_table_info(?1) where name = ?2"),
           info, {table, column});
    if (info.isEmpty() || info[0][3] != QLatin1String("0") ||
        (info[0][1] != QLatin1String("0") && info[0][4] != QLatin1String("0")))
        return QString();
    QString definition = quoted(column) + QLatin1Char(' ') + info[0][0];
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(delivered, "main", table.toUtf8().constData(),
                                      column.toUtf8().constData(), nullptr, &collation, nullptr,
                                      nullptr, nullptr) == SQLITE_OK &&
        collation && qstricmp(collation, "BINARY") != 0)
        definition += QStringLiteral(" COLLATE ") + QString::fromLatin1(collation);
    if (info[0][4] == QLatin1String("0"))
        definition += QStringLiteral(" DEFAULT ") + info[0][2];
    if (info[0][1] != QLatin1String("0"))
        definition += QStringLiteral(" NOT NULL");
    return definition;
}

// Rows the program cannot work without, added to tables the file already has: the settings
// rows it lacks by name, the print settings row by id, and the delivered users only when the
// file has no user at all (nobody could log in; an added user beside existing ones would be a
// way in nobody asked for).
void planRequiredRows(sqlite3* file, sqlite3* delivered, const QStringList& tablesBefore,
                      DatabaseCompletion::Plan& plan) {
    QVector<QStringList> rows;
    if (tablesBefore.contains(QStringLiteral("tb_setting")))
        rowsOf(delivered, QStringLiteral("select Item from tb_Setting"), rows);
    for (const QStringList& row : rows) {
        QVector<QStringList> found;
        rowsOf(file, QStringLiteral("select 1 from tb_Setting where lower(Item) = lower(?1)"),
               found, {row[0]});
        if (found.isEmpty()) {
            plan.statements << deliveredInserts(
                delivered, QStringLiteral("tb_Setting"),
                QStringLiteral("where Item = '%1'").arg(QString(row[0]).replace('\'', "''")));
            plan.added << QStringLiteral("设置项 %1").arg(row[0]);
        }
    }
    rows.clear();
    if (tablesBefore.contains(QStringLiteral("tb_printsetting")) &&
        rowsOf(file, QStringLiteral("select 1 from tb_PrintSetting where id = 1"), rows) &&
        rows.isEmpty()) {
        plan.statements << deliveredInserts(delivered, QStringLiteral("tb_PrintSetting"));
        plan.added << QStringLiteral("打印设置");
    }
    rows.clear();
    if (tablesBefore.contains(QStringLiteral("tb_user")) &&
        rowsOf(file, QStringLiteral("select 1 from tb_User limit 1"), rows) && rows.isEmpty()) {
        plan.statements << deliveredInserts(delivered, QStringLiteral("tb_User"));
        plan.added << QStringLiteral("用户 admin（初始密码为空）");
    }
}

QMap<QString, QString> namesByKey(const QVector<SchemaObject>& objects, const QString& type) {
    QMap<QString, QString> names;
    for (const SchemaObject& object : objects)
        if (object.type == type)
            names.insert(object.name.toLower(), object.name);
    return names;
}

void planTablesAndColumns(sqlite3* file, sqlite3* delivered, const QVector<SchemaObject>& wanted,
                          const QVector<SchemaObject>& have, DatabaseCompletion::Plan& plan) {
    const auto tables = namesByKey(have, QStringLiteral("table"));
    for (const SchemaObject& table : wanted) {
        if (table.type != QLatin1String("table"))
            continue;
        if (!tables.contains(table.name.toLower())) {
            plan.statements << table.sql << deliveredInserts(delivered, table.name);
            plan.added << QStringLiteral("数据表 %1").arg(table.name);
            if (table.name == QLatin1String("tb_User"))
                plan.added << QStringLiteral("用户 admin（初始密码为空）");
            continue;
        }
        const QStringList present = columnKeys(file, table.name);
        for (const QString& column : columnNames(delivered, table.name)) {
            if (present.contains(column.toLower()))
                continue;
            const QString definition = addedColumnDefinition(delivered, table.name, column);
            if (definition.isEmpty()) {
                plan.refusals << QStringLiteral("表 %1 缺少列 %2，无法补上")
                                     .arg(tables.value(table.name.toLower()), column);
                continue;
            }
            plan.statements << QStringLiteral("alter table %1 add column %2")
                                   .arg(quoted(tables.value(table.name.toLower())), definition);
            plan.added << QStringLiteral("列 %1.%2").arg(table.name, column);
        }
    }
}

// Columns later versions added to the program's views.
QStringList laterViewColumns() {
    return {QStringLiteral("vb_Student.Inactive")};
}

// A view of ours made by an earlier version: it has no column of its own and lacks only columns
// later versions added, so it is made again as the delivered schema makes it. False (nothing
// planned) for any other view.
bool planLaterViewColumns(sqlite3* file, sqlite3* delivered, const SchemaObject& view,
                          const QString& nameInFile, DatabaseCompletion::Plan& plan) {
    const QStringList present = columnKeys(file, nameInFile);
    const QStringList wanted = columnKeys(delivered, view.name);
    QStringList later;
    for (const QString& column : laterViewColumns())
        if (column.section(u'.', 0, 0).compare(view.name, Qt::CaseInsensitive) == 0)
            later << column.section(u'.', 1).toLower();
    QStringList lacking; // as the delivered schema writes them
    for (const QString& column : columnNames(delivered, view.name))
        if (!present.contains(column.toLower()))
            lacking << column;
    for (const QString& column : present)
        if (!wanted.contains(column))
            return false;
    for (const QString& column : lacking)
        if (!later.contains(column.toLower()))
            return false;
    if (lacking.isEmpty())
        return false;
    plan.statements << QStringLiteral("drop view %1").arg(quoted(nameInFile)) << view.sql;
    plan.added
        << QStringLiteral("视图 %1 的列 %2").arg(view.name, lacking.join(QStringLiteral("、")));
    return true;
}

// Every record's ID, key and name in `table` of `db`.
QVector<DatabaseCompletion::KeyRecord> keyRecords(sqlite3* db, const QString& table,
                                                  const QString& key, const QString& name) {
    QVector<QStringList> rows;
    rowsOf(db, QStringLiteral("select ID, %1, %2 from %3").arg(key, name, table), rows);
    QVector<DatabaseCompletion::KeyRecord> records;
    for (const QStringList& row : rows)
        records.push_back({row[0].toLongLong(), row[1], row[2]});
    return records;
}

// The keys the counter matches, in the table and column that hold them.
struct KeyColumn {
    const char* table;
    const char* column;
    const char* nameColumn;
    const char* caption;    // 学生编号
    const char* owner;      // 学生
    bool carriedByReceipts; // a receipt names its student by the number
};
// The characters HalfWidth folds, as a bracket range for GLOB and for a regular expression.
const QString kFullWidthRange = QStringLiteral("\uFF01-\uFF5E\u3000");

constexpr KeyColumn kKeyColumns[] = {
    {"tb_Student", "StudentCardNo", "StudentName", "学生编号", "学生", true},
    {"tb_Product", "Code", "Name", "助记码", "课程项目", false},
};

QString keptKeyLine(const KeyColumn& keys, const DatabaseCompletion::KeyRecord& record) {
    return QStringLiteral("%1 %2（%3）：转为半角后与另一%4相同，未改动")
        .arg(QString::fromUtf8(keys.caption), record.key, record.name,
             QString::fromUtf8(keys.owner));
}

QString foldedKeysLine(const KeyColumn& keys, int count) {
    return QStringLiteral("%1 %2 个转为半角").arg(QString::fromUtf8(keys.caption)).arg(count);
}

// The keys left full-width, for the completion's report; empty when there are none.
QString keptKeysText(const QStringList& kept) {
    if (kept.isEmpty())
        return QString();
    return QStringLiteral(
               "\r\r以下编号保留原样（转为半角后会与其他记录重复，请在档案中修改）：\r") +
           kept.join(QLatin1Char('\r'));
}

// The receipts whose date could not be read, for the completion's report.
QString unreadableDatesText(int count) {
    if (count == 0)
        return QString();
    return QStringLiteral("\r\r另有 %1 张收款单的开单日期无法识别，保留原样，"
                          "这些收款单不会出现在按日期查询的结果中。")
        .arg(count);
}

// Student numbers and course-item codes written half-width; a receipt keeps pointing at its
// student, as it carries the number.
void planKeyFolding(sqlite3* file, const QStringList& tablesBefore,
                    DatabaseCompletion::Plan& plan) {
    using SqlDialect::quote;
    for (const KeyColumn& keys : kKeyColumns) {
        const QString table = QString::fromLatin1(keys.table);
        const QString column = QString::fromLatin1(keys.column);
        if (!tablesBefore.contains(table.toLower()))
            continue;
        QVector<QStringList> fullWidth; // almost always none: then no key is read at start
        rowsOf(file,
               QStringLiteral("select 1 from %1 where %2 glob '*[%3]*' limit 1")
                   .arg(table, column, kFullWidthRange),
               fullWidth);
        if (fullWidth.isEmpty())
            continue;
        const bool students = keys.carriedByReceipts;
        const DatabaseCompletion::KeyFolding folding = DatabaseCompletion::PlanKeyFolding(
            keyRecords(file, table, column, QString::fromLatin1(keys.nameColumn)));
        for (const auto& change : folding.changes) {
            plan.statements << QStringLiteral("update %1 set %2 = %3 where ID = %4")
                                   .arg(table, column, quote(change.halfWidth))
                                   .arg(change.record.id);
            if (students && tablesBefore.contains(QStringLiteral("tb_receiptmain")))
                plan.statements << QStringLiteral(
                                       "update tb_ReceiptMain set CardNo = %1 where CardNo = %2")
                                       .arg(quote(change.halfWidth), quote(change.record.key));
        }
        if (!folding.changes.isEmpty())
            plan.added << foldedKeysLine(keys, int(folding.changes.size()));
        plan.foldedKeys += int(folding.changes.size());
        for (const auto& record : folding.kept)
            plan.keptKeys << keptKeyLine(keys, record);
    }
}

// The program's own form of a receipt's date, which every date filter compares as text.
const QString kDateForm = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// `text` in the program's date form when it is a date (with or without a time) written in another
// usual form: "2020-06-25", "2020/04/18 03:14:00", "2020-06-25T11:48:00.000"; empty otherwise.
QString programDateText(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:(?:\s+|T)(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,]\d+)?)?)?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return QString();
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return QString();
    return QDateTime(date, time).toString(kDateForm);
}

// Receipt dates another tool wrote in another form are rewritten in the program's form, or the
// receipts would fall out of every date filter. Dates that cannot be read are left and counted.
void planReceiptDates(sqlite3* file, const QStringList& tablesBefore,
                      DatabaseCompletion::Plan& plan) {
    if (!tablesBefore.contains(QStringLiteral("tb_receiptmain")) ||
        !columnKeys(file, QStringLiteral("tb_ReceiptMain")).contains(QStringLiteral("receiptdate")))
        return;
    QVector<QStringList> rows;
    rowsOf(
        file,
        QStringLiteral("select ID, ReceiptDate from tb_ReceiptMain where ReceiptDate is not null "
                       "and ReceiptDate <> '' and ReceiptDate not glob '[0-9][0-9][0-9][0-9]-"
                       "[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' order by ID"),
        rows);
    for (const QStringList& row : rows) {
        const QString written = programDateText(row[1]);
        if (written.isEmpty()) {
            ++plan.unreadableDates;
            continue;
        }
        plan.statements << QStringLiteral(
                               "update tb_ReceiptMain set ReceiptDate = %1 where ID = %2")
                               .arg(SqlDialect::quote(written), row[0]);
        ++plan.rewrittenDates;
    }
    if (plan.rewrittenDates > 0)
        plan.added << QStringLiteral("%1 张收款单的开单日期改写为程序使用的形式（%2）")
                          .arg(plan.rewrittenDates)
                          .arg(kDateForm);
}

// A unique index the file lacks cannot be made while two rows hold the same key (compared as the
// file's column compares it, e.g. without letter case): the keys are named for the refusal.
QStringList duplicateKeys(sqlite3* file, sqlite3* delivered, const SchemaObject& index,
                          QStringList& columnNames) {
    QVector<QStringList> unique;
    rowsOf(delivered,
           QStringLiteral("select 1 from pragma_index_list(?1) where name = ?2 and "
                          "\"unique\" = 1"),
           unique, {index.table, index.name});
    if (unique.isEmpty())
        return {};
    QVector<QStringList> columns;
    rowsOf(delivered, QStringLiteral("select name from pragma_index_info(?1) order by seqno"),
           columns, {index.name});
    QStringList names;
    QStringList present;
    for (const QStringList& column : columns) {
        names << quoted(column[0]);
        columnNames << column[0];
        present << quoted(column[0]) + QStringLiteral(" is not null");
    }
    if (names.isEmpty())
        return {};
    QVector<QStringList> groups;
    rowsOf(file,
           QStringLiteral("select group_concat(%1, '、') from %2 where %3 group by %4 "
                          "having count(*) > 1 limit 21")
               .arg(names.join(QStringLiteral(" || '/' || ")), quoted(index.table),
                    present.join(QStringLiteral(" and ")), names.join(u',')),
           groups);
    QStringList keys;
    for (const QStringList& group : groups)
        keys << group[0];
    return keys;
}

QString duplicateKeysRefusal(const SchemaObject& index, const QStringList& columns,
                             QStringList keys) {
    const bool more = keys.size() > 20;
    keys = keys.mid(0, 20);
    return QStringLiteral("表 %1 中以下 %2 的值重复（不区分大小写），无法建立唯一索引 %3，"
                          "请先修改其中的编号：\r%4%5")
        .arg(index.table, columns.join(u'/'), index.name, keys.join(QStringLiteral("\r")),
             more ? QStringLiteral("\r……") : QString());
}

// Views, indexes and triggers the file lacks by name. A view of ours that the file holds with other
// columns is not replaced: that would change what the file's owner made.
void planViewsAndIndexes(sqlite3* file, sqlite3* delivered, const QVector<SchemaObject>& wanted,
                         const QVector<SchemaObject>& have, DatabaseCompletion::Plan& plan) {
    const auto views = namesByKey(have, QStringLiteral("view"));
    const auto triggers = namesByKey(have, QStringLiteral("trigger"));
    QMap<QString, QString> others = namesByKey(have, QStringLiteral("index"));
    others.insert(namesByKey(have, QStringLiteral("table")));
    for (const SchemaObject& object : wanted) {
        const QString key = object.name.toLower();
        if (object.type == QLatin1String("view")) {
            if (!views.contains(key)) {
                plan.statements << object.sql;
                plan.added << QStringLiteral("视图 %1").arg(object.name);
                continue;
            }
            const QStringList lacking = [&] {
                QStringList names;
                const QStringList present = columnKeys(file, object.name);
                for (const QString& column : columnKeys(delivered, object.name))
                    if (!present.contains(column))
                        names << column;
                return names;
            }();
            if (!lacking.isEmpty() &&
                !planLaterViewColumns(file, delivered, object, views.value(key), plan))
                plan.refusals << QStringLiteral("视图 %1 缺少列 %2，无法补上")
                                     .arg(views.value(key), lacking.join(QStringLiteral("、")));
        } else if (object.type == QLatin1String("trigger") && !triggers.contains(key)) {
            plan.statements << object.sql;
            plan.added << QStringLiteral("触发器 %1").arg(object.name);
        } else if (object.type == QLatin1String("index") && !others.contains(key) &&
                   !views.contains(key)) {
            QStringList columns;
            const QStringList duplicates = duplicateKeys(file, delivered, object, columns);
            if (!duplicates.isEmpty()) {
                plan.refusals << duplicateKeysRefusal(object, columns, duplicates);
                continue;
            }
            plan.statements << object.sql;
            plan.added << QStringLiteral("索引 %1").arg(object.name);
        }
    }
}

bool exec(sqlite3* db, const QString& sql, QString* error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
}

} // namespace

namespace DatabaseCompletion {

Plan PlanFor(const QString& path) {
    Plan plan;
    const Db file = openDb(path, SQLITE_OPEN_READONLY);
    const Db delivered = deliveredDb();
    QVector<SchemaObject> wanted;
    QVector<SchemaObject> have;
    if (!delivered || !objectsOf(delivered.get(), wanted)) {
        plan.refusals << QStringLiteral("无法读取本程序的数据库结构");
        return plan;
    }
    if (!file || !objectsOf(file.get(), have)) {
        plan.refusals << QStringLiteral("文件无法读取，或不是数据库文件。");
        return plan;
    }
    const QStringList tablesBefore = namesByKey(have, QStringLiteral("table")).keys();
    planTablesAndColumns(file.get(), delivered.get(), wanted, have, plan);
    planViewsAndIndexes(file.get(), delivered.get(), wanted, have, plan);
    planKeyFolding(file.get(), tablesBefore, plan);
    planReceiptDates(file.get(), tablesBefore, plan);
    // Required rows only where the table was there; a new table got all its delivered rows.
    planRequiredRows(file.get(), delivered.get(), tablesBefore, plan);
    return plan;
}

KeyFolding PlanKeyFolding(const QVector<KeyRecord>& records) {
    QHash<QString, int> holders; // the key as compared, half-width -> records holding it
    for (const KeyRecord& record : records)
        ++holders[SqlDialect::lowerAscii(HalfWidth(record.key))];
    KeyFolding folding;
    for (const KeyRecord& record : records) {
        const QString halfWidth = HalfWidth(record.key);
        if (halfWidth == record.key)
            continue;
        if (holders.value(SqlDialect::lowerAscii(halfWidth)) > 1)
            folding.kept << record;
        else
            folding.changes << KeyFolding::Change{record, halfWidth};
    }
    return folding;
}

QStringList LaterColumns() {
    return {QStringLiteral("tb_ReceiptMain.Voided"), QStringLiteral("tb_ReceiptMain.VoidReason"),
            QStringLiteral("tb_ReceiptMain.PrintCount"), QStringLiteral("tb_Student.Inactive"),
            QStringLiteral("tb_AuditLog.RowHash")};
}

QStringList LaterTables() {
    return {QStringLiteral("tb_AuditLog"), QStringLiteral("tb_Refund"), QStringLiteral("tb_RefundDetail")};
}

// A table of ours, as an earlier version made it: it lacks no delivered column but later ones.
static bool earlierTableOfOurs(sqlite3* file, sqlite3* delivered, const QString& table) {
    const QStringList present = columnKeys(file, table);
    const QStringList later = LaterColumns();
    for (const QString& column : columnNames(delivered, table))
        if (!present.contains(column.toLower()) &&
            !later.contains(table + u'.' + column, Qt::CaseInsensitive))
            return false;
    return true;
}

// The triggers and indexes that later versions added to tables of ours the file has, missing by
// name: a restored backup refuses what the live database refuses before it replaces it.
static void planLaterTriggersAndIndexes(sqlite3* file, sqlite3* delivered,
                                        const QVector<SchemaObject>& deliveredObjects,
                                        const QVector<SchemaObject>& have, Plan& plan) {
    const auto tables = namesByKey(have, QStringLiteral("table"));
    QMap<QString, QString> present = namesByKey(have, QStringLiteral("trigger"));
    present.insert(namesByKey(have, QStringLiteral("index")));
    for (const SchemaObject& object : deliveredObjects) {
        const bool laterKind =
            object.type == QLatin1String("trigger") || object.type == QLatin1String("index");
        if (!laterKind || present.contains(object.name.toLower()) ||
            !tables.contains(object.table.toLower()) ||
            !earlierTableOfOurs(file, delivered, object.table))
            continue;
        plan.statements << object.sql;
        const QString kind = object.type == QLatin1String("trigger") ? QStringLiteral("触发器")
                                                                     : QStringLiteral("索引");
        plan.added << kind + u' ' + object.name;
    }
}

Plan LaterColumnsPlanFor(const QString& path) {
    Plan plan;
    const Db file = openDb(path, SQLITE_OPEN_READONLY);
    const Db delivered = deliveredDb();
    QVector<SchemaObject> have;
    if (!delivered || !file || !objectsOf(file.get(), have)) {
        plan.refusals << QStringLiteral("文件无法读取，或不是数据库文件。");
        return plan;
    }
    const auto tables = namesByKey(have, QStringLiteral("table"));
    for (const QString& later : LaterColumns()) {
        const QString table = later.section(u'.', 0, 0);
        const QString column = later.section(u'.', 1);
        if (!tables.contains(table.toLower()) ||
            columnKeys(file.get(), table).contains(column.toLower()))
            continue;
        const QString definition = addedColumnDefinition(delivered.get(), table, column);
        if (definition.isEmpty())
            continue;
        plan.statements << QStringLiteral("alter table %1 add column %2")
                               .arg(quoted(tables.value(table.toLower())), definition);
        plan.added << QStringLiteral("列 %1").arg(later);
    }
    // A later table comes with its indexes and triggers, as the delivered schema has them.
    QVector<SchemaObject> deliveredObjects;
    if (!objectsOf(delivered.get(), deliveredObjects))
        return plan;
    const auto views = namesByKey(have, QStringLiteral("view"));
    for (const SchemaObject& object : deliveredObjects)
        if (object.type == QLatin1String("view") && views.contains(object.name.toLower()))
            planLaterViewColumns(file.get(), delivered.get(), object,
                                 views.value(object.name.toLower()), plan);
    planLaterTriggersAndIndexes(file.get(), delivered.get(), deliveredObjects, have, plan);
    for (const QString& table : LaterTables()) {
        if (tables.contains(table.toLower()))
            continue;
        for (const SchemaObject& object : deliveredObjects) {
            if (object.table.compare(table, Qt::CaseInsensitive) == 0)
                plan.statements << object.sql;
        }
        plan.added << QStringLiteral("表 %1").arg(table);
    }
    return plan;
}

QStringList LaterServerTables() {
    return {QStringLiteral("tb_Refund"), QStringLiteral("tb_RefundDetail")};
}

QStringList LaterServerStatements(DbConnection& conn) {
    // Tables first: the indexes of a table added since come with the missing indexes.
    return ServerSchema::MissingTableStatements(conn, LaterServerTables()) +
           ServerSchema::MissingColumnStatements(conn, LaterColumns()) +
           ServerSchema::MissingIndexStatements(conn);
}

bool Apply(const QString& path, const Plan& plan, QString* error) {
    const Db db = openDb(path, SQLITE_OPEN_READWRITE);
    if (!db) {
        if (error)
            *error = QStringLiteral("文件无法打开。");
        return false;
    }
    // The statements come from the delivered schema; the file's own schema may not run
    // functions with side effects while they run.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (!exec(db.get(), QStringLiteral("begin immediate"), error))
        return false;
    for (const QString& statement : plan.statements) {
        if (!exec(db.get(), statement, error)) {
            exec(db.get(), QStringLiteral("rollback"), nullptr);
            return false;
        }
    }
    if (!exec(db.get(), QStringLiteral("commit"), error)) {
        exec(db.get(), QStringLiteral("rollback"), nullptr);
        return false;
    }
    return true;
}

} // namespace DatabaseCompletion

namespace {
// A log kept before its rows were chained gets its hashes once, in one transaction: the rows
// chained, 0 when there was nothing to chain, -1 when it failed (the log is then left as it
// was, and its check names the first row).
qint64 chainOlderLog(DbConnection& db, const AuditChain::ChainProgress& progress) {
    if (!db.isOpen() || !db.beginWrite())
        return -1;
    const qint64 chained = AuditChain::ChainUnchainedLog(db, progress);
    if (chained > 0 && db.commit())
        return chained;
    db.rollback();
    return chained > 0 ? -1 : chained;
}

QString chainedLine(qint64 chained) {
    return chained > 0 ? QStringLiteral("\r操作日志的 %1 行已按序号计算校验值").arg(chained)
                       : QString();
}

// Whether a student number or course-item code still holds a full-width character.
bool hasFullWidthServerKeys(DbConnection& conn) {
    for (const KeyColumn& keys : kKeyColumns) {
        AdoQuery found;
        if (!conn.select(found, QStringLiteral("select 1 from %1 where %2::text ~ '[%3]' limit 1")
                                    .arg(QString::fromLatin1(keys.table),
                                         QString::fromLatin1(keys.column), kFullWidthRange)) ||
            found.RecordCount() > 0)
            return true; // when in doubt, the full check runs
    }
    return false;
}

// Student numbers and course-item codes of a server database written half-width, in one
// transaction; the lines say what was changed and what was left.
QStringList foldServerKeys(DbConnection& conn, QStringList& kept) {
    QStringList changed;
    if (!hasFullWidthServerKeys(conn))
        return changed; // the usual start: no write lock taken, no key read
    if (!conn.beginWrite())
        return changed;
    for (const KeyColumn& keys : kKeyColumns) {
        const QString table = QString::fromLatin1(keys.table);
        const QString column = QString::fromLatin1(keys.column);
        AdoQuery rows;
        if (!conn.select(rows, QStringLiteral("select ID, %1, %2 from %3")
                                   .arg(column, QString::fromLatin1(keys.nameColumn), table))) {
            conn.rollback();
            return {};
        }
        QVector<DatabaseCompletion::KeyRecord> records;
        for (int r = 0; r < rows.RecordCount(); ++r)
            records.push_back({rows.value(r, 0).toLongLong(), rows.value(r, 1).toString(),
                               rows.value(r, 2).toString()});
        const DatabaseCompletion::KeyFolding folding = DatabaseCompletion::PlanKeyFolding(records);
        for (const auto& change : folding.changes) {
            const bool written =
                conn.exec(QStringLiteral("update %1 set %2 = ? where ID = ?").arg(table, column),
                          {change.halfWidth, change.record.id}) >= 0 &&
                (!keys.carriedByReceipts ||
                 conn.exec(QStringLiteral("update tb_ReceiptMain set CardNo = ? where CardNo = ?"),
                           {change.halfWidth, change.record.key}) >= 0);
            if (!written) {
                conn.rollback();
                return {};
            }
        }
        if (!folding.changes.isEmpty())
            changed << foldedKeysLine(keys, int(folding.changes.size()));
        for (const auto& record : folding.kept)
            kept << keptKeyLine(keys, record);
    }
    if (changed.isEmpty()) {
        conn.rollback();
        return changed;
    }
    return conn.commit() ? changed : QStringList();
}

// A server database made by an earlier version gains the columns and indexes added since, each
// on its own: one the desk's user may not make is left to the server's administrator (a missing
// index only makes the desk slower). Its keys are then written half-width.
void completeServer(const AuditChain::ChainProgress& progress) {
    const auto conn = DbEngine::open(DbEngine::configuredKind());
    if (!conn->isOpen())
        return;
    for (const QString& statement : DatabaseCompletion::LaterServerStatements(*conn))
        conn->exec(statement);
    const qint64 chained = chainOlderLog(*conn, progress);
    if (chained > 0)
        ShowDoneBox(QStringLiteral("数据库已补全：") + chainedLine(chained));
    QStringList kept;
    const QStringList changed = foldServerKeys(*conn, kept);
    if (!changed.isEmpty())
        ShowDoneBox(QStringLiteral("数据库中的编号已统一为半角：\r") +
                    changed.join(QLatin1Char('\r')) + keptKeysText(kept));
}
} // namespace

QString CompleteDatabaseAtStart(const AuditChain::ChainProgress& progress) {
    if (!DbEngine::usesLocalFile()) {
        completeServer(progress);
        return QString();
    }
    const QString path = AppPaths::databaseFile();
    const DatabaseCompletion::Plan plan = DatabaseCompletion::PlanFor(path);
    if (!plan.refusals.isEmpty())
        return UnusableDatabaseFileText(path,
                                        QStringLiteral("文件缺少本程序需要的内容，无法补全：\r") +
                                            plan.refusals.join(QLatin1Char('\r')));
    if (plan.statements.isEmpty()) {
        // A chaining that failed at an earlier start is tried again.
        const qint64 chained = chainOlderLog(*SqliteEngine::openFile(path, 3), progress);
        if (chained > 0)
            ShowDoneBox(QStringLiteral("数据库已补全：") + chainedLine(chained));
        return QString();
    }
    QString backup;
    if (!BackupDatabaseFile(&backup))
        return UnusableDatabaseFileText(
            path, QStringLiteral("文件缺少本程序需要的内容，补全前无法先备份它，"
                                 "因此没有补全。"));
    QString error;
    if (!DatabaseCompletion::Apply(path, plan, &error))
        return UnusableDatabaseFileText(
            path, QStringLiteral("文件缺少本程序需要的内容，补全失败（文件未改动）：\r") + error);
    const qint64 chained = chainOlderLog(*SqliteEngine::openFile(path, 3), progress);
    ShowDoneBox(QStringLiteral("数据库缺少本程序需要的内容，已补上：\r") +
                plan.added.join(QLatin1Char('\r')) + chainedLine(chained) +
                keptKeysText(plan.keptKeys) + unreadableDatesText(plan.unreadableDates) +
                (plan.foldedKeys > 0 || plan.rewrittenDates > 0
                     ? QStringLiteral("\r\r原有的数据除上述编号和日期外没有改动。")
                     : QStringLiteral("\r\r原有的数据没有改动。")) +
                QStringLiteral("补全前的数据库已备份为：\r") + QDir::toNativeSeparators(backup));
    return QString();
}
