/*
 * Keeps a read-only grid's rows compactly and sorts them in place. setRows joins each row's cells
 * into one string and records where every cell ends in cellEnds_, so cell() cuts a cell back out
 * with mid; data serves that text for display and tooltips. sort builds one key per row,
 * stable-sorts the keys, rebuilds both arrays in the new order and moves the persistent indexes
 * with their rows. SetGridRows loads a view's model and applies the header's sort indicator again,
 * since the reset drops the order.
 */
#include "masterdata/ui/RecordTableModel.h"

#include "masterdata/ui/EditorWidgets.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <optional>

RecordTableModel::RecordTableModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), captions_(std::move(captions)) {}

// Each row keeps exactly as many cells as there are captions: extra cells are dropped and missing
// ones become empty. Example with three captions: {"7", "12", "Li"} gives the text "712Li" and the
// ends 1, 3, 5.
void RecordTableModel::setRows(const QVector<QStringList>& rows) {
    beginResetModel();
    const int columns = captions_.size();
    rowTexts_.clear();
    cellEnds_.clear();
    rowTexts_.reserve(rows.size());
    cellEnds_.reserve(rows.size() * columns);
    for (const QStringList& row : rows) {
        qsizetype length = 0;
        for (int c = 0; c < columns && c < row.size(); ++c)
            length += row[c].size();
        QString text;
        text.reserve(length);
        for (int c = 0; c < columns; ++c) {
            if (c < row.size())
                text += row[c];
            // An end is pushed even for a missing cell, which keeps row * columns + column valid
            // as the index of any cell's end.
            cellEnds_.push_back(qint32(text.size()));
        }
        rowTexts_.push_back(std::move(text));
    }
    endResetModel();
}

QString RecordTableModel::cell(int row, int column) const {
    const int columns = captions_.size();
    if (row < 0 || row >= rowTexts_.size() || column < 0 || column >= columns)
        return QString();
    // A cell starts where the one before it ends; in the example, cell(r, 2) takes begin 3 and
    // length 5 - 3 = 2, giving "Li".
    const qint32 begin = column == 0 ? 0 : cellEnds_[row * columns + column - 1];
    return rowTexts_[row].mid(begin, cellEnds_[row * columns + column] - begin);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowTexts_.size();
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : captions_.size();
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(EditorWidgets::sgListGetAlignment(index.column()));
    return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < captions_.size())
        return captions_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void RecordTableModel::sort(int column, Qt::SortOrder order) {
    // A negative column (no sort indicator) or one past the captions leaves the order as it is.
    if (column < 0 || column >= captions_.size())
        return;
    // Keys are worked out once per row, not once per comparison.
    struct Key {
        std::optional<double> number;
        QString text;
        int row;
    };
    QVector<Key> keys;
    keys.reserve(rowTexts_.size());
    for (int r = 0; r < rowTexts_.size(); ++r) {
        const QString text = cell(r, column);
        bool ok = false;
        // A text that does not convert, the empty one included, gets no number and sorts as text.
        const double number = text.toDouble(&ok);
        keys.push_back({ok ? std::optional<double>(number) : std::nullopt, text, r});
    }
    // Numbers first, by value; then texts.
    auto less = [](const Key& a, const Key& b) {
        // Ascending, "10", "abc" and "9" come out as 9, 10, abc; descending reverses every
        // comparison, so texts come first. Equal keys keep their current order through
        // stable_sort.
        if (a.number && b.number)
            return *a.number < *b.number;
        if (a.number || b.number)
            return bool(a.number);
        return a.text < b.text;
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const Key& a, const Key& b) { return less(b, a); });
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const int columns = captions_.size();
    QVector<QString> texts;
    QVector<qint32> ends;
    texts.reserve(rowTexts_.size());
    ends.reserve(cellEnds_.size());
    // newRowOf maps each old row to its new one; the persistent indexes still carry the old rows
    // until changePersistentIndexList.
    QVector<int> newRowOf(rowTexts_.size());
    for (int r = 0; r < keys.size(); ++r) {
        const int old = keys[r].row;
        texts.push_back(std::move(rowTexts_[old]));
        for (int c = 0; c < columns; ++c)
            ends.push_back(cellEnds_[old * columns + c]);
        newRowOf[old] = r;
    }
    rowTexts_ = std::move(texts);
    cellEnds_ = std::move(ends);
    // The current and selected rows follow their records.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newRowOf[index.row()], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SetGridRows(QTableView* grid, const QVector<QStringList>& rows) {
    auto* model = qobject_cast<RecordTableModel*>(grid->model());
    model->setRows(rows);
    const QHeaderView* header = grid->horizontalHeader();
    // setRows puts the rows in the given order, so a caption's sort is applied again; section -1
    // means none was chosen. Expects the grid's model to be a RecordTableModel.
    if (grid->isSortingEnabled() && header->sortIndicatorSection() >= 0)
        model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
}
