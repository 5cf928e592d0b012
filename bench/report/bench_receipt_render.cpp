// Times receipt printing: one 40-line receipt to PDF, 1,000 receipts into one PDF, and opening
// the preview. Run by hand: build/bench/bench_receipt_render [folder to keep the PDFs in]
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
#include <cstdio>

namespace {

double ms(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

bool seed(int receipts) {
    if (!fixture::addStudent("S001", "张小明", "第一中学"))
        return false;
    if (!fixture::addReceipt("R40", "S001", fixture::sampleLines(40), "肆佰元零角零分"))
        return false;
    DbTransaction tx;
    for (int r = 0; r < receipts; ++r) {
        const QString no = QStringLiteral("B%1").arg(r, 5, 10, QChar('0'));
        const int lines = 2 + r % 7;
        for (int i = 0; i < lines; ++i)
            tx.exec(
                QStringLiteral("insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, "
                               "Price, Num, SubTotal, Money1, Money2, Money3, Money4, Money5, "
                               "Money6) values(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                {i + 1, no, QStringLiteral("课程%1").arg(i + 1), QStringLiteral("期"), 150.0, 1.0,
                 150.0, "0", "0", "0", "5", "1", "￥"});
        tx.exec(
            QStringLiteral("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, "
                           "TotalMoney, TotalMoneyBig) values(?,?,?,?,?,?)"),
            {no, QStringLiteral("2024-06-01 09:30:00"), QStringLiteral("S001"),
             QStringLiteral("现金"), lines * 150.0, QStringLiteral("壹佰伍拾元零角零分")});
    }
    return tx.commit();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString keep = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    TestAppFolder folder;
    DialogRecorder dialogs;
    const int receipts = 1000;
    QElapsedTimer timer;
    timer.start();
    if (!seed(receipts)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    std::printf("seeded 1 receipt of 40 lines and %d receipts of 2-8 lines in %.0f ms\n", receipts,
                ms(timer));
    const QString out = keep.isEmpty() ? folder.appDir() : keep;

    // One 40-line receipt, template loaded, data sets read and PDF written each time.
    for (const QString& name :
         {QStringLiteral("A4纸张（自适应行数）"), QStringLiteral("三等分（固定行数）")}) {
        const int runs = 20;
        QString error;
        RenderReceiptToPdf("R40", name, out + "/warmup.pdf", &error);
        timer.restart();
        for (int i = 0; i < runs; ++i)
            if (!RenderReceiptToPdf("R40", name, out + "/one.pdf", &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        std::printf("one 40-line receipt to PDF (%s, %d pages): %.1f ms each\n", qPrintable(name),
                    fixture::pdfPageCount(out + "/one.pdf"), ms(timer) / runs);
    }

    // 1,000 receipts into one PDF.
    {
        const QString name = QStringLiteral("二等分（自适应行数）");
        timer.restart();
        auto layout = std::make_shared<report::ReportTemplate>();
        QString error;
        if (!LoadReceiptTemplate(name, *layout, &error))
            return 1;
        report::ReportDocument document;
        for (int r = 0; r < receipts; ++r)
            document.append(
                layout, BuildReceiptReportData(QStringLiteral("B%1").arg(r, 5, 10, QChar('0'))));
        const double prepared = ms(timer);
        timer.restart();
        const QString pdf = out + "/thousand.pdf";
        if (!report::RenderToPdf(document, pdf, &error))
            return 1;
        std::printf("%d receipts into one PDF (%s): data sets %.0f ms, rendering %.0f ms, "
                    "%d pages, %.1f MB\n",
                    receipts, qPrintable(name), prepared, ms(timer), document.pageCount(),
                    QFileInfo(pdf).size() / 1e6);
    }

    // Opening the preview of the 40-line receipt until its pages are drawn.
    for (const QString& name :
         {QStringLiteral("A4纸张（自适应行数）"), QStringLiteral("三等分（固定行数）")}) {
        timer.restart();
        report::ReportDocument document;
        QString error;
        PrepareReceiptDocument("R40", name, document, &error);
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
