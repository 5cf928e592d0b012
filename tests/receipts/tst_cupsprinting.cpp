// Printing on a real CUPS print service: the throwaway cupsd of scripts/cups-test-server.sh,
// started by CTest in the folder RECEIPT_TEST_CUPS_DIR, with a normal queue (receipt-pdf, the
// cups-pdf driver), one that refuses jobs, one that is stopped, one whose device is slow and
// one whose device fails every job.
#include "../report/ReceiptFixture.h"
#include "TestSupport.h"
#include "receipts/CupsConnection.h"
#include "receipts/PrintJobTracker.h"
#include "receipts/PrinterStatus.h"
#include "receipts/ui/PrintJobUi.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "report/ui/ReportPreviewDialog.h"

#include <QDir>
#include <QMainWindow>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStatusBar>
#include <QtTest>

#include <cups/cups.h>

namespace {

const QString kCapital = QStringLiteral("陆佰零拾捌元零角零分"); // 608.00 as the desk writes it

// Why the test service cannot be used; empty when it can.
QString cupsProblem() {
    // The checks run in a fixed order. First it looks for the environment variable. Then it looks
    // for an "unavailable" file, whose text becomes the reason, so a recorded reason wins even
    // when a "server" file also exists. Last it checks that the "server" file exists.
    const QString dir = qEnvironmentVariable("RECEIPT_TEST_CUPS_DIR");
    if (dir.isEmpty())
        return QStringLiteral("RECEIPT_TEST_CUPS_DIR is not set (run the test through ctest)");
    QFile unavailable(QDir(dir).filePath("unavailable"));
    if (unavailable.open(QIODevice::ReadOnly))
        return QString::fromUtf8(unavailable.readAll()).trimmed();
    if (!QFile::exists(QDir(dir).filePath("server")))
        return QStringLiteral("the test server was not started in %1").arg(dir);
    return QString();
}

// The do/while(false) wrapper lets the macro stand as one statement after an if. QSKIP returns
// from the enclosing function, so the macro belongs directly in a test slot. cupsProblem runs a
// second time only to build the skip text.
#define REQUIRE_CUPS()                                                                             \
    do {                                                                                           \
        if (!cupsProblem().isEmpty())                                                              \
            QSKIP(qPrintable(QStringLiteral("CUPS test server unavailable: ") + cupsProblem()));   \
    } while (false)

// Returns the text of the "server" file, or an empty string when the file cannot be opened.
// useServer connects to this value, and cupsPdfOutput searches for PDFs in this file's folder.
QString testServer() {
    QFile file(QDir(qEnvironmentVariable("RECEIPT_TEST_CUPS_DIR")).filePath("server"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// Points libcups, and Qt through it, at a print service.
void useServer(const QString& server) {
    // Sets both the environment variable and libcups' own setting, so later lookups by either
    // route reach the same service.
    qputenv("CUPS_SERVER", server.toUtf8());
    cupsSetServer(server.toUtf8().constData());
}

// Makes a queue the default printer of this process, as Qt sees it.
void useDefaultPrinter(const QString& queue) {
    // libcups reads LPDEST for the default destination. initTestCase unsets PRINTER so that only
    // this value decides. The comparison proves Qt really picked the queue up before anything is
    // printed.
    qputenv("LPDEST", queue.toUtf8());
    QCOMPARE(QPrinterInfo::defaultPrinterName(), queue);
}

// Every job the queue holds or held.
QList<int> jobIds(const QString& queue) {
    // which-jobs=all makes completed and cancelled jobs count as well. Asking only for job-id
    // keeps the reply small. Tests compare the list taken before a print with the list after it,
    // to prove nothing was submitted.
    ipp_t* request = NewQueueRequest(IPP_OP_GET_JOBS, queue);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-id");
    // cupsDoRequest frees the request, while the response belongs to the caller, hence the
    // ippDelete below.
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QList<int> ids;
    // ippFindNextAttribute continues from the previous find, so each job's id is collected once,
    // in the order CUPS lists the jobs.
    for (ipp_attribute_t* attr = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER); attr;
         attr = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER))
        ids << ippGetInteger(attr, 0);
    ippDelete(response);
    return ids;
}

// A job attribute as CUPS holds it, several values joined by commas.
QString jobAttribute(const QString& queue, int jobId, const char* name) {
    ipp_t* request = NewQueueRequest(IPP_OP_GET_JOB_ATTRIBUTES, queue);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QStringList values;
    if (ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO)) {
        char text[1024];
        ippAttributeString(attr, text, sizeof text);
        values << QString::fromUtf8(text);
    }
    ippDelete(response);
    return values.join(',');
}

// Polls every 100 ms until the job completes, aborts or is cancelled, or until the deadline
// passes. On timeout it returns the last state seen, which then fails a comparison with Completed.
PrintJobState waitForEnd(const QString& queue, int jobId, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    PrintJobResult job = QueryPrintJob(queue, jobId);
    while (job.state != PrintJobState::Completed && job.state != PrintJobState::Aborted &&
           job.state != PrintJobState::Cancelled && !deadline.hasExpired()) {
        QThread::msleep(100);
        job = QueryPrintJob(queue, jobId);
    }
    return job.state;
}

// The PDF that cups-pdf wrote for the job, waited for a while; empty when the queue writes none.
QString cupsPdfOutput(int jobId) {
    // The presence of "note" means cups-pdf runs without settings of its own and writes no PDF. In
    // that case the result is an empty string, distinct from "missing", which means output was
    // expected but did not appear within 10 s. For job 42 the function waits for a file whose name
    // ends in "job_42.pdf".
    const QDir root(QFileInfo(testServer()).absolutePath());
    if (QFile::exists(root.filePath("note"))) // no cups-pdf settings of our own: no output
        return QString();
    QDeadlineTimer deadline(10000);
    do {
        const QStringList found =
            QDir(root.filePath("pdf")).entryList({QStringLiteral("*job_%1.pdf").arg(jobId)});
        if (!found.isEmpty())
            return root.filePath("pdf/" + found.first());
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return QStringLiteral("missing");
}

// The first page's size in points as pdfinfo reads it.
QSizeF pdfPageSize(const QString& pdf) {
    // Needs the pdfinfo tool on the PATH. A timeout or output without the "Page size: W x H pts"
    // line gives an empty size, which fails any size comparison.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(10000))
        return {};
    const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    const auto match = size.match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble())
                            : QSizeF();
}

// 72 points per inch and 25.4 mm per inch. For example, 210 mm gives 595.28 pt and 99 mm gives
// 280.63 pt.
double points(double mm) {
    return mm * 72.0 / 25.4;
}

// Every test prints receipt R001, which has three sample lines and belongs to student S001.
void seedReceipts() {
    QVERIFY(fixture::addStudent("S001", "张小明", "第一中学"));
    QVERIFY(fixture::addReceipt("R001", "S001", fixture::sampleLines(3), kCapital));
}

} // namespace

class TestCupsPrinting : public QObject {
    Q_OBJECT
private slots:
    // The connection is made only when the test server is usable. Otherwise each test that needs
    // it skips itself through REQUIRE_CUPS.
    void initTestCase() {
        qunsetenv("PRINTER");
        if (cupsProblem().isEmpty())
            useServer(testServer());
    }
    void cleanupTestCase() {
        cupsSetServer(nullptr); // also closes libcups' own connection
    }
    // Runs after every test. It removes the preview hook and forgets waiting print jobs, so one
    // test's queued job cannot cause a question in the next. It reconnects because
    // aStoppedPrintServiceIsNamed points libcups at a dead socket. It purges every job on the slow
    // queue so leftover documents do not keep it busy.
    void cleanup() {
        report::SetPreviewRunner({});
        ForgetWaitingPrintJobs();
        if (cupsProblem().isEmpty()) {
            useServer(testServer());
            cupsCancelJob2(CUPS_HTTP_DEFAULT, "receipt-busy", CUPS_JOBID_ALL, 1);
        }
    }

    void aReadyPrinterPrintsAndTheJobCounts() {
        REQUIRE_CUPS();
        useDefaultPrinter("receipt-pdf");
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipts();
        QMainWindow window;
        PrintJobResult job;
        // The window is passed so the status bar can be checked for the note that names the
        // receipt.
        QVERIFY2(PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print, &window, &job),
                 qPrintable(dialogs.lastText()));
        QVERIFY(job.accepted());
        QCOMPARE(job.printer, QString("receipt-pdf"));
        QVERIFY(job.jobId > 0);
        QVERIFY2(dialogs.messages.isEmpty() && dialogs.confirmations.isEmpty(),
                 qPrintable(dialogs.lastText()));
        QVERIFY2(window.statusBar()->currentMessage().contains("R001"),
                 qPrintable(window.statusBar()->currentMessage()));
        QCOMPARE(waitForEnd("receipt-pdf", job.jobId), PrintJobState::Completed);
        // The job must carry the receipt number in its title.
        QCOMPARE(jobAttribute("receipt-pdf", job.jobId, "job-name"), QString("收据R001"));
        // Only the file's existence is checked here. An empty result, meaning no output is
        // configured, also passes.
        const QString pdf = cupsPdfOutput(job.jobId);
        QVERIFY2(pdf != "missing", "cups-pdf wrote no file for the job");
    }

    // Each template must reach CUPS with a media keyword: custom sizes as "Custom.WxHmm", A4 by
    // name.
    void thePaperReachesCupsAsTheTemplatesPage_data() {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QSizeF>("paperMm");
        QTest::newRow("third") << "三等分（固定行数）"
                               << "Custom.210x99mm" << QSizeF(210, 99);
        QTest::newRow("half") << "二等分（自适应行数）"
                              << "Custom.210x148.5mm" << QSizeF(210, 148.5);
        QTest::newRow("A4") << "A4纸张（固定行数）"
                            << "A4" << QSizeF(210, 297);
    }
    void thePaperReachesCupsAsTheTemplatesPage() {
        QFETCH(QString, templateName);
        QFETCH(QString, media);
        QFETCH(QSizeF, paperMm);
        REQUIRE_CUPS();
        useDefaultPrinter("receipt-pdf");
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipts();
        PrintJobResult job;
        QVERIFY(PrintReceipt("R001", templateName, PrintMode::Print, nullptr, &job));
        QCOMPARE(jobAttribute("receipt-pdf", job.jobId, "media"), media);
        QCOMPARE(waitForEnd("receipt-pdf", job.jobId), PrintJobState::Completed);
        const QString pdf = cupsPdfOutput(job.jobId);
        if (pdf.isEmpty())
            return; // the queue writes no PDF here; the job's media above is what reached CUPS
        const QSizeF size = pdfPageSize(pdf);
        // A 1.5 pt tolerance absorbs pdfinfo's rounding. For example, the half-page height of
        // 148.5 mm is expected as about 420.94 pt.
        QVERIFY2(qAbs(size.width() - points(paperMm.width())) < 1.5 &&
                     qAbs(size.height() - points(paperMm.height())) < 1.5,
                 qPrintable(QStringLiteral("%1 x %2 pt").arg(size.width()).arg(size.height())));
    }

    // One row is a queue that refuses jobs and one is a stopped queue. serviceWords is the state
    // message the service reports for each queue. openPreview is the clerk's answer to the single
    // confirmation.
    void aPrinterThatCannotTakeJobsIsNamedAndNothingIsSubmitted_data() {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("serviceWords");
        QTest::addColumn<bool>("openPreview");
        QTest::newRow("refusing") << "receipt-rejecting"
                                  << "拒绝接收打印任务"
                                  << "closed for the test" << false;
        QTest::newRow("stopped") << "receipt-stopped"
                                 << "已停用"
                                 << "paused for the test" << true;
    }
    void aPrinterThatCannotTakeJobsIsNamedAndNothingIsSubmitted() {
        QFETCH(QString, queue);
        QFETCH(QString, problem);
        QFETCH(QString, serviceWords);
        QFETCH(bool, openPreview);
        REQUIRE_CUPS();
        useDefaultPrinter(queue);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipts();
        // A PDF kept from the offered preview counts as a print, as from any preview.
        const QString pdf = QDir(app.appDir()).filePath("offered.pdf");
        int previews = 0;
        // Stands in for the preview dialog. It answers the file prompt with the prepared path and
        // triggers saving, so an accepted preview ends with a saved PDF.
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            ++previews;
            dialogs.fileAnswers.enqueue(pdf);
            dialog.savePdfAction()->trigger();
        });
        const QList<int> before = jobIds(queue);
        dialogs.confirmAnswers.enqueue(openPreview);
        PrintJobResult job;
        QVERIFY(!PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print, nullptr, &job));
        QCOMPARE(job.state, PrintJobState::NotSubmitted);
        QVERIFY(!job.accepted());
        QCOMPARE(dialogs.confirmations.size(), 1);
        const QString text = dialogs.confirmations.first();
        // The confirmation must name the queue in quotation marks, give the problem and the
        // service's own words, and offer a PDF instead.
        QVERIFY2(text.contains(QStringLiteral("“%1”").arg(queue)) && text.contains(problem) &&
                     text.contains(serviceWords) && text.contains("PDF"),
                 qPrintable(text));
        QCOMPARE(previews, openPreview ? 1 : 0);
        QCOMPARE(QFile::exists(pdf), openPreview);
        // PrintCount rises by one only when the clerk accepted the preview and the PDF was saved.
        const auto counted = GetFirstColumnList(
            QStringLiteral("select PrintCount from tb_ReceiptMain where ReceiptNO = 'R001'"));
        QVERIFY(counted && counted->size() == 1);
        QCOMPARE(counted->first().toInt(), openPreview ? 1 : 0);
        QCOMPARE(jobIds(queue), before);
    }

    void aQueuedReceiptSaysSoAndASecondPrintAsksFirst() {
        REQUIRE_CUPS();
        useDefaultPrinter("receipt-busy");
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipts();
        // Another document keeps the printer busy.
        const QString blocker = QDir(app.appDir()).filePath("blocker.pdf");
        {
            QPdfWriter writer(blocker);
            QPainter painter(&writer);
            painter.drawText(100, 100, "busy");
        }
        // Submits the document straight to CUPS, bypassing the program. The slow device keeps it
        // printing, and the loop waits up to 10 s until the queue reports busy, so the receipt
        // arrives behind it.
        const int first = cupsPrintFile2(CUPS_HTTP_DEFAULT, "receipt-busy", blocker.toUtf8(),
                                         "blocker", 0, nullptr);
        QVERIFY(first > 0);
        QDeadlineTimer deadline(10000);
        while (!CheckPrinter("receipt-busy").busy && !deadline.hasExpired())
            QThread::msleep(50);
        QVERIFY(CheckPrinter("receipt-busy").busy);

        QMainWindow window;
        PrintJobResult queued;
        QVERIFY(PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print, &window, &queued));
        // The receipt counts as accepted but waits behind the blocker, and the status bar says so
        // instead of a dialog.
        QCOMPARE(queued.state, PrintJobState::Pending);
        QVERIFY(queued.accepted() && queued.waiting());
        const QString note = window.statusBar()->currentMessage();
        QVERIFY2(note.contains("R001") && note.contains("正忙") && note.contains("排队"),
                 qPrintable(note));
        QVERIFY(dialogs.messages.isEmpty());

        // Again while it waits: the clerk is asked; "no" sends nothing.
        const QList<int> before = jobIds("receipt-busy");
        // The answer "no" to the question about the job already waiting, whose id the question
        // must show.
        dialogs.confirmAnswers.enqueue(false);
        PrintJobResult again;
        QVERIFY(!PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print, &window, &again));
        QCOMPARE(dialogs.confirmations.size(), 1);
        QVERIFY2(dialogs.confirmations.first().contains("R001") &&
                     dialogs.confirmations.first().contains(QString::number(queued.jobId)),
                 qPrintable(dialogs.confirmations.first()));
        QCOMPARE(jobIds("receipt-busy"), before);
        // "Yes" prints a second copy.
        dialogs.confirmAnswers.enqueue(true);
        QVERIFY(PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print, &window, &again));
        // A larger job id shows that a second job was really submitted.
        QVERIFY(again.jobId > queued.jobId);
        QCOMPARE(dialogs.confirmations.size(), 2);
    }

    void anAbortedJobIsReportedAndDoesNotCount() {
        REQUIRE_CUPS();
        useDefaultPrinter("receipt-failing");
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipts();
        PrintJobResult job;
        // The failing device aborts the job. PrintReceipt returns false with state Aborted and the
        // job's id, and reports it in one error message.
        QVERIFY(!PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print, nullptr, &job));
        QCOMPARE(job.state, PrintJobState::Aborted);
        QVERIFY(job.jobId > 0 && !job.accepted());
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.first().caption, QString("错误"));
        const QString text = dialogs.lastText();
        QVERIFY2(text.contains("R001") && text.contains("中止") &&
                     text.contains(QString::number(job.jobId)),
                 qPrintable(text));
    }

    // An older job with the same title is submitted before the tracker is created. A zero job id
    // and NotSubmitted from follow show that the tracker did not adopt that older job.
    void anOlderJobOfTheSameTitleIsNotTakenForTheNewOne() {
        REQUIRE_CUPS();
        const QString file = QDir::temp().filePath("receiptdesk-cups-older.pdf");
        {
            QPdfWriter writer(file);
            QPainter painter(&writer);
            painter.drawText(100, 100, "older");
        }
        const int older = cupsPrintFile2(CUPS_HTTP_DEFAULT, "receipt-busy", file.toUtf8(),
                                         "收据R009", 0, nullptr);
        // The file can go at once because cupsPrintFile2 has already sent its contents.
        QFile::remove(file);
        QVERIFY(older > 0);
        const PrintJobTracker tracker("receipt-busy");
        // Nothing new was submitted after the tracker noted the queue.
        const PrintJobResult job = tracker.follow("收据R009", 300);
        QCOMPARE(job.state, PrintJobState::NotSubmitted);
        QCOMPARE(job.jobId, 0);
    }

    // A socket path in a fresh temporary folder has nothing listening on it. With LPDEST unset,
    // the message must speak of the print service and not of a default printer. cleanup reconnects
    // to the test server afterwards.
    void aStoppedPrintServiceIsNamed() {
        // No service listens on this socket, as after cupsd stopped: no test server needed.
        QTemporaryDir nowhere;
        const QString socket = nowhere.filePath("cups.sock");
        useServer(socket);
        qunsetenv("LPDEST");
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipts();
        dialogs.confirmAnswers.enqueue(false);
        PrintJobResult job;
        QVERIFY(!PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print, nullptr, &job));
        QCOMPARE(dialogs.confirmations.size(), 1);
        const QString text = dialogs.confirmations.first();
        QVERIFY2(text.contains("打印服务") && text.contains("CUPS") && text.contains(socket) &&
                     !text.contains("默认打印机"),
                 qPrintable(text));
        QCOMPARE(CheckPrinter("receipt-pdf").problem, PrinterProblem::ServiceDown);

        // The report path must name CUPS in its error too, even for an empty document.
        report::ReportDocument document;
        QString error;
        QVERIFY(!report::PrintReportDocument(document, "收据", &error));
        QVERIFY2(error.contains("CUPS") && !error.contains("默认打印机"), qPrintable(error));
    }
};

// QTEST_MAIN provides the QApplication that the main window and dialogs need.
QTEST_MAIN(TestCupsPrinting)
#include "tst_cupsprinting.moc"
