/*
 * Checks how a receipt's stored print count and reprint mark follow each way of printing, and that
 * a receipt whose stored figures disagree is refused before any output. Every test seeds R001
 * through the fixture inside a fresh TestAppFolder. Output goes to a PDF, either through
 * report::SetPrintRedirect or by answering the file question through DialogRecorder::fileAnswers.
 * The tests then read PrintCount back with SQL, along with the PDF's text and the audit log.
 * Preview paths install a runner with report::SetPreviewRunner that triggers the dialog's actions
 * while PrintReceipt shows the preview, so file answers must be queued before an action is
 * triggered. Both hooks stay set after a test and are cleared in cleanup.
 */
#include "../report/ReceiptFixture.h"
#include "TestSupport.h"
#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/ui/BatchPrintUi.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/ADOHelper.h"

#include <QAction>
#include <QDir>
#include <QtTest>

// Reprints and the figure cross-check before printing: the first accepted print is the
// original, later ones carry "补打" and their count; previewing counts nothing, a PDF saved from
// the preview counts; a receipt whose stored figures disagree is not printed.
namespace {

// Template name handed to every print call in this file, so all ways of printing go through the
// same layout.
const QString kTemplate = QStringLiteral("二等分（固定行数）");

// R001 of three lines, 608.00, with its true capital text.
void seedReceipt() {
    // A failed QVERIFY here returns only from this helper; QtTest has already marked the calling
    // test failed, but that test runs on.
    QVERIFY(fixture::addStudent("S001", "张小明"));
    QVERIFY(
        fixture::addReceipt("R001", "S001", fixture::sampleLines(3), MoneyToCapitalCents(60800)));
}

// Reads the stored PrintCount of one receipt; -1 means the query failed or found no such receipt,
// which keeps a missing row apart from a real count of 0.
int printCount(const QString& receiptNO = QStringLiteral("R001")) {
    const auto values = GetFirstColumnList(
        QStringLiteral("select PrintCount from tb_ReceiptMain where ReceiptNO = '%1'")
            .arg(receiptNO));
    return values && !values->isEmpty() ? values->first().toInt() : -1;
}

// The log rows of the receipt, oldest first: "action|detail".
QStringList logOf(const QString& receiptNO) {
    AdoQuery rows;
    AuditLog::Filter filter;
    filter.receiptNO = receiptNO;
    // An unreadable log yields one marker entry rather than an empty list, so both the size check
    // of 3 and the isEmpty checks fail and show the marker.
    if (!AuditLog::Query(filter, rows))
        return {QStringLiteral("(log not readable)")};
    QStringList entries;
    // Prepending reverses the order in which Query hands back the rows, giving the oldest first,
    // so log[0] is the first print of the receipt.
    for (int row = 0; row < rows.RecordCount(); ++row)
        entries.prepend(rows.value(row, rows.columnIndex("Action")).toString() + '|' +
                        rows.value(row, rows.columnIndex("Detail")).toString());
    return entries;
}

// Prints R001 once by one of the ways a receipt leaves the desk; the file is the PDF it goes to.
using PrintWay = std::function<bool(const QString& pdf, DialogRecorder& dialogs)>;

// Prints R001 through the preview's own print button. The runner records whether the dialog offers
// that button, queues the PDF path as the answer to the file question and triggers the button. The
// result is true only when PrintReceipt succeeds and the button was there, so a preview lacking
// the button fails this way instead of passing. hadButton is read after the call because the
// runner does its work inside PrintReceipt.
bool printFromPreview(const QString& pdf, DialogRecorder& dialogs) {
    bool hadButton = false;
    report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
        hadButton = dialog.printAction() != nullptr;
        dialogs.fileAnswers.enqueue(pdf); // no printer here: the print goes to a PDF file
        if (hadButton)
            dialog.printAction()->trigger();
    });
    return PrintReceipt("R001", kTemplate, PrintMode::Preview) && hadButton;
}

} // namespace

// Registers the function type with Qt's meta-type system, which QTest::addColumn<PrintWay> and
// QFETCH need to carry it through a data table.
Q_DECLARE_METATYPE(PrintWay)

class TestReprint : public QObject {
    Q_OBJECT
private slots:
    // A skip in initTestCase skips every test function of the class.
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    // The preview runner and the print redirect stay in force after a test returns, so they are
    // cleared here before the next test can print through them.
    void cleanup() {
        report::SetPreviewRunner({});
        report::SetPrintRedirect(QString());
    }

    // Prints R001 three times straight through the print path and checks the count and the text of
    // each print. The first has no reprint mark, the second reads 补打 第2次 and the third reads 补打
    // 第3次.
    void theFirstPrintIsTheOriginalAndLaterOnesAreMarkedReprints() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        QCOMPARE(printCount(), 0);
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        for (int print = 1; print <= 3; ++print) {
            // The old file is removed so pdfText reads this print's output and not the previous
            // one still on disk.
            QFile::remove(pdf);
            QVERIFY(PrintReceipt("R001", kTemplate, PrintMode::Print));
            QCOMPARE(printCount(), print);
            const QString text = fixture::pdfText(pdf);
            QVERIFY2(text.contains("R001"), qPrintable(text));
            // A bool comparison: the mark is absent exactly on print 1 and present on prints 2 and
            // 3.
            QCOMPARE(text.contains("补打"), print > 1);
            if (print > 1)
                QVERIFY2(text.contains(QStringLiteral("补打 第%1次").arg(print)), qPrintable(text));
            // With REPRINT_PDF_KEEP set, the second print (the first reprint) is copied there for
            // a person to look at; nothing in the test depends on the copy.
            if (print == 2 && !qEnvironmentVariableIsEmpty("REPRINT_PDF_KEEP"))
                QFile::copy(pdf, qEnvironmentVariable("REPRINT_PDF_KEEP")); // to look at
        }
        // No dialog was shown on any of the three prints.
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Building the report data records no print: it shows the count the print about to be made
    // will carry, which is the stored count plus one.
    void theTemplateSeesTheCountOfThePrintBeingMade() {
        TestAppFolder app;
        seedReceipt();
        report::ReportData data = BuildReceiptReportData("R001");
        // Stored count 0, so the Main row shows 1 and an empty ReprintMark: the original.
        QCOMPARE(data.dataSet("Main")->value(0, "PrintCount").toInt(), 1);
        QCOMPARE(data.dataSet("Main")->value(0, "ReprintMark").toString(), QString());
        QVERIFY(RecordReceiptPrinted("R001"));
        QVERIFY(RecordReceiptPrinted("R001"));
        // Two recorded prints leave the stored count at 2, so the next print shown is the 3rd,
        // marked 补打 第3次.
        data = BuildReceiptReportData("R001");
        QCOMPARE(data.dataSet("Main")->value(0, "PrintCount").toInt(), 3);
        QCOMPARE(data.dataSet("Main")->value(0, "ReprintMark").toString(), QString("补打 第3次"));
        // Another receipt's count is its own.
        QVERIFY(fixture::addReceipt("R002", "S001", fixture::sampleLines(1),
                                    MoneyToCapitalCents(10000)));
        QCOMPARE(printCount("R002"), 0);
        // Both builds above left the stored count at 2; only RecordReceiptPrinted changed it.
        QCOMPARE(printCount("R001"), 2);
    }

    void previewingCountsNothingButAPdfSavedFromItCounts() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        // A runner that does nothing: the preview is shown and closed without printing or saving,
        // and the count stays 0.
        report::SetPreviewRunner([](report::ReportPreviewDialog&) {});
        QVERIFY(PrintReceipt("R001", kTemplate, PrintMode::Preview));
        QCOMPARE(printCount(), 0);

        const QString pdf = QDir(app.appDir()).filePath("saved.pdf");
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            dialogs.fileAnswers.enqueue(QString()); // the clerk cancels the file choice
            // The cancelled save writes nothing and counts nothing; only the second trigger,
            // answered with a path, writes the file.
            dialog.savePdfAction()->trigger();
            dialogs.fileAnswers.enqueue(pdf);
            dialog.savePdfAction()->trigger();
        });
        QVERIFY(PrintReceipt("R001", kTemplate, PrintMode::Preview));
        QVERIFY(QFile::exists(pdf));
        // One save is counted once, and the cancel is not counted at all.
        QCOMPARE(printCount(), 1);
    }

    // Every way a receipt is printed counts it and logs the first print as the original and each
    // later one as a reprint; a PDF kept from the preview stays "预览另存PDF", its detail saying
    // which.
    void everyWayOfPrintingLogsTheOriginalApartFromReprints_data() {
        // Each row is a way to print, plus the log action expected for the first print and for the
        // later ones.
        QTest::addColumn<PrintWay>("print");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("later");
        const QString print = AuditLog::kPrint, reprint = AuditLog::kReprint;
        QTest::newRow("print button") << PrintWay([](const QString& pdf, DialogRecorder&) {
            report::SetPrintRedirect(pdf);
            return PrintReceipt("R001", kTemplate, PrintMode::Print);
        }) << print << reprint;
        QTest::newRow("batch print") << PrintWay([](const QString& pdf, DialogRecorder&) {
            report::SetPrintRedirect(pdf);
            // This row, batch print, passes false; the batch PDF row below passes true and answers
            // a file question instead of setting the redirect.
            return PrintReceiptBatch({"R001"}, kTemplate, false);
        }) << print << reprint;
        QTest::newRow("batch PDF") << PrintWay([](const QString& pdf, DialogRecorder& dialogs) {
            dialogs.fileAnswers.enqueue(pdf);
            return PrintReceiptBatch({"R001"}, kTemplate, true);
        }) << print << reprint;
        // Uses the shared preview helper, so this row also fails if the preview has no print
        // button.
        QTest::newRow("preview print button") << PrintWay(printFromPreview) << print << reprint;
        // A PDF kept from the preview logs as kSavePdf both times; the first and the later saves
        // are told apart only by the detail text checked in the test.
        QTest::newRow("PDF from the preview")
            << PrintWay([](const QString& pdf, DialogRecorder& dialogs) {
                   // The runner captures this call's pdf and dialogs by reference; it runs inside
                   // the PrintReceipt call below while both are still alive.
                   report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
                       dialogs.fileAnswers.enqueue(pdf);
                       dialog.savePdfAction()->trigger();
                   });
                   return PrintReceipt("R001", kTemplate, PrintMode::Preview);
               })
            << AuditLog::kSavePdf << AuditLog::kSavePdf;
    }
    void everyWayOfPrintingLogsTheOriginalApartFromReprints() {
        QFETCH(PrintWay, print);
        QFETCH(QString, first);
        QFETCH(QString, later);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        // Runs the chosen way three times on one seeded R001, then reads the receipt's whole log.
        for (int count = 1; count <= 3; ++count) {
            QFile::remove(pdf);
            QVERIFY(print(pdf, dialogs));
            // Removing the file before each round makes this check prove that the round itself
            // wrote it.
            QVERIFY(QFile::exists(pdf));
            QCOMPARE(printCount(), count);
            // From the second round on, the page itself carries the mark with that round's number.
            if (count > 1)
                QVERIFY2(fixture::pdfText(pdf).contains(QStringLiteral("补打 第%1次").arg(count)),
                         qPrintable(fixture::pdfText(pdf)));
        }
        const QStringList log = logOf("R001");
        // Exactly one log row per print and none for anything else the way does.
        QCOMPARE(log.size(), 3);
        // The first row holds the action, then '|', then a detail ending in （首次打印）.
        QVERIFY2(log[0].startsWith(first + '|') && log[0].endsWith("（首次打印）"),
                 qPrintable(log[0]));
        // Rows 1 and 2 are the 2nd and 3rd prints, so their details end in 第2次 and 第3次 (i + 1).
        for (int i : {1, 2})
            QVERIFY2(log[i].startsWith(later + '|') &&
                         log[i].endsWith(QStringLiteral("（补打 第%1次）").arg(i + 1)),
                     qPrintable(log[i]));
    }

    // No file answer is queued in the first runner, so the file question goes unanswered, which
    // this test treats as the clerk's cancel. The dialog then stays open (Rejected) and nothing is
    // counted or logged.
    void aPreviewPrintCountsOnlyWhenTaken() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        // The clerk cancels the print (here: the file of the PDF output).
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            QVERIFY(dialog.printAction());
            dialog.printAction()->trigger();
            QCOMPARE(dialog.result(), int(QDialog::Rejected)); // the preview stays open
        });
        QVERIFY(PrintReceipt("R001", kTemplate, PrintMode::Preview));
        QCOMPARE(printCount(), 0);
        QVERIFY(logOf("R001").isEmpty());
        // Taken: counted, and the preview closes as Qt's own print button closes it.
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            dialogs.fileAnswers.enqueue(pdf);
            dialog.printAction()->trigger();
            // Accepted: the dialog closes once the print is taken.
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        });
        QVERIFY(PrintReceipt("R001", kTemplate, PrintMode::Preview));
        QCOMPARE(printCount(), 1);
        QVERIFY(fixture::pdfText(pdf).contains("R001"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void mismatchedFiguresRefuseThePrintNamingTheReceiptAndTheDifference_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("total edited") << "update tb_ReceiptMain set TotalMoney = 618"
                                      << QStringList{"合计金额 618.00", "608.00"};
        QTest::newRow("line edited")
            << "update tb_ReceiptDetail set SubTotal = 99 where [index] = 1"
            << QStringList{"合计金额 608.00", "607.00"};
        QTest::newRow("line deleted") << "delete from tb_ReceiptDetail where [index] = 3"
                                      << QStringList{"合计金额 608.00", "302.00"};
        // The message quotes the stored capital and the one computed from the lines, 陆佰零拾捌元零角零分
        // for 608.00.
        QTest::newRow("capital edited")
            << "update tb_ReceiptMain set TotalMoneyBig = '陆佰零玖元零角零分'"
            << QStringList{"大写金额“陆佰零玖元零角零分”", "陆佰零拾捌元零角零分"};
        // 陆佰零玖元整 is the 整 form of 609: it is refused for its amount, since the same form with the
        // right amount prints in otherCapitalFormsOfTheTotalPrint.
        QTest::newRow("capital written another way, wrong amount")
            << "update tb_ReceiptMain set TotalMoneyBig = '陆佰零玖元整'"
            << QStringList{"大写金额“陆佰零玖元整”"};
        QTest::newRow("capital garbled")
            << "update tb_ReceiptMain set TotalMoneyBig = '陆佰捌元整'"
            << QStringList{"大写金额“陆佰捌元整”"};
        // A null capital is quoted as empty, and a null total shows as （无）.
        QTest::newRow("capital empty")
            << "update tb_ReceiptMain set TotalMoneyBig = null" << QStringList{"大写金额“”"};
        QTest::newRow("total empty")
            << "update tb_ReceiptMain set TotalMoney = null" << QStringList{"合计金额 （无）"};
    }
    void mismatchedFiguresRefuseThePrintNamingTheReceiptAndTheDifference() {
        QFETCH(QString, damage);
        QFETCH(QStringList, named);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        // The damage comes after seeding, so the fixture's own insert is not checked against it.
        QVERIFY(ExecSql(damage));
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        // Printing directly returns false and writes no file.
        QVERIFY(!PrintReceipt("R001", kTemplate, PrintMode::Print));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(printCount(), 0);
        // Exactly one message, and it names the receipt and each listed part.
        QCOMPARE(dialogs.messages.size(), 1);
        const QString message = dialogs.lastText();
        QVERIFY2(message.contains("收据 R001"), qPrintable(message));
        for (const QString& part : named)
            QVERIFY2(message.contains(part), qPrintable(message));

        // A PDF kept from the preview is a print too: refused alike, nothing written.
        const QString saved = QDir(app.appDir()).filePath("saved.pdf");
        // The preview's save action meets the same check: the preview itself still opens
        // (PrintReceipt returns true), but no file is written.
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            dialogs.fileAnswers.enqueue(saved);
            dialog.savePdfAction()->trigger();
        });
        QVERIFY(PrintReceipt("R001", kTemplate, PrintMode::Preview));
        QVERIFY(!QFile::exists(saved));
        QVERIFY(dialogs.lastText().contains("收据 R001"));
        QCOMPARE(printCount(), 0);

        // So is the preview's own print button, before any printer or file is asked for.
        const int shown = dialogs.messages.size();
        // The helper returns true because the preview opened with its button. The refusal shows
        // exactly one more message, and nothing is written, counted or logged.
        QVERIFY(printFromPreview(saved, dialogs));
        QVERIFY(!QFile::exists(saved));
        QCOMPARE(dialogs.messages.size(), shown + 1);
        QVERIFY(dialogs.lastText().contains("收据 R001"));
        QCOMPARE(printCount(), 0);
        QVERIFY(logOf("R001").isEmpty());
    }

    // A brought-in receipt keeps its capital as its own program wrote it: the same amount in
    // another form prints, with that text on the page.
    void otherCapitalFormsOfTheTotalPrint_data() {
        // Each row is a capital text for 608.00 other than the one the fixture stored.
        QTest::addColumn<QString>("capital");
        QTest::newRow("整") << "陆佰零捌元整";
        QTest::newRow("zeros written") << "陆佰零捌元零角零分";
        QTest::newRow("圆 and 百") << "陆百零捌圆整";
    }
    void otherCapitalFormsOfTheTotalPrint() {
        QFETCH(QString, capital);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        // Bound as a parameter, so the capital text goes into the row as written.
        QVERIFY(ExecSql("update tb_ReceiptMain set TotalMoneyBig = ?", QVariantList{capital}));
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        QVERIFY(PrintReceipt("R001", kTemplate, PrintMode::Print));
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
        QCOMPARE(printCount(), 1);
        const QString text = fixture::pdfText(pdf);
        // The page carries the stored capital as written, not a regenerated form.
        QVERIFY2(text.contains("R001") && text.contains(capital), qPrintable(text));
    }

    void agreeingFiguresPassTheCheck() {
        TestAppFolder app;
        seedReceipt();
        // An empty string means the figures agree.
        QCOMPARE(ReceiptFigureMismatch(BuildReceiptReportData("R001")), QString());
        // No such receipt: nothing to compare.
        QCOMPARE(ReceiptFigureMismatch(BuildReceiptReportData("R999")), QString());
    }
};

// QTEST_MAIN supplies main(), which creates the application object and runs the private slots of
// TestReprint.
QTEST_MAIN(TestReprint)
#include "tst_reprint.moc"
