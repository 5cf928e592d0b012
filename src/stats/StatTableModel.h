#pragma once
#include "receipts/CompactTexts.h"
#include "storage/AdoQuery.h"

#include <QAbstractTableModel>
#include <QVector>

// The result grids of the statistics: a model over the rows of a result set, each row kept
// compactly (amounts as cents, texts one after another in one buffer), so a result of a million
// receipts fits in a modest memory and is read straight from the database without holding it
// as values.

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
    // Reads the rows of a select one at a time into the model. False (after the error report)
    // when the select failed; the model then shows what it showed. A missing field throws
    // AppError as setResult does.
    bool load(const QString& sql, const QVariantList& binds);
    void clear();

    QString cellText(int row, int column) const;
    // Rows whose text in the text column `column` is `text` are drawn red (the refunds of a list
    // of receipts).
    void setMarkedRows(int column, const QString& text);
    // How many rows hold `text` in the text column `column`.
    int rowsWithText(int column, const QString& text) const;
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
    // A number cell keeps the text the database gives and the value exports and sorting use.
    struct NumberCell {
        quint32 text = 0;
        bool valid = false; // false for an empty cell or a text that is no number
        double value = 0;   // 0 when not valid
    };
    // One result: a 64-bit value per cell whose meaning follows the column's kind: the index of
    // its text in `texts` (Text), cents (Amount), the index of its NumberCell (DbNumber). A text
    // is shared only with the cell above it when equal (a cheap test); looking each up in all
    // texts costs more time than it saves memory here.
    struct Store {
        int rows = 0;
        QVector<qint64> cells; // rows x columns
        PackedTexts texts;
        QVector<NumberCell> numbers;
    };
    class Filler;

    int sourceRow(int row) const { return order_.isEmpty() ? row : order_[row]; }
    qint64 cell(int sourceRow, int column) const {
        return store_.cells[qsizetype(sourceRow) * columns_.size() + column];
    }
    const NumberCell& numberCell(int sourceRow, int column) const {
        return store_.numbers[cell(sourceRow, column)];
    }
    void reset(Store store);

    QVector<StatColumn> columns_;
    Store store_;
    QVector<int> order_; // shown row -> result row; empty while unsorted
    int markColumn_ = -1;
    QString markText_;
};
