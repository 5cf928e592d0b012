/*
 * Turns a select into numbered grid rows, and reads a record ID from a cell's text. NumberedRows
 * finds the named fields' columns on the first record and reuses those positions for every later
 * record.
 */
#include "masterdata/RecordRows.h"

#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/ColumnTexts.h"
#include "storage/DbEngine.h"

QVector<QStringList> NumberedRows(const QString& sql, const QStringList& fields) {
    QVector<QStringList> rows;
    QVector<int> columns;
    QVector<ColumnTexts> texts(fields.size());
    QString missing;
    const bool read = SelectEach(sql, {}, [&](const DbRow& record) {
        // This runs only for the first record; afterwards the column positions are fixed.
        if (columns.isEmpty() && missing.isEmpty()) {
            for (const QString& field : fields) {
                const int column = record.columnIndex(field);
                if (column < 0)
                    missing = field;
                columns << column;
            }
        }
        // Once a field is missing, no row is kept. The error below names the last missing field
        // found.
        if (!missing.isEmpty())
            return;
        QStringList row;
        row.reserve(columns.size() + 1);
        // The running number counts from 1 in result order.
        row << QString::number(rows.size() + 1);
        for (int c = 0; c < columns.size(); ++c)
            row << texts[c].of(record, columns[c]);
        rows.push_back(std::move(row));
    });
    if (!read)
        throw AppError(QStringLiteral("数据集未打开，无法读取数据"));
    if (!missing.isEmpty())
        throw AppError(QStringLiteral("找不到字段 '%1'").arg(missing));
    return rows;
}

std::optional<qint64> RecordId(const QString& text) {
    bool ok = false;
    // Blanks around the number are allowed: " 15 " gives 15, while "15a" gives nothing.
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}
