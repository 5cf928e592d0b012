#pragma once
#include "receipts/ReceiptStore.h"
#include "receipts/RefundStore.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QThreadPool>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>

class DbRow;

// The receipt list: 13 columns (序号, 收据单号, 收据日期, 总金额, 学生编号, 学生姓名, 付款方式,
// 会计, 复核, 出纳, 收据备注, 状态, 类型), one row per receipt or refund and student of its
// number (one whose number no student has is not listed; one whose number two students share is
// listed twice), newest first. The running number in column 0 counts the rows newest first and
// stays with its row when the list is sorted by another column. Every cell is centred. A voided
// receipt or refund shows "已作废" in the status column and is drawn greyed and struck through.
//
// Refunds stand beside the receipts: 类型 "退费", their own number, the amount paid back as a
// negative figure in red, the reason as the remark. Receipts follow each other in the order they
// were stored (ID), refunds likewise; the two are merged by date, a refund standing above the
// receipts it is not older than. A receipt's date for that merge is the newest of its own and the
// next kMergeWindow older rows' dates, so a receipt changed (stored anew with its old date) or
// stored with an earlier date stays at the top without pulling the refunds of the days between
// above the day's receipts. A refund row has no receipt key: it cannot be loaded for changing,
// deleted or voided as a receipt (isRefundAt, refundKeyAt tell the screen what it is).
//
// The list costs what it shows, not what the table holds. Newest first (the running number
// ascending) it reads its rows a page at a time by key as the view scrolls, receipts and refunds
// each by their own ID; sorted by another column, the database sorts and the model keeps only
// the keys of each row in that order, reading the rows a page at a time as they are shown. The
// count comes from aggregate statements, which for the whole list may run on a thread of their
// own (startCounting). Storing, changing, voiding and deleting a receipt, storing and voiding a
// refund change its rows in place.
//
// A search (setSearch) narrows the list to the receipts whose number or student number begins
// with the text or whose student's name contains it, letter case aside, and to the refunds
// whose own number, receipt's number or student number begins with it or whose student's name
// contains it; the count, the sorts, the pages and the in-place changes then all follow the
// narrowed list.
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
        ColKind,
        ColumnCount
    };
    static constexpr int kPageSize = 200;
    // How many older receipt rows a receipt's date for the merge with the refunds looks at.
    static constexpr int kMergeWindow = 200;

    using QAbstractTableModel::QAbstractTableModel;
    ~ReceiptListModel() override;

    // At most this many matching rows are found through the search's indexes and sorted; a
    // search matching more walks the receipts newest first, where its matches lie close.
    static constexpr int kFewMatches = 2000;
    // The students a search finds are read once and their numbers handed to each statement, up
    // to this many; more are found again by each statement.
    static constexpr int kListedStudents = 10000;

    static QStringList captions();
    static QVector<int> columnWidths(); // 45, 110, 150, 90 ... 180, 70, 60

    // Lists the receipts of the range in the current order and counts them; the count, or -1
    // when a select failed (the rows stay as they were).
    int load(ReceiptListRange range);
    // Lists the first page of the range in the current order without counting; false when the
    // select failed. count() is then -1 until countNow or startCounting gives it.
    bool reload(ReceiptListRange range);
    int countNow(); // the aggregate, on this thread; -1 when it failed
    // Counts the list; countChanged follows. A range of dates is counted at once (its index
    // bounds the work); the whole list on a worker thread with its own connection, so a large
    // table does not hold the screen. A change made meanwhile (store, delete) counts again.
    void startCounting();
    int count() const { return count_; } // -1 while unknown

    // The text the list is narrowed by (trimmed; empty: the whole range). Takes effect at the
    // next load or reload.
    void setSearch(const QString& text);
    QString search() const { return search_.text; } // the search of the rows listed

    // In place, without reading the list again: the receipt `id` was stored (after `replacedId`
    // was removed by a change, when not 0), voided or restored, or deleted.
    void receiptStored(qint64 id, qint64 replacedId = 0);
    void receiptUpdated(qint64 id);
    void receiptsRemoved(const QVector<qint64>& ids);
    // In place: the refund `id` was stored, or voided.
    void refundStored(qint64 id);
    void refundUpdated(qint64 id);

    // Reads every remaining page (tests, and callers that want the whole list shown).
    void fetchAll();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // By view row (after sorting).
    QString textAt(int row, int column) const;
    // The receipt of a receipt row; an invalid key for a refund row or a row out of range.
    ReceiptKey keyAt(int row) const;
    bool isRefundAt(int row) const;
    // The refund of a refund row; an invalid key for a receipt row or a row out of range.
    RefundKey refundKeyAt(int row) const;
    bool isVoidedAt(int row) const; // the receipt or the refund of the row
    int rowOf(qint64 id) const; // the first row of the receipt among the rows read, or -1
    int rowOfRefund(qint64 id) const; // the same for a refund
    // Every listed receipt in the list's order, read by one select: those of the range up to the
    // newest the list has shown (a receipt stored or changed by another desk since is not one
    // the clerk saw listed). Refunds are not among them.
    QVector<ReceiptKey> allKeys() const;

signals:
    void countChanged(int count);

private:
    // One listed row: a receipt or a refund with one student of its number.
    struct Row {
        qint64 id = 0, studentId = 0;
        bool refund = false;
        QString number, date, cardNo, studentName, payType, accountant, recheck, cashier, remark;
        QVariant total; // a refund's negative
        bool voided = false;
        qint64 stamp = 0; // the date as a number, for the merge (a receipt's over its window)
    };
    struct RowKey {
        qint64 id = 0, studentId = 0;
        bool refund = false;
    };
    // Where the reading of receipts, or of refunds, newest first has come to: the newest ID the
    // list takes in (found by its first read), the last row taken into the list, and whether
    // every row has been taken.
    struct Stream {
        bool refund = false;
        qint64 top = 0;
        bool started = false; // `top` is known
        qint64 lastId = 0, lastStudentId = 0;
        bool taken = false; // a row has been taken
        bool ended = false;
    };

    bool newestFirst() const {
        return sortColumn_ == ColNumber && sortOrder_ == Qt::AscendingOrder;
    }
    const Row* rowAt(int row) const;
    int runningNumberAt(int row) const;
    QVector<Row> readRows(bool refunds, const QString& condition, const QVariantList& binds,
                          int limit, bool& ok, bool wholeList = true) const;
    bool keyed() const { return !newestFirst() || (!search_.text.isEmpty() && search_.indexed); }
    // The range's where clause with the search: for a select of the whole list (the receipts
    // that may match found first, through indexes or newest first), or for rows already
    // singled out by their IDs.
    QString listWhere(bool wholeList) const;
    QString refundWhere() const;
    bool findSearchedStudents();
    QString searchCandidates() const;
    QVariantList searchCandidateBinds() const;
    QVariantList listBinds(bool wholeList) const;
    QVariantList refundBinds() const;
    QString countSql() const;
    QString refundCountSql() const;
    static int countOfUpTo(const QString& rows, const QVariantList& binds, int limit);
    int countMatchesUpTo(int limit) const;
    bool readFirstPage();
    QVector<Row> readStream(const Stream& stream, int limit, bool& ok) const;
    bool readNextPage(QVector<Row>& page);
    void showKeys(QVector<RowKey> keys, const QVector<qint64>& stamps, const QVector<int>& ranks);
    bool readSortedKeys();
    void readKeyPage(int page) const;
    void replaceRows(QVector<Row> rows);
    void insertReceiptRows(qint64 id);
    void removeReceiptRows(qint64 id);
    void updateRows(bool refund, qint64 id);
    void countChangedBy(bool refund, qint64 id, int delta);
    void countArrived(int run, int counted);

    ReceiptListRange range_ = ReceiptListRange::All;
    // What the rows listed were searched by (the trimmed text; empty: the whole range): with
    // few enough matches they are found through the indexes and held as keys, more are read a
    // page at a time newest first.
    struct Search {
        QString text;
        bool indexed = true;
        QStringList cards;
        bool cardsListed = true;
    };
    Search search_;
    QString wantedSearch_; // for the next reading
    QDateTime now_;        // the moment the range was read at
    int sortColumn_ = ColNumber;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool read_ = false; // a range has been read
    int count_ = 0;
    qint64 newestShownId_ = 0;       // of the receipts
    qint64 newestShownRefundId_ = 0; // of the refunds
    int countRun_ = 0; // the background count whose result is still wanted
    std::shared_ptr<std::atomic_int> wantedCount_ = std::make_shared<std::atomic_int>(0);
    QThreadPool countThread_; // the list's own: no count outlives the list
    qint64 countBound_ = 0;       // the newest receipt ID the background count takes in
    qint64 refundCountBound_ = 0; // the newest refund ID it takes in
    int countedAbove_ = 0;        // rows this list added or removed above those bounds meanwhile

    // Newest first: the rows read so far, and whether more are stored.
    QVector<Row> rows_;
    bool atEnd_ = true;
    Stream receipts_, refunds_{true};
    // Sorted by another column: every row's key in that order, its running number, and the
    // pages read so far.
    QVector<RowKey> keys_;
    QVector<int> numbers_;
    mutable QHash<int, QVector<Row>> pages_;
};
