#include "maintenance/DatabaseSchema.h"

#include <QFile>
#include <QMap>
#include <sqlite3.h>

namespace {

// A table or view and its columns.
struct Relation {
    QString name;
    QStringList columns;
    bool readable = true; // false when its columns cannot be listed (a broken view)
};

// Keyed by the lower-case name, so that names match without regard to letter case.
using Relations = QMap<QString, Relation>;

struct Schema {
    bool read = false;
    Relations tables;
    Relations views;
    QMap<QString, QString> triggerNames; // key -> name as written
    QMap<QString, QString> triggerSql;   // key -> statement, normalised
    QMap<QString, QString> viewSql;      // key -> statement, normalised
};

// A schema statement as compared: comments dropped, white space between words one blank and
// none beside punctuation, words in lower case; quoted names and texts kept as written. Two
// statements that SQLite runs alike in all but layout compare equal.
QString normalisedSql(const QString& sql) {
    QString out;
    QChar quote; // the closing quote while inside a quoted name or text
    bool pendingBlank = false;
    const auto isPunctuation = [](QChar c) { return QStringLiteral("(),;=.<>+-*/|").contains(c); };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            while (i < sql.size() && sql[i] != u'\n')
                ++i;
            pendingBlank = true;
            continue;
        }
        if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
            pendingBlank = true;
            continue;
        }
        if (c.isSpace()) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && !out.isEmpty() && !isPunctuation(c) && !isPunctuation(out.back()))
            out += u' ';
        pendingBlank = false;
        if (c == u'\'' || c == u'"' || c == u'`')
            quote = c;
        else if (c == u'[')
            quote = u']';
        out += quote.isNull() ? c.toLower() : c;
    }
    return out;
}

QString text(sqlite3_stmt* stmt, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

bool columnsOf(sqlite3* db, const QString& relation, QStringList& columns) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select name from pragma_table_info(?1)", -1, &stmt, nullptr) !=
        SQLITE_OK)
        return false;
    const QByteArray name = relation.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        columns << text(stmt, 0);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// SQLite's own objects (sqlite_sequence, sqlite_stat1) are left out: no file of ours is
// refused for them.
bool readSchema(sqlite3* db, Schema& schema) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "select type, name, coalesce(sql, '') from sqlite_master where type "
                           "in ('table', 'view', 'trigger') and name not like 'sqlite\\_%' "
                           "escape '\\'",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const QString type = text(stmt, 0);
        const QString name = text(stmt, 1);
        const QString key = name.toLower();
        if (type == QLatin1String("trigger")) {
            schema.triggerNames.insert(key, name);
            schema.triggerSql.insert(key, normalisedSql(text(stmt, 2)));
            continue;
        }
        if (type == QLatin1String("view"))
            schema.viewSql.insert(key, normalisedSql(text(stmt, 2)));
        Relation relation;
        relation.name = name;
        relation.readable = columnsOf(db, name, relation.columns);
        (type == QLatin1String("table") ? schema.tables : schema.views).insert(key, relation);
    }
    sqlite3_finalize(stmt);
    schema.read = rc == SQLITE_DONE;
    return schema.read;
}

// The schema of a fresh in-memory database made from the delivered schema.sql, built once.
const Schema& programSchema() {
    static const Schema schema = [] {
        Schema made;
        QFile file(QStringLiteral(":/maintenance/schema.sql"));
        sqlite3* db = nullptr;
        if (file.open(QIODevice::ReadOnly) && sqlite3_open(":memory:", &db) == SQLITE_OK &&
            sqlite3_exec(db, file.readAll().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
            readSchema(db, made);
        sqlite3_close(db);
        return made;
    }();
    return schema;
}

QString listed(const QStringList& names) {
    return names.join(QStringLiteral("、"));
}

// Names in `of` whose lower-case form is not in `in`.
QStringList namesMissing(const QStringList& of, const QStringList& in) {
    QStringList keys;
    for (const QString& name : in)
        keys << name.toLower();
    QStringList missing;
    for (const QString& name : of)
        if (!keys.contains(name.toLower()))
            missing << name;
    return missing;
}

// `kind` is 表 or 视图.
void compareRelations(const Relations& expected, const Relations& actual, const QString& kind,
                      QStringList& lines) {
    QStringList missing;
    QStringList columnLines;
    for (const Relation& wanted : expected) {
        const auto found = actual.constFind(wanted.name.toLower());
        if (found == actual.cend()) {
            missing << wanted.name;
        } else if (!found->readable) {
            columnLines << QStringLiteral("%1 %2 无法读取").arg(kind, found->name);
        } else {
            const QStringList lacking = namesMissing(wanted.columns, found->columns);
            if (!lacking.isEmpty())
                columnLines
                    << QStringLiteral("%1 %2 缺少列: %3").arg(kind, found->name, listed(lacking));
            const QStringList unknown = namesMissing(found->columns, wanted.columns);
            if (!unknown.isEmpty())
                columnLines << QStringLiteral("%1 %2 含有未知的列: %3")
                                   .arg(kind, found->name, listed(unknown));
        }
    }
    QStringList unknown;
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        if (!expected.contains(it.key()))
            unknown << it->name;
    if (!missing.isEmpty())
        lines << QStringLiteral("缺少%1: %2").arg(kind, listed(missing));
    lines << columnLines;
    if (!unknown.isEmpty())
        lines << QStringLiteral("含有未知的%1: %2").arg(kind, listed(unknown));
}

// A trigger runs on every change: one that is not the program's own, or whose statement
// differs from it, could alter or delete rows behind the program's back.
void compareTriggers(const Schema& expected, const Schema& actual, QStringList& lines) {
    QStringList missing;
    for (auto it = expected.triggerNames.cbegin(); it != expected.triggerNames.cend(); ++it)
        if (!actual.triggerNames.contains(it.key()))
            missing << it.value();
    if (!missing.isEmpty())
        lines << QStringLiteral("缺少触发器: %1").arg(listed(missing));
    QStringList unknown;
    for (auto it = actual.triggerSql.cbegin(); it != actual.triggerSql.cend(); ++it)
        if (expected.triggerSql.value(it.key()) != it.value())
            unknown << actual.triggerNames.value(it.key());
    if (!unknown.isEmpty())
        lines << QStringLiteral("含有未知的触发器: %1").arg(listed(unknown));
}

// A view decides what the screens find: one of the program's views with the program's columns
// but another query (a filter, "limit 0") would hide or change rows. Views the program does not
// have are named by the column comparison.
void compareViewDefinitions(const Schema& expected, const Schema& actual, QStringList& lines) {
    QStringList changed;
    for (auto it = actual.viewSql.cbegin(); it != actual.viewSql.cend(); ++it)
        if (expected.viewSql.contains(it.key()) && expected.viewSql.value(it.key()) != it.value())
            changed << actual.views.value(it.key()).name;
    if (!changed.isEmpty())
        lines << QStringLiteral("视图的定义与本程序的不同: %1").arg(listed(changed));
}

} // namespace

namespace DatabaseSchema {

QStringList Differences(sqlite3* db) {
    const Schema& expected = programSchema();
    if (!expected.read)
        return {QStringLiteral("无法读取本程序的数据库结构")};
    Schema actual;
    if (!readSchema(db, actual))
        return {QStringLiteral("无法读取文件中的数据库结构")};
    QStringList lines;
    compareRelations(expected.tables, actual.tables, QStringLiteral("表"), lines);
    compareRelations(expected.views, actual.views, QStringLiteral("视图"), lines);
    compareViewDefinitions(expected, actual, lines);
    compareTriggers(expected, actual, lines);
    return lines;
}

QMap<QString, QStringList> ProgramColumns(bool views) {
    QMap<QString, QStringList> columns;
    const Schema& schema = programSchema();
    for (const Relation& relation : views ? schema.views : schema.tables) {
        QStringList lower;
        for (const QString& column : relation.columns)
            lower << column.toLower();
        columns.insert(relation.name.toLower(), lower);
    }
    return columns;
}

} // namespace DatabaseSchema
