#include "receipts/ReceiptListModel.h"

#include "receipts/Money.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/SqlDialect.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <numeric>

namespace {
// Pages of a sorted list kept at most; more are read again when shown again.
constexpr int kKeptPages = 64;

const QString kListedColumns = QStringLiteral(
    " select a.ID, b.ID as StudentID, a.ReceiptNO, a.ReceiptDate, a.TotalMoney, "
    "b.StudentCardNo, b.StudentName, a.PayType, a.Accountant, a.Recheck, a.Cashier, a.Remark, "
    "a.Voided ");
const QString kListedTables =
    QStringLiteral(" from tb_ReceiptMain a join tb_Student b on a.CardNo = b.StudentCardNo ");
// Rows of one receipt and one student, newest first; several students of one number follow
// the order of their IDs.
const QString kNewestFirst = QStringLiteral(" order by a.ID desc, b.ID ");

// A refund's row in the columns of a receipt's: its own number and date, the amount paid back
// negative, no 复核, the reason as the remark.
const QString kRefundColumns = QStringLiteral(
    " select r.ID, b.ID as StudentID, r.RefundNO, r.RefundDate, -r.TotalMoney, "
    "b.StudentCardNo, b.StudentName, r.PayType, r.Accountant, '', r.Cashier, r.Reason, "
    "r.Voided ");
const QString kRefundTables =
    QStringLiteral(" from tb_Refund r join tb_Student b on r.CardNo = b.StudentCardNo ");
const QString kRefundsNewestFirst = QStringLiteral(" order by r.ID desc, b.ID ");

const QColor kRed(0xb03a2e);
const QColor kGrey(0x9a9a9a);

// A stored date 'yyyy-MM-dd hh:mm:ss' as the number yyyyMMddhhmmss: receipts' and refunds'
// dates compare as their texts do. A missing date is the oldest.
qint64 stampOf(const QString& date) {
    constexpr int kDigits = 14;
    qint64 stamp = 0;
    int digits = 0;
    for (const QChar c : date)
        if (c.isDigit() && digits < kDigits) {
            stamp = stamp * 10 + c.digitValue();
            ++digits;
        }
    for (; digits < kDigits; ++digits)
        stamp *= 10;
    return stamp;
}

// Each stamp raised to the newest among itself and the next `window` older ones (a receipt's
// date for the merge with the refunds). The last rows look at fewer.
QVector<qint64> windowedStamps(const QVector<qint64>& stamps, int window) {
    QVector<qint64> raised(stamps.size());
    std::deque<int> newest; // indexes, their stamps falling from the front
    for (int i = int(stamps.size()) - 1; i >= 0; --i) {
        while (!newest.empty() && stamps[newest.back()] <= stamps[i])
            newest.pop_back();
        newest.push_back(i);
        if (newest.front() > i + window)
            newest.pop_front();
        raised[i] = stamps[newest.front()];
    }
    return raised;
}

// The merge of receipts and refunds, both newest first: a refund goes before a receipt whose
// date (windowed) is not newer than its own.
bool refundFirst(qint64 refundStamp, qint64 receiptStamp) {
    return refundStamp >= receiptStamp;
}

const DbDialect& dialect() {
    return DbEngine::dialect(DbEngine::configuredKind());
}

QString rangeWhere(ReceiptListRange range, const QDateTime& now) {
    return QStringLiteral(" where 1 = 1 ") + ReceiptRangeLine(range, now);
}

QString refundRangeWhere(ReceiptListRange range, const QDateTime& now) {
    return QStringLiteral(" where 1 = 1 ") +
           ReceiptRangeLine(range, now, QStringLiteral("r.RefundDate"));
}

// What a sort by the column orders by: the values as the cells show them (texts by their
// characters, letter case included; totals as numbers; a missing value as an empty text or 0).
QString sortExpression(int column) {
    const auto text = [](const char* expression) {
        return dialect().binaryTextOf(
            QStringLiteral("coalesce(%1, '')").arg(QLatin1String(expression)));
    };
    switch (column) {
    case ReceiptListModel::ColReceiptNO:
        return text("a.ReceiptNO");
    case ReceiptListModel::ColDate:
        return text("a.ReceiptDate");
    case ReceiptListModel::ColTotal:
        return QStringLiteral("coalesce(a.TotalMoney, 0)");
    case ReceiptListModel::ColCardNo:
        return text("b.StudentCardNo");
    case ReceiptListModel::ColStudentName:
        return text("b.StudentName");
    case ReceiptListModel::ColPayType:
        return text("a.PayType");
    case ReceiptListModel::ColAccountant:
        return text("a.Accountant");
    case ReceiptListModel::ColRecheck:
        return text("a.Recheck");
    case ReceiptListModel::ColCashier:
        return text("a.Cashier");
    case ReceiptListModel::ColRemark:
        return text("a.Remark");
    case ReceiptListModel::ColStatus:
        return QStringLiteral("case when a.Voided <> 0 then 1 else 0 end");
    case ReceiptListModel::ColKind:
        return QStringLiteral("0");
    default:
        return QString();
    }
}

bool sortsAsText(int column) {
    return column != ReceiptListModel::ColTotal && column != ReceiptListModel::ColStatus &&
           column != ReceiptListModel::ColKind;
}

// The value a sort by the column orders a receipt's (a.) or a refund's (r.) row by, in the
// one select of both; the texts as they are shown, compared by their characters' codes by the
// select around it.
QString sortValue(int column, bool refund) {
    const auto text = [](const QString& expression) {
        return QStringLiteral("coalesce(%1, '')").arg(expression);
    };
    const auto of = [refund](const char* receiptColumn, const char* refundColumn) {
        return QLatin1String(refund ? refundColumn : receiptColumn);
    };
    switch (column) {
    case ReceiptListModel::ColReceiptNO:
        return text(of("a.ReceiptNO", "r.RefundNO"));
    case ReceiptListModel::ColDate:
        return text(of("a.ReceiptDate", "r.RefundDate"));
    case ReceiptListModel::ColTotal:
        return QStringLiteral("coalesce(%1, 0)").arg(of("a.TotalMoney", "-r.TotalMoney"));
    case ReceiptListModel::ColCardNo:
        return text(QStringLiteral("b.StudentCardNo"));
    case ReceiptListModel::ColStudentName:
        return text(QStringLiteral("b.StudentName"));
    case ReceiptListModel::ColPayType:
        return text(of("a.PayType", "r.PayType"));
    case ReceiptListModel::ColAccountant:
        return text(of("a.Accountant", "r.Accountant"));
    case ReceiptListModel::ColRecheck:
        return refund ? QStringLiteral("''") : text(QStringLiteral("a.Recheck"));
    case ReceiptListModel::ColCashier:
        return text(of("a.Cashier", "r.Cashier"));
    case ReceiptListModel::ColRemark:
        return text(of("a.Remark", "r.Reason"));
    case ReceiptListModel::ColStatus:
        return QStringLiteral("case when %1 <> 0 then 1 else 0 end")
            .arg(of("a.Voided", "r.Voided"));
    case ReceiptListModel::ColKind:
        return refund ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return QStringLiteral("0");
    }
}

// The order of a sort: by the column, rows of equal values newest first. The running number
// descending is the list oldest first.
QString orderBy(int column, Qt::SortOrder order) {
    if (column == ReceiptListModel::ColNumber)
        return order == Qt::AscendingOrder ? kNewestFirst
                                           : QStringLiteral(" order by a.ID, b.ID desc ");
    return QStringLiteral(" order by ") + sortExpression(column) +
           (order == Qt::AscendingOrder ? QStringLiteral(" asc") : QStringLiteral(" desc")) +
           QStringLiteral(", a.ID desc, b.ID ");
}

// A listed row matches a search when its receipt number or its student's number begins with
// the text, or its student's name contains it (letters A-Z in either case).
QString searchMatch() {
    const QString like = SqlDialect::likeEscapedParameter();
    return QStringLiteral(" and (") + SqlDialect::foldedKeyOf(QStringLiteral("a.ReceiptNO")) +
           like + QStringLiteral(" or ") +
           SqlDialect::foldedKeyOf(QStringLiteral("b.StudentCardNo")) + like +
           QStringLiteral(" or b.StudentName") + like + QStringLiteral(") ");
}

// The numbers of the students a search finds: by the number's beginning along its index, and
// anywhere in the name by a pass over the name's index (narrower than the table).
QString searchedStudentsSelect() {
    const QString like = SqlDialect::likeEscapedParameter();
    return QStringLiteral(" select s.StudentCardNo from tb_Student s where ") +
           SqlDialect::foldedKeyOf(QStringLiteral("s.StudentCardNo")) + like +
           QStringLiteral(" union select s.StudentCardNo from tb_Student s where s.ID in "
                          "(select n.ID from tb_Student n where n.StudentName") +
           like + QStringLiteral(") ");
}

// A listed refund matches a search when its own number, its receipt's number or its student's
// number begins with the text, or its student's name contains it.
QString refundSearchMatch() {
    const QString like = SqlDialect::likeEscapedParameter();
    return QStringLiteral(" and (") + SqlDialect::foldedKeyOf(QStringLiteral("r.RefundNO")) +
           like + QStringLiteral(" or ") +
           SqlDialect::foldedKeyOf(QStringLiteral("r.ReceiptNO")) + like + QStringLiteral(" or ") +
           SqlDialect::foldedKeyOf(QStringLiteral("b.StudentCardNo")) + like +
           QStringLiteral(" or b.StudentName") + like + QStringLiteral(") ");
}

QString numberPrefix(const QString& text) {
    return SqlDialect::lowerAscii(SqlDialect::likeStartsWithPattern(text));
}

QVariantList searchMatchBinds(const QString& text) {
    return {numberPrefix(text), numberPrefix(text), SqlDialect::likeContainsPattern(text)};
}

QVariantList refundSearchBinds(const QString& text) {
    return {numberPrefix(text), numberPrefix(text), numberPrefix(text),
            SqlDialect::likeContainsPattern(text)};
}

QString placeholders(int count) {
    QStringList marks;
    marks.fill(QStringLiteral("?"), count);
    return marks.join(QLatin1Char(','));
}
} // namespace

// A count still running stops after its current slice; the list waits for it, so no thread of
// the list is left when the program ends.
ReceiptListModel::~ReceiptListModel() {
    wantedCount_->store(-1);
    countThread_.waitForDone();
}

QStringList ReceiptListModel::captions() {
    return {QStringLiteral("序号"),     QStringLiteral("收据单号"), QStringLiteral("收据日期"),
            QStringLiteral("总金额"),   QStringLiteral("学生编号"), QStringLiteral("学生姓名"),
            QStringLiteral("付款方式"), QStringLiteral("会计"),     QStringLiteral("复核"),
            QStringLiteral("出纳"),     QStringLiteral("收据备注"), QStringLiteral("状态"),
            QStringLiteral("类型")};
}

QVector<int> ReceiptListModel::columnWidths() {
    return {45, 110, 150, 90, 90, 90, 90, 90, 90, 90, 180, 70, 60};
}

// ------------------------------------------------------------------------------- reading

void ReceiptListModel::setSearch(const QString& text) {
    wantedSearch_ = text.trimmed();
}

// The students of the search are read once and their numbers handed to each statement (more
// than kListedStudents are found again by each statement instead).
bool ReceiptListModel::findSearchedStudents() {
    QStringList cards;
    const QString sql =
        searchedStudentsSelect() + QStringLiteral(" limit ") + QString::number(kListedStudents + 1);
    const QVariantList binds{numberPrefix(search_.text),
                             SqlDialect::likeContainsPattern(search_.text)};
    const bool ok = SelectEach(sql, binds, [&](const DbRow& row) {
        if (!row.value(0).isNull())
            cards << row.text(0);
    });
    if (!ok)
        return false;
    search_.cardsListed = cards.size() <= kListedStudents;
    if (search_.cardsListed)
        search_.cards = cards;
    return true;
}

// The receipts that may match, tested on the receipt alone (a student's row is read only for
// them): through the number's index and the student number's index on the receipts when the
// matches are few, then sorted; otherwise with the number's index kept out of the plan, so the
// receipts are walked in the list's order and the walk stops at a page.
QString ReceiptListModel::searchCandidates() const {
    const QString number = search_.indexed ? QStringLiteral("a.ReceiptNO")
                                           : QStringLiteral("coalesce(a.ReceiptNO, '')");
    QString students;
    if (!search_.cardsListed)
        students =
            QStringLiteral(" or a.CardNo in (") + searchedStudentsSelect() + QStringLiteral(")");
    else if (!search_.cards.isEmpty())
        students = QStringLiteral(" or a.CardNo in (") + placeholders(search_.cards.size()) +
                   QStringLiteral(")");
    return QStringLiteral(" and (") + SqlDialect::foldedKeyOf(number) +
           SqlDialect::likeEscapedParameter() + students + QStringLiteral(") ");
}

QVariantList ReceiptListModel::searchCandidateBinds() const {
    QVariantList binds{numberPrefix(search_.text)};
    if (!search_.cardsListed)
        binds << numberPrefix(search_.text) << SqlDialect::likeContainsPattern(search_.text);
    else
        for (const QString& card : search_.cards)
            binds << card;
    return binds;
}

QString ReceiptListModel::listWhere(bool wholeList) const {
    QString where = rangeWhere(range_, now_);
    if (search_.text.isEmpty())
        return where;
    if (wholeList)
        where += searchCandidates();
    return where + searchMatch();
}

QVariantList ReceiptListModel::listBinds(bool wholeList) const {
    if (search_.text.isEmpty())
        return {};
    return (wholeList ? searchCandidateBinds() : QVariantList()) + searchMatchBinds(search_.text);
}

QString ReceiptListModel::refundWhere() const {
    QString where = refundRangeWhere(range_, now_);
    if (!search_.text.isEmpty())
        where += refundSearchMatch();
    return where;
}

QVariantList ReceiptListModel::refundBinds() const {
    return search_.text.isEmpty() ? QVariantList() : refundSearchBinds(search_.text);
}

QVector<ReceiptListModel::Row> ReceiptListModel::readRows(bool refunds, const QString& condition,
                                                          const QVariantList& binds, int limit,
                                                          bool& ok, bool wholeList) const {
    QString sql = refunds ? kRefundColumns + kRefundTables + refundWhere() + condition
                          : kListedColumns + kListedTables + listWhere(wholeList) + condition;
    if (limit > 0)
        sql += (refunds ? kRefundsNewestFirst : kNewestFirst) + QStringLiteral(" limit ") +
               QString::number(limit);
    const QVariantList allBinds = (refunds ? refundBinds() : listBinds(wholeList)) + binds;
    QVector<Row> rows;
    ok = SelectEach(sql, allBinds, [&](const DbRow& value) {
        Row row;
        row.id = value.value(0).toLongLong();
        row.studentId = value.value(1).toLongLong();
        row.refund = refunds;
        row.number = value.text(2);
        row.date = value.text(3);
        row.total = value.value(4);
        row.cardNo = value.text(5);
        row.studentName = value.text(6);
        row.payType = value.text(7);
        row.accountant = value.text(8);
        row.recheck = value.text(9);
        row.cashier = value.text(10);
        row.remark = value.text(11);
        row.voided = value.value(12).toInt() != 0;
        row.stamp = stampOf(row.date);
        rows << row;
    });
    return rows;
}

// The next rows of one kind after those the list took, newest first (at most `limit`). A range
// of dates is searched by its date index, the whole list by the ID (the unary plus keeps the
// planner from walking the IDs down past a range's first row).
QVector<ReceiptListModel::Row> ReceiptListModel::readStream(const Stream& stream, int limit,
                                                            bool& ok) const {
    const QString id = stream.refund ? QStringLiteral("r.ID") : QStringLiteral("a.ID");
    const QString bounded = (range_ == ReceiptListRange::All ? QStringLiteral(" and ")
                                                             : QStringLiteral(" and +")) +
                            id + QStringLiteral(" <= ? ");
    if (stream.taken)
        return readRows(stream.refund, bounded, {stream.lastId}, limit, ok);
    if (stream.started)
        return readRows(stream.refund, bounded, {stream.top}, limit, ok);
    return readRows(stream.refund, QString(), {}, limit, ok);
}

// The next page newest first: the next rows of receipts and of refunds merged by date. A
// receipt is merged by the newest date of its window, so only receipts whose window was read
// (or that end the list) are taken. Nothing changes when a select failed.
bool ReceiptListModel::readNextPage(QVector<Row>& page) {
    const auto skipTaken = [](QVector<Row>& rows, const Stream& stream) {
        int first = 0;
        while (stream.taken && first < rows.size() && rows[first].id == stream.lastId &&
               rows[first].studentId <= stream.lastStudentId)
            ++first;
        rows.remove(0, first);
    };
    bool ok = true;
    QVector<Row> refunds, receipts;
    bool refundsShort = true, receiptsShort = true; // nothing stored beyond the rows read
    if (!refunds_.ended) {
        refunds = readStream(refunds_, kPageSize, ok);
        if (!ok)
            return false;
        refundsShort = refunds.size() < kPageSize;
    }
    const Stream refundsBefore = refunds_;
    skipTaken(refunds, refundsBefore);
    const bool merging = !refunds.isEmpty() || !refundsShort;
    const int receiptLimit = merging ? kPageSize + kMergeWindow : kPageSize;
    if (!receipts_.ended) {
        receipts = readStream(receipts_, receiptLimit, ok);
        if (!ok)
            return false;
        receiptsShort = receipts.size() < receiptLimit;
    }
    const Stream receiptsBefore = receipts_;
    skipTaken(receipts, receiptsBefore);
    int usableReceipts = int(receipts.size());
    if (merging) {
        QVector<qint64> stamps;
        for (const Row& row : receipts)
            stamps << row.stamp;
        stamps = windowedStamps(stamps, kMergeWindow);
        for (int i = 0; i < receipts.size(); ++i)
            receipts[i].stamp = stamps[i];
        if (!receiptsShort)
            usableReceipts = std::max(0, usableReceipts - kMergeWindow);
    }

    int i = 0, j = 0;
    while (page.size() < kPageSize) {
        const bool receipt = i < usableReceipts, refund = j < refunds.size();
        const bool receiptsDone = i >= receipts.size() && receiptsShort;
        const bool refundsDone = j >= refunds.size() && refundsShort;
        if (refund && (receiptsDone || (receipt && refundFirst(refunds[j].stamp,
                                                               receipts[i].stamp))))
            page << refunds[j++];
        else if (receipt && (refundsDone || refund))
            page << receipts[i++];
        else
            break; // the next row lies beyond what was read
    }

    const auto advance = [](Stream& stream, const QVector<Row>& rows, int taken, bool isShort) {
        if (!stream.started) {
            stream.started = true;
            stream.top = rows.isEmpty() ? 0 : rows.first().id;
        }
        if (taken > 0) {
            stream.taken = true;
            stream.lastId = rows[taken - 1].id;
            stream.lastStudentId = rows[taken - 1].studentId;
        }
        stream.ended = stream.ended || (isShort && taken == rows.size());
    };
    advance(receipts_, receipts, i, receiptsShort);
    advance(refunds_, refunds, j, refundsShort);
    return true;
}

bool ReceiptListModel::readFirstPage() {
    const Stream receipts = receipts_, refunds = refunds_;
    receipts_ = Stream{};
    refunds_ = Stream{true};
    QVector<Row> rows;
    if (!readNextPage(rows)) {
        receipts_ = receipts;
        refunds_ = refunds;
        return false;
    }
    atEnd_ = receipts_.ended && refunds_.ended;
    newestShownId_ = receipts_.top;
    newestShownRefundId_ = refunds_.top;
    replaceRows(std::move(rows));
    return true;
}

// Every row's key in the list's order, by one select of receipts and refunds: sorted by a
// column, the database ranks the rows by its values (rows of one value share a rank) and the
// rows of one rank go newest first; newest first, the receipts and refunds are merged here as
// the pages merge them, by their dates, which are read only when refunds are listed.
bool ReceiptListModel::readSortedKeys() {
    const bool byNumber = sortColumn_ == ColNumber;
    const int refunds = countOfUpTo(QStringLiteral(" select r.ID ") + kRefundTables +
                                        refundWhere(),
                                    refundBinds(), 1);
    if (refunds < 0)
        return false;
    const bool merging = refunds > 0;
    const auto part = [&](bool refund) {
        const QString date = !merging ? QStringLiteral("null")
                             : refund ? QStringLiteral("r.RefundDate")
                                      : QStringLiteral("a.ReceiptDate");
        const QString value = byNumber ? QStringLiteral("0") : sortValue(sortColumn_, refund);
        return refund ? QStringLiteral(" select 1, r.ID, b.ID, ") + date + QStringLiteral(", ") +
                            value + kRefundTables + refundWhere()
                      : QStringLiteral(" select 0 as K, a.ID as ID, b.ID as SID, ") + date +
                            QStringLiteral(" as D, ") + value + QStringLiteral(" as V ") +
                            kListedTables + listWhere(true);
    };
    const QString rank =
        byNumber ? QStringLiteral("0")
                 : QStringLiteral("dense_rank() over (order by ") +
                       (sortsAsText(sortColumn_) ? dialect().binaryTextOf(QStringLiteral("u.V"))
                                                 : QStringLiteral("u.V")) +
                       (sortOrder_ == Qt::AscendingOrder ? QStringLiteral(" asc)")
                                                         : QStringLiteral(" desc)"));
    const QString sql = QStringLiteral(" select u.K, u.ID, u.SID, u.D, ") + rank +
                        QStringLiteral(" from (") + part(false) + QStringLiteral(" union all ") +
                        part(true) + QStringLiteral(") u ");
    QVector<RowKey> keys;
    QVector<qint64> stamps;
    QVector<int> ranks;
    const bool ok = SelectEach(sql, listBinds(true) + refundBinds(), [&](const DbRow& row) {
        keys << RowKey{row.value(1).toLongLong(), row.value(2).toLongLong(),
                       row.value(0).toInt() != 0};
        stamps << (merging ? stampOf(row.text(3)) : 0);
        ranks << row.value(4).toInt();
    });
    if (!ok)
        return false;
    showKeys(std::move(keys), stamps, ranks);
    return true;
}

// The running number of each row is its place newest first: receipts by ID, refunds by ID,
// merged by date as the pages merge them. Sorted by the running number, the rows are put in
// that order; sorted by a column, the rows of one value follow it.
void ReceiptListModel::showKeys(QVector<RowKey> keys, const QVector<qint64>& stamps,
                                const QVector<int>& ranks) {
    QVector<int> receipts, refunds;
    for (int k = 0; k < keys.size(); ++k)
        (keys[k].refund ? refunds : receipts) << k;
    const auto newer = [&](int a, int b) {
        return keys[a].id != keys[b].id ? keys[a].id > keys[b].id
                                        : keys[a].studentId < keys[b].studentId;
    };
    std::sort(receipts.begin(), receipts.end(), newer);
    std::sort(refunds.begin(), refunds.end(), newer);
    QVector<qint64> receiptStamps;
    for (const int k : receipts)
        receiptStamps << stamps[k];
    receiptStamps = windowedStamps(receiptStamps, kMergeWindow);
    QVector<int> numbers(keys.size());
    int i = 0, j = 0, place = 0;
    while (i < receipts.size() || j < refunds.size()) {
        const bool refund = j < refunds.size() &&
                            (i >= receipts.size() ||
                             refundFirst(stamps[refunds[j]], receiptStamps[i]));
        numbers[refund ? refunds[j++] : receipts[i++]] = ++place;
    }
    newestShownId_ = receipts.isEmpty() ? 0 : keys[receipts.first()].id;
    newestShownRefundId_ = refunds.isEmpty() ? 0 : keys[refunds.first()].id;

    QVector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    if (sortColumn_ == ColNumber)
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return sortOrder_ == Qt::AscendingOrder ? numbers[a] < numbers[b]
                                                    : numbers[a] > numbers[b];
        });
    else
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : numbers[a] < numbers[b];
        });
    QVector<RowKey> ordered(keys.size());
    QVector<int> orderedNumbers(keys.size());
    for (int k = 0; k < order.size(); ++k) {
        ordered[k] = keys[order[k]];
        orderedNumbers[k] = numbers[order[k]];
    }

    beginResetModel();
    rows_.clear();
    atEnd_ = true;
    keys_ = std::move(ordered);
    numbers_ = std::move(orderedNumbers);
    pages_.clear();
    endResetModel();
}

void ReceiptListModel::readKeyPage(int page) const {
    if (pages_.size() >= kKeptPages)
        pages_.clear();
    const int first = page * kPageSize;
    const int last = std::min<int>(keys_.size(), first + kPageSize);
    QVariantList ids[2];
    QSet<qint64> seen[2];
    for (int i = first; i < last; ++i) {
        const int kind = keys_[i].refund ? 1 : 0;
        if (!seen[kind].contains(keys_[i].id)) {
            seen[kind].insert(keys_[i].id);
            ids[kind] << keys_[i].id;
        }
    }
    QVector<Row> rows;
    for (const bool refund : {false, true}) {
        const QVariantList& wanted = ids[refund ? 1 : 0];
        if (wanted.isEmpty())
            continue;
        bool ok = false;
        const QString condition = (refund ? QStringLiteral(" and r.ID in (")
                                          : QStringLiteral(" and a.ID in (")) +
                                  placeholders(wanted.size()) + QStringLiteral(") ");
        rows += readRows(refund, condition, wanted, 0, ok, false);
    }
    // A row deleted meanwhile (by another desk) stays empty until the list is read again.
    QVector<Row> ordered(last - first);
    for (const Row& row : rows)
        for (int i = first; i < last; ++i)
            if (keys_[i].id == row.id && keys_[i].studentId == row.studentId &&
                keys_[i].refund == row.refund)
                ordered[i - first] = row;
    pages_.insert(page, ordered);
}

void ReceiptListModel::replaceRows(QVector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    keys_.clear();
    numbers_.clear();
    pages_.clear();
    endResetModel();
}

bool ReceiptListModel::reload(ReceiptListRange range) {
    range_ = range;
    now_ = Clock::now();
    read_ = true;
    wantedCount_->store(++countRun_); // a count still running is of the old list
    count_ = -1;
    const Search shown = search_;
    search_ = Search();
    search_.text = wantedSearch_;
    if (!search_.text.isEmpty()) {
        // A search matching few rows is held as their keys, found through its indexes; one
        // that matches more (or more students than are handed over) is read like the whole list.
        const bool found = findSearchedStudents();
        const int matches = !found                 ? -1
                            : !search_.cardsListed ? kFewMatches + 1
                                                   : countMatchesUpTo(kFewMatches + 1);
        search_.indexed = matches >= 0 && matches <= kFewMatches;
        if (matches >= 0 && (keyed() ? readSortedKeys() : readFirstPage()))
            return true;
    } else if (keyed() ? readSortedKeys() : readFirstPage()) {
        return true;
    }
    search_ = shown; // the rows shown stay, and what they were read by
    return false;
}

// The rows of a select counted as they are found up to `limit` (in no order: the count stops
// there); -1 when the select failed.
int ReceiptListModel::countOfUpTo(const QString& rows, const QVariantList& binds, int limit) {
    AdoQuery result;
    GetQuery(result,
             QStringLiteral(" select count(*) from (") + rows + QStringLiteral(" limit ") +
                 QString::number(limit) + QStringLiteral(") m "),
             binds);
    return result.isOpen() && result.RecordCount() > 0 ? result.value(0, 0).toInt() : -1;
}

// The rows of the search found through its indexes, receipts and refunds each up to `limit`.
int ReceiptListModel::countMatchesUpTo(int limit) const {
    const int receipts = countOfUpTo(QStringLiteral(" select a.ID ") + kListedTables +
                                         listWhere(true),
                                     listBinds(true), limit);
    if (receipts < 0)
        return -1;
    const int refunds = countOfUpTo(QStringLiteral(" select r.ID ") + kRefundTables +
                                        refundWhere(),
                                    refundBinds(), limit);
    return refunds < 0 ? -1 : receipts + refunds;
}

QString ReceiptListModel::countSql() const {
    return QStringLiteral(" select count(*) ") + kListedTables + listWhere(true);
}

QString ReceiptListModel::refundCountSql() const {
    return QStringLiteral(" select count(*) ") + kRefundTables + refundWhere();
}

int ReceiptListModel::countNow() {
    wantedCount_->store(++countRun_);
    const auto countOf = [](const QString& sql, const QVariantList& binds) {
        AdoQuery result;
        GetQuery(result, sql, binds);
        return result.isOpen() && result.RecordCount() > 0 ? result.value(0, 0).toInt() : -1;
    };
    const int receipts = countOf(countSql(), listBinds(true));
    const int refunds = receipts < 0 ? -1 : countOf(refundCountSql(), refundBinds());
    count_ = refunds < 0 ? -1 : receipts + refunds;
    emit countChanged(count_);
    return count_;
}

// The whole list is counted below the newest receipt and refund it showed; on the local file
// the receipts a slice of IDs per statement, so each holds the file's read lock only briefly and
// a store of this desk or another never waits long for it. Rows this list stores meanwhile lie
// above the bounds and are added as they come.
void ReceiptListModel::startCounting() {
    const int run = ++countRun_;
    count_ = -1;
    countedAbove_ = 0;
    if (keyed()) { // the list holds every key already
        count_ = keys_.size();
        emit countChanged(count_);
        return;
    }
    if (range_ != ReceiptListRange::All) {
        countNow();
        return;
    }
    emit countChanged(-1); // counting
    countBound_ = newestShownId_;
    refundCountBound_ = newestShownRefundId_;
    // Opened here, where the settings are read; used only by the worker from now on.
    std::shared_ptr<DbConnection> connection = DbEngine::open(DbEngine::configuredKind());
    const QString sql = countSql() + QStringLiteral(" and a.ID > ? and a.ID <= ? ");
    const QVariantList searchBinds = listBinds(true);
    const QString refundSql = refundCountSql() + QStringLiteral(" and r.ID <= ? ");
    const QVariantList refundSearchBinds = refundBinds() + QVariantList{refundCountBound_};
    const qint64 bound = countBound_;
    // The server's readers hold no writer back: there one statement counts best. On the local
    // file each slice holds a store back while it reads, so a search counts in the same small
    // slices as the whole list, however many statements that takes.
    const qint64 slice = connection->dialect().longReadsHoldWriters() ? 20000 : bound;
    const QPointer<ReceiptListModel> self(this);
    const std::shared_ptr<std::atomic_int> wanted = wantedCount_;
    wanted->store(run);
    countThread_.setMaxThreadCount(1);
    countThread_.start([connection, sql, searchBinds, refundSql, refundSearchBinds, bound, slice,
                        self, run, wanted]() mutable {
        const auto countOf = [&connection](const QString& statement, const QVariantList& binds) {
            AdoQuery result;
            if (!connection->isOpen() || !connection->select(result, statement, binds) ||
                result.RecordCount() < 1)
                return -1;
            return result.value(0, 0).toInt();
        };
        int counted = 0;
        for (qint64 top = bound; top > 0 && counted >= 0; top -= slice) {
            if (wanted->load() != run)
                return; // the list was read again meanwhile
            const int found = countOf(
                sql, searchBinds + QVariantList{std::max<qint64>(0, top - slice), top});
            counted = found < 0 ? -1 : counted + found;
        }
        if (counted >= 0 && wanted->load() == run) {
            const int refunds = countOf(refundSql, refundSearchBinds);
            counted = refunds < 0 ? -1 : counted + refunds;
        }
        connection.reset();
        // The model is only looked at on the window thread (none once it or the program ended).
        QCoreApplication* const app = QCoreApplication::instance();
        if (!app || wanted->load() != run)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, run, counted] {
                if (self)
                    self->countArrived(run, counted);
            },
            Qt::QueuedConnection);
    });
}

void ReceiptListModel::countArrived(int run, int counted) {
    if (countRun_ != run)
        return;
    if (counted < 0) { // reported as any failed select is, from the window thread
        countNow();
        return;
    }
    count_ = counted + countedAbove_;
    emit countChanged(count_);
}

int ReceiptListModel::load(ReceiptListRange range) {
    if (!reload(range))
        return -1;
    return countNow();
}

void ReceiptListModel::fetchAll() {
    while (canFetchMore({}))
        fetchMore({});
}

bool ReceiptListModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !keyed() && !atEnd_;
}

void ReceiptListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    QVector<Row> page;
    if (!readNextPage(page)) {
        atEnd_ = true;
        return;
    }
    atEnd_ = (receipts_.ended && refunds_.ended) || page.isEmpty();
    if (page.isEmpty())
        return;
    beginInsertRows({}, rows_.size(), rows_.size() + int(page.size()) - 1);
    rows_.append(page);
    endInsertRows();
}

// ------------------------------------------------------------------------------ in place

void ReceiptListModel::countChangedBy(bool refund, qint64 id, int delta) {
    if (delta == 0)
        return;
    if (count_ < 0) {
        if (range_ == ReceiptListRange::All && id > (refund ? refundCountBound_ : countBound_)) {
            countedAbove_ += delta; // above what is being counted
            return;
        }
        startCounting(); // the count may or may not see the change
        return;
    }
    count_ += delta;
    emit countChanged(count_);
}

// The receipt's rows go where the list's order puts them among the rows read: before the
// receipts stored before it, after the refunds above those that are not older than it (its
// window: its own date and the next receipts'). A sorted list takes its keys again.
void ReceiptListModel::insertReceiptRows(qint64 id) {
    bool ok = false;
    QVector<Row> rows = readRows(false, QStringLiteral(" and a.ID = ? "), {id}, 0, ok, false);
    if (!ok || rows.isEmpty())
        return;
    int older = 0; // the first receipt row stored before it
    while (older < rows_.size() && (rows_[older].refund || rows_[older].id > id))
        ++older;
    if (older == rows_.size() && !atEnd_) {
        receipts_.top = std::max(receipts_.top, id);
        return; // it comes with a later page
    }
    qint64 stamp = rows.first().stamp;
    int windowed = 0;
    for (int r = older; r < rows_.size() && windowed < kMergeWindow; ++r)
        if (!rows_[r].refund) {
            stamp = std::max(stamp, rows_[r].stamp);
            ++windowed;
        }
    int at = older;
    while (at > 0 && rows_[at - 1].refund)
        --at; // the refunds between it and the newer receipt
    while (at < older && refundFirst(rows_[at].stamp, stamp))
        ++at;
    for (Row& row : rows)
        row.stamp = stamp;
    if (!receipts_.taken) { // the first receipt listed: later pages continue below it
        receipts_.taken = receipts_.started = true;
        receipts_.lastId = id;
        receipts_.lastStudentId = rows.last().studentId;
    }
    newestShownId_ = std::max(newestShownId_, id);
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    for (int i = 0; i < rows.size(); ++i)
        rows_.insert(at + i, rows[i]);
    endInsertRows();
    countChangedBy(false, id, int(rows.size()));
}

void ReceiptListModel::removeReceiptRows(qint64 id) {
    int removed = 0;
    for (int row = rows_.size() - 1; row >= 0; --row) {
        if (rows_[row].refund || rows_[row].id != id)
            continue;
        beginRemoveRows({}, row, row);
        rows_.remove(row);
        endRemoveRows();
        ++removed;
    }
    countChangedBy(false, id, -removed);
}

void ReceiptListModel::receiptStored(qint64 id, qint64 replacedId) {
    if (keyed()) {
        readSortedKeys();
        startCounting();
        return;
    }
    if (replacedId > 0)
        removeReceiptRows(replacedId);
    insertReceiptRows(id);
}

// The rows of the receipt or refund read again where they stand (voided or restored).
void ReceiptListModel::updateRows(bool refund, qint64 id) {
    if (keyed()) {
        if (sortColumn_ == ColStatus) {
            readSortedKeys(); // its place in the order changed
            return;
        }
        pages_.clear();
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
        return;
    }
    bool ok = false;
    const QVector<Row> rows =
        readRows(refund,
                 refund ? QStringLiteral(" and r.ID = ? ") : QStringLiteral(" and a.ID = ? "),
                 {id}, 0, ok, false);
    if (!ok)
        return;
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_[row].refund != refund || rows_[row].id != id)
            continue;
        for (const Row& fresh : rows)
            if (fresh.studentId == rows_[row].studentId) {
                const qint64 stamp = rows_[row].stamp; // its place stays
                rows_[row] = fresh;
                rows_[row].stamp = stamp;
            }
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
}

void ReceiptListModel::receiptUpdated(qint64 id) {
    updateRows(false, id);
}

void ReceiptListModel::refundUpdated(qint64 id) {
    updateRows(true, id);
}

void ReceiptListModel::receiptsRemoved(const QVector<qint64>& ids) {
    if (keyed()) {
        readSortedKeys();
        count_ = keys_.size();
        emit countChanged(count_);
        return;
    }
    for (const qint64 id : ids)
        removeReceiptRows(id);
}

// A new refund is the newest of the refunds: it goes above them, and above the first receipt
// (by its window) that is not newer than it. A sorted list takes its keys again.
void ReceiptListModel::refundStored(qint64 id) {
    if (keyed()) {
        readSortedKeys();
        startCounting();
        return;
    }
    bool ok = false;
    const QVector<Row> rows = readRows(true, QStringLiteral(" and r.ID = ? "), {id}, 0, ok, false);
    if (!ok || rows.isEmpty())
        return;
    int at = 0;
    while (at < rows_.size() && !rows_[at].refund &&
           !refundFirst(rows.first().stamp, rows_[at].stamp))
        ++at;
    if (at == rows_.size() && !atEnd_) {
        refunds_.top = std::max(refunds_.top, id);
        refunds_.ended = false;
        return; // it comes with a later page
    }
    if (!refunds_.taken) { // the first refund listed: later pages continue below it
        refunds_.taken = refunds_.started = true;
        refunds_.lastId = id;
        refunds_.lastStudentId = rows.last().studentId;
    }
    newestShownRefundId_ = std::max(newestShownRefundId_, id);
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    for (int i = 0; i < rows.size(); ++i)
        rows_.insert(at + i, rows[i]);
    endInsertRows();
    countChangedBy(true, id, int(rows.size()));
}

// -------------------------------------------------------------------------------- cells

const ReceiptListModel::Row* ReceiptListModel::rowAt(int row) const {
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (!keyed())
        return &rows_[row];
    const int page = row / kPageSize;
    if (!pages_.contains(page))
        readKeyPage(page);
    const Row& found = pages_[page][row % kPageSize];
    return found.id > 0 ? &found : nullptr;
}

int ReceiptListModel::runningNumberAt(int row) const {
    return keyed() ? numbers_.value(row) : row + 1;
}

int ReceiptListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return keyed() ? int(keys_.size()) : int(rows_.size());
}

int ReceiptListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ReceiptListModel::textAt(int row, int column) const {
    const Row* r = rowAt(row);
    if (!r)
        return QString();
    switch (column) {
    case ColNumber:
        return QString::number(runningNumberAt(row));
    case ColReceiptNO:
        return r->number;
    case ColDate:
        return r->date;
    case ColTotal:
        return r->total.isNull() ? QString() : FigureTextOf(r->total.toDouble());
    case ColCardNo:
        return r->cardNo;
    case ColStudentName:
        return r->studentName;
    case ColPayType:
        return r->payType;
    case ColAccountant:
        return r->accountant;
    case ColRecheck:
        return r->recheck;
    case ColCashier:
        return r->cashier;
    case ColRemark:
        return r->remark;
    case ColStatus:
        return r->voided ? QStringLiteral("已作废") : QString();
    case ColKind:
        return r->refund ? QStringLiteral("退费") : QStringLiteral("收据");
    default:
        return QString();
    }
}

QVariant ReceiptListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return textAt(index.row(), index.column());
    if (role != Qt::ForegroundRole && role != Qt::FontRole)
        return {};
    const Row* r = rowAt(index.row());
    if (!r)
        return {};
    // The status itself stays readable: red, not struck through.
    const bool status = index.column() == ColStatus;
    if (role == Qt::ForegroundRole && r->voided)
        return status ? kRed : kGrey;
    if (role == Qt::ForegroundRole && r->refund && index.column() == ColTotal)
        return kRed; // money paid back
    if (role == Qt::FontRole && !status && r->voided) {
        QFont struck;
        struck.setStrikeOut(true);
        return struck;
    }
    return {};
}

QVariant ReceiptListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return captions().at(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// The database sorts; the receipts shown before keep their selection through the reset by ID
// (the screen selects again what it needs).
void ReceiptListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    if (column == sortColumn_ && order == sortOrder_)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    if (!read_)
        return; // the order of the first reading (a view sorts once as it is set up)
    if (keyed())
        readSortedKeys();
    else
        readFirstPage();
}

ReceiptKey ReceiptListModel::keyAt(int row) const {
    const Row* r = rowAt(row);
    return r && !r->refund ? ReceiptKey{r->id, r->number} : ReceiptKey{};
}

bool ReceiptListModel::isRefundAt(int row) const {
    const Row* r = rowAt(row);
    return r && r->refund;
}

RefundKey ReceiptListModel::refundKeyAt(int row) const {
    const Row* r = rowAt(row);
    return r && r->refund ? RefundKey{r->id, r->number} : RefundKey{};
}

bool ReceiptListModel::isVoidedAt(int row) const {
    const Row* r = rowAt(row);
    return r && r->voided;
}

int ReceiptListModel::rowOf(qint64 id) const {
    if (!keyed()) {
        for (int row = 0; row < rows_.size(); ++row)
            if (!rows_[row].refund && rows_[row].id == id)
                return row;
        return -1;
    }
    for (int row = 0; row < keys_.size(); ++row)
        if (!keys_[row].refund && keys_[row].id == id)
            return row;
    return -1;
}

int ReceiptListModel::rowOfRefund(qint64 id) const {
    if (!keyed()) {
        for (int row = 0; row < rows_.size(); ++row)
            if (rows_[row].refund && rows_[row].id == id)
                return row;
        return -1;
    }
    for (int row = 0; row < keys_.size(); ++row)
        if (keys_[row].refund && keys_[row].id == id)
            return row;
    return -1;
}

QVector<ReceiptKey> ReceiptListModel::allKeys() const {
    QVector<ReceiptKey> keys;
    const QString sql = QStringLiteral(" select a.ID, a.ReceiptNO ") + kListedTables +
                        listWhere(true) + QStringLiteral(" and a.ID <= ? ") +
                        orderBy(sortColumn_, sortOrder_);
    SelectEach(sql, listBinds(true) + QVariantList{newestShownId_}, [&](const DbRow& row) {
        keys << ReceiptKey{row.value(0).toLongLong(), row.text(1)};
    });
    return keys;
}
