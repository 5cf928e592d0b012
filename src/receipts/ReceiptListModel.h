#pragma once
#include "receipts/ReceiptStore.h"

#include <QAbstractTableModel>
#include <QVector>

// The receipt list: 11 columns (序号, 收据单号, 收据日期, 总金额, 学生编号, 学生姓名, 付款方式,
// 会计, 复核, 出纳, 收据备注), one row per receipt, newest first. It keeps the select's rows as
// they are (no per-cell items) and sorts by any column through a row order; the running
// number in column 0 stays with its receipt. Every cell is centred.
class ReceiptListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColNumber,
        ColReceiptNO,
        ColDate,
        ColTotal,
        ColCardNo,
        ColStudentName,
        ColPayType,
        ColAccountant,
        ColRecheck,
        ColCashier,
        ColRemark,
        ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;

    static QStringList captions();
    static QVector<int> columnWidths(); // 45, 110, 150, 90 ... 180

    // Runs the list's select for the range; the number of receipts, or -1 when the select
    // failed (the rows stay as they were).
    int load(ReceiptListRange range);
    // Takes the rows of a result of QueryReceiptList.
    void setResult(const AdoQuery& result);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // By view row (after sorting).
    QString textAt(int row, int column) const;
    ReceiptKey keyAt(int row) const; // invalid key for a row out of range
    QVector<ReceiptKey> allKeys() const;

private:
    QVector<QVector<QVariant>> rows_; // shared with the query result
    QVector<int> order_;              // view row -> stored row
    QVector<int> sourceColumn_;       // model column -> result column (-1: running number)
    int idColumn_ = -1;
};
