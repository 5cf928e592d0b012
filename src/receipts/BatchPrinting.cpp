/*
 * Prints stored receipts in batches through one template. eachReceipt loads the template once,
 * puts the numbers in order, then for each receipt builds and checks its data with prepareOne and
 * hands it to an output callback that returns the pages made. RenderReceiptsToPdf's callback
 * paints pages into a PDF held in a QSaveFile, committed only when the walk completes;
 * PrepareReceiptsDocument's callback appends to the caller's document. The first refusal or
 * failure ends the walk with outcome.error set, and a false progress answer sets cancelled.
 */
#include "receipts/BatchPrinting.h"

#include "receipts/ReceiptPrinting.h"
#include "report/PrinterOffset.h"
#include "report/ReportRenderer.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>

namespace {

// One receipt laid out with the batch's template, refused as a single print would be.
bool prepareOne(const QString& receiptNO, const QString& templateName, bool digitBoxes,
                report::ReportData& data, QString* error) {
    // The caller's data is overwritten on every call, so a refused receipt's data is never kept.
    data = BuildReceiptReportData(receiptNO);
    const report::DataSet* main = data.dataSet(QStringLiteral("Main"));
    QString refusal;
    // Checks run in order and the first refusal wins: a missing receipt, then digit boxes (only
    // when the template has them), then a mismatch of stored figures.
    if (!main || main->rowCount() == 0)
        refusal = QStringLiteral("收据 %1 不存在（可能已被删除）。").arg(receiptNO);
    if (refusal.isEmpty() && digitBoxes)
        refusal = DigitBoxRefusal(data, templateName);
    if (refusal.isEmpty())
        refusal = ReceiptFigureMismatch(data);
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    return true;
}

using Layout = std::shared_ptr<const report::ReportTemplate>;
// Takes one checked receipt; the number of pages it made, or -1 with the reason.
using ReceiptOutput = std::function<int(const Layout&, report::ReportData, QString*)>;

// Walks the receipts in number order, handing each laid-out receipt to `output`.
BatchOutcome eachReceipt(const QStringList& numbers, const QString& templateName,
                         const BatchProgress& progress, const ReceiptOutput& output) {
    BatchOutcome outcome;
    // Loaded once and shared, so every receipt's document points at the same template instead of a
    // copy.
    auto layout = std::make_shared<report::ReportTemplate>();
    // A template that fails to load ends the batch with completed false and the loader's error.
    if (!LoadReceiptTemplate(templateName, *layout, &outcome.error))
        return outcome;
    const bool digitBoxes = TemplateHasDigitBoxes(*layout);
    // Blanks and duplicates are dropped here, so [" B", "A", "A "] walks "A", "B" with a total of
    // 2.
    const QStringList ordered = ReceiptsInNumberOrder(numbers);
    for (int i = 0; i < ordered.size(); ++i) {
        report::ReportData data;
        if (!prepareOne(ordered[i], templateName, digitBoxes, data, &outcome.error))
            return outcome;
        const int pages = output(layout, std::move(data), &outcome.error);
        if (pages < 0)
            return outcome;
        outcome.pages += pages;
        // Asked after the receipt's pages are counted: three receipts give (1,3), (2,3), (3,3);
        // false even after the last marks the batch cancelled, not completed.
        if (progress && !progress(i + 1, int(ordered.size()))) {
            outcome.cancelled = true;
            return outcome;
        }
    }
    // An empty list reaches here with 0 pages; the PDF path turns that into a refusal.
    outcome.completed = true;
    return outcome;
}

} // namespace

QStringList ReceiptsInNumberOrder(const QStringList& numbers) {
    QStringList ordered;
    for (const QString& number : numbers)
        if (!number.trimmed().isEmpty())
            ordered << number.trimmed();
    std::sort(ordered.begin(), ordered.end());
    // std::unique only removes adjacent repeats, so it needs the sorted list.
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    return ordered;
}

BatchOutcome RenderReceiptsToPdf(const QStringList& numbers, const QString& templateName,
                                 const QString& pdfFile, const BatchProgress& progress) {
    // Written beside the target and put in its place only when complete.
    QSaveFile file(pdfFile);
    if (!file.open(QIODevice::WriteOnly)) {
        BatchOutcome failed;
        failed.error = QStringLiteral("无法写入文件“%1”：%2").arg(pdfFile, file.errorString());
        return failed;
    }
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("收据打印"));
    writer.setTitle(QStringLiteral("收据"));
    // The offset is in millimetres and is scaled to device dots at each page.
    const QPointF offset = report::PrinterOffset(report::kPdfOutputName);
    QPainter painter;
    bool firstPage = true;
    auto paint = [&](const Layout& layout, report::ReportData data, QString* error) {
        report::ReportDocument one;
        one.append(layout, std::move(data));
        for (int page = 0; page < one.pageCount(); ++page) {
            // Set before the page is opened so that each receipt's page takes its own size.
            writer.setPageLayout(report::PageLayoutOf(one.pageSetup(page)));
            // begin opens the first page and newPage each later one; either failing ends the batch
            // with -1.
            if (firstPage ? !painter.begin(&writer) : !writer.newPage()) {
                *error = QStringLiteral("无法写入文件“%1”").arg(pdfFile);
                return -1;
            }
            firstPage = false;
            const double dotsPerMm = writer.logicalDpiX() / 25.4;
            painter.save();
            painter.translate(offset * dotsPerMm);
            report::PaintPage(painter, one, page, dotsPerMm);
            painter.restore();
        }
        return one.pageCount();
    };
    BatchOutcome outcome = eachReceipt(numbers, templateName, progress, paint);
    // Ended before the commit so the writer finishes the PDF in the file.
    if (painter.isActive())
        painter.end();
    if (!outcome.completed)
        return outcome; // the unfinished file is dropped with the QSaveFile
    // No pages means nothing is committed, so no empty file replaces an existing one.
    if (outcome.pages == 0) {
        outcome.completed = false;
        outcome.error = QStringLiteral("没有要打印的收据。");
        return outcome;
    }
    if (!file.commit()) {
        outcome.completed = false;
        outcome.error = QStringLiteral("无法写入文件“%1”：%2").arg(pdfFile, file.errorString());
        return outcome;
    }
    // Recorded only after the commit succeeds, once per distinct number.
    RecordReceiptsPrinted(ReceiptsInNumberOrder(numbers),
                          QStringLiteral("%1，批量保存为PDF：%2").arg(templateName, pdfFile));
    return outcome;
}

BatchOutcome PrepareReceiptsDocument(const QStringList& numbers, const QString& templateName,
                                     report::ReportDocument& document,
                                     const BatchProgress& progress) {
    // Cleared so a reused document holds only this batch's pages.
    document.clear();
    auto keep = [&](const Layout& layout, report::ReportData data, QString*) {
        const int before = document.pageCount();
        document.append(layout, std::move(data));
        // The pages this receipt added, as the difference of the counts; this callback never
        // fails.
        return document.pageCount() - before;
    };
    return eachReceipt(numbers, templateName, progress, keep);
}
