#pragma once
#include "receipts/ReceiptStore.h"

#include <QAbstractTableModel>
#include <QVector>

// The receipt list: 12 columns (序号, 收据单号, 收据日期, 总金额, 学生编号, 学生姓名, 付款方式,
// 会计, 复核, 出纳, 收据备注, 状态), one row per receipt whose student number belongs to a
// student, newest first. It keeps the selects' rows as they are (no per-cell items) and sorts by any
// column through a row order; the running number in column 0 stays with its receipt. Every
// cell is centred. A voided receipt shows "已作废" in the status column and is drawn greyed
// and struck through.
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
        ColStatus,
        ColumnCount
    };
    using QAbstractTableModel::QAbstractTableModel;

    static QStringList captions();
    static QVector<int> columnWidths(); // 45, 110, 150, 90 ... 180

    // Lists the receipts of the range, exactly the rows of QueryReceiptList; the number of
    // receipts, or -1 when a select failed (the rows stay as they were). The receipts and the
    // students are read by two plain selects and joined here on the student number (letters
    // A-Z without regard to case, as the database compares them), which spares the database
    // 100,000 index probes on a full list.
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
    bool isVoidedAt(int row) const;
    QVector<ReceiptKey> allKeys() const;

private:
    struct Source {
        bool student = false; // from the student rows, else from the receipt rows
        int column = -1;      // -1: none (the running number)
    };
    const QVariant* cell(int listed, int column) const;
    void reset(QVector<QVector<QVariant>> receipts, QVector<QVector<QVariant>> students,
               QVector<int> receiptOf, QVector<int> studentOf, QVector<Source> sources);

    QVector<QVector<QVariant>> receipts_; // shared with the query results
    QVector<QVector<QVariant>> students_;
    QVector<int> receiptOf_, studentOf_; // listed row (load order) -> receipt row, student row
    QVector<int> order_;                 // view row -> listed row
    QVector<Source> sources_;            // by model column
};
