/*
 * Checks that RecordTableModel::sort reorders whole rows, compares numeric cells as numbers, and
 * carries persistent indexes along with their rows.
 */
#include "masterdata/ui/RecordTableModel.h"

#include <QPersistentModelIndex>
#include <QtTest>

class TestRecordTableModel : public QObject {
    Q_OBJECT
private slots:
    // Header clicks sort whole rows: the hidden ID stays with its name; numbers compare as
    // numbers and come before texts.
    void sortMovesWholeRows_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("ids");
        // The first column sorts numerically as 1, 2, 3, 10, so the IDs read 30, 4, 200, 7; a text
        // order would put "10" before "2".
        QTest::newRow("number ascending")
            << 0 << int(Qt::AscendingOrder) << QStringList{"30", "4", "200", "7"};
        QTest::newRow("number descending")
            << 0 << int(Qt::DescendingOrder) << QStringList{"7", "200", "4", "30"};
        // Prices -1, 9 and 10.5 sort as numbers, and the empty price of ID 7 comes after them.
        QTest::newRow("price numeric")
            << 3 << int(Qt::AscendingOrder) << QStringList{"200", "30", "4", "7"};
        QTest::newRow("text") << 2 << int(Qt::AscendingOrder) << QStringList{"7", "30", "4", "200"};
    }
    void sortMovesWholeRows() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, ids);
        RecordTableModel model({"序号", "ID", "名称", "单价"});
        model.setRows({{"1", "30", "b", "9"},
                       {"2", "4", "c", "10.5"},
                       {"3", "200", "d", "-1"},
                       {"10", "7", "a", ""}});
        // The persistent index taken on the row of ID 4 must follow that row through the sort.
        QPersistentModelIndex selected = model.index(1, 2); // row of ID 4
        model.sort(column, Qt::SortOrder(order));
        QStringList sortedIds;
        for (int r = 0; r < model.rowCount(); ++r)
            sortedIds << model.cell(r, 1);
        QCOMPARE(sortedIds, ids);
        QCOMPARE(model.cell(selected.row(), 1), QString("4"));
        QCOMPARE(model.cell(selected.row(), 2), QString("c"));
    }
};

QTEST_MAIN(TestRecordTableModel)
#include "tst_recordtablemodel.moc"
