/*
 * Converts a column's UTF-8 cells to QStrings, reusing the string made for equal bytes until 1024
 * distinct texts are held.
 */
#include "storage/ColumnTexts.h"

QString ColumnTexts::of(const DbRow& row, int column) {
    const std::optional<QByteArrayView> bytes = row.utf8Text(column);
    if (!bytes)
        return row.text(column);
    if (!lookingUp_)
        return QString::fromUtf8(*bytes);
    const std::string_view key(bytes->data(), std::size_t(bytes->size()));
    if (const auto found = seen_.find(key); found != seen_.end())
        return found->second;
    const QString text = QString::fromUtf8(*bytes);
    if (seen_.size() >= kMostDistinct) {
        // Once full, the cache is dropped and lookups stop for this object for good.
        seen_.clear();
        lookingUp_ = false;
        return text;
    }
    seen_.emplace(std::string(key), text);
    return text;
}
