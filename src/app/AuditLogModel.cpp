/*
 * Shows audit log entries in a table model that loads them page by page. setFilter counts the
 * matching entries and reads the first page, and each later fetchMore from the view appends
 * another page read after the key of the last row held. complete_ marks that no further page is
 * expected, either because a page came back shorter than kPageRows or because a read failed.
 * AuditLogTableColumns and ReadAuditLogTable instead fill a StatTableModel with all matching rows
 * from one statement.
 */
#include "app/AuditLogModel.h"

#include "stats/StatTableModel.h"

// The count runs first; a negative count or a failed first read leaves the model empty and
// complete, and returns false, while total_ is set only on success.
bool AuditLogModel::setFilter(const AuditLog::Filter& filter) {
    beginResetModel();
    filter_ = filter;
    rows_.clear();
    total_ = 0;
    complete_ = true;
    const qint64 total = AuditLog::Count(filter_);
    QVector<AuditLog::Entry> first;
    const bool read = total >= 0 && readPage(first);
    if (read) {
        total_ = total;
        rows_ = std::move(first);
        // A first page exactly kPageRows long leaves complete_ false even if no rows remain; the
        // next fetchMore then reads an empty page and marks the model complete.
        complete_ = rows_.size() < kPageRows;
    }
    endResetModel();
    return read;
}

void AuditLogModel::clear() {
    beginResetModel();
    rows_.clear();
    total_ = 0;
    complete_ = true;
    endResetModel();
}

bool AuditLogModel::readPage(QVector<AuditLog::Entry>& into) const {
    // Keyset paging: reads start after the last held row's key, and an empty rows_, as setFilter
    // leaves it, reads from the beginning.
    const std::optional<AuditLog::PageKey> after =
        rows_.isEmpty() ? std::nullopt : std::optional(rows_.last().key());
    return AuditLog::ReadPage(filter_, after, kPageRows, into);
}

QString AuditLogModel::cellText(int row, int column) const {
    if (row < 0 || row >= rows_.size())
        return QString();
    const AuditLog::Entry& entry = rows_[row];
    switch (column) {
    case ColId:
        return QString::number(entry.id);
    case ColTime:
        return entry.logTime;
    case ColUser:
        return entry.userName;
    case ColDesk:
        return entry.desk;
    case ColAction:
        return entry.action;
    case ColTarget:
        return entry.target;
    case ColDetail:
        return entry.detail;
    default:
        return QString();
    }
}

int AuditLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int AuditLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AuditLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::ToolTipRole:
        // A detail runs over several lines; the row shows its start.
        if (index.column() == ColDetail && !cellText(index.row(), ColDetail).isEmpty())
            return cellText(index.row(), ColDetail);
        return {};
    default:
        return {};
    }
}

QVariant AuditLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // QStringList::value gives an empty caption for a section past the end of the list.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return AuditLog::ColumnCaptions().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool AuditLogModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !complete_;
}

void AuditLogModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || complete_)
        return;
    QVector<AuditLog::Entry> page;
    if (!readPage(page)) {
        complete_ = true; // reported; scrolling on does not ask again
        return;
    }
    // Uses the same short-page rule as setFilter.
    complete_ = page.size() < kPageRows;
    if (page.isEmpty())
        return;
    // New rows go at the end, so 100 held rows plus a 50-row page insert rows 100 through 149.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + page.size() - 1));
    rows_ += page;
    endInsertRows();
}

QVector<StatColumn> AuditLogTableColumns() {
    const QStringList fields = AuditLog::ColumnNames();
    const QStringList captions = AuditLog::ColumnCaptions();
    QVector<StatColumn> columns;
    // Every column is text and 100 wide; captions must have at least as many entries as fields,
    // since each captions[c] is read by index.
    for (int c = 0; c < fields.size(); ++c)
        columns << StatColumn{captions[c], 100, StatCellKind::Text, fields[c]};
    return columns;
}

bool ReadAuditLogTable(const AuditLog::Filter& filter, StatTableModel& table) {
    const AuditLog::Statement statement = AuditLog::AllRowsStatement(filter);
    return table.load(statement.sql, statement.binds);
}
