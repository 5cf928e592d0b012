#include "../report/ReceiptFixture.h"
#include "TestSupport.h"
#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/SearchFileHelper.h"
#include "report/ReportExpression.h"
#include "report/ReportRenderer.h"
#include "report/ui/ReportDesigner.h"
#include "report/ui/ReportPreviewDialog.h"
#include "stats/DailyReport.h"
#include "stats/ui/TfrmDailyReport.h"
#include "storage/ADOHelper.h"
#include "storage/AdoQuery.h"
#include "storage/Clock.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QtTest>

// The daily collection report on generated receipts: every figure is the sum over the receipts
// it covers, as the database itself sums them; voided receipts are in no total and listed
// apart.
namespace {

const QStringList kPayTypes{"现金", "微信", "支付宝", "银行卡", ""};
const QStringList kCashiers{"赵出纳", "钱出纳", "孙出纳"};
const QStringList kAccountants{"李会计", "周会计", ""};
const QStringList kStoringUsers{"clerk", "Admin"};

// 400 receipts over 2024-06-01..06-05 (80 a day, times spread over the whole day with the first
// and last second of each day taken), every seventh voided, amounts with odd cents.
void generateReceipts() {
    QRandomGenerator random(20240601);
    DbTransaction tx;
    int number = 0;
    for (int day = 1; day <= 5; ++day) {
        for (int i = 0; i < 80; ++i) {
            ++number;
            const int seconds = i == 0 ? 0 : i == 79 ? 86399 : random.bounded(86400);
            const QString date = QStringLiteral("2024-06-%1 %2")
                                     .arg(day, 2, 10, QChar('0'))
                                     .arg(QTime(0, 0).addSecs(seconds).toString("hh:mm:ss"));
            const qint64 cents = random.bounded(1, 5'000'000);
            const bool voided = number % 7 == 0;
            QVERIFY(tx.exec("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, PayType, "
                            "Accountant, Cashier, TotalMoney, TotalMoneyBig, Voided, VoidReason) "
                            "values(?,?,?,?,?,?,?,?,?)",
                            {QStringLiteral("SJ%1").arg(number, 5, 10, QChar('0')), date,
                             kPayTypes[random.bounded(kPayTypes.size())],
                             kAccountants[random.bounded(kAccountants.size())],
                             kCashiers[random.bounded(kCashiers.size())], cents / 100.0,
                             MoneyToCapitalCents(cents), voided ? 1 : 0,
                             voided ? QVariant(QStringLiteral("开错金额%1").arg(number))
                                    : QVariant()}) == 1);
            // The log names who stored most receipts; every fifth has no store row.
            if (number % 5 != 0)
                QVERIFY(tx.exec("insert into tb_AuditLog(LogTime, UserName, Desk, Action, Target) "
                                "values(?,?,'desk',?,?)",
                                {date, kStoringUsers[random.bounded(kStoringUsers.size())],
                                 AuditLog::kStore,
                                 QStringLiteral("SJ%1").arg(number, 5, 10, QChar('0'))}) == 1);
        }
    }
    QVERIFY(tx.commit());
}

// count and cents of the database's own sum over the counted receipts of the range.
QPair<int, qint64> databaseSum(const QString& begin, const QString& end, const QString& extra = {},
                               const QVariantList& binds = {}) {
    AdoQuery q;
    GetQuery(q,
             "select count(*) as n, sum(TotalMoney) as total from tb_ReceiptMain where Voided = 0 "
             "and ReceiptDate between '" +
                 begin + " 00:00:00' and '" + end + " 23:59:59'" + extra,
             binds);
    q.First();
    return {int(q.AsInteger("n")), CentsOf(q.AsFloat("total")).value_or(0)};
}

// Cents of a figure text as the template receives it.
qint64 centsOfText(const QVariant& figure) {
    const MoneyValue money = ParseMoney(figure.toString());
    return money.ok() ? money.cents : -1;
}

// The data sets the template sees against the report: the head row carries its figures, each
// breakdown set is its groups, and, summed again from the "Receipts" rows the template prints,
// every group and the total agree; the voided rows are the receipts marked "已作废".
void compareDataSets(const report::ReportData& data, const DailyReport& report) {
    const report::DataSet* head = data.dataSet("Report");
    QVERIFY(head && head->rowCount() == 1);
    QCOMPARE(head->value(0, "Count").toInt(), report.count);
    QCOMPARE(centsOfText(head->value(0, "Total")), report.totalCents);
    QCOMPARE(head->value(0, "TotalBig").toString(), MoneyToCapitalCents(report.totalCents));
    QCOMPARE(head->value(0, "FirstNO").toString(), report.firstNO);
    QCOMPARE(head->value(0, "LastNO").toString(), report.lastNO);
    QCOMPARE(head->value(0, "VoidedCount").toInt(), int(report.voided.size()));

    const report::DataSet* lines = data.dataSet("Receipts");
    QVERIFY(lines);
    QCOMPARE(lines->rowCount(), int(report.receipts.size()));
    QMap<QString, QPair<int, qint64>> summed; // "column|name" -> count, cents
    QStringList voidedNumbers;
    qint64 total = 0;
    for (int row = 0; row < lines->rowCount(); ++row) {
        QCOMPARE(lines->value(row, "ReceiptNO").toString(), report.receipts[row].receiptNO);
        const qint64 cents = centsOfText(lines->value(row, "Total"));
        if (lines->value(row, "Status").toString() == "已作废") {
            voidedNumbers << lines->value(row, "ReceiptNO").toString();
            continue;
        }
        total += cents;
        for (const char* column : {"PayType", "Cashier", "Accountant", "StoredBy"}) {
            auto& group = summed[QString(column) + '|' +
                                 DailyGroupName(lines->value(row, column).toString())];
            ++group.first;
            group.second += cents;
        }
    }
    QCOMPARE(total, report.totalCents);
    for (const char* column : {"PayType", "Cashier", "Accountant", "StoredBy"}) {
        const report::DataSet* groups = data.dataSet(QStringLiteral("By") + column);
        QVERIFY(groups);
        int rowsOfColumn = 0;
        for (auto it = summed.cbegin(); it != summed.cend(); ++it)
            rowsOfColumn += it.key().startsWith(QString(column) + '|');
        QCOMPARE(groups->rowCount(), rowsOfColumn);
        for (int row = 0; row < groups->rowCount(); ++row) {
            const auto group =
                summed.value(QString(column) + '|' + groups->value(row, "Name").toString());
            QCOMPARE(groups->value(row, "Count").toInt(), group.first);
            QCOMPARE(centsOfText(groups->value(row, "Total")), group.second);
        }
    }
    const report::DataSet* voided = data.dataSet("Voided");
    QVERIFY(voided);
    QCOMPARE(voided->rowCount(), int(voidedNumbers.size()));
    for (int row = 0; row < voided->rowCount(); ++row) {
        QCOMPARE(voided->value(row, "ReceiptNO").toString(), voidedNumbers[row]);
        QCOMPARE(voided->value(row, "VoidReason").toString(), report.voided[row].voidReason);
    }
}

} // namespace

class TestDailyReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    void everyFigureIsTheSumOverItsReceipts_data() {
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("cashier");
        QTest::newRow("one day") << QDate(2024, 6, 2) << QDate(2024, 6, 2) << QString();
        QTest::newRow("range") << QDate(2024, 6, 2) << QDate(2024, 6, 4) << QString();
        QTest::newRow("one cashier") << QDate(2024, 6, 1) << QDate(2024, 6, 5) << "钱出纳";
        QTest::newRow("no receipts") << QDate(2024, 7, 1) << QDate(2024, 7, 1) << QString();
    }
    void everyFigureIsTheSumOverItsReceipts() {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QString, cashier);
        TestAppFolder app;
        generateReceipts();
        const DailyReport report = BuildDailyReport({begin, end, cashier});
        QVERIFY(report.ok);
        const QString b = begin.toString("yyyy-MM-dd"), e = end.toString("yyyy-MM-dd");
        const QString onlyCashier =
            cashier.isEmpty() ? QString() : QStringLiteral(" and Cashier = ?");
        const QVariantList binds = cashier.isEmpty() ? QVariantList() : QVariantList{cashier};
        const auto [count, cents] = databaseSum(b, e, onlyCashier, binds);
        QCOMPARE(report.count, count);
        QCOMPARE(report.totalCents, cents);

        // Each breakdown covers every counted receipt once, and each group is the database's
        // own sum over that group.
        const QList<QPair<QString, QVector<DailyGroupTotal>>> breakdowns{
            {"PayType", report.byPayType},
            {"Cashier", report.byCashier},
            {"Accountant", report.byAccountant},
            {"StoredBy", report.byStoredBy}};
        // The storing user is the log's; the others are columns of the receipt.
        const auto pieceFor = [](const QString& column, const QString& name) -> QString {
            const QString stored =
                " ReceiptNO in (select Target from tb_AuditLog where Action = '" +
                AuditLog::kStore + "'";
            if (column == "StoredBy")
                return name == "（未记录）" ? " and not" + stored + ")"
                                            : " and" + stored + " and UserName = ?)";
            return name == DailyGroupName(QString()) ? " and coalesce(" + column + ", '') = ''"
                                                     : " and " + column + " = ?";
        };
        for (const auto& [column, groups] : breakdowns) {
            int groupCount = 0;
            qint64 groupCents = 0;
            for (const DailyGroupTotal& group : groups) {
                groupCount += group.count;
                groupCents += group.cents;
                const QString piece = pieceFor(column, group.name);
                QVariantList groupBinds = binds;
                if (piece.endsWith('?') || piece.endsWith("?)"))
                    groupBinds << group.name;
                const auto [n, c] = databaseSum(b, e, onlyCashier + piece, groupBinds);
                QCOMPARE(group.count, n);
                QCOMPARE(group.cents, c);
            }
            QCOMPARE(groupCount, report.count);
            QCOMPARE(groupCents, report.totalCents);
        }

        // Voided receipts: listed apart with their reasons, in the grid, in no total.
        int voidedInGrid = 0;
        for (const DailyReceipt& r : report.receipts) {
            voidedInGrid += r.voided;
            QVERIFY(r.receiptDate >= b && r.receiptDate <= e + " 23:59:59");
            if (!cashier.isEmpty())
                QCOMPARE(r.cashier, cashier);
        }
        QCOMPARE(report.voided.size(), voidedInGrid);
        QCOMPARE(report.receipts.size(), report.count + voidedInGrid);
        for (const DailyReceipt& r : report.voided)
            QCOMPARE(r.voidReason, QStringLiteral("开错金额%1").arg(r.receiptNO.mid(2).toInt()));
        if (report.receipts.isEmpty()) {
            QVERIFY(report.firstNO.isEmpty() && report.lastNO.isEmpty());
        } else {
            QCOMPARE(report.firstNO, report.receipts.first().receiptNO);
            QCOMPARE(report.lastNO, report.receipts.last().receiptNO);
            for (int i = 1; i < report.receipts.size(); ++i)
                QVERIFY(report.receipts[i - 1].receiptNO < report.receipts[i].receiptNO);
        }

        // What the delivered template is fed carries the same figures.
        report::ReportDocument document;
        QString error;
        QVERIFY2(PrepareDailyReportDocument(report, document, &error), qPrintable(error));
        QVERIFY(!document.isEmpty());
        compareDataSets(document.dataOf(0), report);
    }

    // The delivered template printed to PDF: the head, the breakdowns, the voided receipts with
    // their reasons and every receipt as a line, over as many pages as the lines need.
    void theDeliveredTemplatePrintsTheReport() {
        TestAppFolder app;
        generateReceipts();
        const DailyReport report = BuildDailyReport({QDate(2024, 6, 1), QDate(2024, 6, 2), {}});
        report::ReportDocument document;
        QString error;
        QVERIFY2(PrepareDailyReportDocument(report, document, &error), qPrintable(error));
        const QString pdf = QDir(app.appDir()).filePath("daily.pdf");
        QVERIFY2(report::RenderToPdf(document, pdf, &error), qPrintable(error));
        if (!qEnvironmentVariableIsEmpty("DAILY_REPORT_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("DAILY_REPORT_PDF")); // to look at
        // The head, the breakdowns and the 22 voided receipts fill the first page; the 160 lines
        // of 6 mm take five more.
        QCOMPARE(fixture::pdfPageCount(pdf), 6);
        QCOMPARE(document.pageCount(), 6);
        const QString text = fixture::pdfText(pdf);
        QStringList expected{"收款日报",
                             "2024-06-01 至 2024-06-02",
                             "全部出纳",
                             QStringLiteral("%1 张").arg(report.count),
                             "SJ00001 至 SJ00160",
                             report::FormatValue(FigureText(report.totalCents), "%2.2n"),
                             MoneyToCapitalCents(report.totalCents),
                             "出纳签字"};
        for (const DailyGroupTotal& group : report.byPayType + report.byAccountant)
            expected << group.name << report::FormatValue(FigureText(group.cents), "%2.2n");
        for (const DailyReceipt& v : report.voided)
            expected << v.receiptNO << v.voidReason;
        for (const DailyReceipt& r : report.receipts)
            expected << r.receiptNO << r.receiptDate;
        for (const QString& part : expected)
            QVERIFY2(text.contains(part), qPrintable(part));
        QVERIFY(QString(text).remove(' ').contains("第6页/共6页"));
        // The signatures close the report: on its last page only.
        QCOMPARE(text.count("出纳签字"), 1);
    }

    // The screen previews the report it shows and prints it on the default printer.
    void theScreenPreviewsAndPrintsTheShownReport() {
        TestAppFolder app;
        DialogRecorder dialogs;
        generateReceipts();
        Clock::setFixed(QDateTime(QDate(2024, 6, 3), QTime(18, 0)));
        TfrmDailyReport screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        Clock::setFixed(QDateTime());
        int previewed = -1;
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            previewed = dialog.document().pageCount();
            compareDataSets(dialog.document().dataOf(0), screen.report());
        });
        screen.findChild<QPushButton*>("btnPreview")->click();
        report::SetPreviewRunner({});
        QVERIFY(previewed > 0);

        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        screen.findChild<QPushButton*>("btnPrint")->click();
        report::SetPrintRedirect(QString());
        QVERIFY(dialogs.messages.isEmpty());
        const QString text = fixture::pdfText(pdf);
        QVERIFY2(text.contains("2024-06-03") && text.contains("SJ00161") &&
                     text.contains("SJ00240"),
                 qPrintable(text));

        // The template opens in the designer, which offers the report's fields and previews it.
        QString designed;
        report::SetDesignerRunner([&](report::ReportDesigner& designer) {
            designed = designer.fileName();
            QVERIFY(!designer.currentTemplate().bands.isEmpty());
        });
        screen.findChild<QPushButton*>("btnDesign")->click();
        report::SetDesignerRunner({});
        QCOMPARE(QFileInfo(designed), QFileInfo(DailyReportTemplatePath()));
        const auto catalog = report::FieldCatalogOf(DailyReportData(screen.report()));
        QVERIFY(catalog.value("Report").contains("TotalBig"));
        QVERIFY(catalog.value("Receipts").contains("Status"));

        // A template that cannot be read is named, nothing printed.
        QVERIFY(QFile::remove(DailyReportTemplatePath()));
        QFile::remove(pdf);
        report::SetPrintRedirect(pdf);
        screen.findChild<QPushButton*>("btnPrint")->click();
        report::SetPrintRedirect(QString());
        QVERIFY(!QFile::exists(pdf));
        QVERIFY2(dialogs.lastText().contains("收款日报.fr3"), qPrintable(dialogs.lastText()));
    }

    void aDayRunsFromItsFirstToItsLastSecond() {
        // 23:59:59 is the day's; 00:00:00 of the next day is not.
        TestAppFolder app;
        generateReceipts();
        const DailyReport report = BuildDailyReport({QDate(2024, 6, 3), QDate(2024, 6, 3), {}});
        // Receipts 161..240 are the third day's, 00:00:00 and 23:59:59 included.
        QCOMPARE(report.firstNO, QString("SJ00161"));
        QCOMPARE(report.lastNO, QString("SJ00240"));
        QCOMPARE(report.receipts.size(), 80);
    }

    // The storing user is the latest store row of the receipt's number written since the
    // range began, whenever the receipt was stored after that.
    void theStoringUserIsTheLatestStoreOfTheNumber() {
        TestAppFolder app;
        const auto receipt = [](const QString& number, const QString& date) {
            QVERIFY(ExecSql("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, TotalMoney) "
                            "values(?,?,1)",
                            {number, date}));
        };
        const auto stored = [](const QString& number, const QString& when, const QString& user,
                               const QString& action = AuditLog::kStore) {
            QVERIFY(ExecSql("insert into tb_AuditLog(LogTime, UserName, Desk, Action, Target) "
                            "values(?,?,'desk',?,?)",
                            {when, user, action, number}));
        };
        receipt("D1", "2024-06-03 09:00:00");
        stored("D1", "2024-06-03 09:00:01", "amy");
        stored("D1", "2024-06-03 09:00:30", "bob", AuditLog::kPrint);
        // Stored the next morning with the day's date.
        receipt("D2", "2024-06-03 17:00:00");
        stored("D2", "2024-06-04 08:30:00", "cat");
        // Stored, deleted and stored again under the same number: the later store counts.
        receipt("D3", "2024-06-03 10:00:00");
        stored("D3", "2024-06-03 10:00:00", "amy");
        stored("D3", "2024-06-03 11:00:00", "bob");
        // Stored the day before with its date set ahead, and never stored through the desk.
        receipt("D4", "2024-06-03 12:00:00");
        stored("D4", "2024-06-02 23:00:00", "dan");
        receipt("D5", "2024-06-03 23:59:59");
        // The next day's receipt and its store are no part of the day.
        receipt("E1", "2024-06-04 00:00:00");
        stored("E1", "2024-06-04 00:00:00", "eve");

        const DailyReport report = BuildDailyReport({QDate(2024, 6, 3), QDate(2024, 6, 3), {}});
        QStringList storedBy;
        for (const DailyReceipt& r : report.receipts)
            storedBy << r.receiptNO + '=' + r.storedBy;
        QCOMPARE(storedBy,
                 QStringList({"D1=amy", "D2=cat", "D3=bob", "D4=（未记录）", "D5=（未记录）"}));
        QStringList groups;
        for (const DailyGroupTotal& group : report.byStoredBy)
            groups << group.name + ' ' + QString::number(group.count);
        QCOMPARE(groups, QStringList({"amy 1", "bob 1", "cat 1", "（未记录） 2"}));
    }

    // Both statements reach the rows through indexes, never by reading a whole table, so a day
    // costs the same however many receipts and log rows the years have left.
    void theStatementsSearchByIndex_data() {
        QTest::addColumn<QString>("cashier");
        QTest::newRow("every cashier") << QString();
        QTest::newRow("one cashier") << "钱出纳";
    }
    void theStatementsSearchByIndex() {
        SKIP_ON_SERVER("the server plans by its statistics of real tables");
        QFETCH(QString, cashier);
        TestAppFolder app;
        generateReceipts();
        const DailyReportQuery query{QDate(2022, 1, 5), QDate(2022, 1, 5), cashier};
        for (const StatStatement& statement :
             {DailyReceiptsStatement(query), DailyStoringUsersStatement(query)}) {
            AdoQuery plan;
            GetQuery(plan, "explain query plan " + JoinSqlLines(statement.lines), statement.binds);
            QVERIFY(plan.isOpen());
            QStringList steps;
            for (plan.First(); !plan.Eof(); plan.Next())
                steps << plan.AsString("detail");
            for (const QString& step : steps)
                QVERIFY2(!step.startsWith("SCAN"), qPrintable(steps.join(" | ")));
            QVERIFY2(steps.first().contains("ix_ReceiptMain_ReceiptDate"),
                     qPrintable(steps.join(" | ")));
        }
    }

    void theScreenShowsTodayAndTheChosenRange() {
        TestAppFolder app;
        DialogRecorder dialogs;
        generateReceipts();
        QVERIFY(ExecSql("insert into tb_Cashier(Name) values('钱出纳')"));
        Clock::setFixed(QDateTime(QDate(2024, 6, 2), QTime(18, 0)));
        TfrmDailyReport screen;
        screen.resize(1280, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        Clock::setFixed(QDateTime());
        const DailyReport day = BuildDailyReport({QDate(2024, 6, 2), QDate(2024, 6, 2), {}});
        QCOMPARE(screen.report().totalCents, day.totalCents); // today on opening
        auto* grid = screen.findChild<QTableView*>("sgReceipts");
        QCOMPARE(grid->model()->rowCount(), 80);
        const QString summary = screen.findChild<QLabel*>("lblSummary")->text();
        QVERIFY2(summary.contains(QStringLiteral("收据 %1 张").arg(day.count)) &&
                     summary.contains(FigureText(day.totalCents)) && summary.contains("SJ00081") &&
                     summary.contains("SJ00160") &&
                     summary.contains(QStringLiteral("作废 %1 张").arg(day.voided.size())),
                 qPrintable(summary));
        QCOMPARE(screen.findChild<QTableView*>("sgVoided")->model()->rowCount(),
                 int(day.voided.size()));

        screen.findChild<QDateEdit*>("deBegin")->setDate(QDate(2024, 6, 1));
        screen.findChild<QDateEdit*>("deEnd")->setDate(QDate(2024, 6, 5));
        auto* cashier = screen.findChild<QComboBox*>("cbCashier");
        cashier->setCurrentIndex(cashier->findText("钱出纳"));
        screen.findChild<QPushButton*>("btnStat")->click();
        const DailyReport range =
            BuildDailyReport({QDate(2024, 6, 1), QDate(2024, 6, 5), "钱出纳"});
        QCOMPARE(screen.report().totalCents, range.totalCents);
        QCOMPARE(grid->model()->rowCount(), int(range.receipts.size()));
        QCOMPARE(screen.findChild<QTableView*>("sgCashier")->model()->rowCount(), 1);
        if (!qEnvironmentVariableIsEmpty("DAILY_REPORT_SHOT"))
            screen.grab().save(qEnvironmentVariable("DAILY_REPORT_SHOT"));

        // A reversed range is refused, the report stays.
        screen.findChild<QDateEdit*>("deBegin")->setDate(QDate(2024, 6, 9));
        screen.findChild<QPushButton*>("btnStat")->click();
        QVERIFY(dialogs.lastText().contains("开始日期"));
        QCOMPARE(screen.report().totalCents, range.totalCents);
    }

    // A brought-in database: the cashier list is empty of the names the receipts carry, and one
    // cashier is written in several ways. The box offers each name of the range once, the filter
    // takes every spelling, and the groups join them as the filter does.
    void cashiersOfTheReceiptsAreOfferedAndJoined() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(ExecSql("insert into tb_Cashier(Name) values('钱出纳')"));
        const QList<QPair<QString, QString>> rows{{"2024-06-03 09:00:00", "Alice"},
                                                  {"2024-06-03 10:00:00", "alice"},
                                                  {"2024-06-03 11:00:00", " ALICE "},
                                                  {"2024-06-03 12:00:00", "Bob"},
                                                  {"2024-06-03 13:00:00", ""},
                                                  {"2024-06-04 09:00:00", "Carol"}};
        int number = 0;
        for (const auto& [date, cashier] : rows)
            QVERIFY(ExecSql("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, PayType, Cashier, "
                            "TotalMoney, TotalMoneyBig, Voided) values(?,?,'现金',?,?,?,0)",
                            {QStringLiteral("IM%1").arg(++number), date, cashier, 10.0 * number,
                             MoneyToCapitalCents(1000 * number)}));
        const QDate day(2024, 6, 3);
        QCOMPARE(DailyCashierChoices(day, day), (QStringList{"钱出纳", "Alice", "Bob"}));
        QCOMPARE(DailyCashierChoices(day, day.addDays(1)),
                 (QStringList{"钱出纳", "Alice", "Bob", "Carol"}));

        const DailyReport all = BuildDailyReport({day, day, {}});
        QStringList groups;
        for (const DailyGroupTotal& g : all.byCashier)
            groups << QStringLiteral("%1 %2 %3").arg(g.name).arg(g.count).arg(FigureText(g.cents));
        QCOMPARE(groups, (QStringList{"Alice 3 60.00", "Bob 1 40.00", "（未填） 1 50.00"}));

        for (const QString& typed : {"alice", " Alice", "ALICE"}) {
            const DailyReport one = BuildDailyReport({day, day, typed});
            QCOMPARE(one.count, 3);
            QCOMPARE(one.totalCents, qint64(6000));
            QCOMPARE(one.byCashier.size(), 1);
        }

        Clock::setFixed(QDateTime(day, QTime(18, 0)));
        TfrmDailyReport screen;
        screen.resize(1280, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        Clock::setFixed(QDateTime());
        auto* cashier = screen.findChild<QComboBox*>("cbCashier");
        QStringList offered;
        for (int i = 0; i < cashier->count(); ++i)
            offered << cashier->itemText(i);
        QCOMPARE(offered, (QStringList{"（全部出纳）", "钱出纳", "Alice", "Bob"}));
        cashier->setCurrentIndex(cashier->findText("Alice"));
        // A later end date brings Carol in and keeps the choice made.
        auto* end = screen.findChild<QDateEdit*>("deEnd");
        end->setFocus();
        QTest::keyClick(end, Qt::Key_End); // the day
        QTest::keyClick(end, Qt::Key_Up);
        QCOMPARE(end->date(), day.addDays(1));
        QVERIFY(cashier->findText("Carol") > 0);
        QCOMPARE(cashier->currentText(), QString("Alice"));
        QTest::mouseClick(screen.findChild<QPushButton*>("btnStat"), Qt::LeftButton);
        QCOMPARE(screen.report().count, 3);
        QCOMPARE(screen.findChild<QTableView*>("sgReceipts")->model()->rowCount(), 3);
        if (!qEnvironmentVariableIsEmpty("DAILY_REPORT_SHOT"))
            screen.grab().save(qEnvironmentVariable("DAILY_REPORT_SHOT"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void centsAddUpWithoutDrift() {
        // Amounts that a binary sum of doubles would round wrongly stay exact in cents.
        QVector<DailyReceipt> receipts;
        for (int i = 0; i < 1000; ++i)
            receipts << DailyReceipt{QStringLiteral("R%1").arg(i, 4, 10, QChar('0')),
                                     {},
                                     {},
                                     "现金",
                                     {},
                                     {},
                                     10,
                                     false,
                                     {},
                                     {}};
        receipts << DailyReceipt{"R9999", {}, {}, "现金", {}, {}, 999999, true, "重复收费", {}};
        const DailyReport report = SummariseDailyReceipts(receipts);
        QCOMPARE(report.totalCents, qint64(10000));
        QCOMPARE(report.count, 1000);
        QCOMPARE(report.byPayType.size(), 1);
        QCOMPARE(report.byPayType.first().cents, qint64(10000));
        QCOMPARE(report.voided.size(), 1);
        QCOMPARE(report.lastNO, QString("R9999"));
    }
};

QTEST_MAIN(TestDailyReport)
#include "tst_dailyreport.moc"
