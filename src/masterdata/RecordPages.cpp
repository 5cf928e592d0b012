/*
 * Builds and runs the statements of a paged grid. Each statement has: a select list led by the
 * sort value, a from clause, an optional where clause for the rows beyond the last one read, an
 * order by, and a limit. Paging is by key. The clause from after() continues from the last row's
 * sort value and ID, and CountRecordsBefore reuses after() with the direction reversed. Any order
 * other than ascending by ID alone wraps the source in a subquery that numbers each record by ID,
 * so the running number travels with its record.
 */
#include "masterdata/RecordPages.h"

#include "storage/ADOHelper.h"
#include "storage/ColumnTexts.h"
#include "storage/DbEngine.h"
#include "storage/SqlDialect.h"

namespace {
// The field sorted by: the ID for the order by ID alone (the source's own direction, reversed
// by `descending`) and for the ID field itself.
QString sortField(const RecordSource& source, const RecordOrder& order) {
    // Field -1 stands for the ID. Any other value indexes fields, so it must lie within that list.
    return order.field < 0 ? source.idField : source.fields.at(order.field);
}

bool byIdAlone(const RecordSource& source, const RecordOrder& order) {
    // This is also true when a caption click chose the ID column itself, since that column's field
    // is the ID field.
    return sortField(source, order) == source.idField;
}

bool descending(const RecordSource& source, const RecordOrder& order) {
    // For field -1, descending flips the source's own direction. With newestFirst true, descending
    // false gives ID descending and descending true gives ID ascending. For a field, descending is
    // used as given.
    return order.field < 0 ? source.newestFirst != order.descending : order.descending;
}

QString orderBy(const RecordSource& source, const RecordOrder& order) {
    const QString id = source.idField;
    const bool down = descending(source, order);
    const QString dir = down ? QStringLiteral(" desc") : QString();
    // Sorted by ID alone, the clause is just the ID and its direction.
    if (byIdAlone(source, order))
        return QStringLiteral(" order by ") + id + dir;
    const QString field = sortField(source, order);
    // NULLs after the values going up, before them going down, the same on both engines.
    return QStringLiteral(" order by case when %1 is null then %2 else %3 end, %1%4, %5%4")
        .arg(field, down ? QStringLiteral("0") : QStringLiteral("1"),
             down ? QStringLiteral("1") : QStringLiteral("0"), dir, id);
}

// The rows that come after `row` in the order.
QString after(const RecordSource& source, const RecordOrder& order, const RecordRow& row,
              QVariantList& binds) {
    const QString id = source.idField;
    const bool down = descending(source, order);
    // beyond is the comparison that means "later" in this direction: "<" going down, ">" going up.
    const QString beyond = down ? QStringLiteral(" < ") : QStringLiteral(" > ");
    const QString idAfter = id + beyond + QString::number(row.id);
    if (byIdAlone(source, order))
        return idAfter;
    const QString field = sortField(source, order);
    // A NULL sort value lies at the end going up and at the start going down. Going down, every
    // non-NULL row follows it, and so do NULL rows with a smaller ID. Going up, only NULL rows
    // with a larger ID follow.
    if (row.sortValue.isNull())
        return down ? QStringLiteral("(%1 is not null or (%1 is null and %2))").arg(field, idAfter)
                    : QStringLiteral("(%1 is null and %2)").arg(field, idAfter);
    // The value is bound twice, once for each "?" in the clause below.
    binds << row.sortValue << row.sortValue;
    // Example, ascending by Name after the row ("Li", 7): "(Name > ? or (Name = ? and aID > 7) or
    // Name is null)". The NULL rows follow every value going up. Going down that part is left out,
    // since the NULLs came first.
    return QStringLiteral("(%1%2? or (%1 = ? and %3)%4)")
        .arg(field, beyond, idAfter,
             down ? QString() : QStringLiteral(" or %1 is null").arg(field));
}

bool inOwnOrder(const RecordOrder& order) {
    // The own order is field -1 ascending, which follows newestFirst. Only then is the source read
    // directly, without RunningNumber.
    return order.field < 0 && !order.descending;
}

// In any other order each record carries its place in the source's own order, numbered over
// the whole source before the page is cut from it.
QString fromOf(const RecordSource& source, const RecordOrder& order) {
    if (inOwnOrder(order))
        return source.from;
    // row_number() is computed over the whole source before the outer where and limit apply. So a
    // record's number does not depend on the page it lands on.
    return QStringLiteral(" from (select ") + source.fields.join(QStringLiteral(", ")) +
           QStringLiteral(", row_number() over (order by ") + source.idField +
           (source.newestFirst ? QStringLiteral(" desc") : QString()) +
           QStringLiteral(") as RunningNumber ") + source.from + QStringLiteral(") numbered ");
}

QString selectList(const RecordSource& source, const RecordOrder& order) {
    // Column positions: 0 is the sort value, 1 onward are the fields with the ID at 1, and
    // RunningNumber, when selected, comes last. readRows relies on these positions.
    return QStringLiteral(" select ") + sortField(source, order) +
           QStringLiteral(" as SortValue, ") + source.fields.join(QStringLiteral(", ")) +
           (inOwnOrder(order) ? QString() : QStringLiteral(", RunningNumber"));
}

std::optional<QVector<RecordRow>> readRows(const RecordSource& source, const QString& sql,
                                           const QVariantList& binds) {
    QVector<RecordRow> rows;
    QVector<ColumnTexts> texts(source.fields.size());
    const bool read = SelectEach(sql, binds, [&](const DbRow& record) {
        RecordRow row;
        row.sortValue = record.value(0);
        // The ID is read from column 1, so the first field must be the ID field.
        row.id = record.value(1).toLongLong();
        row.texts.reserve(source.fields.size());
        for (int f = 0; f < source.fields.size(); ++f)
            row.texts << texts[f].of(record, f + 1);
        // One column more than the fields plus the sort value means RunningNumber was selected. In
        // the own order, number stays 0.
        if (record.columns().size() > source.fields.size() + 1)
            row.number = record.value(int(source.fields.size()) + 1).toLongLong();
        rows.push_back(std::move(row));
    });
    // A failed select yields nothing rather than a partial page.
    if (!read)
        return std::nullopt;
    return rows;
}
} // namespace

RecordStatement RecordPageStatement(const RecordSource& source, const RecordOrder& order,
                                    const std::optional<RecordRow>& last, int limit) {
    RecordStatement statement;
    QStringList lines{selectList(source, order), fromOf(source, order)};
    // Without a last row the first page is read; with one, only the rows after it.
    if (last)
        lines << QStringLiteral(" where ") + after(source, order, *last, statement.binds);
    // The order by comes from the same source and order as the where clause, so consecutive pages
    // neither skip nor repeat rows.
    lines << orderBy(source, order) << QStringLiteral(" limit ") + QString::number(limit);
    statement.sql = JoinSqlLines(lines);
    return statement;
}

std::optional<QVector<RecordRow>> ReadRecordPage(const RecordSource& source,
                                                 const RecordOrder& order,
                                                 const std::optional<RecordRow>& last, int limit) {
    const RecordStatement statement = RecordPageStatement(source, order, last, limit);
    return readRows(source, statement.sql, statement.binds);
}

std::optional<RecordRow> ReadRecord(const RecordSource& source, const RecordOrder& order,
                                    qint64 id) {
    // This uses the same select list and from clause as a page read. The returned row therefore
    // carries its sort value and running number, and can serve as the last row for a page read or
    // for CountRecordsBefore.
    const auto rows = readRows(source,
                               JoinSqlLines({selectList(source, order), fromOf(source, order),
                                             QStringLiteral(" where ") + source.idField +
                                                 QStringLiteral(" = ") + QString::number(id)}),
                               {});
    // No row back means the record is gone.
    if (!rows || rows->isEmpty())
        return std::nullopt;
    return rows->first();
}

std::optional<qint64> CountRecordsBefore(const RecordSource& source, const RecordOrder& order,
                                         const RecordRow& row) {
    // The rows before `row` are those that do not come after it in the reverse order.
    RecordOrder reverse = order;
    // Reversing the direction makes after() select the rows that precede `row` in the original
    // order. Example: ascending by ID, row 10 gives "aID < 10".
    reverse.descending = !order.descending;
    QVariantList binds;
    const QString before = after(source, reverse, row, binds);
    AdoQuery query;
    // The count runs against source.from directly, with no numbering subquery, because the where
    // clause names only the sort field and the ID.
    GetQuery(query,
             JoinSqlLines({QStringLiteral(" select count(*) as N "), source.from,
                           QStringLiteral(" where ") + before}),
             binds);
    // Nothing is returned when the select failed or gave no row.
    if (!query.isOpen() || query.RecordCount() == 0)
        return std::nullopt;
    query.First();
    return query.value(0, 0).toLongLong();
}

std::optional<qint64> CountRecords(const RecordSource& source) {
    AdoQuery query;
    GetQuery(query, JoinSqlLines({QStringLiteral(" select count(*) as N "), source.from}));
    if (!query.isOpen() || query.RecordCount() == 0)
        return std::nullopt;
    return query.value(0, 0).toLongLong();
}

std::optional<qint64> NewestRecordId(const RecordSource& source) {
    AdoQuery query;
    GetQuery(query, JoinSqlLines({QStringLiteral(" select max(") + source.idField +
                                      QStringLiteral(") as N "),
                                  source.from}));
    // max() over an empty source gives NULL, which is returned as nothing.
    if (!query.isOpen() || query.RecordCount() == 0 || query.value(0, 0).isNull())
        return std::nullopt;
    return query.value(0, 0).toLongLong();
}
