#pragma once
#include "audit/AuditLog.h"

#include <QAbstractTableModel>
#include <QVector>

// The rows of the 操作日志 screen: the log rows a filter passes, newest first, read from the
// database a page at a time as the view scrolls (keyset paging, AuditLog::ReadPage), so the
// screen costs what it has shown, whatever the size of the log. The count of all the filter's
// rows comes from one aggregate statement. Every cell shows the stored value as text; the
// detail's tooltip is the whole detail, which a one-line row shows only in part.
class AuditLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColId, ColTime, ColUser, ColDesk, ColAction, ColTarget, ColDetail, ColumnCount };
    static constexpr int kPageRows = 200;

    using QAbstractTableModel::QAbstractTableModel;

    // Lists the filter's rows from the first page on, with their count. False when a select
    // failed (the database layer has reported it); the model is then empty.
    bool setFilter(const AuditLog::Filter& filter);
    void clear();
    const AuditLog::Filter& filter() const { return filter_; }
    // All the rows the filter passes, read or not yet; 0 when empty or failed.
    qint64 totalRows() const { return total_; }
    QString cellText(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent = {}) const override;
    void fetchMore(const QModelIndex& parent = {}) override;

private:
    // The next page after the last row read; false when the select failed.
    bool readPage(QVector<AuditLog::Entry>& into) const;

    AuditLog::Filter filter_;
    QVector<AuditLog::Entry> rows_;
    qint64 total_ = 0;
    bool complete_ = true; // the last page read was the end of the list
};

class StatTableModel;
struct StatColumn;

// Every row of the filter read one at a time into a compact table with the log's columns, for
// the exports.
QVector<StatColumn> AuditLogTableColumns();
bool ReadAuditLogTable(const AuditLog::Filter& filter, StatTableModel& table);
