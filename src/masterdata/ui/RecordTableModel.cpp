#include "masterdata/ui/RecordTableModel.h"

#include "masterdata/ui/EditorWidgets.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <optional>

RecordTableModel::RecordTableModel(QStringList captions, QObject* parent)
    : QAbstractTableModel(parent), captions_(std::move(captions)) {}

void RecordTableModel::setRows(QVector<QStringList> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QString RecordTableModel::cell(int row, int column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column >= rows_[row].size())
        return QString();
    return rows_[row][column];
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.size();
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
    if (column < 0 || column >= captions_.size())
        return;
    // Keys are worked out once per row, not once per comparison.
    struct Key {
        std::optional<double> number;
        QString text;
        int row;
    };
    QVector<Key> keys;
    keys.reserve(rows_.size());
    for (int r = 0; r < rows_.size(); ++r) {
        const QString text = cell(r, column);
        bool ok = false;
        const double number = text.toDouble(&ok);
        keys.push_back({ok ? std::optional<double>(number) : std::nullopt, text, r});
    }
    // Numbers first, by value; then texts.
    auto less = [](const Key& a, const Key& b) {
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
    QVector<QStringList> sorted;
    sorted.reserve(rows_.size());
    QVector<int> newRowOf(rows_.size());
    for (int r = 0; r < keys.size(); ++r) {
        sorted.push_back(std::move(rows_[keys[r].row]));
        newRowOf[keys[r].row] = r;
    }
    rows_ = std::move(sorted);
    // The current and selected rows follow their records.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newRowOf[index.row()], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SetGridRows(QTableView* grid, QVector<QStringList> rows) {
    auto* model = qobject_cast<RecordTableModel*>(grid->model());
    model->setRows(std::move(rows));
    const QHeaderView* header = grid->horizontalHeader();
    if (grid->isSortingEnabled() && header->sortIndicatorSection() >= 0)
        model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
}
