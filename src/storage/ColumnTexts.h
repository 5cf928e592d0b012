#pragma once
#include "storage/DbEngine.h"

#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// The texts of one column of a select read row by row (DbConnection::selectEach). A text seen
// before in the column shares the string made for it then, so a column of few distinct values
// (a school, a unit, a sex) costs one string per value, not one per row. A column whose texts
// keep differing (a number, a name) stops looking them up.
class ColumnTexts {
public:
    QString of(const DbRow& row, int column);

private:
    static constexpr std::size_t kMostDistinct = 1024;
    // The standard library's byte hash: many times cheaper than QHash's keyed one for a few
    // bytes, and looked up by the row's own bytes without a copy.
    struct BytesHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view bytes) const {
            return std::hash<std::string_view>{}(bytes);
        }
    };
    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> seen_;
    bool lookingUp_ = true;
};
