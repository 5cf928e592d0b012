#include "receipts/ReceiptListModel.h"

#include "receipts/Money.h"

#include <algorithm>
#include <numeric>

namespace {
// Result columns of the list's select, in model column order (column 0 is the running number).
const char* const kSourceNames[] = {nullptr,         "ReceiptNO", "ReceiptDate", "TotalMoney",
                                    "StudentCardNo", "StudentName", "PayType",   "Accountant",
                                    "Recheck",       "Cashier",     "Remark"};
} // namespace

QStringList ReceiptListModel::captions() {
    return {QStringLiteral("序号"),     QStringLiteral("收据单号"), QStringLiteral("收据日期"),
            QStringLiteral("总金额"),   QStringLiteral("学生编号"), QStringLiteral("学生姓名"),
            QStringLiteral("付款方式"), QStringLiteral("会计"),     QStringLiteral("复核"),
            QStringLiteral("出纳"),     QStringLiteral("收据备注")};
}

QVector<int> ReceiptListModel::columnWidths() {
    return {45, 110, 150, 90, 90, 90, 90, 90, 90, 90, 180};
}

int ReceiptListModel::load(ReceiptListRange range) {
    AdoQuery result;
    if (!QueryReceiptList(range, result))
        return -1;
    setResult(result);
    return rowCount();
}

void ReceiptListModel::setResult(const AdoQuery& result) {
    beginResetModel();
    rows_ = result.rows(); // shared, not copied
    sourceColumn_.fill(-1, ColumnCount);
    for (int c = 1; c < ColumnCount; ++c)
        sourceColumn_[c] = result.columnIndex(QString::fromLatin1(kSourceNames[c]));
    idColumn_ = result.columnIndex(QStringLiteral("ID"));
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), 0);
    endResetModel();
}

void ReceiptListModel::clear() {
    beginResetModel();
    rows_.clear();
    order_.clear();
    endResetModel();
}

int ReceiptListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : order_.size();
}

int ReceiptListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ReceiptListModel::textAt(int row, int column) const {
    if (row < 0 || row >= order_.size() || column < 0 || column >= ColumnCount)
        return QString();
    const int stored = order_[row];
    if (column == ColNumber)
        return QString::number(stored + 1);
    const int source = sourceColumn_.value(column, -1);
    if (source < 0)
        return QString();
    const QVariant& v = rows_[stored][source];
    if (v.isNull())
        return QString();
    if (column == ColTotal)
        return FigureTextOf(v.toDouble());
    return v.toString();
}

QVariant ReceiptListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return textAt(index.row(), index.column());
    return {};
}

QVariant ReceiptListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return captions().at(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void ReceiptListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> storedBefore;
    for (const QModelIndex& i : before)
        storedBefore << order_.value(i.row(), -1);

    std::iota(order_.begin(), order_.end(), 0);
    const int source = sourceColumn_.value(column, -1);
    if (column == ColNumber || source < 0) {
        if (order == Qt::DescendingOrder)
            std::reverse(order_.begin(), order_.end());
    } else if (column == ColTotal) {
        QVector<double> keys(rows_.size());
        for (int r = 0; r < rows_.size(); ++r)
            keys[r] = rows_[r][source].toDouble();
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            return order == Qt::AscendingOrder ? keys[a] < keys[b] : keys[b] < keys[a];
        });
    } else {
        QVector<QString> keys(rows_.size());
        for (int r = 0; r < rows_.size(); ++r)
            keys[r] = rows_[r][source].toString();
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            const int c = QString::compare(keys[a], keys[b]);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    }

    if (!before.isEmpty()) {
        QVector<int> viewRow(order_.size());
        for (int r = 0; r < order_.size(); ++r)
            viewRow[order_[r]] = r;
        QModelIndexList after;
        for (int i = 0; i < before.size(); ++i)
            after << (storedBefore[i] < 0 ? QModelIndex()
                                          : index(viewRow[storedBefore[i]], before[i].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

ReceiptKey ReceiptListModel::keyAt(int row) const {
    if (row < 0 || row >= order_.size() || idColumn_ < 0)
        return {};
    const QVector<QVariant>& r = rows_[order_[row]];
    return {r[idColumn_].toLongLong(), textAt(row, ColReceiptNO)};
}

QVector<ReceiptKey> ReceiptListModel::allKeys() const {
    QVector<ReceiptKey> keys;
    keys.reserve(order_.size());
    for (int row = 0; row < order_.size(); ++row)
        keys << keyAt(row);
    return keys;
}
