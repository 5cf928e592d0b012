#include "stats/StatTableModel.h"

#include "stats/StatFormat.h"
#include "storage/AppError.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

StatTableModel::StatTableModel(QVector<StatColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), fieldIndex_(columns_.size(), -1) {}

void StatTableModel::setResult(const AdoQuery& result) {
    QVector<int> indexes(columns_.size(), -1);
    for (int c = 0; c < columns_.size(); ++c) {
        if (columns_[c].kind == StatCellKind::RunningNumber)
            continue;
        indexes[c] = result.columnIndex(columns_[c].field);
        if (indexes[c] < 0)
            throw AppError(QStringLiteral("找不到字段 '%1'").arg(columns_[c].field));
    }
    result.RecordCount(); // a closed result throws here, before anything changes
    beginResetModel();
    fieldIndex_ = indexes;
    QVector<QVector<QVariant>> earlier = std::exchange(rows_, result.rows());
    order_.clear();
    endResetModel();
    releaseLater(std::move(earlier));
}

void StatTableModel::clear() {
    beginResetModel();
    QVector<QVector<QVariant>> earlier = std::exchange(rows_, {});
    order_.clear();
    endResetModel();
    releaseLater(std::move(earlier));
}

void StatTableModel::releaseLater(QVector<QVector<QVariant>> rows) {
    // Freeing a long earlier result takes a moment: it happens after the new one is shown.
    if (rows.isEmpty() || !QCoreApplication::instance())
        return;
    QTimer::singleShot(0, this, [rows]() mutable { rows.clear(); });
}

const QVariant& StatTableModel::field(int source, int column) const {
    return rows_[source][fieldIndex_[column]];
}

QString StatTableModel::cellText(int row, int column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_.size())
        return QString();
    const int source = sourceRow(row);
    switch (columns_[column].kind) {
    case StatCellKind::RunningNumber:
        return QString::number(source + 1);
    case StatCellKind::Amount:
        return AmountText(field(source, column));
    case StatCellKind::DbNumber:
        return DbNumberText(field(source, column));
    case StatCellKind::Text:
        break;
    }
    const QVariant& value = field(source, column);
    return value.isNull() ? QString() : value.toString();
}

qint64 StatTableModel::amountTotalCents(int column) const {
    qint64 total = 0;
    for (int source = 0; source < rows_.size(); ++source)
        total += AmountToCents(field(source, column));
    return total;
}

int StatTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.size();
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
        return column == 0 ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    case kStatNumericRole: {
        const int source = sourceRow(index.row());
        switch (columns_[column].kind) {
        case StatCellKind::RunningNumber:
            return source + 1;
        case StatCellKind::Amount:
            return double(AmountToCents(field(source, column))) / 100.0;
        case StatCellKind::DbNumber: {
            bool ok = false;
            const double number = field(source, column).toDouble(&ok);
            return ok && !field(source, column).isNull() ? QVariant(number) : QVariant();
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
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return columns_[section].heading;
    if (role == kStatColumnWidthRole)
        return columns_[section].width;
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

void StatTableModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> shownBefore(before.size());
    for (int i = 0; i < before.size(); ++i)
        shownBefore[i] = sourceRow(before[i].row());

    if (column < 0 || column >= columns_.size()) {
        order_.clear();
    } else {
        QVector<int> rows(rows_.size());
        std::iota(rows.begin(), rows.end(), 0);
        const StatCellKind kind = columns_[column].kind;
        auto ordered = [order](auto less) {
            return [less, order](int a, int b) {
                return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
            };
        };
        if (kind == StatCellKind::RunningNumber) {
            if (order == Qt::DescendingOrder)
                std::reverse(rows.begin(), rows.end());
        } else if (kind == StatCellKind::Text) {
            QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
            collator.setNumericMode(true);
            std::vector<QCollatorSortKey> keys;
            keys.reserve(rows_.size());
            for (int r = 0; r < rows_.size(); ++r)
                keys.push_back(collator.sortKey(field(r, column).toString()));
            std::stable_sort(rows.begin(), rows.end(), ordered([&keys](int a, int b) {
                                 return keys[a].compare(keys[b]) < 0;
                             }));
        } else {
            QVector<double> keys(rows_.size());
            for (int r = 0; r < rows_.size(); ++r)
                keys[r] = kind == StatCellKind::Amount ? double(AmountToCents(field(r, column)))
                                                       : field(r, column).toDouble();
            std::stable_sort(rows.begin(), rows.end(),
                             ordered([&keys](int a, int b) { return keys[a] < keys[b]; }));
        }
        order_ = std::move(rows);
    }

    // Keep selections and the current row on the same result rows.
    QVector<int> shownRowOf(rows_.size());
    for (int shown = 0; shown < rows_.size(); ++shown)
        shownRowOf[sourceRow(shown)] = shown;
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i)
        after << index(shownRowOf[shownBefore[i]], before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
