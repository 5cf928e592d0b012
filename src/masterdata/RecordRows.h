#pragma once
#include "storage/AdoQuery.h"

#include <QStringList>
#include <QVector>
#include <optional>

// Shared by the master-data loaders.

// One grid row per record: the running number 1, 2, 3 ... in result order, then the text of
// each named field. Reading a query that did not open throws AppError.
QVector<QStringList> NumberedRows(const AdoQuery& query, const QStringList& fields);
// A record ID from a grid or picker cell: a whole number, or nothing.
std::optional<qint64> RecordId(const QString& text);
