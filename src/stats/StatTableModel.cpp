/*
 * Turns the rows of a query result into a compact grid and serves it to Qt views, with sorting,
 * red marking of rows and column totals. A Filler first maps each grid column to a result field by
 * name. It then turns every row into one 64-bit value per column, keeping texts and number cells
 * in the Store's side tables. setResult reads an open result by row index, while load streams a
 * select one row at a time. Only after the last row does reset swap the new Store in and drop any
 * sort order, and every read maps a shown row to its result row through sourceRow.
 */
#include "stats/StatTableModel.h"

#include "stats/StatFormat.h"
#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/DbEngine.h"

#include <QCollator>
#include <QColor>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace {
// Builds the error that setResult and load throw when the result lacks a column's field; the
// message carries that field's name.
AppError missingFieldError(const QString& field) {
    return AppError(QStringLiteral("找不到字段 '%1'").arg(field));
}
} // namespace

// Maps the grid's columns to the fields of a result and adds its rows to a store compactly.
class StatTableModel::Filler {
public:
    // Keeps a reference to the columns, so the model's columns_ must outlive the filler. Both
    // per-column vectors start at -1 for every column.
    explicit Filler(const QVector<StatColumn>& columns)
        : columns_(columns), fieldIndex_(columns.size(), -1), lastText_(columns.size(), -1) {}

    // load asks this before each row, so the fields are mapped once, from the first row it sees.
    bool mapped() const { return mapped_; }
    QString missingField() const { return missingField_; }

    // Finds the field of each grid column with `indexOf(name)`, -1 when absent; false (and the
    // missing field's name kept) when one is missing.
    template <typename IndexOf> bool mapFields(IndexOf indexOf) {
        // Running-number columns are skipped and keep -1. The first missing field stops the loop,
        // which leaves mapped_ false and the later columns unmapped.
        for (int c = 0; c < columns_.size(); ++c) {
            if (columns_[c].kind == StatCellKind::RunningNumber)
                continue;
            fieldIndex_[c] = indexOf(columns_[c].field);
            if (fieldIndex_[c] < 0) {
                missingField_ = columns_[c].field;
                return false;
            }
        }
        mapped_ = true;
        return true;
    }

    // Appends one cell per grid column in column order, so cell (r, c) lands at r × column count +
    // c, the layout cell() reads back; with 4 columns, row 2's third cell is index 10.
    void addRow(const DbRow& row) {
        for (int c = 0; c < columns_.size(); ++c)
            store_.cells.push_back(cellOf(c, columns_[c].kind, fieldIndex_[c], row));
        ++store_.rows;
    }

    // Not squeezed: squeezing copied the whole grid (a list's squeeze allocates anew), while the
    // unused end of a large block is never written and so takes no memory.
    Store take() { return std::move(store_); }

private:
    // Running-number cells store 0 because their number is derived from the row when shown. A text
    // column first tries the row's raw UTF-8 bytes so that the common case builds no QVariant;
    // when there are none, it falls through to the QVariant path at the end.
    qint64 cellOf(int column, StatCellKind kind, int field, const DbRow& row) {
        if (kind == StatCellKind::RunningNumber)
            return 0;
        if (kind == StatCellKind::Text)
            if (const std::optional<QByteArrayView> bytes = row.utf8Text(field))
                return textCell(column, *bytes);
        const QVariant value = row.value(field);
        switch (kind) {
        case StatCellKind::Amount:
            // Amounts are kept as whole cents, so totals and sorting work on exact integers.
            return AmountToCents(value);
        case StatCellKind::DbNumber: {
            bool ok = false;
            NumberCell number;
            number.value = value.toDouble(&ok);
            number.valid = ok && !value.isNull();
            number.text = store_.texts.add(DbNumberText(value));
            store_.numbers.push_back(number);
            return store_.numbers.size() - 1;
        }
        case StatCellKind::Text:
        case StatCellKind::RunningNumber:
            break;
        }
        // Text cells without raw bytes end here. A null becomes an empty string, and these texts
        // are never shared with the cell above.
        return store_.texts.add(value.isNull() ? QString() : value.toString());
    }

    // A text equal to the one above it in its column is kept once: a column such as 类型,
    // 付款方式 or an empty one repeats its text over long runs of rows.
    qint64 textCell(int column, QByteArrayView bytes) {
        // last refers into lastText_, so assigning it below also updates the column's remembered
        // index. For a column holding A, A, B in three rows, the first two cells share one text
        // index and only B adds a new text.
        qint64& last = lastText_[column];
        // Compares the stored text with the incoming UTF-8 without turning either into a QString.
        if (last >= 0 && QAnyStringView::equal(store_.texts.at(quint32(last)),
                                               QUtf8StringView(bytes.data(), bytes.size())))
            return last;
        last = store_.texts.addUtf8(bytes);
        return last;
    }

    // A reference, not a copy: the filler lives only inside setResult or load.
    const QVector<StatColumn>& columns_;
    QVector<int> fieldIndex_;  // result column of each grid column, -1 for the running number
    QVector<qint64> lastText_; // text index of the previous row's cell of each column, or -1
    bool mapped_ = false;
    QString missingField_;
    Store store_;
};

StatTableModel::StatTableModel(QVector<StatColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

// Fields are mapped before the model is touched, so a missing field throws while the old rows are
// still shown. AdoQueryRow walks the result through its row member, and the old Store is replaced
// only after the last row.
void StatTableModel::setResult(const AdoQuery& result) {
    Filler filler(columns_);
    if (!filler.mapFields([&result](const QString& field) { return result.columnIndex(field); }))
        throw missingFieldError(filler.missingField());
    const int count = result.RecordCount(); // a closed result throws here, before any change
    AdoQueryRow row(result);
    for (; row.row < count; ++row.row)
        filler.addRow(row);
    reset(filler.take());
}

// Fields can only be mapped inside the callback, from the first row. After a miss, the remaining
// rows are ignored, and the throw waits until SelectEach has returned. An empty result never maps
// its fields, so it yields an empty grid rather than a missing-field error.
bool StatTableModel::load(const QString& sql, const QVariantList& binds) {
    Filler filler(columns_);
    bool fieldsFound = true;
    const bool read = SelectEach(sql, binds, [&](const DbRow& row) {
        if (!fieldsFound)
            return;
        if (!filler.mapped() &&
            !filler.mapFields([&row](const QString& field) { return row.columnIndex(field); })) {
            fieldsFound = false;
            return;
        }
        filler.addRow(row);
    });
    // A failed select leaves store_ and order_ as they were.
    if (!read)
        return false;
    if (!fieldsFound)
        throw missingFieldError(filler.missingField());
    reset(filler.take());
    return true;
}

void StatTableModel::clear() {
    reset(Store());
}

// order_ is cleared because its row indices refer to the old Store. markColumn_ and markText_ stay
// set across resets.
void StatTableModel::reset(Store store) {
    beginResetModel();
    store_ = std::move(store);
    order_.clear();
    endResetModel();
}

// Takes a shown row and maps it to its result row first, so the running number follows the result
// order. After a descending sort of 10 rows by that column, shown row 0 reads "10". A row or
// column out of range gives an empty string.
QString StatTableModel::cellText(int row, int column) const {
    if (row < 0 || row >= store_.rows || column < 0 || column >= columns_.size())
        return QString();
    const int source = sourceRow(row);
    switch (columns_[column].kind) {
    case StatCellKind::RunningNumber:
        return QString::number(source + 1);
    case StatCellKind::Amount:
        return CentsText(cell(source, column));
    case StatCellKind::DbNumber:
        // Shows the text the database gave, not the parsed double.
        return store_.texts.at(numberCell(source, column).text).toString();
    case StatCellKind::Text:
        break;
    }
    return store_.texts.at(quint32(cell(source, column))).toString();
}

// Only stores the mark and emits no signal; data() reads the mark on every foreground request.
void StatTableModel::setMarkedRows(int column, const QString& text) {
    markColumn_ = column;
    markText_ = text;
}

// Any column that is not a text column counts 0. The scan runs in result order, since order does
// not matter to a count.
int StatTableModel::rowsWithText(int column, const QString& text) const {
    if (column < 0 || column >= columns_.size() || columns_[column].kind != StatCellKind::Text)
        return 0;
    int count = 0; // read in place: a million rows make no million strings
    for (int source = 0; source < store_.rows; ++source)
        count += store_.texts.at(quint32(cell(source, column))) == text;
    return count;
}

// Adds the stored cents, so the total is exact: cells of 0.10 and 0.20 give 30. A column that is
// not an amount column, or is out of range, gives 0.
qint64 StatTableModel::amountTotalCents(int column) const {
    if (column < 0 || column >= columns_.size() || columns_[column].kind != StatCellKind::Amount)
        return 0;
    qint64 total = 0;
    for (int source = 0; source < store_.rows; ++source)
        total += cell(source, column);
    return total;
}

// A flat table: any valid parent has no rows and no columns.
int StatTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : store_.rows;
}

int StatTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_.size();
}

QVariant StatTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), column);
    case Qt::TextAlignmentRole:
        // Column 0 is centred whatever its kind; every other column is left-aligned.
        return column == 0 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Every cell of a row turns red when the row's text in the marked column equals markText_.
        // If the marked column is not a text column, no row is marked.
        if (markColumn_ >= 0 && columns_[markColumn_].kind == StatCellKind::Text &&
            store_.texts.at(quint32(cell(sourceRow(index.row()), markColumn_))) == markText_)
            return QColor(Qt::red);
        return QVariant();
    // For exports, amounts come back as cents / 100 (1234 cents gives 12.34). Invalid number cells
    // and text cells give an invalid QVariant.
    case kStatNumericRole: {
        const int source = sourceRow(index.row());
        switch (columns_[column].kind) {
        case StatCellKind::RunningNumber:
            return source + 1;
        case StatCellKind::Amount:
            return double(cell(source, column)) / 100.0;
        case StatCellKind::DbNumber: {
            const NumberCell& number = numberCell(source, column);
            return number.valid ? QVariant(number.value) : QVariant();
        }
        case StatCellKind::Text:
            return QVariant();
        }
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant StatTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections out of range fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns_[section].heading;
    if (role == kStatColumnWidthRole)
        return columns_[section].width;
    // Text columns have no number format and get an invalid QVariant.
    if (role == kStatNumberFormatRole) {
        switch (columns_[section].kind) {
        case StatCellKind::RunningNumber:
            return QStringLiteral("0");
        case StatCellKind::Amount:
            return QStringLiteral("0.00");
        case StatCellKind::DbNumber:
            return QStringLiteral("General");
        case StatCellKind::Text:
            return QVariant();
        }
    }
    return QVariant();
}

// Records the result row behind each persistent index before order_ changes, builds the new order_
// of result rows, and then moves each persistent index to where its result row now shows. The
// layout signals bracket all of this so that views keep their selection.
void StatTableModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> shownBefore(before.size());
    for (int i = 0; i < before.size(); ++i)
        shownBefore[i] = sourceRow(before[i].row());

    // A column out of range clears order_, which restores the result order.
    if (column < 0 || column >= columns_.size()) {
        order_.clear();
    } else {
        QVector<int> rows(store_.rows);
        std::iota(rows.begin(), rows.end(), 0);
        const StatCellKind kind = columns_[column].kind;
        // ordered swaps the arguments of a less-than for descending order. Because stable_sort
        // keeps equal keys in their incoming order, ties stay in result order either way.
        auto ordered = [order](auto less) {
            return [less, order](int a, int b) {
                return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
            };
        };
        // Running numbers already follow result order, so sorting by them only keeps or reverses
        // the identity order.
        if (kind == StatCellKind::RunningNumber) {
            if (order == Qt::DescendingOrder)
                std::reverse(rows.begin(), rows.end());
        } else if (kind == StatCellKind::Text) {
            // Collates for the Chinese locale in numeric mode, so "a2" sorts before "a10". One
            // sort key per row is built up front, so comparisons during the sort use the keys
            // rather than collating strings each time.
            QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
            collator.setNumericMode(true);
            std::vector<QCollatorSortKey> keys;
            keys.reserve(store_.rows);
            for (int r = 0; r < store_.rows; ++r)
                keys.push_back(
                    collator.sortKey(store_.texts.at(quint32(cell(r, column))).toString()));
            std::stable_sort(rows.begin(), rows.end(), ordered([&keys](int a, int b) {
                                 return keys[a].compare(keys[b]) < 0;
                             }));
        } else {
            // Amount cells sort by their cents, and number cells by their parsed value rather than
            // their text.
            QVector<double> keys(store_.rows);
            for (int r = 0; r < store_.rows; ++r)
                keys[r] = kind == StatCellKind::Amount ? double(cell(r, column))
                                                       : numberCell(r, column).value;
            std::stable_sort(rows.begin(), rows.end(),
                             ordered([&keys](int a, int b) { return keys[a] < keys[b]; }));
        }
        order_ = std::move(rows);
    }

    // Keep selections and the current row on the same result rows.
    QVector<int> shownRowOf(store_.rows);
    // Inverts the new order so that shownRowOf[result row] gives its shown row: order_ {2, 0, 1}
    // gives shownRowOf {1, 2, 0}.
    for (int shown = 0; shown < store_.rows; ++shown)
        shownRowOf[sourceRow(shown)] = shown;
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        after << index(shownRowOf[shownBefore[i]], before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
