/*
 * Tests batch printing of receipts. Each case seeds numbered receipts for one student through the
 * fixture, then drives RenderReceiptsToPdf, PrepareReceiptsDocument or PrintReceiptBatch. It
 * checks page order by pulling the receipt number from each page of the PDF text, and checks print
 * counts by summing PrintCount. The print redirect set in one case is cleared to an empty path
 * after each test.
 */
#include "../report/ReceiptFixture.h"
#include "TestSupport.h"
#include "receipts/BatchPrinting.h"
#include "receipts/Money.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/ui/BatchPrintUi.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/ADOHelper.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

// Many receipts at once, in number order, to one PDF or one print; cancelled or refused
// batches leave no file and count no print.
namespace {

const QString kTemplate = QStringLiteral("二等分（固定行数）"); // one page a receipt

// Stores receipts R001 up to R<count> for S001, each with 1 + i % 3 sample lines: i = 1 gives 2
// lines and i = 3 gives 1. The total is summed in whole cents, rounded per line, and handed to
// MoneyToCapitalCents so the stored total matches the lines.
void seedReceipts(int count) {
    QVERIFY(fixture::addStudent("S001", "张小明"));
    for (int i = 1; i <= count; ++i) {
        const QList<fixture::Line> lines = fixture::sampleLines(1 + i % 3);
        qint64 cents = 0;
        for (const fixture::Line& line : lines)
            cents += qRound64(line.price * line.num * 100);
        QVERIFY(fixture::addReceipt(QStringLiteral("R%1").arg(i, 3, 10, QChar('0')), "S001", lines,
                                    MoneyToCapitalCents(cents)));
    }
}

// Gives -1 when the query fails or returns no row, so a failed read never equals an expected
// count.
int totalPrintCount() {
    const auto values = GetFirstColumnList("select sum(PrintCount) from tb_ReceiptMain");
    return values && !values->isEmpty() ? values->first().toInt() : -1;
}

// The receipt numbers in the order the PDF's pages show them.
QStringList numbersInPdf(const QString& pdf) {
    QStringList numbers;
    // Pages are split at form feeds and empty pieces are dropped. A page without a matching number
    // adds nothing, so a shorter list shows missing pages.
    const QStringList pages = fixture::pdfText(pdf).split(QChar('\f'), Qt::SkipEmptyParts);
    // Only the first match on each page is taken, captured without the NO. prefix.
    static const QRegularExpression number(QStringLiteral("NO\\.(R\\d{3})"));
    for (const QString& page : pages) {
        const auto match = number.match(page);
        if (match.hasMatch())
            numbers << match.captured(1);
    }
    return numbers;
}

} // namespace

class TestBatchPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void cleanup() { report::SetPrintRedirect(QString()); }

    void numbersAreSortedAndTakenOnce() {
        // Blanks are trimmed, empty entries dropped, duplicates kept once, and the rest sorted.
        QCOMPARE(ReceiptsInNumberOrder({"R010", " R002", "", "R010", "R001"}),
                 (QStringList{"R001", "R002", "R010"}));
    }

    void aPdfHoldsTheReceiptsInNumberOrderAndCountsEachPrint() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipts(5);
        // R004 now has a count of 1. The batch adds one for each of the five receipts, so the sum
        // checked below is 1 + 5 = 6.
        QVERIFY(RecordReceiptPrinted("R004")); // printed once before: a reprint in the batch
        const QString pdf = QDir(app.appDir()).filePath("batch.pdf");
        QList<int> reported;
        // Six numbers are given with R003 twice. The callback agrees to go on only while the total
        // is 5, so counting the duplicate would stop the batch.
        const BatchOutcome outcome =
            RenderReceiptsToPdf({"R005", "R003", "R001", "R004", "R002", "R003"}, kTemplate, pdf,
                                [&](int done, int total) {
                                    reported << done;
                                    return total == 5;
                                });
        QVERIFY2(outcome.completed, qPrintable(outcome.error));
        QCOMPARE(reported, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(outcome.pages, 5);
        QCOMPARE(fixture::pdfPageCount(pdf), 5);
        QCOMPARE(numbersInPdf(pdf), (QStringList{"R001", "R002", "R003", "R004", "R005"}));
        const QStringList pages = fixture::pdfText(pdf).split(QChar('\f'));
        // Index 3 is the fourth page in number order (R004, the reprint), and index 2 is R003,
        // printed for the first time.
        QVERIFY2(pages[3].contains("补打 第2次") && !pages[2].contains("补打"),
                 qPrintable(pages[3]));
        QCOMPARE(totalPrintCount(), 6);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void aCancelledOrRefusedBatchLeavesNoFileAndCountsNothing_data() {
        QTest::addColumn<int>("cancelAfter"); // 0: not cancelled
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::newRow("cancelled") << 2 << QString() << QString();
        QTest::newRow("cancelled at the last") << 4 << QString() << QString();
        QTest::newRow("damaged total")
            << 0 << "update tb_ReceiptMain set TotalMoney = 1 where ReceiptNO = 'R003'"
            << "R003";
        QTest::newRow("deleted meanwhile")
            << 0 << "delete from tb_ReceiptMain where ReceiptNO = 'R002'"
            << "R002";
    }
    void aCancelledOrRefusedBatchLeavesNoFileAndCountsNothing() {
        QFETCH(int, cancelAfter);
        QFETCH(QString, damage);
        QFETCH(QString, named);
        TestAppFolder app;
        seedReceipts(4);
        if (!damage.isEmpty())
            QVERIFY(ExecSql(damage));
        const QString dir = QDir(app.appDir()).filePath("out");
        QVERIFY(QDir().mkpath(dir));
        const QString pdf = QDir(dir).filePath("batch.pdf");
        const QString earlier = QDir(dir).filePath("earlier.pdf");
        {
            QFile keep(earlier);
            QVERIFY(keep.open(QIODevice::WriteOnly));
            keep.write("earlier file");
        }
        // With cancelAfter 0 every step goes on. With 2 the callback refuses once done reaches 2,
        // and with 4 it refuses at the last of the four receipts.
        const BatchOutcome outcome = RenderReceiptsToPdf(
            {"R001", "R002", "R003", "R004"}, kTemplate, pdf,
            [&](int done, int) { return cancelAfter == 0 || done < cancelAfter; });
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.cancelled, cancelAfter > 0);
        if (!named.isEmpty())
            QVERIFY2(outcome.error.contains(named), qPrintable(outcome.error));
        // Only the file written beforehand is left: no batch.pdf and no partial or temporary file.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{"earlier.pdf"});
        // An earlier file of the target's name stays as it was.
        const BatchOutcome again = RenderReceiptsToPdf({"R001", "R004"}, kTemplate, earlier,
                                                       [](int, int) { return false; });
        QVERIFY(again.cancelled);
        QFile kept(earlier);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier file"));
        // Seeded receipts start at zero and no failed or cancelled batch counted anything.
        QCOMPARE(totalPrintCount(), 0);
    }

    void aPrintedBatchIsOneJobInNumberOrder() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipts(3);
        report::ReportDocument document;
        const BatchOutcome prepared =
            PrepareReceiptsDocument({"R003", "R001", "R002"}, kTemplate, document);
        QVERIFY2(prepared.completed, qPrintable(prepared.error));
        QCOMPARE(document.pageCount(), 3);
        QCOMPARE(totalPrintCount(), 0); // laying out is no print

        const QString pdf = QDir(app.appDir()).filePath("printer.pdf");
        report::SetPrintRedirect(pdf);
        // false sends the batch to the printer, which the redirect turns into the PDF at pdf.
        QVERIFY(PrintReceiptBatch({"R003", "R001", "R002"}, kTemplate, false));
        QCOMPARE(numbersInPdf(pdf), (QStringList{"R001", "R002", "R003"}));
        QCOMPARE(totalPrintCount(), 3);

        // Saved to a PDF the clerk picks; a cancelled file choice does nothing.
        QVERIFY(!PrintReceiptBatch({"R001"}, kTemplate, true));
        // No file answer was queued, so the file choice came back empty and the count stays at 3.
        QCOMPARE(totalPrintCount(), 3);
        const QString saved = QDir(app.appDir()).filePath("saved");
        dialogs.fileAnswers.enqueue(saved);
        QVERIFY(PrintReceiptBatch({"R002", "R001"}, kTemplate, true));
        // The extension is added to the chosen name, which had none.
        QCOMPARE(numbersInPdf(saved + ".pdf"), (QStringList{"R001", "R002"}));
        // Two more receipts were printed: 3 + 2 = 5.
        QCOMPARE(totalPrintCount(), 5);
    }
};

QTEST_MAIN(TestBatchPrinting)
#include "tst_batchprinting.moc"
