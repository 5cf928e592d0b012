#pragma once
#include "masterdata/RecordPages.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

class QGroupBox;

// A master-data grid that reads its records a page at a time as the view scrolls (canFetchMore
// and fetchMore), sorted by the database: a click on a caption sorts by that column (then by
// ID), the running number column by ID. It holds the rows read so far, never the whole table.
// Column 0 is the running number (the record's place in the source's own order, which stays
// with it when the grid is sorted), column 1 the ID, then the fields.
class RecordPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kPageRows = 200;

    RecordPageModel(QStringList captions, RecordSource source, QObject* parent = nullptr);

    // Reads the count and the first page afresh. A select that fails throws AppError and leaves
    // the rows as they were.
    void reload();
    qint64 totalCount() const { return total_; }
    QString cell(int row, int column) const;

    // After one record was stored, changed or deleted: that one row follows, the rest stays.
    void recordAdded();
    void recordChanged(qint64 id);
    void recordRemoved(qint64 id);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;

private:
    int rowOf(qint64 id) const;
    void readFirstPage(); // throws AppError as reload does
    void renumberFrom(qint64 number, int by);

    QStringList captions_;
    RecordSource source_;
    RecordOrder order_;
    QVector<RecordRow> rows_;
    qint64 total_ = 0;
    bool atEnd_ = true;
};

// "记录总数: n" above the grid.
void ShowRecordCount(QGroupBox* box, const RecordPageModel& model);
