#include "receipts/ReceiptListModel.h"

#include "receipts/Money.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/SqlDialect.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <optional>

namespace {
enum Flag : quint8 { kVoided = 1, kNoAmount = 2, kOddAmount = 4 };

// The student number as the database compares it: only A-Z folded.
QString joinKey(const QString& cardNo) {
    for (const QChar c : cardNo)
        if (c >= u'A' && c <= u'Z')
            return SqlDialect::lowerAscii(cardNo);
    return cardNo;
}

QString receiptRowsSql(ReceiptListRange range) {
    QStringList lines{QStringLiteral(" select ID, ReceiptNO, ReceiptDate, TotalMoney, CardNo, "
                                     "PayType, Accountant, Recheck, Cashier, Remark, Voided "),
                      QStringLiteral(" from tb_ReceiptMain "),
                      QStringLiteral(" where CardNo is not null ")};
    const QString rangeLine = ReceiptRangeLine(range, Clock::now());
    if (!rangeLine.isEmpty())
        lines << rangeLine;
    lines << QStringLiteral(" order by ID desc ");
    return JoinSqlLines(lines);
}

// 'yyyy-MM-dd hh:mm:ss' with ASCII digits: its 14 digits as one number, which gives the text
// back and sorts as it does; -1 for any other text.
constexpr int kDateLength = 19;
bool isDateDigitAt(int i) {
    return i != 4 && i != 7 && i != 10 && i != 13 && i != 16;
}
char16_t dateSeparatorAt(int i) {
    return i == 10 ? u' ' : (i == 13 || i == 16) ? u':' : u'-';
}

qint64 dateDigits(QStringView text) {
    if (text.size() != kDateLength)
        return -1;
    qint64 digits = 0;
    for (int i = 0; i < kDateLength; ++i) {
        const char16_t c = text[i].unicode();
        if (!isDateDigitAt(i)) {
            if (c != dateSeparatorAt(i))
                return -1;
        } else if (c < u'0' || c > u'9') {
            return -1;
        } else {
            digits = digits * 10 + (c - u'0');
        }
    }
    return digits;
}

void writeDate(qint64 digits, char16_t (&text)[kDateLength]) {
    for (int i = kDateLength - 1; i >= 0; --i) {
        if (isDateDigitAt(i)) {
            text[i] = char16_t(u'0' + digits % 10);
            digits /= 10;
        } else {
            text[i] = dateSeparatorAt(i);
        }
    }
}

// The amount in whole cents when cents / 100.0 gives exactly the stored value back (the same
// bits: -0.0 is not 0), so the shown text and the sort key stay those of the stored value.
std::optional<qint64> wholeCents(double amount) {
    if (!(std::abs(amount) < 1e15))
        return std::nullopt;
    const qint64 cents = std::llround(amount * 100.0);
    if (std::bit_cast<quint64>(double(cents) / 100.0) != std::bit_cast<quint64>(amount))
        return std::nullopt;
    return cents;
}

int compareNumbers(double a, double b) {
    return a < b ? -1 : b < a ? 1 : 0;
}
} // namespace

// Where a row's values are, by the names the list's select and QueryReceiptList give them.
struct ReceiptListModel::ColumnsOfRow {
    explicit ColumnsOfRow(const DbRow& row)
        : id(row.columnIndex(QStringLiteral("ID"))),
          receiptNO(row.columnIndex(QStringLiteral("ReceiptNO"))),
          date(row.columnIndex(QStringLiteral("ReceiptDate"))),
          total(row.columnIndex(QStringLiteral("TotalMoney"))),
          cardNo(row.columnIndex(QStringLiteral("CardNo"))),
          studentCardNo(row.columnIndex(QStringLiteral("StudentCardNo"))),
          studentName(row.columnIndex(QStringLiteral("StudentName"))),
          payType(row.columnIndex(QStringLiteral("PayType"))),
          accountant(row.columnIndex(QStringLiteral("Accountant"))),
          recheck(row.columnIndex(QStringLiteral("Recheck"))),
          cashier(row.columnIndex(QStringLiteral("Cashier"))),
          remark(row.columnIndex(QStringLiteral("Remark"))),
          voided(row.columnIndex(QStringLiteral("Voided"))) {}
    int id, receiptNO, date, total, cardNo, studentCardNo, studentName, payType, accountant,
        recheck, cashier, remark, voided;
};

namespace {
// A column that is absent reads as NULL.
QVariant valueAt(const DbRow& row, int column) {
    return column < 0 ? QVariant() : row.value(column);
}
QString textOf(const DbRow& row, int column) {
    return column < 0 ? QString() : row.text(column);
}
} // namespace

QStringList ReceiptListModel::captions() {
    return {QStringLiteral("序号"),     QStringLiteral("收据单号"), QStringLiteral("收据日期"),
            QStringLiteral("总金额"),   QStringLiteral("学生编号"), QStringLiteral("学生姓名"),
            QStringLiteral("付款方式"), QStringLiteral("会计"),     QStringLiteral("复核"),
            QStringLiteral("出纳"),     QStringLiteral("收据备注"), QStringLiteral("状态")};
}

QVector<int> ReceiptListModel::columnWidths() {
    return {45, 110, 150, 90, 90, 90, 90, 90, 90, 90, 180, 70};
}

void ReceiptListModel::addStudent(Store& store, const QString& cardNo, const QString& name) {
    store.cardNos.add(cardNo);
    store.nameOf << store.names.add(name);
}

void ReceiptListModel::addReceipt(Store& store, const DbRow& row, const ColumnsOfRow& at) {
    Receipt receipt;
    receipt.id = valueAt(row, at.id).toLongLong();
    store.receiptNOs.add(textOf(row, at.receiptNO));
    const QString date = textOf(row, at.date);
    receipt.date = dateDigits(date);
    if (receipt.date < 0)
        receipt.date = -qint64(store.texts.add(date)) - 1;
    const QVariant total = valueAt(row, at.total);
    if (total.isNull()) {
        receipt.flags |= kNoAmount;
    } else if (const auto cents = wholeCents(total.toDouble())) {
        receipt.amount = *cents;
    } else {
        receipt.flags |= kOddAmount;
        receipt.amount = store.oddAmounts.size();
        store.oddAmounts << total.toDouble();
    }
    receipt.payType = store.texts.add(textOf(row, at.payType));
    receipt.accountant = store.texts.add(textOf(row, at.accountant));
    receipt.recheck = store.texts.add(textOf(row, at.recheck));
    receipt.cashier = store.texts.add(textOf(row, at.cashier));
    receipt.remark = store.texts.add(textOf(row, at.remark));
    if (valueAt(row, at.voided).toInt() != 0)
        receipt.flags |= kVoided;
    store.receipts << receipt;
}

int ReceiptListModel::load(ReceiptListRange range) {
    Store store;
    // Students by number, in ID order: several students with one number each list the
    // receipt, in that order, as the join does.
    QHash<QString, std::pair<int, int>> studentsOf; // first and last student of a number
    QVector<int> nextStudent;
    const bool studentsRead =
        SelectEach(JoinSqlLines({QStringLiteral(" select StudentCardNo, StudentName "),
                                 QStringLiteral(" from tb_Student "),
                                 QStringLiteral(" where StudentCardNo is not null "),
                                 QStringLiteral(" order by ID ")}),
                   {}, [&](const DbRow& row) {
                       const QString cardNo = row.value(0).toString();
                       const int s = store.cardNos.size();
                       addStudent(store, cardNo, row.value(1).toString());
                       nextStudent << -1;
                       const QString key = joinKey(cardNo);
                       const auto found = studentsOf.find(key);
                       if (found == studentsOf.end()) {
                           studentsOf.insert(key, {s, s});
                       } else {
                           nextStudent[found->second] = s;
                           found->second = s;
                       }
                   });
    if (!studentsRead)
        return -1;

    std::optional<ColumnsOfRow> columns;
    const bool receiptsRead = SelectEach(receiptRowsSql(range), {}, [&](const DbRow& row) {
        if (!columns)
            columns.emplace(row);
        const auto found = studentsOf.constFind(joinKey(textOf(row, columns->cardNo)));
        if (found == studentsOf.cend())
            return;
        const int r = int(store.receipts.size());
        addReceipt(store, row, *columns);
        for (int s = found->first; s >= 0; s = nextStudent[s]) {
            store.receiptOf << r;
            store.studentOf << s;
        }
    });
    if (!receiptsRead)
        return -1;
    reset(std::move(store));
    return rowCount();
}

void ReceiptListModel::setResult(const AdoQuery& result) {
    Store store;
    if (!result.rows().isEmpty()) {
        AdoQueryRow row(result);
        const ColumnsOfRow columns(row);
        for (; row.row < result.rows().size(); ++row.row) {
            addReceipt(store, row, columns);
            addStudent(store, textOf(row, columns.studentCardNo), textOf(row, columns.studentName));
            store.receiptOf << row.row;
            store.studentOf << row.row;
        }
    }
    reset(std::move(store));
}

void ReceiptListModel::reset(Store store) {
    beginResetModel();
    // The store is kept as read, not squeezed: squeezing copied every list (a squeeze allocates
    // anew), while the unused end of a large block is never written and so takes no memory.
    store_ = std::move(store);
    order_.resize(store_.receiptOf.size());
    order_.squeeze();
    std::iota(order_.begin(), order_.end(), 0);
    endResetModel();
}

void ReceiptListModel::clear() {
    reset({});
}

QStringView ReceiptListModel::textView(int listed, int column, DateChars& date) const {
    const Receipt& receipt = store_.receipts[store_.receiptOf[listed]];
    switch (column) {
    case ColReceiptNO:
        return store_.receiptNOs.at(quint32(store_.receiptOf[listed]));
    case ColDate:
        if (receipt.date < 0)
            return store_.texts.at(quint32(-receipt.date - 1));
        writeDate(receipt.date, date);
        return QStringView(date, kDateLength);
    case ColCardNo:
        return store_.cardNos.at(quint32(store_.studentOf[listed]));
    case ColStudentName:
        return store_.names.at(store_.nameOf[store_.studentOf[listed]]);
    case ColPayType:
        return store_.texts.at(receipt.payType);
    case ColAccountant:
        return store_.texts.at(receipt.accountant);
    case ColRecheck:
        return store_.texts.at(receipt.recheck);
    case ColCashier:
        return store_.texts.at(receipt.cashier);
    case ColRemark:
        return store_.texts.at(receipt.remark);
    default:
        return {};
    }
}

// A missing amount sorts as 0, as its stored NULL reads as a number.
double ReceiptListModel::amountOf(int listed) const {
    const Receipt& receipt = store_.receipts[store_.receiptOf[listed]];
    if (receipt.flags & kNoAmount)
        return 0;
    if (receipt.flags & kOddAmount)
        return store_.oddAmounts[receipt.amount];
    return double(receipt.amount) / 100.0;
}

bool ReceiptListModel::voided(int listed) const {
    return store_.receipts[store_.receiptOf[listed]].flags & kVoided;
}

int ReceiptListModel::compareAt(int a, int b, int column) const {
    if (column == ColTotal)
        return compareNumbers(amountOf(a), amountOf(b));
    if (column == ColStatus)
        return int(voided(a)) - int(voided(b));
    if (column == ColDate) {
        const qint64 dateA = store_.receipts[store_.receiptOf[a]].date;
        const qint64 dateB = store_.receipts[store_.receiptOf[b]].date;
        if (dateA >= 0 && dateB >= 0)
            return compareNumbers(dateA, dateB);
    }
    DateChars dateA, dateB;
    return textView(a, column, dateA).compare(textView(b, column, dateB));
}

int ReceiptListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : order_.size();
}

int ReceiptListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ReceiptListModel::textAt(int row, int column) const {
    if (row < 0 || row >= order_.size() || column < 0 || column >= ColumnCount)
        return QString();
    const int listed = order_[row];
    switch (column) {
    case ColNumber:
        return QString::number(listed + 1);
    case ColTotal:
        if (store_.receipts[store_.receiptOf[listed]].flags & kNoAmount)
            return QString();
        return FigureTextOf(amountOf(listed));
    case ColStatus:
        return voided(listed) ? QStringLiteral("已作废") : QString();
    default: {
        DateChars date;
        return textView(listed, column, date).toString();
    }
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

void ReceiptListModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> storedBefore;
    for (const QModelIndex& i : before)
        storedBefore << order_.value(i.row(), -1);

    std::iota(order_.begin(), order_.end(), 0);
    if (column == ColNumber) {
        if (order == Qt::DescendingOrder)
            std::reverse(order_.begin(), order_.end());
    } else {
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            const int c = compareAt(a, b, column);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    }

    if (!before.isEmpty()) {
        QVector<int> viewRow(order_.size());
        for (int r = 0; r < order_.size(); ++r)
            viewRow[order_[r]] = r;
        QModelIndexList after;
        for (int i = 0; i < before.size(); ++i)
            after << (storedBefore[i] < 0 ? QModelIndex()
                                          : index(viewRow[storedBefore[i]], before[i].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

ReceiptKey ReceiptListModel::keyAt(int row) const {
    if (row < 0 || row >= order_.size())
        return {};
    return ReceiptKey{store_.receipts[store_.receiptOf[order_[row]]].id, textAt(row, ColReceiptNO)};
}

bool ReceiptListModel::isVoidedAt(int row) const {
    return !textAt(row, ColStatus).isEmpty();
}

QVector<ReceiptKey> ReceiptListModel::allKeys() const {
    QVector<ReceiptKey> keys;
    keys.reserve(order_.size());
    for (int row = 0; row < order_.size(); ++row)
        keys << keyAt(row);
    return keys;
}
