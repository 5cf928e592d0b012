#include "TestSupport.h"
#include "masterdata/ProductStore.h"
#include "masterdata/RecordPages.h"
#include "masterdata/ui/RecordPageModel.h"
#include "storage/ADOHelper.h"

#include <QtTest>

#include <algorithm>
#include <functional>

namespace {
constexpr int kProducts = 230;
constexpr int kPage = 37; // pages end inside runs of equal values

// Products with repeated codes and units, missing remarks and prices, and letter case that
// only a case-sensitive order would tell apart.
void seedProducts() {
    for (int i = 1; i <= kProducts; ++i) {
        const QVariant price = i % 9 == 0 ? QVariant() : QVariant(double((i * 37) % 50) / 4);
        const QVariant remark = i % 5 == 0 ? QVariant() : QVariant(i % 2 ? "学费" : "Book");
        QVERIFY(ExecSql("insert into tb_Product(Code, Name, Unit, Price, Remark) "
                        "values(?, ?, ?, ?, ?)",
                        QVariantList{QString("K%1").arg(i % 17), QString("课程%1").arg(i % 23),
                                     i % 3 ? "课时" : "期", price, remark}));
    }
}

// Every page of the order, one after the other.
QVector<RecordRow> readAllPages(const RecordSource& source, const RecordOrder& order) {
    QVector<RecordRow> all;
    std::optional<RecordRow> last;
    for (;;) {
        const auto page = ReadRecordPage(source, order, last, kPage);
        if (!page || page->isEmpty())
            return all;
        all += *page;
        last = page->last();
        if (page->size() < kPage)
            return all;
    }
}

// The IDs in the order, as one select of the whole table gives them.
QVector<qint64> idsInOneSelect(const QString& field, bool descending) {
    const QString dir = descending ? " desc" : "";
    const QString nulls = descending ? "case when %1 is null then 0 else 1 end"
                                     : "case when %1 is null then 1 else 0 end";
    AdoQuery query;
    GetQuery(query, QString("select ID from tb_Product order by ") + nulls.arg(field) + ", " +
                        field + dir + ", ID" + dir);
    QVector<qint64> ids;
    for (int r = 0; r < query.RecordCount(); ++r)
        ids << query.value(r, 0).toLongLong();
    return ids;
}
} // namespace

class TestRecordPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // Read page by page in any order, the grid holds every record once, in the order one select
    // of the whole table gives, and each record keeps its running number (its place newest
    // first, the course items' own order).
    void pagesFollowEachOtherInEveryOrder_data() {
        QTest::addColumn<int>("field"); // index into the source's fields; -1 the ID
        QTest::addColumn<bool>("descending");
        const RecordSource source = ProductRecords();
        QTest::newRow("own order") << -1 << false;
        QTest::newRow("own order reversed") << -1 << true;
        for (int f = 1; f < source.fields.size(); ++f)
            for (const bool descending : {false, true})
                QTest::addRow("%s %s", qPrintable(source.fields[f]),
                              descending ? "descending" : "ascending")
                    << f << descending;
    }
    void pagesFollowEachOtherInEveryOrder() {
        QFETCH(int, field);
        QFETCH(bool, descending);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedProducts();
        const RecordSource source = ProductRecords();
        const QVector<RecordRow> rows = readAllPages(source, {field, descending});
        QCOMPARE(rows.size(), kProducts);

        const bool newestFirst = field < 0 ? !descending : descending;
        const QVector<qint64> expected = field < 0
                                             ? idsInOneSelect("ID", newestFirst)
                                             : idsInOneSelect(source.fields[field], descending);
        QVector<qint64> ids;
        for (const RecordRow& row : rows)
            ids << row.id;
        QCOMPARE(ids, expected);
        QVector<qint64> newestFirstIds = ids;
        std::sort(newestFirstIds.begin(), newestFirstIds.end(), std::greater<>());
        for (int r = 0; r < rows.size(); ++r) {
            const qint64 shown = rows[r].number > 0 ? rows[r].number : r + 1;
            QCOMPARE(shown, newestFirstIds.indexOf(rows[r].id) + 1);
        }
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Sorted by a caption, a record added or removed moves the running numbers of the records
    // after it in the own order, as reading the grid again shows them.
    void runningNumbersFollowAddedAndRemovedRecords() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedProducts();
        RecordPageModel model({"序号", "ID", "编码", "名称", "单位", "单价", "备注"},
                              ProductRecords());
        model.sort(3, Qt::AscendingOrder);
        model.reload();
        QVERIFY(ExecSql("insert into tb_Product(Code, Name, Unit, Price, Remark) "
                        "values('NEW', '课程0', '期', 1, '')"));
        model.recordAdded();
        const qint64 removed = model.cell(7, 1).toLongLong(); // one the grid shows
        QVERIFY(ExecSql("delete from tb_Product where ID = ?", QVariantList{removed}));
        model.recordRemoved(removed);

        RecordPageModel fresh({"序号", "ID", "编码", "名称", "单位", "单价", "备注"},
                              ProductRecords());
        fresh.sort(3, Qt::AscendingOrder);
        fresh.reload();
        QCOMPARE(model.totalCount(), fresh.totalCount());
        const int shown = std::min(model.rowCount(), fresh.rowCount()) - 1;
        QVERIFY(shown > 150);
        for (int r = 0; r < shown; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(model.cell(r, c), fresh.cell(r, c));
        QVERIFY(dialogs.messages.isEmpty());
    }
};

QTEST_MAIN(TestRecordPages)
#include "tst_recordpages.moc"
