#pragma once
#include "storage/AdoQuery.h"

#include <QAbstractTableModel>
#include <QVector>

// The result grids of the statistics: a model over the rows of a result set (shared with the
// query, not copied), so lists of any size load at once. Cell texts are formed when shown.

enum class StatCellKind {
    RunningNumber, // 1, 2, ... in the order of the result set; stays with its row when sorted
    Text,          // the field's text
    Amount,        // fixed-point with two decimals, rounded to cents
    DbNumber,      // a number as the database renders it as text (3 for 3.0)
};

struct StatColumn {
    QString heading;
    int width = 100;
    StatCellKind kind = StatCellKind::Text;
    QString field; // empty for the running number
};

// data(): the cell as a number for numeric columns (for exports), invalid for text cells.
inline constexpr int kStatNumericRole = Qt::UserRole + 1;
// headerData(): the spreadsheet number format of a numeric column ("0", "0.00", "General").
inline constexpr int kStatNumberFormatRole = Qt::UserRole + 2;
// headerData(): the column's width in pixels as the grid shows it.
inline constexpr int kStatColumnWidthRole = Qt::UserRole + 3;

class StatTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StatTableModel(QVector<StatColumn> columns, QObject* parent = nullptr);

    const QVector<StatColumn>& columns() const { return columns_; }
    // Shows the rows of the result, in its order. A field of the columns that the result lacks
    // throws AppError and leaves the model as it was.
    void setResult(const AdoQuery& result);
    void clear();

    QString cellText(int row, int column) const;
    // The sum of the column's amounts as shown, each rounded to cents first.
    qint64 amountTotalCents(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Sorting by a column; a negative column restores the result set's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    int sourceRow(int row) const { return order_.isEmpty() ? row : order_[row]; }
    const QVariant& field(int sourceRow, int column) const;
    void releaseLater(QVector<QVector<QVariant>> rows);

    QVector<StatColumn> columns_;
    QVector<int> fieldIndex_; // result column of each grid column, -1 for the running number
    QVector<QVector<QVariant>> rows_;
    QVector<int> order_; // shown row -> result row; empty while unsorted
};
