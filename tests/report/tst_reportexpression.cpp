/*
 * Checks the report expression helpers as plain functions. RoundDecimalText rounds numbers given
 * as text. FormatValue applies printf-style or date patterns. EvaluateText replaces bracketed
 * expressions using an ExpressionContext. ExpressionsIn lists the expressions found in a text. The
 * context points at a ReportData with a one-row Main set and a three-row Detail set. Its row,
 * line, page and page-row fields stand for the band being printed.
 */
#include "report/ReportExpression.h"
#include "storage/Clock.h"

#include <QtTest>

using namespace report;

// Needs no application object, because nothing here creates widgets.
class TestReportExpression : public QObject {
    Q_OBJECT

    ReportData data() {
        // Main has one row and a Chinese field name. Detail's SubTotal 1.005 is a double stored
        // just below 1.005 in binary, which checks that rounding uses the decimal value.
        ReportData d;
        DataSet main;
        main.name = "Main";
        main.fields = {"ReceiptNO", "TotalMoney", "ReceiptDate", "StudentName", "学校"};
        main.rows = {{"NO-001", 1234.5, "2015-07-03 14:05:09", "张三", "一中"}};
        d.setDataSet(main);
        DataSet detail;
        detail.name = "Detail";
        detail.fields = {"index", "Product", "SubTotal"};
        detail.rows = {{1, "数学", 37.5}, {2, "英语", 0.5}, {3, "物理", 1.005}};
        d.setDataSet(detail);
        return d;
    }

private slots:
    // Rounds half away from zero on the decimal digits and pads to the requested count. A result
    // that rounds to zero loses its minus sign ("-0.004" gives "0.00"). Leading zeros are dropped.
    // Text that is not a number, including empty text, gives an empty string.
    void roundDecimalText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half up") << "2.675" << 2 << "2.68";
        QTest::newRow("1.005") << "1.005" << 2 << "1.01";
        QTest::newRow("negative half away") << "-1.005" << 2 << "-1.01";
        QTest::newRow("carry") << "9.999" << 2 << "10.00";
        QTest::newRow("below half") << "2.6749" << 2 << "2.67";
        QTest::newRow("negative to zero") << "-0.004" << 2 << "0.00";
        QTest::newRow("padding") << "12" << 2 << "12.00";
        // With zero decimals no point is printed, and a missing integer part is read as 0.
        QTest::newRow("no integer digits") << ".5" << 0 << "1";
        QTest::newRow("leading zeros") << "007.1" << 1 << "7.1";
        QTest::newRow("not a number") << "abc" << 2 << "";
        QTest::newRow("empty") << "" << 2 << "";
    }
    void roundDecimalText() {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(RoundDecimalText(text, decimals), expected);
    }

    // %W.Dn groups thousands and %f does not. %d rounds 2.5 up to 3 and %g prints the shortest
    // form. Date patterns apply to stored "yyyy-MM-dd hh:mm:ss" text or to a QDateTime. A value a
    // pattern cannot read, or an unknown code, falls back to the plain text, and a null value
    // gives an empty string.
    void formatValue_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("n two decimals") << QVariant(37.5) << "%2.2n"
                                        << "37.50";
        QTest::newRow("n thousands") << QVariant(1234567.891) << "%2.2n"
                                     << "1,234,567.89";
        QTest::newRow("n negative") << QVariant(-1234.5) << "%2.2n"
                                    << "-1,234.50";
        QTest::newRow("n from text") << QVariant("1234.5") << "%2.2n"
                                     << "1,234.50";
        QTest::newRow("n rounds the decimal value") << QVariant(1.005) << "%2.2n"
                                                    << "1.01";
        QTest::newRow("n small") << QVariant(0.0) << "%2.2n"
                                 << "0.00";
        // Width 8 pads on the left: "5.00" is four characters, so four spaces are added.
        QTest::newRow("n width pads") << QVariant(5) << "%8.2n"
                                      << "    5.00";
        QTest::newRow("f no separators") << QVariant(1234.5) << "%2.2f"
                                         << "1234.50";
        QTest::newRow("d rounds") << QVariant(2.5) << "%d"
                                  << "3";
        QTest::newRow("g shortest") << QVariant(3.0) << "%g"
                                    << "3";
        QTest::newRow("no format double") << QVariant(2.5) << ""
                                          << "2.5";
        QTest::newRow("no format integer") << QVariant(qlonglong(7)) << ""
                                           << "7";
        QTest::newRow("date from stored text")
            << QVariant("2015-07-03 14:05:09") << "yyyy 年 MM 月 dd 日"
            << "2015 年 07 月 03 日";
        QTest::newRow("date from date time")
            << QVariant(QDateTime(QDate(2024, 1, 9), QTime(8, 5))) << "yyyy-MM-dd hh:mm"
            << "2024-01-09 08:05";
        QTest::newRow("date format on a non-date") << QVariant("下周") << "yyyy 年"
                                                   << "下周";
        QTest::newRow("number format on text") << QVariant("免费") << "%2.2n"
                                               << "免费";
        QTest::newRow("unknown format") << QVariant(1.5) << "%q"
                                        << "1.5";
        QTest::newRow("null") << QVariant() << "%2.2n"
                              << "";
    }
    void formatValue() {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(FormatValue(value, format), expected);
    }

    // Field and set names ignore case and may be quoted or not, and spaces inside the brackets are
    // allowed. The format applies to each expression, not to the literal text around it. A missing
    // field or quoted set gives an empty string. Bracket text that cannot be read as an
    // expression, such as an unknown unquoted set or a plain note, stays literal. In nested
    // brackets only the inner expression is replaced.
    void evaluateText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("field") << "NO.[Main.\"ReceiptNO\"]"
                               << ""
                               << "NO.NO-001";
        QTest::newRow("field name ignores case") << "[main.\"receiptno\"]"
                                                 << ""
                                                 << "NO-001";
        QTest::newRow("unquoted field") << "[Main.StudentName]"
                                        << ""
                                        << "张三";
        QTest::newRow("Chinese field name") << "[Main.\"学校\"]"
                                            << ""
                                            << "一中";
        QTest::newRow("spaces inside") << "[ Main . \"ReceiptNO\" ]"
                                       << ""
                                       << "NO-001";
        QTest::newRow("format per expression") << "￥[Main.\"TotalMoney\"] 元"
                                               << "%2.2n"
                                               << "￥1,234.50 元";
        QTest::newRow("date format") << "[Main.\"ReceiptDate\"]"
                                     << "yyyy 年 MM 月 dd 日"
                                     << "2015 年 07 月 03 日";
        // The context's current Detail row is 1, which is 英语.
        QTest::newRow("current detail row") << "[Detail.\"Product\"]"
                                            << ""
                                            << "英语";
        QTest::newRow("pages") << "第 [Page#] 页 / 共 [TotalPages#] 页"
                               << ""
                               << "第 2 页 / 共 3 页";
        QTest::newRow("line number") << "[Line#]"
                                     << ""
                                     << "2";
        QTest::newRow("unknown field is empty") << "a[Main.\"Nope\"]b"
                                                << ""
                                                << "ab";
        QTest::newRow("unknown quoted set is empty") << "a[Other.\"X\"]b"
                                                     << ""
                                                     << "ab";
        QTest::newRow("unknown unquoted set is text") << "[如地址.电话]"
                                                      << ""
                                                      << "[如地址.电话]";
        QTest::newRow("literal brackets") << "[如地址、电话等显示于收据最下方]"
                                          << ""
                                          << "[如地址、电话等显示于收据最下方]";
        QTest::newRow("unclosed") << "[Main.\"ReceiptNO\""
                                  << ""
                                  << "[Main.\"ReceiptNO\"";
        QTest::newRow("nested bracket text") << "[[Main.\"ReceiptNO\"]]"
                                             << ""
                                             << "[NO-001]";
        // PageSum adds the SubTotal of the rows listed for the set in pageRows. It prints two
        // decimals even without a format. A set with no listed rows sums to 0.00, and an unknown
        // set gives an empty string.
        QTest::newRow("page sum: rows 0 and 2 on the page") << "￥[PageSum(Detail.\"SubTotal\")]"
                                                            << "%2.2n"
                                                            << "￥38.51";
        QTest::newRow("page sum, spaces and case") << "[ pagesum( detail . \"subtotal\" ) ]"
                                                   << ""
                                                   << "38.51";
        QTest::newRow("page sum of another set is zero") << "[PageSum(Main.\"TotalMoney\")]"
                                                         << ""
                                                         << "0.00";
        QTest::newRow("page sum of unknown set is empty") << "a[PageSum(Nope.\"X\")]b"
                                                          << ""
                                                          << "ab";
        // A PageSum missing its closing parenthesis is read as an unknown quoted set, so it is
        // replaced by nothing.
        QTest::newRow("page sum unclosed: an unknown quoted set")
            << "a[PageSum(Detail.\"SubTotal\"]b"
            << ""
            << "ab";
        // Text without brackets passes through unchanged; no quoting or markup escaping is done.
        QTest::newRow("quotes and markup") << "<b>\"&'"
                                           << ""
                                           << "<b>\"&'";
    }
    void evaluateText() {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        const ReportData d = data();
        ExpressionContext context;
        context.data = &d;
        context.rowDataSet = "Detail";
        context.row = 1;
        context.line = 2;
        context.page = 2;
        context.totalPages = 3;
        context.pageRows.insert("detail", {0, 2}); // 37.5 + 1.005 (rounded 1.01)
        QCOMPARE(EvaluateText(text, format, context), expected);
    }

    // With no current row set, a data set resolves to its first row, 数学.
    void outsideItsBandADataSetGivesItsFirstRow() {
        const ReportData d = data();
        ExpressionContext context;
        context.data = &d;
        QCOMPARE(EvaluateText("[Detail.\"Product\"]", "", context), QString("数学"));
    }

    // Row -1 stands for a padding line. Every field of the row set is empty, even with a number
    // format, and so is [Line#] when line is 0. Other sets still resolve to their first row.
    void paddingRowsAreEmpty() {
        const ReportData d = data();
        ExpressionContext context;
        context.data = &d;
        context.rowDataSet = "Detail";
        context.row = -1;
        context.line = 0;
        QCOMPARE(EvaluateText("[Line#]|[Detail.\"index\"]|[Detail.\"SubTotal\"]", "%2.2n", context),
                 QString("||"));
        QCOMPARE(EvaluateText("[Main.\"ReceiptNO\"]", "", context), QString("NO-001"));
    }

    // A set with no rows, and a context with no data at all, both turn field expressions into an
    // empty string while keeping the literal text.
    void emptyDataSetsGiveEmptyText() {
        ReportData d;
        DataSet main;
        main.name = "Main";
        main.fields = {"ReceiptNO"};
        d.setDataSet(main);
        ExpressionContext context;
        context.data = &d;
        QCOMPARE(EvaluateText("NO.[Main.\"ReceiptNO\"]", "", context), QString("NO."));
        context.data = nullptr;
        QCOMPARE(EvaluateText("NO.[Main.\"ReceiptNO\"]", "", context), QString("NO."));
    }

    // Clock::setFixed pins the current time. Without a format, [Date] prints yyyy-MM-dd and [Time]
    // prints hh:mm:ss. A format given to EvaluateText reformats [Date].
    void dateAndTime() {
        Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)));
        ExpressionContext context;
        QCOMPARE(EvaluateText("[Date] [Time]", "", context), QString("2024-03-05 07:08:09"));
        QCOMPARE(EvaluateText("[Date]", "yyyy 年 M 月 d 日", context),
                 QString("2024 年 3 月 5 日"));
        Clock::setFixed(QDateTime());
    }

    // Returns the expressions found in the text, without their brackets and in order of
    // appearance. Bracket text that is not an expression, such as [如地址], is skipped.
    void expressionsIn() {
        QCOMPARE(ExpressionsIn("NO.[Main.\"ReceiptNO\"] [Page#] [如地址]"),
                 QStringList({"Main.\"ReceiptNO\"", "Page#"}));
    }
};

QTEST_APPLESS_MAIN(TestReportExpression)
#include "tst_reportexpression.moc"
