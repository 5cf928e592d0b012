/*
 * Checks the statistics code: how ticked conditions become SQL statement lines with bound values
 * for the receipt, sale and detail statistics, and that those statements run against the test
 * database. It also checks the remembered tick state and show style in the config ini, the default
 * begin date, rounding amounts to cents and text, captions, export names and the display-style
 * mapping. Each data-driven test pairs a *_data method that adds columns and rows with a test that
 * reads them through QFETCH. Database tests first make a TestAppFolder and a DialogRecorder, then
 * check that no dialog text was recorded.
 */
#include "AwkwardTexts.h"
#include "TestSupport.h"
#include "receipts/Money.h"
#include "stats/StatFormat.h"
#include "stats/StatResults.h"
#include "stats/StatStatements.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"

#include <QFile>
#include <QtTest>

// Registers StatConditionValues as a metatype so it can serve as a QTest column type in addColumn
// and QFETCH.
Q_DECLARE_METATYPE(StatConditionValues)

// Statement text, remembered conditions, dates, amounts and names of the statistics.
class TestStatStatements : public QObject {
    Q_OBJECT

    static StatConditionValues values(std::initializer_list<StatCondition> ticked) {
        // Ticks only the listed conditions but fills every value field, so the where lines show
        // that unticked values are left out. The receipt number and accountant carry surrounding
        // spaces, and the expected binds ("SJ-0001", "张三") show they are trimmed.
        StatConditionValues v;
        for (StatCondition c : ticked)
            v.setTicked(c, true);
        // These dates give the expected range '2015-04-01 00:00:00' to '2015-05-01 23:59:59',
        // whole days at both ends.
        v.begin = QDate(2015, 4, 1);
        v.end = QDate(2015, 5, 1);
        v.receiptNO = QStringLiteral("  SJ-0001 ");
        v.payType = QStringLiteral("现金");
        v.accountant = QStringLiteral("张三 ");
        v.recheck = QStringLiteral("李四");
        v.cashier = QStringLiteral("O'Neil");
        return v;
    }

private slots:
    // Runs once before any test, so every case depends on the test server being reachable.
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    void receiptStatement_data() {
        QTest::addColumn<StatConditionValues>("conditions");
        QTest::addColumn<QString>("whereLine"); // voided receipts are always left out
        QTest::addColumn<QVariantList>("binds");
        using C = StatCondition;
        // With nothing ticked only the Voided filter stays, and nothing is bound.
        QTest::newRow("no box") << values({}) << QString(" where Voided = 0") << QVariantList();
        QTest::newRow("receipt number only")
            << values({C::ReceiptNO}) << QString(" where Voided = 0 and ReceiptNO =?")
            << QVariantList{"SJ-0001"};
        // The date range is written into the statement text, not bound, so this row expects no
        // binds.
        QTest::newRow("date only") << values({C::ReceiptDate})
                                   << QString(" where Voided = 0 and (ReceiptDate between "
                                              "'2015-04-01 00:00:00' and '2015-05-01 23:59:59')")
                                   << QVariantList();
        // The quote in O'Neil goes into the binds, and the statement keeps only a placeholder.
        QTest::newRow("cashier only, a quote inside")
            << values({C::Cashier}) << QString(" where Voided = 0 and Cashier =?")
            << QVariantList{"O'Neil"};
        QTest::newRow("several") << values({C::ReceiptDate, C::PayType, C::Cashier})
                                 << QString(" where Voided = 0 and (ReceiptDate between "
                                            "'2015-04-01 00:00:00' and '2015-05-01 23:59:59')"
                                            " and PayType =? and Cashier =?")
                                 << QVariantList{"现金", "O'Neil"};
        // Binds follow the clause order of the where line, with trimmed values.
        QTest::newRow("all six") << values({C::ReceiptDate, C::ReceiptNO, C::PayType, C::Accountant,
                                            C::Recheck, C::Cashier})
                                 << QString(" where Voided = 0 and (ReceiptDate between "
                                            "'2015-04-01 00:00:00' and '2015-05-01 23:59:59')"
                                            " and ReceiptNO =? and PayType =? and Accountant =?"
                                            " and Recheck =? and Cashier =?")
                                 << QVariantList{"SJ-0001", "现金", "张三", "李四", "O'Neil"};
    }
    void receiptStatement() {
        QFETCH(StatConditionValues, conditions);
        QFETCH(QString, whereLine);
        QFETCH(QVariantList, binds);
        // The statement carries its text as lines plus a list of values for the ? placeholders.
        const StatStatement statement = ReceiptStatStatementLines(conditions);
        // Select, column list, from and where make up the first four lines. The constant Kind '收据'
        // and the empty RefundNO mark these rows as receipts.
        QStringList expected{
            " select ReceiptNO, " + SqlDialect::dateTimeTextOf("ReceiptDate") + " as ReceiptDate, ",
            " Accountant, Recheck, Cashier, PayType, TotalMoney, Remark, '收据' as Kind, '' as "
            "RefundNO ",
            " from tb_ReceiptMain "};
        expected << whereLine;
        QCOMPARE(statement.lines.mid(0, 4), expected);
        // The refunds follow under the same conditions on their own columns.
        QCOMPARE(statement.lines.value(4), QString(" union all "));
        // Builds the refund half's where line by qualifying columns: r. for refund columns and m.
        // for Recheck, with the refund date in place of the receipt date. For example, " where
        // Voided = 0 and Cashier =?" becomes " where r.Voided = 0 and r.Cashier =?".
        QString refundWhere = whereLine;
        refundWhere.replace(" where Voided", " where r.Voided")
            .replace("(ReceiptDate", "(r.RefundDate")
            .replace("ReceiptNO =?", "r.ReceiptNO =?")
            .replace("PayType =?", "r.PayType =?")
            .replace("Accountant =?", "r.Accountant =?")
            .replace("Recheck =?", "m.Recheck =?")
            .replace(" Cashier =?", " r.Cashier =?");
        QCOMPARE(statement.lines.last(), refundWhere);
        // Each half of the union binds the same values in the same order, so the list appears
        // twice.
        QCOMPARE(statement.binds, binds + binds);
    }

    void saleStatement_data() {
        QTest::addColumn<StatConditionValues>("conditions");
        QTest::addColumn<QString>("fifthLine");
        QTest::addColumn<QVariantList>("binds");
        using C = StatCondition;
        QTest::newRow("no box") << values({}) << QString() << QVariantList();
        QTest::newRow("receipt number only")
            << values({C::ReceiptNO}) << QString(" and m.ReceiptNO =?") << QVariantList{"SJ-0001"};
        QTest::newRow("several")
            << values({C::ReceiptDate, C::ReceiptNO, C::Recheck})
            << QString(" and (ReceiptDate between '2015-04-01 00:00:00' and '2015-05-01 23:59:59')"
                       " and m.ReceiptNO =? and Recheck =?")
            << QVariantList{"SJ-0001", "李四"};
    }
    void saleStatement() {
        QFETCH(StatConditionValues, conditions);
        QFETCH(QString, fifthLine);
        QFETCH(QVariantList, binds);
        const StatStatement statement = SaleStatStatementLines(conditions);
        // Receipts and details are joined in a single from line.
        QCOMPARE(statement.lines.value(6),
                 QString(" from tb_ReceiptMain as m, tb_ReceiptDetail as d "));
        QCOMPARE(statement.lines.value(8), fifthLine);
        // The sale statistic groups by product, unit and price. The expected text keeps its two
        // trailing spaces.
        QCOMPARE(statement.lines.last(), QString(" group by Product, ProUnit, Price  "));
        // As with receipts, the condition values are bound twice.
        QCOMPARE(statement.binds, binds + binds);
    }

    void detailStatement() {
        // The quote in the receipt number stays as it is in the bind, and the statement holds only
        // a placeholder.
        const StatStatement statement = ReceiptDetailStatementLines("A'1");
        QCOMPARE(statement.lines,
                 QStringList({" select * ", " from tb_ReceiptDetail ", " where ReceiptNO =?"}));
        QCOMPARE(statement.binds, QVariantList{"A'1"});
    }

    // Quotes in numbers and names select the right receipts and never change the statement.
    void quotedValuesRunAsValues() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // The SQL literals double the quote ('A''1'), so the stored values are A'1 and O'Neil.
        QVERIFY(ExecSql(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, PayType, Accountant, "
                        " Recheck, Cashier, TotalMoney) values "
                        "('A''1', '2015-05-01 10:00:00', 'x', 'a', 'r', 'O''Neil', 10),"
                        "('B2', '2015-05-01 11:00:00', 'x', 'a', 'r', 'Bob', 20)"));
        QVERIFY(ExecSql(
            " insert into tb_ReceiptDetail(ReceiptNO, Product, ProUnit, Price, Num, "
            " SubTotal) values ('A''1', 'P''1', 'u', 10, 1, 10), ('B2', 'P2', 'u', 20, 1, 20)"));
        StatConditionValues v;
        v.setTicked(StatCondition::ReceiptNO, true);
        v.receiptNO = "A'1";
        AdoQuery result;
        // RunStatStatement fills result and returns true when the statement runs.
        QVERIFY(RunStatStatement(ReceiptStatStatementLines(v), result));
        QCOMPARE(result.RecordCount(), 1);
        QCOMPARE(result.AsString("ReceiptNO"), QString("A'1"));
        // ReceiptDate comes back as text in "yyyy-MM-dd hh:mm:ss" form through the select's
        // dateTimeTextOf column.
        QCOMPARE(result.AsString("ReceiptDate"), QString("2015-05-01 10:00:00"));
        QVERIFY(RunStatStatement(SaleStatStatementLines(v), result));
        QCOMPARE(result.RecordCount(), 1);
        QCOMPARE(result.AsString("Product"), QString("P'1"));

        // Were this value pasted into the text it would widen the where clause. Bound as a single
        // value, it matches no receipt number, so both statements return zero rows.
        v.receiptNO = "x' or '1'='1";
        QVERIFY(RunStatStatement(ReceiptStatStatementLines(v), result));
        QCOMPARE(result.RecordCount(), 0);
        QVERIFY(RunStatStatement(SaleStatStatementLines(v), result));
        QCOMPARE(result.RecordCount(), 0);

        StatConditionValues byCashier;
        byCashier.setTicked(StatCondition::Cashier, true);
        byCashier.cashier = "o'neil"; // text compares without regard to letter case
        QVERIFY(RunStatStatement(ReceiptStatStatementLines(byCashier), result));
        QCOMPARE(result.RecordCount(), 1);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Rows come from addAwkwardTextRows with a text column and a refusal column.
    void awkwardConditionValues_data() { addAwkwardTextRows(); }
    // Condition values are bound: the receipt whose number and cashier are the awkward text is
    // found by them; a text no row can hold finds nothing, without a statement error.
    void awkwardConditionValues() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        TestAppFolder app;
        DialogRecorder dialogs;
        // An empty refusal means the database can hold the text. Otherwise the row stores "other",
        // and searching by the text must find nothing.
        const bool storable = refusal.isEmpty();
        const QString stored = storable ? text : QStringLiteral("other");
        // The receipt number and cashier are inserted through binds, so the awkward text is stored
        // unchanged.
        QVERIFY(ExecSql(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, Cashier, TotalMoney) "
                        " values (?, '2015-05-01 10:00:00', ?, 10),"
                        " ('B2', '2015-05-01 11:00:00', 'Bob', 20)",
                        QVariantList{stored, stored}));
        QVERIFY(ExecSql(" insert into tb_ReceiptDetail(ReceiptNO, Product, ProUnit, Price, Num, "
                        " SubTotal) values (?, 'P1', 'u', 10, 1, 10), ('B2', 'P2', 'u', 20, 1, 20)",
                        QVariantList{stored}));
        StatConditionValues v;
        v.setTicked(StatCondition::ReceiptNO, true);
        v.setTicked(StatCondition::Cashier, true);
        v.receiptNO = text;
        v.cashier = text;
        // One matching receipt when the text could be stored, none otherwise. All three statements
        // must agree on this.
        const int found = storable ? 1 : 0;
        AdoQuery result;
        QVERIFY(RunStatStatement(ReceiptStatStatementLines(v), result));
        QCOMPARE(result.RecordCount(), found);
        QVERIFY(RunStatStatement(SaleStatStatementLines(v), result));
        QCOMPARE(result.RecordCount(), found);
        // The detail lookup leaves result on the detail row, so the ReceiptNO check below reads
        // that row.
        QVERIFY(RunStatStatement(ReceiptDetailStatementLines(text), result));
        QCOMPARE(result.RecordCount(), found);
        if (storable)
            QCOMPARE(result.AsString("ReceiptNO"), text);
        // On failure, the message shows the text of the last recorded dialog.
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }

    // The date range takes whole days: 00:00:00 of the first to 23:59:59 of the last.
    void dateRangeTakesWholeDays() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Four receipts lie one second either side of each end of the range, so only the two
        // inside must come back.
        QVERIFY(ExecSql(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, TotalMoney) values "
                        "('before', '2015-03-31 23:59:59', 1), ('first', '2015-04-01 00:00:00', 1),"
                        "('last', '2015-05-01 23:59:59', 1), ('after', '2015-05-02 00:00:00', 1)"));
        StatConditionValues v;
        v.setTicked(StatCondition::ReceiptDate, true);
        v.begin = QDate(2015, 4, 1);
        v.end = QDate(2015, 5, 1);
        AdoQuery result;
        QVERIFY(RunStatStatement(ReceiptStatStatementLines(v), result));
        QStringList numbers;
        // Walks the result with First/Eof/Next to collect every receipt number.
        for (result.First(); !result.Eof(); result.Next())
            numbers << result.AsString("ReceiptNO");
        // Sorted because the statement sets no row order.
        numbers.sort();
        QCOMPARE(numbers, QStringList({"first", "last"}));
    }

    void rejectedStatementReports() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Dropping the detail table makes the sale statement fail. ExecSql's false result here is
        // ignored, as the comment says.
        ExecSql(" drop table tb_ReceiptDetail "); // changes no rows, so it answers false
        AdoQuery result;
        // A failed statement returns false and records exactly one dialog, whose text begins with
        // the function name GetQuery.
        QVERIFY(!RunStatStatement(SaleStatStatementLines(StatConditionValues{}), result));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().startsWith("函数名：GetQuery"));
    }

    void rememberedConditions() {
        TestAppFolder app;
        // Keys pair by index with kStatConditions. Note that the accountant's key is StatAccount,
        // not StatAccountant.
        const QStringList keys{"StatReceiptDate", "StatReceiptNO", "StatPayType",
                               "StatAccount",     "StatRecheck",   "StatCashier"};
        for (int i = 0; i < kStatConditionCount; ++i) {
            QCOMPARE(StatConditionKey(kStatConditions[i]), keys[i]);
            // A condition with no stored key reads as ticked.
            QVERIFY(ReadStatConditionTicked(kStatConditions[i])); // absent: ticked
        }
        // The tick state is stored in section Main of kConfigIni as the text "0" or "1".
        WriteStatConditionTicked(StatCondition::Accountant, false);
        QCOMPARE(ReadIniString("Main", "StatAccount", "?", kConfigIni), QString("0"));
        QVERIFY(!ReadStatConditionTicked(StatCondition::Accountant));
        WriteStatConditionTicked(StatCondition::Accountant, true);
        QCOMPARE(ReadIniString("Main", "StatAccount", "?", kConfigIni), QString("1"));

        // With nothing stored, the show style reads as 0.
        QCOMPARE(ReadStatShowStyle(), 0);
        WriteStatShowStyle(4);
        QCOMPARE(ReadIniInteger("Main", "StatShowStyle", -9, kConfigIni), 4);
        QCOMPARE(ReadStatShowStyle(), 4);
        // The values 9, -1 and non-numeric text all read back as style 0.
        for (const char* bad : {"9", "-1", "abc"}) {
            WriteIniString("Main", "StatShowStyle", bad, kConfigIni);
            QCOMPARE(ReadStatShowStyle(), 0);
        }
    }

    void defaultBeginDate_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("begin");
        // The default begin date is one month before the given day. A day the earlier month lacks
        // becomes its last day (31 Mar 2015 gives 28 Feb, 30 Mar 2016 gives 29 Feb), and January
        // steps back into December of the year before.
        QTest::newRow("same day") << QDate(2015, 5, 1) << QDate(2015, 4, 1);
        QTest::newRow("shorter month") << QDate(2015, 3, 31) << QDate(2015, 2, 28);
        QTest::newRow("leap year") << QDate(2016, 3, 30) << QDate(2016, 2, 29);
        QTest::newRow("year before") << QDate(2015, 1, 15) << QDate(2014, 12, 15);
    }
    void defaultBeginDate() {
        QFETCH(QDate, today);
        QFETCH(QDate, begin);
        QCOMPARE(StatDefaultBeginDate(today), begin);
    }

    void amounts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        // Amounts round half away from zero to whole cents, judged on the decimal as typed. So
        // 1.005 and 2.675, which sit just under the half in binary, still round up to 101 and 268.
        QTest::newRow("1234.5") << 1234.5 << qint64(123450) << "1234.50";
        QTest::newRow("1.005 as typed") << 1.005 << qint64(101) << "1.01";
        QTest::newRow("2.675 as typed") << 2.675 << qint64(268) << "2.68";
        QTest::newRow("0.004") << 0.004 << qint64(0) << "0.00";
        QTest::newRow("0.005") << 0.005 << qint64(1) << "0.01";
        // Negatives round away from zero: -0.005 gives -1 cent. Meanwhile -0.004 gives 0, and its
        // text is "0.00" with no minus sign.
        QTest::newRow("-0.005") << -0.005 << qint64(-1) << "-0.01";
        QTest::newRow("-0.004") << -0.004 << qint64(0) << "0.00";
        QTest::newRow("sum 0.1+0.2") << 0.1 + 0.2 << qint64(30) << "0.30";
        QTest::newRow("just under a half cent") << 0.0049999 << qint64(0) << "0.00";
        // 0.1*3 + 0.005 is 0.305 after the sums and rounds to 31 cents, not 30.
        QTest::newRow("half cent after sums") << 0.1 * 3 + 0.005 << qint64(31) << "0.31";
        QTest::newRow("12.345") << 12.345 << qint64(1235) << "12.35";
        QTest::newRow("-12.345") << -12.345 << qint64(-1235) << "-12.35";
        QTest::newRow("8.125 exact") << 8.125 << qint64(813) << "8.13";
        QTest::newRow("10.494999") << 10.494999 << qint64(1049) << "10.49";
        QTest::newRow("beyond 1e9, half")
            << 1234567890.125 << qint64(123456789013) << "1234567890.13";
        QTest::newRow("tiny") << 1e-20 << qint64(0) << "0.00";
        QTest::newRow("large") << 98765432.125 << qint64(9876543213) << "98765432.13";
        // NaN counts as zero cents and "0.00".
        QTest::newRow("not a number") << qQNaN() << qint64(0) << "0.00";
    }
    void amounts() {
        QFETCH(double, value);
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        QCOMPARE(AmountToCents(value), cents);
        // AmountText takes a QVariant, which lets it accept database values directly.
        QCOMPARE(AmountText(QVariant(value)), text);
        // A statistic shows an amount exactly as a receipt does.
        if (std::isfinite(value))
            QCOMPARE(AmountText(QVariant(value)), FigureTextOf(value));
    }

    void amountAndNumberTexts() {
        // A null value shows as "0.00", and numeric text is parsed and rounded like a number.
        QCOMPARE(AmountText(QVariant()), QString("0.00"));
        QCOMPARE(AmountText(QVariant(QString("12.345"))), QString("12.35"));
        // DbNumberText drops a zero fraction (3.0 gives "3"), keeps a real fraction, and turns
        // null into an empty string.
        QCOMPARE(DbNumberText(QVariant(3.0)), QString("3"));
        QCOMPARE(DbNumberText(QVariant(2.5)), QString("2.5"));
        QCOMPARE(DbNumberText(QVariant(qlonglong(7))), QString("7"));
        QCOMPARE(DbNumberText(QVariant()), QString());
    }

    void captionsAndNames() {
        // The sale total is passed in cents: 123450 shows as 1234.50.
        QCOMPARE(ReceiptTotalsCaption(0, 0), QString("统计结果 - 收据总数: 0    销售总额: 0.00"));
        QCOMPARE(SaleTotalsCaption(3, 123450),
                 QString("统计结果 - 记录总数: 3    销售总额: 1234.50"));
        QCOMPARE(ReceiptDetailCaption(2), QString("收据明细 - 明细总数: 2"));
        // The export name adds the statistic date, with month and day padded to two digits.
        QCOMPARE(StatExportProposedName("收据统计", QDate(2015, 5, 1)),
                 QString("收据统计(统计时间2015年05月01日)"));
        QCOMPARE(StatExportProposedName("销量统计", QDate(2016, 3, 9)),
                 QString("销量统计(统计时间2016年03月09日)"));
    }

    void displayStyles() {
        // Six styles are offered, and the first is the table view.
        QCOMPARE(StatShowStyleItems(), QStringList({"数值显示", "条型图表", "饼型图表", "折线图表",
                                                    "区域图表", "点型图表"}));
        QVERIFY(IsTableStyle("数值显示"));
        // The table style and unknown names give an empty result, so only known chart names are
        // dereferenced.
        QVERIFY(!ChartKindForStyle("数值显示"));
        QVERIFY(!ChartKindForStyle("雷达图表"));
        QCOMPARE(*ChartKindForStyle("条型图表"), StatChartKind::Bar);
        QCOMPARE(*ChartKindForStyle("饼型图表"), StatChartKind::Pie);
        QCOMPARE(*ChartKindForStyle("折线图表"), StatChartKind::Line);
        QCOMPARE(*ChartKindForStyle("区域图表"), StatChartKind::Area);
        QCOMPARE(*ChartKindForStyle("点型图表"), StatChartKind::Point);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestStatStatements)
#include "tst_statstatements.moc"
