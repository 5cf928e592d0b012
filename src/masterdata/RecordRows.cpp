#include "masterdata/RecordRows.h"

#include "storage/AppError.h"

QVector<QStringList> NumberedRows(const AdoQuery& query, const QStringList& fields) {
    const int count = query.RecordCount(); // a closed query throws here
    QVector<int> columns;
    for (const QString& field : fields) {
        const int column = query.columnIndex(field);
        if (column < 0)
            throw AppError(QStringLiteral("找不到字段 '%1'").arg(field));
        columns << column;
    }
    QVector<QStringList> rows;
    rows.reserve(count);
    const auto& records = query.rows();
    for (int k = 0; k < count; ++k) {
        QStringList row;
        row.reserve(columns.size() + 1);
        row << QString::number(k + 1);
        for (int column : columns)
            row << records[k][column].toString();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<qint64> RecordId(const QString& text) {
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}
