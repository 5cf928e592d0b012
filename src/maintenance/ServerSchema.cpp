/*
 * Reads the bundled PostgreSQL schema script once from resources and uses regular expressions to
 * pull from it the names of its tables, functions and triggers and the text of single CREATE
 * statements. These are compared with a live server, through information_schema and pg_trigger in
 * current_schema(), and with a pg_restore list, to give lines for the user. They are also turned
 * into statements that bring a database made by an earlier version up to date. The program's own
 * columns come from DatabaseSchema::ProgramColumns. Every name is compared in lower case, so names
 * from the script, the local schema and the server match.
 */
#include "maintenance/ServerSchema.h"

#include "maintenance/DatabaseSchema.h"
#include "storage/DbEngine.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

namespace {

// The function-local static reads the script only once per process. If the resource cannot be
// opened, the empty text stays cached, and Differences reports that as an unreadable schema.
QString scriptText() {
    static const QString text = [] {
        QFile file(QStringLiteral(":/maintenance/schema-postgresql.sql"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

// Names following `pattern` (one capture) in the script, in lower case.
QStringList namesInScript(const QString& pattern) {
    // MultilineOption lets ^ match at each line start, so only statements that begin a line are
    // found; each match's first capture group is the name.
    QStringList names;
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch& m : re.globalMatch(scriptText()))
        names << m.captured(1).toLower();
    return names;
}

// The program's own triggers (the audit trail refuses changes through one).
QStringList programTriggerNames() {
    // The result is used both to accept triggers found on the server and to skip triggers in a
    // dump list. A trigger the script creates other than by a line-starting CREATE TRIGGER
    // therefore counts as unknown.
    return namesInScript(QStringLiteral("^\\s*CREATE\\s+TRIGGER\\s+(\\w+)"));
}

// The user messages join names with the ideographic enumeration comma.
QString listed(const QStringList& names) {
    return names.join(QStringLiteral("、"));
}

// QSet iteration order is unspecified, so sorting gives messages in a stable, alphabetical order.
QStringList sortedKeys(const QSet<QString>& set) {
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

// A failed query gives an empty list, not an error. Callers then treat it as nothing present:
// Differences finds no trigger, and the Missing… functions return every statement the script has.
QStringList firstColumn(DbConnection& conn, const QString& sql) {
    AdoQuery result;
    QStringList values;
    if (!conn.select(result, sql))
        return values;
    for (int r = 0; r < result.RecordCount(); ++r)
        values << result.value(r, 0).toString().toLower();
    return values;
}

// Relations of the current schema with their columns, keyed by the lower-case name.
QMap<QString, QStringList> serverColumns(DbConnection& conn, const QString& tableType) {
    // The left join keeps a relation without columns as a key with an empty list, because the null
    // column is skipped below. Ordering by ordinal_position keeps the columns in definition order.
    // A failed query returns an empty map, so compareRelations reports every expected relation as
    // missing.
    QMap<QString, QStringList> columns;
    AdoQuery result;
    if (!conn.select(
            result,
            QStringLiteral("select t.table_name, c.column_name from information_schema.tables t "
                           "left join information_schema.columns c on c.table_schema = "
                           "t.table_schema and c.table_name = t.table_name where t.table_schema = "
                           "current_schema() and t.table_type = ? order by t.table_name, "
                           "c.ordinal_position"),
            QVariantList{tableType}))
        return columns;
    for (int r = 0; r < result.RecordCount(); ++r) {
        // operator[] creates the entry before the column is checked, so each relation becomes a
        // key exactly once, even one that has no columns.
        QStringList& list = columns[result.value(r, 0).toString().toLower()];
        const QString column = result.value(r, 1).toString().toLower();
        if (!column.isEmpty())
            list << column;
    }
    return columns;
}

// The order of `of` is kept, and each name is looked up linearly in `in`. Duplicates in `of` are
// repeated in the result.
QStringList notIn(const QStringList& of, const QStringList& in) {
    QStringList missing;
    for (const QString& name : of)
        if (!in.contains(name))
            missing << name;
    return missing;
}

// `kind` is 表 or 视图. Columns are compared for the relations in `expected` that have them.
void compareRelations(const QMap<QString, QStringList>& expected,
                      const QMap<QString, QStringList>& actual, const QString& kind,
                      QStringList& lines) {
    // Missing relations and column lines are collected separately, so the output order is: missing
    // relations, then column lines, then unknown relations.
    QStringList missing;
    QStringList columnLines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto found = actual.constFind(it.key());
        if (found == actual.cend()) {
            missing << it.key();
            continue;
        }
        if (it->isEmpty())
            continue; // a table only the server has: its columns are the script's business
        // The columns are checked both ways. For example, expected {id, name} and found {id, name,
        // note} give only the unknown-column line naming note.
        const QStringList lacking = notIn(*it, *found);
        if (!lacking.isEmpty())
            columnLines << QStringLiteral("%1 %2 缺少列: %3").arg(kind, it.key(), listed(lacking));
        const QStringList unknown = notIn(*found, *it);
        if (!unknown.isEmpty())
            columnLines
                << QStringLiteral("%1 %2 含有未知的列: %3").arg(kind, it.key(), listed(unknown));
    }
    // A relation on the server that is not a key of `expected` is unknown, even when it has no
    // columns.
    QStringList unknown;
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        if (!expected.contains(it.key()))
            unknown << it.key();
    if (!missing.isEmpty())
        lines << QStringLiteral("缺少%1: %2").arg(kind, listed(missing));
    lines << columnLines;
    if (!unknown.isEmpty())
        lines << QStringLiteral("含有未知的%1: %2").arg(kind, listed(unknown));
}

// The program's tables with their columns, plus the server's own tables without columns.
QMap<QString, QStringList> expectedTables() {
    // ProgramColumns(false) gives the tables; Differences uses true for the views. Tables that
    // only the script makes get an empty list, so compareRelations checks only that they exist.
    QMap<QString, QStringList> tables = DatabaseSchema::ProgramColumns(false);
    for (const QString& name : ServerSchema::TableNames())
        if (!tables.contains(name))
            tables.insert(name, {});
    return tables;
}

} // namespace

namespace ServerSchema {

// Only lines that hold nothing but BEGIN; or COMMIT; (any case) are removed, so the script cannot
// end the caller's transaction early. The replacement works on the returned copy, so the cached
// text keeps both lines.
QString ScriptInCallersTransaction() {
    static const QRegularExpression own(QStringLiteral("^\\s*(BEGIN|COMMIT)\\s*;\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::MultilineOption);
    QString text = scriptText();
    return text.replace(own, QString());
}

// The optional IF NOT EXISTS is skipped, so the capture is the table name either way.
QStringList TableNames() {
    return namesInScript(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"));
}

// Both CREATE FUNCTION and CREATE OR REPLACE FUNCTION are counted.
QStringList FunctionNames() {
    return namesInScript(QStringLiteral("^\\s*CREATE\\s+(?:OR\\s+REPLACE\\s+)?FUNCTION\\s+(\\w+)"));
}

// An unreadable script or an empty view map ends at once with one line; without this, every
// comparison below would report everything as missing or unknown. Otherwise the lines come in this
// order: tables, views, triggers.
QStringList Differences(DbConnection& conn) {
    const QMap<QString, QStringList> views = DatabaseSchema::ProgramColumns(true);
    if (views.isEmpty() || scriptText().isEmpty())
        return {QStringLiteral("无法读取本程序的数据库结构")};
    QStringList lines;
    compareRelations(expectedTables(), serverColumns(conn, QStringLiteral("BASE TABLE")),
                     QStringLiteral("表"), lines);
    compareRelations(views, serverColumns(conn, QStringLiteral("VIEW")), QStringLiteral("视图"),
                     lines);
    // tgisinternal leaves out the triggers PostgreSQL makes itself for constraints such as foreign
    // keys, so only created triggers are compared with the script's.
    const QStringList triggers = firstColumn(
        conn, QStringLiteral("select t.tgname from pg_trigger t join pg_class c on c.oid = "
                             "t.tgrelid where c.relnamespace = current_schema()::regnamespace "
                             "and not t.tgisinternal order by 1"));
    // Only unknown triggers are reported. A script trigger that is absent from the server gives no
    // line here.
    const QStringList unknownTriggers = notIn(triggers, programTriggerNames());
    if (!unknownTriggers.isEmpty())
        lines << QStringLiteral("含有未知的触发器: %1").arg(listed(unknownTriggers));
    return lines;
}

QStringList MissingTableStatements(DbConnection& conn, const QStringList& laterTables) {
    // information_schema.tables lists views as well as tables, so a view with the same name also
    // counts as present.
    const QStringList present = firstColumn(
        conn, QStringLiteral("select table_name from information_schema.tables "
                             "where table_schema = current_schema()"));
    QStringList statements;
    for (const QString& table : laterTables) {
        // The server reports lower-case names, while laterTables are given in mixed case
        // ("tb_Refund").
        if (present.contains(table.toLower()))
            continue;
        // The pattern needs CREATE TABLE at the start of a line without IF NOT EXISTS, and it
        // takes the text up to the first semicolon. A table that cannot be found this way gives no
        // statement and no error.
        const QRegularExpression definition(
            QStringLiteral("^CREATE\\s+TABLE\\s+%1\\s*\\([^;]*;").arg(QRegularExpression::escape(table)),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = definition.match(scriptText());
        if (m.hasMatch())
            statements << m.captured(0).trimmed();
    }
    return statements;
}

QStringList MissingIndexStatements(DbConnection& conn) {
    const QStringList present = firstColumn(
        conn,
        QStringLiteral("select indexname from pg_indexes where schemaname = current_schema()"));
    // Indexes are compared by name only, so an index already present under that name with another
    // definition is left as it is. The statement is returned as the script writes it.
    static const QRegularExpression index(
        QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(\\w+)\\s+ON\\s[^;]*;"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QStringList statements;
    for (const QRegularExpressionMatch& m : index.globalMatch(scriptText()))
        if (!present.contains(m.captured(1).toLower()))
            statements << m.captured(0).trimmed();
    return statements;
}

QStringList MissingColumnStatements(DbConnection& conn, const QStringList& laterColumns) {
    const QMap<QString, QStringList> tables = serverColumns(conn, QStringLiteral("BASE TABLE"));
    QStringList statements;
    // Each entry is "table.column", split at the first dot. Tables the server lacks are skipped,
    // because MissingTableStatements creates them whole, and a column already present gives
    // nothing.
    for (const QString& later : laterColumns) {
        const QString table = later.section(u'.', 0, 0).toLower();
        const QString column = later.section(u'.', 1).toLower();
        if (!tables.contains(table) || tables.value(table).contains(column))
            continue;
        // The column's line within the table's CREATE TABLE of the script.
        const QRegularExpression definition(
            QStringLiteral("^CREATE\\s+TABLE\\s+%1\\s*\\([^;]*?^\\s*%2\\s+([^,\\n]+?),?\\s*$")
                .arg(QRegularExpression::escape(table), QRegularExpression::escape(column)),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        // The lazy [^;]*? finds the first line inside that CREATE TABLE that starts with the
        // column name. The capture is the rest of that line without a trailing comma: for example,
        // "Inactive INTEGER NOT NULL DEFAULT 0," gives "INTEGER NOT NULL DEFAULT 0".
        const QRegularExpressionMatch m = definition.match(scriptText());
        // IF NOT EXISTS keeps the statement harmless if it runs twice. A column not found in the
        // script gives no statement.
        if (m.hasMatch())
            statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                              .arg(table, column, m.captured(1).trimmed());
    }
    // PostgreSQL accepts CREATE OR REPLACE VIEW only when the existing columns stay and new ones
    // are added at the end. So a view on the server that lacks any expected column is made again
    // from the script's text.
    const QMap<QString, QStringList> views = serverColumns(conn, QStringLiteral("VIEW"));
    static const QRegularExpression view(QStringLiteral("^CREATE\\s+VIEW\\s+(\\w+)\\s+AS\\s[^;]*;"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::MultilineOption);
    const QMap<QString, QStringList> wanted = DatabaseSchema::ProgramColumns(true);
    for (const QRegularExpressionMatch& m : view.globalMatch(scriptText())) {
        const QString name = m.captured(1).toLower();
        // A view the server lacks entirely is not created here; only existing views with missing
        // columns are.
        if (views.contains(name) && !notIn(wanted.value(name), views.value(name)).isEmpty())
            statements << QString(m.captured(0))
                              .replace(
                                  QRegularExpression(QStringLiteral("^CREATE\\s+VIEW"),
                                                     QRegularExpression::CaseInsensitiveOption),
                                  QStringLiteral("CREATE OR REPLACE VIEW"));
    }
    return statements;
}

// Matches pg_restore --list entries "<id>; <oid> <oid> TABLE <schema> <name> …", skipping TABLE
// DATA through the lookahead. For example, "215; 1259 16390 TABLE public tb_refund owner" gives
// tb_refund.
QStringList DumpListTables(const QString& list) {
    static const QRegularExpression entry(
        QStringLiteral("^\\s*\\d+;\\s+\\d+\\s+\\d+\\s+TABLE\\s+(?!DATA\\s)\\S+\\s+(\\S+)"));
    QStringList tables;
    for (const QString& line : list.split(u'\n')) {
        const QRegularExpressionMatch m = entry.match(line.trimmed());
        if (m.hasMatch())
            tables << m.captured(1).toLower();
    }
    return tables;
}

QStringList DumpListDifferences(const QString& list, const QStringList& addedLater) {
    QSet<QString> tables, views, functions, others;
    // "<id>; <oid> <oid> <TYPE> <schema> <name> <owner>": TABLE DATA, SEQUENCE, INDEX and the
    // like follow from the tables; every other kind of object is noted.
    static const QRegularExpression entry(QStringLiteral("^\\s*\\d+;\\s+\\d+\\s+\\d+\\s+(.*)$"));
    for (const QString& line : list.split(u'\n')) {
        const QRegularExpressionMatch m = entry.match(line.trimmed());
        if (!m.hasMatch())
            continue;
        // words[0] is the type, words[1] the schema (or DATA for TABLE DATA), and words[2] the
        // name. A function's argument list is cut off at the parenthesis.
        const QStringList words = m.captured(1).split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 3)
            continue;
        const QString& type = words[0];
        const QString name = words[2].section(u'(', 0, 0).toLower();
        // For a TRIGGER entry the list shows the table as words[2] and the trigger as words[3];
        // the program's own triggers are skipped. Other trigger entries, and rules, policies,
        // procedures, and MATERIALIZED or FOREIGN entries, are noted. Sequences, indexes,
        // constraints and the like fall through without being noted.
        if (type == QLatin1String("TABLE") && words[1] != QLatin1String("DATA"))
            tables.insert(name);
        else if (type == QLatin1String("VIEW"))
            views.insert(name);
        else if (type == QLatin1String("FUNCTION"))
            functions.insert(name);
        else if (type == QLatin1String("TRIGGER") && words.size() > 3 &&
                 programTriggerNames().contains(words[3].toLower()))
            continue;
        else if (type == QLatin1String("TRIGGER") || type == QLatin1String("RULE") ||
                 type == QLatin1String("POLICY") || type == QLatin1String("PROCEDURE") ||
                 type == QLatin1String("MATERIALIZED") || type == QLatin1String("FOREIGN"))
            others.insert(QStringLiteral("%1 %2").arg(type, words.size() > 3 ? words[3] : name));
    }
    // Functions are only checked for unknown ones; a function the script makes that the dump lacks
    // gives no line.
    const QStringList wantedTables = expectedTables().keys();
    const QStringList wantedViews = DatabaseSchema::ProgramColumns(true).keys();
    const QStringList wantedFunctions = FunctionNames();
    QStringList lines;
    // addedLater is lower-cased before removal, so a dump without tb_refund passes when addedLater
    // holds "tb_Refund".
    QStringList missingTables = notIn(wantedTables, sortedKeys(tables));
    for (const QString& later : addedLater)
        missingTables.removeAll(later.toLower());
    if (!missingTables.isEmpty())
        lines << QStringLiteral("缺少表: %1").arg(listed(missingTables));
    const QStringList missingViews = notIn(wantedViews, sortedKeys(views));
    if (!missingViews.isEmpty())
        lines << QStringLiteral("缺少视图: %1").arg(listed(missingViews));
    const QStringList unknownTables = notIn(sortedKeys(tables), wantedTables);
    if (!unknownTables.isEmpty())
        lines << QStringLiteral("含有未知的表: %1").arg(listed(unknownTables));
    const QStringList unknownViews = notIn(sortedKeys(views), wantedViews);
    if (!unknownViews.isEmpty())
        lines << QStringLiteral("含有未知的视图: %1").arg(listed(unknownViews));
    const QStringList unknownFunctions = notIn(sortedKeys(functions), wantedFunctions);
    if (!unknownFunctions.isEmpty())
        lines << QStringLiteral("含有未知的函数: %1").arg(listed(unknownFunctions));
    if (!others.isEmpty())
        lines << QStringLiteral("含有未知的对象: %1").arg(listed(sortedKeys(others)));
    return lines;
}

} // namespace ServerSchema
