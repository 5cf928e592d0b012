#pragma once
#include "receipts/CompactTexts.h"
#include "receipts/ReceiptStore.h"

#include <QAbstractTableModel>
#include <QVector>

class DbRow;

// The receipt list: 12 columns (序号, 收据单号, 收据日期, 总金额, 学生编号, 学生姓名, 付款方式,
// 会计, 复核, 出纳, 收据备注, 状态), one row per receipt whose student number belongs to a
// student, newest first. It keeps each row compactly (amounts as cents, dates as numbers, repeated
// texts once) and sorts by any column through a row order; the running number in column 0 stays
// with its receipt. What a cell shows is always the stored value as the select gives it. Every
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
    // One receipt's cells, compactly. A cell the compact form cannot give back exactly (an
    // amount of no whole cents, a date in another form) keeps its stored value aside.
    struct Receipt {
        qint64 id = 0;
        qint64 amount = 0; // cents; with kOddAmount the index of the value in oddAmounts
        qint64 date = 0;   // the digits of yyyyMMddhhmmss; below 0 the text -date - 1 in texts
        quint32 payType = 0, accountant = 0, recheck = 0, cashier = 0, remark = 0; // in texts
        quint8 flags = 0;
    };
    struct Store {
        QVector<Receipt> receipts;
        PackedTexts receiptNOs; // by receipt
        QVector<double> oddAmounts;
        InternedTexts texts;
        PackedTexts cardNos;     // by student
        QVector<quint32> nameOf; // by student: the name in names
        InternedTexts names;
        QVector<int> receiptOf, studentOf; // listed row (load order) -> receipt, student
    };
    struct ColumnsOfRow;
    using DateChars = char16_t[19];

    static void addReceipt(Store& store, const DbRow& row, const ColumnsOfRow& at);
    static void addStudent(Store& store, const QString& cardNo, const QString& name);
    // The text of a text column (not the running number, total or status) without copying it.
    QStringView textView(int listed, int column, DateChars& date) const;
    double amountOf(int listed) const;
    bool voided(int listed) const;
    int compareAt(int listedA, int listedB, int column) const; // as the shown texts sort
    void reset(Store store);

    Store store_;
    QVector<int> order_; // view row -> listed row
};
