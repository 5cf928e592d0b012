// Times receipt printing: one 40-line receipt to PDF, 1,000 receipts into one PDF, and opening
// the preview, on a generated school of N receipts (N/2 students, N/10 course items).
// Run by hand: build/bench/bench_receipt_render [receipts, default 10000] [folder for the PDFs]
#include "../../bench/receipts/ReceiptBenchDbSink.h"
#include "../../tests/report/ReceiptFixture.h"
#include "TestSupport.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/SearchFileHelper.h"
#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "report/ui/ReportPreviewDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

double ms(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

// The generated school at the chosen scale (students and course items in the proportions of a
// real school, so the print statement's join sees many students), plus the 40-line receipt R40.
bool seed(int receipts) {
    // Scale 10000 gives 5000 students and 1000 course items. std::max keeps both at least 1.
    // Because && short-circuits, the bench only adds S001 and the 40-line receipt R40 after the
    // generated data has succeeded.
    if (!ReceiptBenchData::seedThroughProgram(receipts, std::max(1, receipts / 2),
                                              std::max(1, receipts / 10)))
        return false;
    return fixture::addStudent("S001", "张小明", "第一中学") &&
           fixture::addReceipt("R40", "S001", fixture::sampleLines(40), "肆佰元零角零分");
}

// r=1 gives "A0000001". The 1,000-receipt section reads its data under these numbers.
QString generatedNumber(int r) {
    return QStringLiteral("A%1").arg(r, 7, 10, QChar('0'));
}

} // namespace

int main(int argc, char** argv) {
    // The platform is forced to offscreen only when none is already set, so the bench can also run
    // on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The scale is never below 1000, and a non-numeric argument (atoi gives 0) also becomes 1000.
    const int scale = argc > 1 ? std::max(1000, atoi(argv[1])) : 10000;
    // With no folder given, the PDFs are written into the temporary app folder.
    const QString keep = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    TestAppFolder folder;
    DialogRecorder dialogs;
    const int receipts = 1000;
    QElapsedTimer timer;
    timer.start();
    if (!seed(scale)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    std::printf("seeded %d receipts of 4 lines, %d students and 1 receipt of 40 lines in %.0f ms\n",
                scale, scale / 2, ms(timer));
    const QString out = keep.isEmpty() ? folder.appDir() : keep;

    // One 40-line receipt, template loaded, data sets read and PDF written each time; then the
    // three parts on their own.
    for (const QString& name :
         {QStringLiteral("A4纸张（自适应行数）"), QStringLiteral("三等分（固定行数）")}) {
        const int runs = 20;
        QString error;
        timer.restart();
        // The first render is timed on its own, since it includes first-use costs. A failure
        // prints the error and ends the bench.
        if (!RenderReceiptToPdf("R40", name, out + "/first.pdf", &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const double first = ms(timer);
        timer.restart();
        for (int i = 0; i < runs; ++i)
            if (!RenderReceiptToPdf("R40", name, out + "/one.pdf", &error))
                return 1;
        // The mean of the 20 full renders that follow the first one.
        const double each = ms(timer) / runs;
        double loading = 0, dataSets = 0, layingOut = 0, rendering = 0;
        // The same work split into four steps, each timed and summed across runs, then averaged
        // when printed. The results of the individual steps are not checked here.
        for (int i = 0; i < runs; ++i) {
            timer.restart();
            // The template is held by shared pointer, so the document can refer to it after this
            // scope.
            auto layout = std::make_shared<report::ReportTemplate>();
            LoadReceiptTemplate(name, *layout, &error);
            loading += ms(timer);
            timer.restart();
            report::ReportData data = BuildReceiptReportData("R40");
            dataSets += ms(timer);
            timer.restart();
            report::ReportDocument document;
            document.append(layout, std::move(data));
            layingOut += ms(timer);
            timer.restart();
            report::RenderToPdf(document, out + "/parts.pdf", &error);
            rendering += ms(timer);
        }
        // The page count is read back from the last full render's PDF.
        std::printf("one 40-line receipt to PDF (%s, %d pages): first %.1f ms, then %.1f ms each "
                    "(template %.1f, data sets %.1f, layout %.1f, PDF %.1f)\n",
                    qPrintable(name), fixture::pdfPageCount(out + "/one.pdf"), first, each,
                    loading / runs, dataSets / runs, layingOut / runs, rendering / runs);
    }

    // 1,000 receipts into one PDF.
    {
        const QString name = QStringLiteral("二等分（自适应行数）");
        timer.restart();
        auto layout = std::make_shared<report::ReportTemplate>();
        QString error;
        if (!LoadReceiptTemplate(name, *layout, &error))
            return 1;
        // All 1,000 data sets are built before the layout. Their time is reported together with
        // the template load as "template and data sets".
        QVector<report::ReportData> data;
        for (int r = 0; r < receipts; ++r)
            data << BuildReceiptReportData(generatedNumber(r + 1));
        const double prepared = ms(timer);
        timer.restart();
        report::ReportDocument document;
        // Each data set is moved into the document, which leaves the vector's entries emptied. All
        // of them share the one template.
        for (report::ReportData& one : data)
            document.append(layout, std::move(one));
        const double laidOut = ms(timer);
        timer.restart();
        const QString pdf = out + "/thousand.pdf";
        if (!report::RenderToPdf(document, pdf, &error))
            return 1;
        // The size is in decimal megabytes: bytes divided by 1e6.
        std::printf("%d receipts into one PDF (%s): template and data sets %.0f ms, layout %.0f "
                    "ms, PDF %.0f ms, "
                    "%d pages, %.1f MB\n",
                    receipts, qPrintable(name), prepared, laidOut, ms(timer), document.pageCount(),
                    QFileInfo(pdf).size() / 1e6);
    }

    // Opening the preview of the 40-line receipt until its pages are drawn.
    for (const QString& name :
         {QStringLiteral("A4纸张（自适应行数）"), QStringLiteral("三等分（固定行数）")}) {
        // The time covers preparing the document, setting up the printer and showing the dialog.
        // It ends once the preview widget reports as many pages as the document has. The extra
        // processEvents lets the drawing those pages queued finish.
        timer.restart();
        report::ReportDocument document;
        QString error;
        PrepareReceiptDocument("R40", name, document, &error);
        // HighResolution is used so the preview is set up at the printer's full resolution rather
        // than screen resolution.
        QPrinter printer(QPrinter::HighResolution);
        report::SetUpPrinter(printer, document, "R40");
        report::ReportPreviewDialog dialog(document, &printer);
        dialog.show();
        while (dialog.previewWidget()->pageCount() < document.pageCount())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        std::printf("opening the preview of the 40-line receipt (%s, %d pages): %.0f ms\n",
                    qPrintable(name), document.pageCount(), ms(timer));
    }
    return 0;
}
