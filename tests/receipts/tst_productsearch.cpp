// The course-item picker's search: bound patterns, the clerk's %, _ and \\, its limit, and long
// texts.
#include "AwkwardTexts.h"
#include "TestSupport.h"
#include "masterdata/ProductStore.h"
#include "receipts/Money.h"
#include "receipts/ProductSearch.h"
#include "storage/ADOHelper.h"
#include "storage/FieldLengths.h"

#include <QtTest>

namespace {
QStringList foundNames(const QString& text) {
    const auto rows = FindProducts(text);
    if (!rows)
        return {QStringLiteral("<failed>")};
    QStringList names;
    for (const ProductRow& row : *rows)
        names << row.name;
    return names;
}
} // namespace

class TestProductSearch : public QObject {
    Q_OBJECT
private slots:
    void awkwardTexts_data() { addAwkwardTextRows(); }
    // The text is matched as a bound pattern: an item named with it is found by it, by code
    // and by name; a text no item can hold finds nothing, without a statement error.
    void awkwardTexts() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(InsertProduct("P1", "plain", "课时", "10", ""));
        if (refusal.isEmpty()) {
            QVERIFY(InsertProduct("C" + text, "名" + text + "课", "期", "9", ""));
            QVERIFY(InsertProduct(text, "by code", "期", "9", ""));
        }
        const QStringList expected =
            refusal.isEmpty() ? QStringList{"by code", "名" + text + "课"} : QStringList{};
        QCOMPARE(foundNames(text), expected);
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }

    // The picker shows each item as stored: missing units, remarks and prices as empty cells,
    // prices as figures rounded to cents, newest first.
    void pickerShowsTheStoredValues() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(InsertProduct("A1", "钢琴课", "课时", "120", "学费"));
        QVERIFY(InsertProduct("", "无单位", "", "0", ""));
        const QString insert = QStringLiteral(
            "insert into tb_Product(Code, Name, Unit, Price, Remark) values (?, ?, ?, ?, ?)");
        QVERIFY(ExecSql(insert, {"B2", "奇价", QVariant(), 12.345, QVariant()}));
        QVERIFY(ExecSql(insert, {"B3", "无价", "期", QVariant(), "备注"}));
        QVERIFY(ExecSql(insert, {"B4", "\uFEFF浮点", "期", 0.1 + 0.2, "a\tb"}));
        AdoQuery plain;
        GetQuery(plain, "select Code, Name, Unit, Price, Remark from tb_Product order by id desc");
        ProductPickerModel picker;
        QVERIFY(picker.search(QString()));
        QCOMPARE(picker.rowCount(), 5);
        QCOMPARE(plain.RecordCount(), 5);
        for (int r = 0; r < plain.RecordCount(); ++r) {
            QStringList expected;
            for (int f = 0; f < 5; ++f) {
                const QVariant& stored = plain.value(r, f);
                expected << (f == 3 && !stored.isNull() ? FigureTextOf(stored.toDouble())
                                                        : stored.toString());
            }
            QStringList shown;
            for (int c = 1; c <= 5; ++c)
                shown << picker.data(picker.index(r, c)).toString();
            QCOMPARE(shown, expected);
            const ProductRow row = picker.rowAt(r);
            QCOMPARE((QStringList{row.code, row.name, row.unit, row.price, row.remark}), expected);
        }
        QCOMPARE(picker.data(picker.index(2, 4)).toString(), QString("12.35"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The clerk's %, _ and \\ stand for themselves, in codes and names alike, letters A-Z
    // without regard to case.
    void wildcardsStandForThemselves_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("underscore") << "KC_1" << QStringList{"KC_1"};
        QTest::newRow("percent inside") << "k%1" << QStringList{"K%1"};
        QTest::newRow("percent at the end") << "0%" << QStringList{"100%"};
        QTest::newRow("percent alone") << "%" << QStringList{"100%", "K%1", "a%_%b"};
        QTest::newRow("percent underscore percent") << "%_%" << QStringList{"a%_%b"};
        QTest::newRow("backslash") << "\\" << QStringList{"代码\\", "a\\b"};
        QTest::newRow("backslash before percent") << "a\\%" << QStringList{};
        QTest::newRow("backslash before b") << "A\\B" << QStringList{"a\\b"};
        QTest::newRow("letters") << "kc" << QStringList{"KC_1", "KC1", "KC01"};
    }
    void wildcardsStandForThemselves() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        TestAppFolder app;
        DialogRecorder dialogs;
        for (const char* name : {"KC01", "KC1", "KC_1", "K%1", "a\\b", "a%_%b", "100%"})
            QVERIFY(InsertProduct("", name, "期", "1", ""));
        QVERIFY(InsertProduct("X\\", "代码\\", "期", "1", ""));
        QStringList newestFirst = expected;
        std::sort(newestFirst.begin(), newestFirst.end(), [](const QString& a, const QString& b) {
            const QStringList order{"KC01", "KC1",   "KC_1", "K%1",
                                    "a\\b", "a%_%b", "100%", "代码\\"};
            return order.indexOf(a) > order.indexOf(b);
        });
        QCOMPARE(foundNames(text), newestFirst);
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }

    // The picker lists the newest matches up to its limit and tells that there are more; the
    // rows are those an independent statement gives, in its order.
    void pickerListsTheNewestUpToItsLimit() {
        TestAppFolder app;
        DialogRecorder dialogs;
        for (int i = 0; i < kPickerRowLimit + 5; ++i)
            QVERIFY(InsertProduct(QStringLiteral("K%1").arg(i), QStringLiteral("课%1").arg(i), "期",
                                  "1", ""));
        QVERIFY(InsertProduct("Z", "其他", "期", "1", ""));
        ProductPickerModel picker;
        QVERIFY(picker.search("k"));
        QCOMPARE(picker.rowCount(), kPickerRowLimit);
        QVERIFY(picker.hasMore());
        AdoQuery plain;
        GetQuery(plain, "select Name from tb_Product where Code like 'K%' order by id desc");
        for (int r = 0; r < kPickerRowLimit; ++r)
            QCOMPARE(picker.rowAt(r).name, plain.value(r, 0).toString());
        QVERIFY(picker.search("课5")); // 课5 and 课50 to 课54
        QCOMPARE(picker.rowCount(), 6);
        QVERIFY(!picker.hasMore());
        QVERIFY(picker.search(QString()));
        QCOMPARE(picker.rowCount(), kPickerRowLimit);
        QCOMPARE(picker.rowAt(0).name, QString("其他"));
        QVERIFY(picker.hasMore());
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A text longer than a code or name holds is cut to that size, as the search box cuts a
    // pasted text, so the search runs; the cut never splits a character in two.
    void longTextIsCutToTheColumnSize() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString name = QString(FieldLength::Text - 1, u'长') + QStringLiteral("😀");
        QVERIFY(InsertProduct("", name, "期", "1", ""));
        QVERIFY(InsertProduct("", "短", "期", "1", ""));
        QCOMPARE(foundNames(name + QString(64 * 1024, u'x')), QStringList{name});
        QCOMPARE(foundNames(QString(64 * 1024, u'%')), QStringList{}); // taken literally
        QCOMPARE(foundNames(QString(64 * 1024, u'x')), QStringList{});
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }
};

QTEST_GUILESS_MAIN(TestProductSearch)
#include "tst_productsearch.moc"
