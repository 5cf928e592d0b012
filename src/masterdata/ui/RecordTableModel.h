#pragma once
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

class QTableView;

// The rows of a grid that grows (students, course items), read-only. A click on a column
// caption sorts whole rows, so the hidden ID cell stays with its row: cells that are numbers
// on both sides compare as numbers (before texts), the others as text.
// Each row is kept as one text with the end of every cell, not as one string per cell: a
// student archive of 50,000 rows then takes a fraction of the memory.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordTableModel(QStringList captions, QObject* parent = nullptr);

    void setRows(const QVector<QStringList>& rows);
    QString cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    QStringList captions_;
    QVector<QString> rowTexts_;
    QVector<qint32> cellEnds_; // columnCount() entries per row
};

// Puts freshly loaded rows into the grid's RecordTableModel; a sort chosen by a caption click
// stays in force.
void SetGridRows(QTableView* grid, const QVector<QStringList>& rows);
