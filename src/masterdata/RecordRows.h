#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Shared by the master-data loaders.

// One grid row per record of the select: the running number 1, 2, 3 ... in result order, then
// the text of each named field. The rows are read one at a time, so a long list is never held
// twice, and a text that repeats in a column (a school, a sex) is held once. A select that failed
// (already reported) or lacks a field throws AppError.
QVector<QStringList> NumberedRows(const QString& sql, const QStringList& fields);
// A record ID from a grid or picker cell: a whole number, or nothing.
std::optional<qint64> RecordId(const QString& text);
