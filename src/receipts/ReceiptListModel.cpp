#include "receipts/ReceiptListModel.h"

#include "receipts/Money.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/SqlDialect.h"

#include <QColor>
#include <QFont>

#include <algorithm>
#include <numeric>

namespace {
// Result columns in model column order (column 0 is the running number); the student's number
// and name come from tb_Student, the rest from tb_ReceiptMain.
const char* const kSourceNames[] = {nullptr,         "ReceiptNO",   "ReceiptDate", "TotalMoney",
                                    "StudentCardNo", "StudentName", "PayType",     "Accountant",
                                    "Recheck",       "Cashier",     "Remark",      "Voided"};
constexpr int kIdSource = ReceiptListModel::ColumnCount; // the ID, kept after the shown columns

bool fromStudent(int column) {
    return column == ReceiptListModel::ColCardNo || column == ReceiptListModel::ColStudentName;
}

// The student number as the database compares it: only A-Z folded.
QString joinKey(const QVariant& value) {
    QString key = value.toString();
    for (const QChar c : std::as_const(key))
        if (c >= u'A' && c <= u'Z')
            return SqlDialect::lowerAscii(key);
    return key;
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

int ReceiptListModel::load(ReceiptListRange range) {
    AdoQuery receipts, students;
    GetQuery(receipts, receiptRowsSql(range));
    if (!receipts.isOpen())
        return -1;
    GetQuery(students, JoinSqlLines({QStringLiteral(" select StudentCardNo, StudentName "),
                                     QStringLiteral(" from tb_Student "),
                                     QStringLiteral(" where StudentCardNo is not null "),
                                     QStringLiteral(" order by ID ")}));
    if (!students.isOpen())
        return -1;

    // Students by number; several students with one number each list the receipt, in ID
    // order, as the join does.
    const auto& studentRows = students.rows();
    QHash<QString, int> firstStudent;
    firstStudent.reserve(studentRows.size());
    QVector<int> nextStudent(studentRows.size(), -1);
    for (int s = studentRows.size() - 1; s >= 0; --s) {
        int& first = firstStudent[joinKey(studentRows[s][0])];
        nextStudent[s] = first ? first - 1 : -1;
        first = s + 1; // 0 means "none yet"
    }
    const auto& receiptRows = receipts.rows();
    const int cardNoColumn = receipts.columnIndex(QStringLiteral("CardNo"));
    QVector<int> receiptOf, studentOf;
    receiptOf.reserve(receiptRows.size());
    studentOf.reserve(receiptRows.size());
    for (int r = 0; r < receiptRows.size(); ++r) {
        const auto found = firstStudent.constFind(joinKey(receiptRows[r][cardNoColumn]));
        if (found == firstStudent.cend())
            continue;
        for (int s = found.value() - 1; s >= 0; s = nextStudent[s]) {
            receiptOf << r;
            studentOf << s;
        }
    }

    QVector<Source> sources(ColumnCount + 1);
    for (int c = 1; c < ColumnCount; ++c)
        sources[c] =
            fromStudent(c)
                ? Source{true, students.columnIndex(QString::fromLatin1(kSourceNames[c]))}
                : Source{false, receipts.columnIndex(QString::fromLatin1(kSourceNames[c]))};
    sources[kIdSource] = {false, receipts.columnIndex(QStringLiteral("ID"))};
    reset(receiptRows, studentRows, std::move(receiptOf), std::move(studentOf), std::move(sources));
    return rowCount();
}

void ReceiptListModel::setResult(const AdoQuery& result) {
    QVector<int> listed(result.rows().size());
    std::iota(listed.begin(), listed.end(), 0);
    QVector<Source> sources(ColumnCount + 1);
    for (int c = 1; c < ColumnCount; ++c)
        sources[c] = {false, result.columnIndex(QString::fromLatin1(kSourceNames[c]))};
    sources[kIdSource] = {false, result.columnIndex(QStringLiteral("ID"))};
    reset(result.rows(), {}, listed, listed, std::move(sources));
}

void ReceiptListModel::reset(QVector<QVector<QVariant>> receipts,
                             QVector<QVector<QVariant>> students, QVector<int> receiptOf,
                             QVector<int> studentOf, QVector<Source> sources) {
    beginResetModel();
    receipts_ = std::move(receipts);
    students_ = std::move(students);
    receiptOf_ = std::move(receiptOf);
    studentOf_ = std::move(studentOf);
    sources_ = std::move(sources);
    order_.resize(receiptOf_.size());
    std::iota(order_.begin(), order_.end(), 0);
    endResetModel();
}

void ReceiptListModel::clear() {
    reset({}, {}, {}, {}, {});
}

const QVariant* ReceiptListModel::cell(int listed, int column) const {
    const Source source = sources_.value(column);
    if (source.column < 0)
        return nullptr;
    const QVector<QVariant>& row =
        source.student ? students_[studentOf_[listed]] : receipts_[receiptOf_[listed]];
    return &row[source.column];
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
    if (column == ColNumber)
        return QString::number(listed + 1);
    const QVariant* v = cell(listed, column);
    if (!v || v->isNull())
        return QString();
    if (column == ColTotal)
        return FigureTextOf(v->toDouble());
    if (column == ColStatus)
        return v->toInt() != 0 ? QStringLiteral("已作废") : QString();
    return v->toString();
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
    const int listedCount = order_.size();
    if (column == ColNumber || sources_.value(column).column < 0) {
        if (order == Qt::DescendingOrder)
            std::reverse(order_.begin(), order_.end());
    } else if (column == ColTotal) {
        QVector<double> keys(listedCount);
        for (int r = 0; r < listedCount; ++r)
            keys[r] = cell(r, column)->toDouble();
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            return order == Qt::AscendingOrder ? keys[a] < keys[b] : keys[b] < keys[a];
        });
    } else {
        QVector<QString> keys(listedCount);
        for (int r = 0; r < listedCount; ++r)
            keys[r] = cell(r, column)->toString();
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            const int c = QString::compare(keys[a], keys[b]);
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
    const QVariant* id = cell(order_[row], kIdSource);
    return id ? ReceiptKey{id->toLongLong(), textAt(row, ColReceiptNO)} : ReceiptKey{};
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
