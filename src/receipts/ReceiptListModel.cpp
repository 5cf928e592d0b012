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

const DbDialect& dialect() {
    return DbEngine::dialect(DbEngine::configuredKind());
}

QString rangeWhere(ReceiptListRange range, const QDateTime& now) {
    return QStringLiteral(" where 1 = 1 ") + ReceiptRangeLine(range, now);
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
    default:
        return QString();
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

QString numberPrefix(const QString& text) {
    return SqlDialect::lowerAscii(SqlDialect::likeStartsWithPattern(text));
}

QVariantList searchMatchBinds(const QString& text) {
    return {numberPrefix(text), numberPrefix(text), SqlDialect::likeContainsPattern(text)};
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
            QStringLiteral("出纳"),     QStringLiteral("收据备注"), QStringLiteral("状态")};
}

QVector<int> ReceiptListModel::columnWidths() {
    return {45, 110, 150, 90, 90, 90, 90, 90, 90, 90, 180, 70};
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

QVector<ReceiptListModel::Row> ReceiptListModel::readRows(const QString& condition,
                                                          const QVariantList& binds, int limit,
                                                          bool& ok, bool wholeList) const {
    QString sql = kListedColumns + kListedTables + listWhere(wholeList) + condition;
    if (limit > 0)
        sql += kNewestFirst + QStringLiteral(" limit ") + QString::number(limit);
    QVector<Row> rows;
    ok = SelectEach(sql, listBinds(wholeList) + binds, [&](const DbRow& value) {
        Row row;
        row.id = value.value(0).toLongLong();
        row.studentId = value.value(1).toLongLong();
        row.receiptNO = value.text(2);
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
        rows << row;
    });
    return rows;
}

bool ReceiptListModel::readFirstPage() {
    bool ok = false;
    QVector<Row> rows = readRows(QString(), {}, kPageSize, ok);
    if (!ok)
        return false;
    atEnd_ = rows.size() < kPageSize;
    newestShownId_ = rows.isEmpty() ? 0 : rows.first().id;
    replaceRows(std::move(rows));
    return true;
}

// Every row's key in the list's order.
bool ReceiptListModel::readSortedKeys() {
    QVector<RowKey> keys;
    const QString sql = QStringLiteral(" select a.ID, b.ID ") + kListedTables + listWhere(true) +
                        orderBy(sortColumn_, sortOrder_);
    const bool ok = SelectEach(sql, listBinds(true), [&](const DbRow& row) {
        keys << RowKey{row.value(0).toLongLong(), row.value(1).toLongLong()};
    });
    if (!ok)
        return false;
    showKeys(std::move(keys));
    return true;
}

void ReceiptListModel::showKeys(QVector<RowKey> keys) {
    // The running number of each row: its place newest first.
    QVector<int> newest(keys.size());
    std::iota(newest.begin(), newest.end(), 0);
    std::sort(newest.begin(), newest.end(), [&](int a, int b) {
        return keys[a].id != keys[b].id ? keys[a].id > keys[b].id
                                        : keys[a].studentId < keys[b].studentId;
    });
    QVector<int> numbers(keys.size());
    for (int place = 0; place < newest.size(); ++place)
        numbers[newest[place]] = place + 1;
    newestShownId_ = newest.isEmpty() ? 0 : keys[newest.first()].id;

    beginResetModel();
    rows_.clear();
    atEnd_ = true;
    keys_ = std::move(keys);
    numbers_ = std::move(numbers);
    pages_.clear();
    endResetModel();
}

void ReceiptListModel::readKeyPage(int page) const {
    if (pages_.size() >= kKeptPages)
        pages_.clear();
    const int first = page * kPageSize;
    const int last = std::min<int>(keys_.size(), first + kPageSize);
    QVariantList ids;
    QSet<qint64> seen;
    for (int i = first; i < last; ++i)
        if (!seen.contains(keys_[i].id)) {
            seen.insert(keys_[i].id);
            ids << keys_[i].id;
        }
    bool ok = false;
    const QVector<Row> rows =
        readRows(QStringLiteral(" and a.ID in (") + placeholders(ids.size()) + QStringLiteral(") "),
                 ids, 0, ok, false);
    // A row deleted meanwhile (by another desk) stays empty until the list is read again.
    QVector<Row> ordered(last - first);
    for (const Row& row : rows)
        for (int i = first; i < last; ++i)
            if (keys_[i].id == row.id && keys_[i].studentId == row.studentId)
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

// The rows of the search found through its indexes, counted as they are found up to `limit`
// (in no order: the count stops there); -1 when the select failed.
int ReceiptListModel::countMatchesUpTo(int limit) const {
    AdoQuery result;
    GetQuery(result,
             QStringLiteral(" select count(*) from (select a.ID ") + kListedTables +
                 listWhere(true) + QStringLiteral(" limit ") + QString::number(limit) +
                 QStringLiteral(") m "),
             listBinds(true));
    return result.isOpen() && result.RecordCount() > 0 ? result.value(0, 0).toInt() : -1;
}

QString ReceiptListModel::countSql() const {
    return QStringLiteral(" select count(*) ") + kListedTables + listWhere(true);
}

int ReceiptListModel::countNow() {
    wantedCount_->store(++countRun_);
    AdoQuery result;
    GetQuery(result, countSql(), listBinds(true));
    count_ = result.isOpen() && result.RecordCount() > 0 ? result.value(0, 0).toInt() : -1;
    emit countChanged(count_);
    return count_;
}

// The whole list is counted below the newest receipt it showed; on the local file a slice of
// IDs per statement, so each holds the file's read lock only briefly and a store of this desk or
// another never waits long for it. Receipts this list stores meanwhile lie above the bound and
// are added as they come.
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
    // Opened here, where the settings are read; used only by the worker from now on.
    std::shared_ptr<DbConnection> connection = DbEngine::open(DbEngine::configuredKind());
    const QString sql = countSql() + QStringLiteral(" and a.ID > ? and a.ID <= ? ");
    const QVariantList searchBinds = listBinds(true);
    const qint64 bound = countBound_;
    // The server's readers hold no writer back: there one statement counts best. On the local
    // file each slice holds a store back while it reads, so a search counts in the same small
    // slices as the whole list, however many statements that takes.
    const qint64 slice = connection->dialect().longReadsHoldWriters() ? 20000 : bound;
    const QPointer<ReceiptListModel> self(this);
    const std::shared_ptr<std::atomic_int> wanted = wantedCount_;
    wanted->store(run);
    countThread_.setMaxThreadCount(1);
    countThread_.start([connection, sql, searchBinds, bound, slice, self, run, wanted]() mutable {
        int counted = 0;
        for (qint64 top = bound; top > 0 && counted >= 0; top -= slice) {
            if (wanted->load() != run)
                return; // the list was read again meanwhile
            AdoQuery result;
            if (!connection->isOpen() ||
                !connection->select(result, sql,
                                    searchBinds +
                                        QVariantList{std::max<qint64>(0, top - slice), top}) ||
                result.RecordCount() < 1)
                counted = -1;
            else
                counted += result.value(0, 0).toInt();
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

// The next page after the last row read: the rows of the last receipt already read are skipped.
void ReceiptListModel::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    const Row last = rows_.isEmpty() ? Row{} : rows_.last();
    bool ok = false;
    // A range of dates is searched by its date index, the whole list by the ID (the unary plus
    // keeps the planner from walking the IDs down past a range's first receipt).
    const QString after = range_ == ReceiptListRange::All ? QStringLiteral(" and a.ID <= ? ")
                                                          : QStringLiteral(" and +a.ID <= ? ");
    const QVector<Row> page = rows_.isEmpty() ? readRows(QString(), {}, kPageSize, ok)
                                              : readRows(after, {last.id}, kPageSize, ok);
    if (!ok) {
        atEnd_ = true;
        return;
    }
    atEnd_ = page.size() < kPageSize;
    int first = 0;
    while (first < page.size() && page[first].id == last.id &&
           page[first].studentId <= last.studentId)
        ++first;
    if (first == page.size())
        return;
    beginInsertRows({}, rows_.size(), rows_.size() + int(page.size()) - first - 1);
    rows_.append(page.mid(first));
    endInsertRows();
}

// ------------------------------------------------------------------------------ in place

void ReceiptListModel::countChangedBy(qint64 id, int delta) {
    if (delta == 0)
        return;
    if (count_ < 0) {
        if (range_ == ReceiptListRange::All && id > countBound_) {
            countedAbove_ += delta; // above what is being counted
            return;
        }
        startCounting(); // the count may or may not see the change
        return;
    }
    count_ += delta;
    emit countChanged(count_);
}

// The receipt's rows go where the list's order puts them among the rows read; newest first that
// is the top. A sorted list takes its keys again.
void ReceiptListModel::insertReceiptRows(qint64 id) {
    bool ok = false;
    const QVector<Row> rows = readRows(QStringLiteral(" and a.ID = ? "), {id}, 0, ok, false);
    if (!ok || rows.isEmpty())
        return;
    int at = 0;
    while (at < rows_.size() && rows_[at].id > id)
        ++at;
    if (at == rows_.size() && !atEnd_)
        return; // it comes with a later page
    newestShownId_ = std::max(newestShownId_, id);
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    for (int i = 0; i < rows.size(); ++i)
        rows_.insert(at + i, rows[i]);
    endInsertRows();
    countChangedBy(id, int(rows.size()));
}

void ReceiptListModel::removeReceiptRows(qint64 id) {
    int removed = 0;
    for (int row = rows_.size() - 1; row >= 0; --row) {
        if (rows_[row].id != id)
            continue;
        beginRemoveRows({}, row, row);
        rows_.remove(row);
        endRemoveRows();
        ++removed;
    }
    countChangedBy(id, -removed);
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

void ReceiptListModel::receiptUpdated(qint64 id) {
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
    const QVector<Row> rows = readRows(QStringLiteral(" and a.ID = ? "), {id}, 0, ok, false);
    if (!ok)
        return;
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_[row].id != id)
            continue;
        for (const Row& fresh : rows)
            if (fresh.studentId == rows_[row].studentId)
                rows_[row] = fresh;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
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
        return r->receiptNO;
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
    // The status itself stays readable: red, not struck through.
    const bool status = index.column() == ColStatus;
    if (role == Qt::ForegroundRole && isVoidedAt(index.row()))
        return status ? QColor(0xb03a2e) : QColor(0x9a9a9a);
    if (role == Qt::FontRole && !status && isVoidedAt(index.row())) {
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
    return r ? ReceiptKey{r->id, r->receiptNO} : ReceiptKey{};
}

bool ReceiptListModel::isVoidedAt(int row) const {
    const Row* r = rowAt(row);
    return r && r->voided;
}

int ReceiptListModel::rowOf(qint64 id) const {
    if (!keyed()) {
        for (int row = 0; row < rows_.size(); ++row)
            if (rows_[row].id == id)
                return row;
        return -1;
    }
    for (int row = 0; row < keys_.size(); ++row)
        if (keys_[row].id == id)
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
