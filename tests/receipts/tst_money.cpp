/*
 * Tests for the receipt money helpers, which turn amounts into two-decimal figure text and Chinese
 * capital text, read both back into cents, multiply quantity by price and split an amount into
 * digit-box columns. Each data-driven pair works the same way: a _data slot fills QTest rows and
 * the matching slot fetches one row at a time and compares. The last three slots move from the
 * pure helpers to the receipt grid. RecalcReceiptTotal is fed ReceiptTotalInput values that
 * describe the current cell, and CalcReceiptTotal runs on a real QTableWidget and QLineEdit. A
 * DialogRecorder collects any error box so the test can count it.
 */
#include "TestSupport.h"
#include "receipts/Money.h"
#include "receipts/ui/ReceiptGridTotals.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QtTest>

// Every slot is independent; no member state is shared between them.
class TestMoney : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a double with the figure text and the capital text expected for it. Together
    // the rows cover rounding at the half cent, a carry into a new place (9.999 becomes 10.00),
    // negatives and the 10^12 limit of the capital writer.
    void capitalText_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("figures");
        QTest::addColumn<QString>("capital");
        QTest::newRow("0") << 0.0 << "0.00"
                           << "零元零角零分";
        QTest::newRow("0.05") << 0.05 << "0.05"
                              << "零元零角伍分";
        // Half a fen rounds up to one fen, not to the even zero.
        QTest::newRow("0.005") << 0.005 << "0.01"
                               << "零元零角壹分";
        // Each place down to the fen is written, with a zero digit for an empty place; 10 yuan
        // keeps a zero for its units, jiao and fen.
        QTest::newRow("10") << 10.0 << "10.00"
                            << "壹拾零元零角零分";
        QTest::newRow("10.5") << 10.5 << "10.50"
                              << "壹拾零元伍角零分";
        QTest::newRow("101") << 101.0 << "101.00"
                             << "壹佰零拾壹元零角零分";
        QTest::newRow("1001") << 1001.0 << "1001.00"
                              << "壹千零佰零拾壹元零角零分";
        QTest::newRow("10000") << 10000.0 << "10000.00"
                               << "壹万零千零佰零拾零元零角零分";
        QTest::newRow("100010") << 100010.0 << "100010.00"
                                << "壹拾零万零千零佰壹拾零元零角零分";
        QTest::newRow("123456789.12") << 123456789.12 << "123456789.12"
                                      << "壹亿贰千叁佰肆拾伍万陆千柒佰捌拾玖元壹角贰分";
        QTest::newRow("1234567890") << 1234567890.0 << "1234567890.00"
                                    << "壹十贰亿叁千肆佰伍拾陆万柒千捌佰玖拾零元零角零分";
        QTest::newRow("-12.5") << -12.5 << "-12.50"
                               << "负壹拾贰元伍角零分";
        QTest::newRow("9.999") << 9.999 << "10.00"
                               << "壹拾零元零角零分";
        // 1.005 is expected to become 1.01 even though the nearest double lies a little below
        // 1.005; centsOfStoredAmounts checks the general rule behind this.
        QTest::newRow("1.005 as typed") << 1.005 << "1.01"
                                        << "壹元零角壹分";
        QTest::newRow("largest") << 999999999999.99 << "999999999999.99"
                                 << "玖千玖佰玖十玖亿玖千玖佰玖拾玖万玖千玖佰玖拾玖元玖角玖分";
        // At 10^12 the capital is the empty string while the figure text is still written out in
        // full.
        QTest::newRow("10^12 has no capital") << 1e12 << "1000000000000.00"
                                              << "";
    }
    // The same double goes through both writers, so a rounding difference between them shows up as
    // a mismatch in one row.
    void capitalText() {
        QFETCH(double, amount);
        QFETCH(QString, figures);
        QFETCH(QString, capital);
        QCOMPARE(FigureTextOf(amount), figures);
        QCOMPARE(MoneyToCapital(amount), capital);
    }

    // A capital text written by another program reads back to its amount; a wrong or garbled
    // one reads as nothing or as another amount.
    void capitalReading_data() {
        QTest::addColumn<QString>("capital");
        QTest::addColumn<qint64>("cents"); // -1: not an amount
        // The row texts are UTF-8 literals and are converted explicitly so the Chinese characters
        // reach the reader intact.
        const auto row = [](const char* name, const char* text, qint64 cents) {
            QTest::newRow(name) << QString::fromUtf8(text) << cents;
        };
        row("every place written", "壹佰元零角零分", 10000);
        row("as written here", "陆佰零拾捌元零角零分", 60800);
        row("整", "壹佰元整", 10000);
        row("正 and 圆", "壹佰圆正", 10000);
        // A skipped place must be marked by a zero: 壹仟零伍拾 reads as 1050 yuan, or 105000 cents.
        row("zero for skipped places", "壹仟零伍拾元整", 105000);
        // One zero may stand for several skipped places: 壹万零伍 is 10005 yuan, or 1000500 cents.
        row("one zero for several places", "壹万零伍元整", 1000500);
        row("traditional units", "壹萬貳仟元整", -1); // 貳 is no capital digit here
        row("萬 and 仟", "壹萬贰仟元整", 1200000);
        row("lower-case units", "陆百零捌元伍角", 60850);
        row("ten at the start", "拾元整", 1000);
        row("jiao 整", "叁元伍角整", 350);
        row("fen after zero", "壹元零伍分", 105);
        row("only jiao", "伍角", 50);
        row("zero yuan", "零元整", 0);
        // A zero after 亿 bridges the empty places up to the 万 group: 100023000 yuan, or
        // 10002300000 cents.
        row("yi and wan", "壹亿零贰万叁仟元整", 10002300000);
        row("largest", "玖千玖佰玖十玖亿玖千玖佰玖拾玖万玖千玖佰玖拾玖元玖角玖分", 99999999999999);
        row("negative", "负壹拾贰元伍角零分", -1250);
        // Blanks at either end and between characters are ignored.
        row("blanks", " 壹佰 元整 ", 10000);
        row("empty", "", -1);
        // Without the zero, a skipped hundreds place is refused instead of being read as 1050.
        row("skipped place without zero", "壹仟伍拾元整", -1);
        row("units out of order", "伍拾壹佰元", -1);
        row("two digits in a row", "壹贰元", -1);
        row("unit without digit", "壹佰拾元", -1);
        row("figures", "100元", -1);
        row("yuan twice", "壹元壹元", -1);
        row("整 after fen", "壹元伍分整", -1);
        row("jiao after fen", "壹元伍分陆角", -1);
        row("wan twice", "壹万壹万元", -1);
        row("no yuan", "壹佰", -1);
    }
    void capitalReading() {
        QFETCH(QString, capital);
        QFETCH(qint64, cents);
        // An empty optional stands for an unreadable text and becomes -1, which matches the rows
        // marked -1.
        const std::optional<qint64> read = CentsOfCapital(capital);
        QCOMPARE(read.value_or(-1), cents);
    }

    // Every amount the writer gives reads back to itself.
    void capitalRoundTrip() {
        // The list covers zero, single cents, amounts that need the 亿 group, the largest amount
        // below 10^12 yuan and a negative value. The fallback -2 differs from every listed value,
        // so a failed read can never pass.
        for (qint64 cents : {0LL, 1LL, 10LL, 100LL, 10001LL, 100000000LL, 1000000000001LL,
                             99999999999999LL, -50LL, 10000000000000LL, 12345678901234LL})
            QCOMPARE(CentsOfCapital(MoneyToCapitalCents(cents)).value_or(-2), cents);
    }

    // ParseMoney returns a status and the value in cents; cents stays 0 whenever the status is not
    // Ok.
    void figureTextReading_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("plain") << "12.5" << int(MoneyValue::Ok) << qint64(1250);
        QTest::newRow("blanks") << "  3 " << int(MoneyValue::Ok) << qint64(300);
        // Ties round away from zero: 0.125 gives 13 cents and -0.125 gives -13.
        QTest::newRow("half up") << "0.125" << int(MoneyValue::Ok) << qint64(13);
        QTest::newRow("half away from zero") << "-0.125" << int(MoneyValue::Ok) << qint64(-13);
        // A value just below the half stays down at 267. If it were rounded in two steps through
        // 2.675 it would go up to 268.
        QTest::newRow("below half") << "2.67499999" << int(MoneyValue::Ok) << qint64(267);
        QTest::newRow("leading point") << ".5" << int(MoneyValue::Ok) << qint64(50);
        QTest::newRow("trailing point") << "7." << int(MoneyValue::Ok) << qint64(700);
        QTest::newRow("exponent") << "1.5e3" << int(MoneyValue::Ok) << qint64(150000);
        // Empty text has its own status, separate from NotANumber, so callers can treat a blank
        // cell differently from a typing error.
        QTest::newRow("empty") << "" << int(MoneyValue::Empty) << qint64(0);
        QTest::newRow("lone minus") << "-" << int(MoneyValue::NotANumber) << qint64(0);
        QTest::newRow("lone point") << "." << int(MoneyValue::NotANumber) << qint64(0);
        QTest::newRow("letters") << "12a" << int(MoneyValue::NotANumber) << qint64(0);
        QTest::newRow("two points") << "1.2.3" << int(MoneyValue::NotANumber) << qint64(0);
        // The limit is checked after rounding to cents: .994 stays below 10^12 yuan, but .995
        // rounds up to it and is refused.
        QTest::newRow("just below 10^12")
            << "999999999999.994" << int(MoneyValue::Ok) << qint64(99999999999999);
        QTest::newRow("rounds to 10^12")
            << "999999999999.995" << int(MoneyValue::TooLarge) << qint64(0);
        // The limit applies to the magnitude, so -10^12 is refused as well.
        QTest::newRow("negative 10^12")
            << "-1000000000000" << int(MoneyValue::TooLarge) << qint64(0);
        // Too many digits gives TooLarge rather than NotANumber, even though the text is a valid
        // number.
        QTest::newRow("many digits")
            << "123456789012345678901234" << int(MoneyValue::TooLarge) << qint64(0);
    }
    void figureTextReading() {
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(qint64, cents);
        // The status enum is compared as an int because the data column is declared as int.
        const MoneyValue value = ParseMoney(text);
        QCOMPARE(int(value.status), status);
        QCOMPARE(value.cents, cents);
    }

    // A stored amount shows as its value written with 15 digits and read back, whether the
    // amount is whole cents (read the short way) or not.
    void centsOfStoredAmounts() {
        // The fixed amounts include sums with binary error, ties at the half cent, tiny values,
        // both signed zeros and magnitudes far beyond the cent limit.
        QList<double> amounts{0.1 + 0.2,
                              12.345,
                              0.005,
                              -0.005,
                              0.015,
                              -5.5,
                              1e-9,
                              0.0,
                              -0.0,
                              123456789012.34,
                              9999999999999.99,
                              99999999999999.99,
                              1e13,
                              2.675,
                              1.005,
                              1234.565,
                              0.285,
                              9007199254740.99,
                              1e15,
                              4503599627370495.5,
                              1e16};
        // A fixed seed makes the 600,000 random amounts the same on every run, so a failure can be
        // reproduced.
        QRandomGenerator random(20261213);
        for (int i = 0; i < 200000; ++i) {
            // The cents fall in the range [-10^9, 10^9). Dividing by 100 gives whole-cent amounts
            // and dividing by 1000 gives sub-cent amounts that must be rounded.
            const qint64 cents = qint64(random.bounded(2000000000)) - 1000000000;
            amounts << cents / 100.0 << cents / 1000.0 << random.generateDouble() * 1e6;
        }
        for (const double amount : amounts) {
            // The reference is the amount written with 15 significant digits and then parsed as
            // text. The failure message prints 17 digits so that the exact double can be seen.
            const QString written = FigureTextOf(QString::number(amount, 'g', 15));
            QVERIFY2(!written.isEmpty(), qPrintable(QString::number(amount, 'g', 17)));
            // The double overload must give the same text as that reference.
            QCOMPARE(FigureTextOf(amount), written);
        }
    }

    // FigureText takes cents. The INT64 extremes show that formatting covers the whole range,
    // including INT64_MIN, which has no positive counterpart.
    void figureTextForms() {
        QCOMPARE(FigureText(0), QString("0.00"));
        QCOMPARE(FigureText(-500), QString("-5.00"));
        QCOMPARE(FigureText(123400), QString("1234.00"));
        QCOMPARE(FigureText(7), QString("0.07"));
        QCOMPARE(FigureText(-10), QString("-0.10"));
        QCOMPARE(FigureText(100), QString("1.00"));
        QCOMPARE(FigureText(INT64_MAX), QString("92233720368547758.07"));
        QCOMPARE(FigureText(INT64_MIN), QString("-92233720368547758.08"));
        // -0.004 rounds to zero cents, and zero is written without a sign.
        QCOMPARE(FigureTextOf(-0.004), QString("0.00")); // no "-0.00"
        // Empty text gives a null string rather than "0.00".
        QCOMPARE(FigureTextOf(QString("")), QString());
        QCOMPARE(FigureTextOf(QString("3")), QString("3.00"));
    }

    // Each row gives a quantity text, a price text and the expected amount after multiplying.
    void lineProducts_data() {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");
        QTest::newRow("3 x 12.5") << "3"
                                  << "12.5"
                                  << "37.50";
        QTest::newRow("decimal exact") << "3"
                                       << "0.1"
                                       << "0.30";
        // The exact product 0.999 is rounded to cents once, giving 1.00. Rounding each factor
        // first would give a different result.
        QTest::newRow("rounded once") << "0.333"
                                      << "3"
                                      << "1.00";
        QTest::newRow("half away") << "1"
                                   << "1.005"
                                   << "1.01";
        QTest::newRow("negative price") << "1"
                                        << "-2"
                                        << "-2.00";
        QTest::newRow("negative half") << "1"
                                       << "-0.005"
                                       << "-0.01";
        QTest::newRow("zero") << "0"
                              << "99"
                              << "0.00";
    }
    void lineProducts() {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        // The status must be Ok before its cents mean anything.
        const MoneyValue value = MultiplyMoney(quantity, price);
        QVERIFY(value.ok());
        QCOMPARE(FigureText(value.cents), amount);
    }

    // Each row is read from the right: the last three columns hold the units, jiao and fen, and
    // the column just above the leading digit (or the minus sign) holds ￥.
    void digitColumns_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QStringList>("money9to1");
        QTest::newRow("5.00") << "5.00" << QStringList{"", "", "", "", "", "￥", "5", "0", "0"};
        QTest::newRow("0.50") << "0.50" << QStringList{"", "", "", "", "", "￥", "0", "5", "0"};
        QTest::newRow("1234.50") << "1234.50"
                                 << QStringList{"", "", "￥", "1", "2", "3", "4", "5", "0"};
        QTest::newRow("1234567.89")
            << "1234567.89" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
        QTest::newRow("-5.00") << "-5.00" << QStringList{"", "", "", "", "￥", "-", "5", "0", "0"};
        // Only the lowest nine digits fit in the nine columns, so the leading 1 of 12345678.00 is
        // left out.
        QTest::newRow("12345678.00")
            << "12345678.00" << QStringList{"2", "3", "4", "5", "6", "7", "8", "0", "0"};
    }
    void digitColumns() {
        QFETCH(QString, amount);
        QFETCH(QStringList, money9to1);
        // The list comes back with Money1, the fen, first. It is reversed so that it can be
        // compared in Money9-to-Money1 order.
        QStringList columns = MoneyDigitColumns(amount); // Money1 first
        std::reverse(columns.begin(), columns.end());
        QCOMPARE(columns, money9to1);
    }

    // Places count from the right of the text, starting at 1, and the point takes a place of its
    // own. For "12.50", place 5 is the leading 1, place 6 is ￥ and place 7 is empty. Empty text
    // still puts ￥ at place 1.
    void moneyDigitPlaces() {
        QCOMPARE(GetMoneyDigit("12.50", 1), QString("0"));
        QCOMPARE(GetMoneyDigit("12.50", 3), QString("."));
        QCOMPARE(GetMoneyDigit("12.50", 5), QString("1"));
        QCOMPARE(GetMoneyDigit("12.50", 6), QString("￥"));
        QCOMPARE(GetMoneyDigit("12.50", 7), QString());
        QCOMPARE(GetMoneyDigit("", 1), QString("￥"));
    }

    void recomputation() {
        // Quantity 3 and price 12.5 on line 1, a second line of 0.50.
        ReceiptTotalInput in;
        in.currentColumn = 4;
        in.currentLine = 0;
        in.quantity = "3";
        in.price = "12.5";
        in.amounts = QStringList{"", "0.50", "", ""};
        ReceiptTotalResult r = RecalcReceiptTotal(in);
        QVERIFY(r.changed && r.lineAmountChanged);
        QCOMPARE(r.lineAmount, QString("37.50"));
        QCOMPARE(r.total, QString("38.00"));
        QCOMPARE(MoneyToCapitalCents(ParseMoney(r.total).cents), QString("叁拾捌元零角零分"));
        in.amounts[0] = r.lineAmount;

        // A lone "-" while typing a negative price changes nothing.
        in.price = "-";
        // A half-typed number yields no change and no message, so no error box interrupts typing.
        r = RecalcReceiptTotal(in);
        QVERIFY(!r.changed && r.message.isEmpty());
        in.quantity = " - ";
        in.price = "2";
        QVERIFY(!RecalcReceiptTotal(in).changed);

        // -2 with quantity 1 gives -2.00 and lowers the total.
        in.quantity = "1";
        in.price = "-2";
        r = RecalcReceiptTotal(in);
        QCOMPARE(r.lineAmount, QString("-2.00"));
        // -2.00 + 0.50 = -1.50.
        QCOMPARE(r.total, QString("-1.50"));
        QVERIFY(MoneyToCapitalCents(ParseMoney(r.total).cents).startsWith("负"));

        // A cleared quantity leaves the amount; the total still adds it.
        in.amounts[0] = "37.50";
        in.quantity = "";
        in.price = "12.5";
        r = RecalcReceiptTotal(in);
        // The total is recomputed, but a line with no quantity keeps its stored amount: 37.50 +
        // 0.50 = 38.00.
        QVERIFY(r.changed && !r.lineAmountChanged);
        QCOMPARE(r.total, QString("38.00"));

        // A lone decimal point is no number yet: nothing changes.
        in.quantity = ".";
        QVERIFY(!RecalcReceiptTotal(in).changed);

        // Outside the quantity and price columns only the total is recomputed.
        in.currentColumn = 1;
        in.quantity = "9";
        r = RecalcReceiptTotal(in);
        QVERIFY(!r.lineAmountChanged);
        QCOMPARE(r.total, QString("38.00"));

        // Empty grid.
        ReceiptTotalInput empty;
        // QStringList(40) holds 40 empty strings, one per grid line, and they sum to 0.00.
        empty.amounts = QStringList(40);
        r = RecalcReceiptTotal(empty);
        QCOMPARE(r.total, QString("0.00"));
        QCOMPARE(MoneyToCapitalCents(0), QString("零元零角零分"));
    }

    // 1000 x 10^9 = 10^12 yuan, exactly the limit. The line is refused with the fixed message and
    // nothing changes.
    void tooLargeAmountsAreRefused() {
        ReceiptTotalInput in;
        in.currentColumn = 3;
        in.currentLine = 0;
        in.quantity = "1000";
        in.price = "1000000000";
        in.amounts = QStringList{"5.00", "0.50"};
        ReceiptTotalResult r = RecalcReceiptTotal(in);
        QVERIFY(!r.changed);
        QCOMPARE(r.message, AmountTooLargeMessage());
        // Two lines that are each allowed but reach 10^12 together.
        in.quantity = "1";
        in.price = "600000000000";
        in.amounts = QStringList{"", "600000000000.00"};
        r = RecalcReceiptTotal(in);
        QVERIFY(!r.changed);
        QVERIFY(!r.message.isEmpty());
    }

    // The grid uses column 3 for quantity, 4 for price and 5 for amount, over 40 lines.
    void gridAdapter() {
        DialogRecorder dialogs;
        QTableWidget grid(40, 7);
        QLineEdit total("0.00");
        grid.setItem(0, 3, new QTableWidgetItem("3"));
        grid.setItem(0, 4, new QTableWidgetItem("12.5"));
        grid.setItem(2, 5, new QTableWidgetItem("0.50"));
        grid.setCurrentCell(0, 4);
        CalcReceiptTotal(&grid, &total);
        QCOMPARE(grid.item(0, 5)->text(), QString("37.50"));
        // The computed amount cell is made read-only.
        QVERIFY(!(grid.item(0, 5)->flags() & Qt::ItemIsEditable));
        QCOMPARE(total.text(), QString("38.00"));

        // 3 x 999999999999 is far over the limit. Exactly one error box appears, and the old
        // amount and total stay in place.
        grid.item(0, 4)->setText("999999999999");
        CalcReceiptTotal(&grid, &total);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QCOMPARE(grid.item(0, 5)->text(), QString("37.50"));
        QCOMPARE(total.text(), QString("38.00"));

        // One ReceiptLine is read per grid row, blank rows included. Writing them into a fresh
        // grid and reading them back must give equal lines.
        const QVector<ReceiptLine> lines = ReadReceiptLines(&grid);
        QCOMPARE(lines.size(), 40);
        QCOMPARE(lines[2].amount, QString("0.50"));
        QTableWidget other(40, 7);
        WriteReceiptLines(&other, lines);
        QCOMPARE(ReadReceiptLines(&other), lines);
    }
};

// QTEST_MAIN supplies main, and the .moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestMoney)
#include "tst_money.moc"
