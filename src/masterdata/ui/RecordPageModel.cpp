#include "masterdata/ui/RecordPageModel.h"

#include "masterdata/ui/EditorWidgets.h"
#include "storage/AppError.h"
#include "storage/NameList.h"

#include <QGroupBox>

RecordPageModel::RecordPageModel(QStringList captions, RecordSource source, QObject* parent)
    : QAbstractTableModel(parent), captions_(std::move(captions)), source_(std::move(source)) {}

void RecordPageModel::reload() {
    const std::optional<qint64> total = CountRecords(source_);
    if (!total)
        throw AppError(QStringLiteral("数据集未打开，无法读取数据"));
    readFirstPage();
    total_ = *total;
}

// A sort changes the order, not the count: only the first page is read again.
void RecordPageModel::readFirstPage() {
    std::optional<QVector<RecordRow>> first = ReadRecordPage(source_, order_, {}, kPageRows);
    if (!first)
        throw AppError(QStringLiteral("数据集未打开，无法读取数据"));
    beginResetModel();
    atEnd_ = first->size() < kPageRows;
    rows_ = std::move(*first);
    endResetModel();
}

QString RecordPageModel::cell(int row, int column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column >= captions_.size())
        return QString();
    if (column == 0) // the record's place in the source's own order stays with it
        return QString::number(rows_[row].number > 0 ? rows_[row].number : row + 1);
    return rows_[row].texts.value(column - 1);
}

int RecordPageModel::rowOf(qint64 id) const {
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].id == id)
            return r;
    return -1;
}

void RecordPageModel::recordAdded() {
    const std::optional<qint64> id = NewestRecordId(source_);
    if (!id || rowOf(*id) >= 0)
        return;
    const std::optional<RecordRow> row = ReadRecord(source_, order_, *id);
    const std::optional<qint64> before =
        row ? CountRecordsBefore(source_, order_, *row) : std::nullopt;
    if (!row || !before)
        return;
    ++total_;
    renumberFrom(row->number, +1);
    // Beyond the rows read so far it comes with a later page.
    if (*before > rows_.size() || (*before == rows_.size() && !atEnd_))
        return;
    const int at = int(*before);
    beginInsertRows({}, at, at);
    rows_.insert(at, *row);
    endInsertRows();
    if (at + 1 < rows_.size()) // the running numbers below it moved on by one
        emit dataChanged(index(at + 1, 0), index(int(rows_.size()) - 1, 0));
}

void RecordPageModel::recordChanged(qint64 id) {
    const int r = rowOf(id);
    if (r < 0)
        return;
    if (const std::optional<RecordRow> row = ReadRecord(source_, order_, id)) {
        rows_[r] = *row; // keeps its place until the grid is read again
        emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
}

void RecordPageModel::recordRemoved(qint64 id) {
    --total_;
    const int r = rowOf(id);
    if (r < 0)
        return;
    renumberFrom(rows_[r].number + 1, -1);
    beginRemoveRows({}, r, r);
    rows_.remove(r);
    endRemoveRows();
    if (r < rows_.size())
        emit dataChanged(index(r, 0), index(int(rows_.size()) - 1, 0));
}

// Sorted by a caption, the records from the place `number` on in the source's own order moved
// by `by` places (a record was added or removed before them in that order).
void RecordPageModel::renumberFrom(qint64 number, int by) {
    if (number <= 0)
        return;
    for (RecordRow& row : rows_)
        if (row.number >= number)
            row.number += by;
    if (!rows_.isEmpty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0));
}

int RecordPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordPageModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(captions_.size());
}

QVariant RecordPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(EditorWidgets::sgListGetAlignment(index.column()));
    return {};
}

QVariant RecordPageModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < captions_.size())
        return captions_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RecordPageModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void RecordPageModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || atEnd_ || rows_.isEmpty())
        return;
    std::optional<QVector<RecordRow>> next =
        ReadRecordPage(source_, order_, rows_.last(), kPageRows);
    if (!next || next->isEmpty()) {
        atEnd_ = true; // a failed select was reported; scrolling does not repeat it
        return;
    }
    atEnd_ = next->size() < kPageRows;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(next->size()) - 1);
    rows_ += std::move(*next);
    endInsertRows();
}

void RecordPageModel::sort(int column, Qt::SortOrder order) {
    if (column >= captions_.size())
        return;
    // No column: the source's own order; the running number and the ID both sort by ID.
    const RecordOrder wanted =
        column < 0 ? RecordOrder{}
                   : RecordOrder{column == 0 ? -1 : column - 1, order == Qt::DescendingOrder};
    if (wanted.field == order_.field && wanted.descending == order_.descending)
        return;
    order_ = wanted;
    if (!rows_.isEmpty() || !atEnd_)
        readFirstPage();
}

void ShowRecordCount(QGroupBox* box, const RecordPageModel& model) {
    box->setTitle(RecordCountCaption(int(model.totalCount())));
}
