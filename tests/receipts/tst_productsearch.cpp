// The course-item picker's search: bound patterns, the clerk's % and _, and long texts.
#include "AwkwardTexts.h"
#include "TestSupport.h"
#include "masterdata/ProductStore.h"
#include "receipts/ProductSearch.h"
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

    // The clerk's % and _ match any text and any one character, as they always did.
    void wildcardsKeepTheirMeaning() {
        TestAppFolder app;
        DialogRecorder dialogs;
        for (const char* name : {"KC01", "KC_1", "KC1", "100%"})
            QVERIFY(InsertProduct("", name, "期", "1", ""));
        QCOMPARE(foundNames("KC_1"), (QStringList{"KC_1", "KC01"}));
        QCOMPARE(foundNames("k%1"), (QStringList{"KC1", "KC_1", "KC01"}));
        QCOMPARE(foundNames("0%"), (QStringList{"100%", "KC01"}));
        QCOMPARE(foundNames("%").size(), 4);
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
        QCOMPARE(foundNames(QString(64 * 1024, u'%')).size(), 2);
        QCOMPARE(foundNames(QString(64 * 1024, u'x')), QStringList{});
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }
};

QTEST_GUILESS_MAIN(TestProductSearch)
#include "tst_productsearch.moc"
