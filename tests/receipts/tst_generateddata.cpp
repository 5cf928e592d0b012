// What the program reads on a generated school (students, course items, receipts) equals the
// plain statements the faster forms replace, on the local file and on the server.
#include "../../bench/receipts/ReceiptBenchDbSink.h"
#include "TestSupport.h"
#include "receipts/Money.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptPrinting.h"
#include "stats/StatFormat.h"
#include "stats/StatResults.h"
#include "storage/ADOHelper.h"

#include <QCollator>
#include <QtTest>
#include <numeric>

namespace {

constexpr int kReceipts = 300, kStudents = 200, kProducts = 50;

QString receiptNumber(int r) {
    return QStringLiteral("A%1").arg(r, 7, 10, QChar('0'));
}

// The outer joins matter too: a receipt whose student left the archive, a student whose school
// was deleted, a student number written in other letter case, two students with one number.
void seedSchool() {
    QVERIFY(ReceiptBenchData::seedThroughProgram(kReceipts, kStudents, kProducts));
    QVERIFY(ExecSql(QStringLiteral("delete from tb_Student where StudentCardNo = "
                                   "(select CardNo from tb_ReceiptMain where ID = 4)")));
    QVERIFY(ExecSql(QStringLiteral("delete from tb_School where ID = 3")));
    QVERIFY(
        ExecSql(QStringLiteral("update tb_ReceiptMain set CardNo = lower(CardNo) where ID = 5")));
    QVERIFY(ExecSql(QStringLiteral("insert into tb_Student(StudentCardNo, StudentName, SchoolID) "
                                   "select CardNo, ?, 9 from tb_ReceiptMain where ID = 6"),
                    QVariantList{QStringLiteral("同号学生")}));
}

report::DataSet plainMain(const QString& receiptNO) {
    AdoQuery query;
    GetQuery(query,
             QStringLiteral("select a.*, b.* from tb_ReceiptMain a left join vb_Student b "
                            "on a.CardNo = b.StudentCardNo where a.ReceiptNO = ?"),
             QVariantList{receiptNO});
    report::DataSet set;
    set.fields = query.FieldNames();
    set.rows = query.rows();
    return set;
}

// What the template sees on top of the stored row: the number of the print being made (none
// of the generated receipts was printed yet) and no reprint mark.
void withPrintBeingMade(report::DataSet& set) {
    const int printCount = set.fieldIndex(QStringLiteral("PrintCount"));
    set.fields << QStringLiteral("ReprintMark");
    for (auto& row : set.rows) {
        row[printCount] = row[printCount].toInt() + 1;
        row << QString();
    }
}

// Dates a hand or another program may have left, beside what the program writes.
void editListedDatesByHand() {
    const QStringList dates{"2024-3-5 9:05",         "2024/03/05 09:05:00",
                            "2024-03-05T09:05:00",   "",
                            " 2024-03-05 09:05:0",   "２０２４-03-05 09:05:00",
                            "2024-03-05 09:05:00.5", "2024-13-45 99:99:99",
                            "0000-00-00 00:00:00"};
    for (int i = 0; i < dates.size(); ++i)
        QVERIFY(ExecSql("update tb_ReceiptMain set ReceiptDate = ? where ID = ?",
                        QVariantList{dates[i], 10 + i}));
    QVERIFY(ExecSql("update tb_ReceiptMain set ReceiptDate = null where ID = 30"));
}

// Other values a hand may have left in the listed columns: amounts of no whole cents, missing
// remarks and amounts; and students of one name.
void editListedValuesByHand() {
    const QList<double> amounts{12.345, 0.005, -5.5, 0.1 + 0.2, 1e-9, 123456789012.34, 1e20, 0};
    for (int i = 0; i < amounts.size(); ++i)
        QVERIFY(ExecSql("update tb_ReceiptMain set TotalMoney = ? where ID = ?",
                        QVariantList{amounts[i], 40 + i}));
    QVERIFY(ExecSql("update tb_ReceiptMain set TotalMoney = null where ID = 50"));
    QVERIFY(ExecSql("update tb_ReceiptMain set Remark = null where ID % 7 = 0"));
    QVERIFY(ExecSql("update tb_ReceiptMain set Remark = '' where ID % 11 = 0"));
    QVERIFY(ExecSql("update tb_ReceiptMain set Voided = 1 where ID % 13 = 0"));
    QVERIFY(ExecSql("update tb_Student set StudentName = '张伟' where ID % 5 = 0"));
}

// The list's rows as one join gives them, the student's ID ordering the receipts listed twice.
AdoQuery joinedList() {
    AdoQuery rows;
    GetQuery(rows, "select a.ID, a.ReceiptNO, a.ReceiptDate, a.TotalMoney, b.StudentCardNo, "
                   "b.StudentName, a.PayType, a.Accountant, a.Recheck, a.Cashier, a.Remark, "
                   "a.Voided, '收据' from tb_ReceiptMain a join tb_Student b "
                   "on a.CardNo = b.StudentCardNo "
                   "order by a.ID desc, b.ID");
    return rows;
}

// What a listed cell shows of its stored value: the value's text; the total as a figure; the
// status from the voided mark.
QString shownText(const QVariant& value, int column) {
    if (value.isNull())
        return QString();
    if (column == ReceiptListModel::ColTotal)
        return FigureTextOf(value.toDouble());
    if (column == ReceiptListModel::ColStatus)
        return value.toInt() != 0 ? QStringLiteral("已作废") : QString();
    return value.toString();
}

// The listed rows (1-based running numbers) sorted by one column as its stored values sort:
// totals as numbers, everything else as texts; equal values keep their order.
QStringList sortedRunningNumbers(const AdoQuery& rows, int column, Qt::SortOrder order) {
    QVector<int> listed(rows.RecordCount());
    std::iota(listed.begin(), listed.end(), 0);
    auto less = [&](int a, int b) {
        if (column == ReceiptListModel::ColNumber)
            return a < b;
        const QVariant& x = rows.value(a, column);
        const QVariant& y = rows.value(b, column);
        if (column == ReceiptListModel::ColTotal)
            return x.toDouble() < y.toDouble();
        return QString::compare(x.toString(), y.toString()) < 0;
    };
    std::stable_sort(listed.begin(), listed.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
    });
    QStringList numbers;
    for (const int l : listed)
        numbers << QString::number(l + 1);
    return numbers;
}

// A statistics cell as the grid shows it, from the stored value.
QString statText(const QVariant& value, StatCellKind kind) {
    switch (kind) {
    case StatCellKind::Amount:
        return AmountText(value);
    case StatCellKind::DbNumber:
        return DbNumberText(value);
    default:
        return value.isNull() ? QString() : value.toString();
    }
}

// The value an export writes for a numeric statistics cell; invalid for a text.
QVariant statNumber(const QVariant& value, StatCellKind kind) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (kind == StatCellKind::Amount)
        return double(AmountToCents(value)) / 100.0;
    if (kind == StatCellKind::DbNumber && ok && !value.isNull())
        return number;
    return QVariant();
}

// The result rows (1-based) sorted by one statistics column as the stored values sort: texts
// in Chinese order with numbers by value, amounts by cents, numbers by value.
QStringList statSorted(const AdoQuery& rows, const StatColumn& column, Qt::SortOrder order) {
    QVector<int> listed(rows.RecordCount());
    std::iota(listed.begin(), listed.end(), 0);
    if (column.kind != StatCellKind::RunningNumber) {
        const int field = rows.columnIndex(column.field);
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        collator.setNumericMode(true);
        auto less = [&](int a, int b) {
            const QVariant& x = rows.value(a, field);
            const QVariant& y = rows.value(b, field);
            if (column.kind == StatCellKind::Amount)
                return AmountToCents(x) < AmountToCents(y);
            if (column.kind == StatCellKind::DbNumber)
                return x.toDouble() < y.toDouble();
            return collator.compare(x.toString(), y.toString()) < 0;
        };
        std::stable_sort(listed.begin(), listed.end(), [&](int a, int b) {
            return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
        });
    } else if (order == Qt::DescendingOrder) {
        std::reverse(listed.begin(), listed.end());
    }
    QStringList numbers;
    for (const int l : listed)
        numbers << QString::number(l + 1);
    return numbers;
}

} // namespace

class TestGeneratedData : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // The receipt's own columns and the student's, as the student view gives them, for every
    // receipt: same field names, same rows, same values.
    void printDataOfEveryReceipt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedSchool();
        int withoutStudent = 0, twoStudents = 0;
        for (int r = 1; r <= kReceipts; ++r) {
            const QString number = receiptNumber(r);
            const report::ReportData data = BuildReceiptReportData(number);
            const report::DataSet* main = data.dataSet(QStringLiteral("Main"));
            QVERIFY(main);
            report::DataSet plain = plainMain(number);
            withPrintBeingMade(plain);
            QCOMPARE(main->fields, plain.fields);
            QCOMPARE(main->rows, plain.rows);
            QVERIFY(main->rowCount() >= 1);
            if (main->value(0, QStringLiteral("aID")).isNull())
                ++withoutStudent;
            twoStudents += main->rowCount() == 2;
        }
        QVERIFY(withoutStudent > 0);
        QVERIFY(twoStudents > 0);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The receipt list shows every stored value as it is, keys and voided marks included, and
    // sorts by each column as the stored values sort.
    void receiptListShowsTheStoredValues() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedSchool();
        editListedDatesByHand();
        editListedValuesByHand();
        const AdoQuery rows = joinedList();
        ReceiptListModel model;
        QCOMPARE(model.load(ReceiptListRange::All), rows.RecordCount());
        model.fetchAll();
        QCOMPARE(model.rowCount(), rows.RecordCount());
        QVERIFY(rows.RecordCount() > kReceipts - 10);
        for (int r = 0; r < rows.RecordCount(); ++r) {
            QCOMPARE(model.keyAt(r),
                     (ReceiptKey{rows.value(r, 0).toLongLong(), rows.value(r, 1).toString()}));
            QCOMPARE(model.textAt(r, ReceiptListModel::ColNumber), QString::number(r + 1));
            for (int c = 1; c < ReceiptListModel::ColumnCount; ++c)
                QCOMPARE(model.textAt(r, c), shownText(rows.value(r, c), c));
            QCOMPARE(model.isVoidedAt(r), rows.value(r, 11).toInt() != 0);
        }
        for (int c = 0; c < ReceiptListModel::ColumnCount; ++c)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                model.sort(c, order);
                model.fetchAll();
                QCOMPARE(model.rowCount(), rows.RecordCount());
                QStringList running;
                for (int r = 0; r < model.rowCount(); ++r)
                    running << model.textAt(r, ReceiptListModel::ColNumber);
                QCOMPARE(running, sortedRunningNumbers(rows, c, order));
            }
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Both statistics, read row by row into their grids, show every stored value as the whole
    // result gives it, write the same numbers to exports, total alike and sort alike.
    void statisticsShowTheStoredValues() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedSchool();
        editListedValuesByHand();
        QVERIFY(ExecSql("update tb_ReceiptMain set Remark = ? where ID = 60",
                        QVariantList{QStringLiteral("\uFEFF开头有字节序标记")}));
        QVERIFY(ExecSql("update tb_ReceiptMain set Remark = ? where ID = 61",
                        QVariantList{QStringLiteral("第10期\t换行\r\n尾")}));
        QVERIFY(
            ExecSql("update tb_ReceiptDetail set Num = 2.5, Product = '第2期' where ID % 9 = 0"));
        const struct {
            StatStatement statement;
            QVector<StatColumn> columns;
            int amountColumn;
        } statistics[] = {
            {ReceiptStatStatementLines(StatConditionValues{}), ReceiptStatColumns(), 7},
            {SaleStatStatementLines(StatConditionValues{}), SaleStatColumns(), 5}};
        for (const auto& statistic : statistics) {
            AdoQuery rows;
            QVERIFY(RunStatStatement(statistic.statement, rows));
            StatTableModel grid(statistic.columns);
            QVERIFY(RunStatStatement(statistic.statement, grid));
            QCOMPARE(grid.rowCount(), rows.RecordCount());
            QVERIFY(rows.RecordCount() > 10);
            qint64 total = 0;
            for (int r = 0; r < rows.RecordCount(); ++r) {
                QCOMPARE(grid.cellText(r, 0), QString::number(r + 1));
                for (int c = 1; c < statistic.columns.size(); ++c) {
                    const StatColumn& column = statistic.columns[c];
                    const QVariant& stored = rows.value(r, rows.columnIndex(column.field));
                    QCOMPARE(grid.cellText(r, c), statText(stored, column.kind));
                    QCOMPARE(grid.data(grid.index(r, c), kStatNumericRole),
                             statNumber(stored, column.kind));
                    if (c == statistic.amountColumn)
                        total += AmountToCents(stored);
                }
            }
            QCOMPARE(grid.amountTotalCents(statistic.amountColumn), total);
            for (int c = 0; c < statistic.columns.size(); ++c)
                for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                    grid.sort(c, order);
                    QStringList running;
                    for (int r = 0; r < grid.rowCount(); ++r)
                        running << grid.cellText(r, 0);
                    QCOMPARE(running, statSorted(rows, statistic.columns[c], order));
                }
        }
        QVERIFY(dialogs.messages.isEmpty());
    }
};

QTEST_MAIN(TestGeneratedData)
#include "tst_generateddata.moc"
