/*
 * Tests how receipt numbers are formed from the rule kept under the Main section of the config
 * ini: a custom prefix, an optional yymmdd date from Clock, and the running number as stored. Each
 * slot works in its own TestAppFolder, writes the rule keys, may pin Clock, and then compares
 * GetNewReceiptNO, IncReceiptNOBeginNum and GetReceiptNOBeginNum with its data row. Forming a
 * number never advances the running number; only IncReceiptNOBeginNum writes a new one. Other
 * slots check that a number from an earlier day is recognised, and that WriteReceiptNumberRule and
 * ReadReceiptNumberRule agree on how the date flag is stored.
 */
#include "TestSupport.h"
#include "receipts/ReceiptNumber.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QtTest>

namespace {
// Writes the three keys as raw text, so rows can store values the rule form would never write,
// such as "tRUE", "yes" or an empty date flag.
void writeRule(const QString& custom, const QString& preDate, const QString& begin) {
    WriteIniString("Main", "ReceiptNOPreCustom", custom, kConfigIni);
    WriteIniString("Main", "ReceiptNOPreDate", preDate, kConfigIni);
    WriteIniString("Main", "ReceiptNOBeginNum", begin, kConfigIni);
}
} // namespace

class TestReceiptNumber : public QObject {
    Q_OBJECT
private slots:
    // Each row holds the prefix, the date-flag text, the running number, the day and the expected
    // number. The date flag counts as on for "-1", any other non-zero number and "true" in any
    // letter case. It counts as off for "0", unreadable text and an empty value. With the flag on,
    // 2015-01-01 becomes "150101" between the prefix "A" and "0000001". The running number keeps
    // its stored width, so "000001" stays six digits.
    void formsNumbers_data() {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("preDate");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("number");
        QTest::newRow("prefix only") << "A"
                                     << "0"
                                     << "0000001" << QDate(2020, 5, 6) << "A0000001";
        QTest::newRow("prefix and date") << "A"
                                         << "-1"
                                         << "0000001" << QDate(2015, 1, 1) << "A1501010000001";
        QTest::newRow("date only") << ""
                                   << "-1"
                                   << "0000010" << QDate(2015, 12, 31) << "1512310000010";
        QTest::newRow("running number only") << ""
                                             << "0"
                                             << "000001" << QDate(2015, 1, 1) << "000001";
        QTest::newRow("True word") << ""
                                   << "tRUE"
                                   << "7" << QDate(2024, 2, 29) << "2402297";
        QTest::newRow("other non-zero number") << ""
                                               << "1"
                                               << "7" << QDate(2024, 2, 29) << "2402297";
        QTest::newRow("unreadable date flag is off") << "B"
                                                     << "yes"
                                                     << "7" << QDate(2024, 2, 29) << "B7";
        QTest::newRow("missing date flag is off") << "B"
                                                  << ""
                                                  << "7" << QDate(2024, 2, 29) << "B7";
    }
    // problem starts non-empty, so the isEmpty check proves GetNewReceiptNO cleared it on success
    // rather than leaving it alone. The last compare shows that forming a number leaves the stored
    // running number unchanged.
    void formsNumbers() {
        QFETCH(QString, custom);
        QFETCH(QString, preDate);
        QFETCH(QString, begin);
        QFETCH(QDate, day);
        QFETCH(QString, number);
        TestAppFolder app;
        writeRule(custom, preDate, begin);
        Clock::setFixed(QDateTime(day, QTime(10, 0)));
        QString problem = "unset";
        QCOMPARE(GetNewReceiptNO(&problem), number);
        QVERIFY(problem.isEmpty());
        QCOMPARE(GetReceiptNOBeginNum(), begin);
    }

    // Two calls one second apart across midnight give different dates with the same 0000005. The
    // date is therefore read from Clock at each call, and forming twice does not advance the
    // running number.
    void dateIsTakenWhenFormed() {
        TestAppFolder app;
        writeRule("", "-1", "0000005");
        Clock::setFixed(QDateTime(QDate(2021, 3, 14), QTime(23, 59, 59)));
        QCOMPARE(GetNewReceiptNO(), QString("2103140000005"));
        Clock::setFixed(QDateTime(QDate(2021, 3, 15), QTime(0, 0, 0)));
        QCOMPARE(GetNewReceiptNO(), QString("2103150000005"));
    }

    // Rows show the increment keeping leading zeros while the digits fit ("0099" -> "0100") and
    // growing the text when they carry out ("999" -> "1000"). "002147483646" shows the 2147483647
    // limit applies to the value, not to the length of the text.
    void advancesKeepingWidth_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("0000001") << "0000001"
                                 << "0000002";
        QTest::newRow("0000009") << "0000009"
                                 << "0000010";
        QTest::newRow("0099") << "0099"
                              << "0100";
        QTest::newRow("99") << "99"
                            << "100";
        QTest::newRow("999") << "999"
                             << "1000";
        QTest::newRow("9") << "9"
                           << "10";
        QTest::newRow("0") << "0"
                           << "1";
        QTest::newRow("up to the limit") << "2147483646"
                                         << "2147483647";
        QTest::newRow("zeros before the limit") << "002147483646"
                                                << "002147483647";
    }
    // After a successful increment, the next formed number places the new text directly after the
    // prefix, as "A" + after.
    void advancesKeepingWidth() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        TestAppFolder app;
        writeRule("A", "0", before);
        QString problem = "unset";
        QVERIFY(IncReceiptNOBeginNum(&problem));
        QVERIFY(problem.isEmpty());
        QCOMPARE(GetReceiptNOBeginNum(), after);
        QCOMPARE(GetNewReceiptNO(), "A" + after);
    }

    // Each row holds a stored running number, whether forming reports no problem, and a fragment
    // the problem text must contain. "at the limit" forms without a problem but cannot advance, so
    // its fragment is checked only against the increment's message.
    void unusableRunningNumbers_data() {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<bool>("formable");
        QTest::addColumn<QString>("words");
        QTest::newRow("empty") << "" << false << "为空";
        QTest::newRow("letters") << "12a" << false << "不是数字";
        QTest::newRow("minus") << "-5" << false << "不是数字";
        QTest::newRow("past the limit") << "2147483648" << false << "超过了 2147483647";
        QTest::newRow("far past the limit")
            << "99999999999999999999999" << false << "超过了 2147483647";
        QTest::newRow("at the limit") << "2147483647" << true << "最大值";
    }
    // Even a running number that cannot be used is placed into the formed number as stored; only
    // the problem text flags it. A failed increment returns false, names the receipt number label
    // in its message and leaves the ini value untouched.
    void unusableRunningNumbers() {
        QFETCH(QString, begin);
        QFETCH(bool, formable);
        QFETCH(QString, words);
        TestAppFolder app;
        writeRule("A", "0", begin);
        QString problem;
        QCOMPARE(GetNewReceiptNO(&problem), "A" + begin); // still formed as stored
        QCOMPARE(problem.isEmpty(), formable);
        if (!formable)
            QVERIFY2(problem.contains(words), qPrintable(problem));
        QString incProblem;
        QVERIFY(!IncReceiptNOBeginNum(&incProblem));
        QVERIFY2(incProblem.contains(words), qPrintable(incProblem));
        QVERIFY(incProblem.contains("收据编号"));
        QCOMPARE(GetReceiptNOBeginNum(), begin); // nothing written
    }

    // A number formed before midnight is told from today's: only a custom prefix, a real date
    // other than today's and a running number make one.
    void numbersOfAnotherDay_data() {
        // All rows are judged against 2026-12-14, so "261213" is the day before. The prefix
        // comparison ignores letter case. "261345" is not a real date. A date followed by nothing,
        // or by letters, does not count. With no custom prefix, the date starts the number.
        QTest::addColumn<QString>("custom");
        QTest::addColumn<bool>("preDate");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("anotherDay");
        QTest::newRow("yesterday") << "A" << true << "A2612130000005" << true;
        QTest::newRow("prefix in other letter case") << "A" << true << "a2612130000005" << true;
        QTest::newRow("today") << "A" << true << "A2612140000005" << false;
        QTest::newRow("no custom prefix, yesterday") << "" << true << "2612130001" << true;
        QTest::newRow("date prefix off") << "A" << false << "A2612130000005" << false;
        QTest::newRow("another custom prefix") << "B" << true << "A2612130000005" << false;
        QTest::newRow("no date there") << "A" << true << "A2613450000005" << false;
        QTest::newRow("no running number") << "A" << true << "A261213" << false;
        QTest::newRow("letters after the date") << "A" << true << "A261213X05" << false;
        QTest::newRow("empty") << "A" << true << "" << false;
    }
    void numbersOfAnotherDay() {
        QFETCH(QString, custom);
        QFETCH(bool, preDate);
        QFETCH(QString, number);
        QFETCH(bool, anotherDay);
        // The rule's running number has seven digits, but the row "2612130001" has four and still
        // counts as another day's number. The running part is therefore not required to match the
        // rule's width.
        const ReceiptNumberRule rule{custom, preDate, "0000001"};
        QCOMPARE(IsNumberOfAnotherDay(rule, number, QDate(2026, 12, 14)), anotherDay);
    }

    // The date flag is written as "-1" when on and "0" when off. With an empty prefix and the flag
    // off, FormReceiptNO gives just the running number "1", whatever the date.
    void ruleRoundTrip() {
        TestAppFolder app;
        QVERIFY(WriteReceiptNumberRule({"B", true, "0000010"}));
        QCOMPARE(ReadIniString("Main", "ReceiptNOPreDate", "", kConfigIni), QString("-1"));
        const ReceiptNumberRule rule = ReadReceiptNumberRule();
        QCOMPARE(rule.preCustom, QString("B"));
        QVERIFY(rule.preDate);
        QCOMPARE(rule.beginNum, QString("0000010"));
        QVERIFY(WriteReceiptNumberRule({"", false, "1"}));
        QCOMPARE(ReadIniString("Main", "ReceiptNOPreDate", "", kConfigIni), QString("0"));
        QCOMPARE(FormReceiptNO(ReadReceiptNumberRule(), QDate(2015, 1, 1)), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestReceiptNumber)
#include "tst_receiptnumber.moc"
