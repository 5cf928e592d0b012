/*
 * Shows a ReportDocument in Qt's print preview and sends preview painting, the print button,
 * "保存为PDF" and direct printing through PaintDocument or RenderToPdf, each with the calibrated
 * offset of its target. The dialog repaints its pages whenever the preview emits paintRequested.
 * It also takes over Qt's own print action, so that a print first asks the hooks for a refusal,
 * then picks a printer or file, paints, reports back and closes. The free functions set up a
 * QPrinter from the document's first page setup, then either run the modal preview or print
 * without one. Two function-local statics, a preview runner and a print redirect file, let tests
 * replace exec() and the default printer.
 */
#include "report/ui/ReportPreviewDialog.h"

#include "audit/AuditLog.h"

#include "receipts/PrinterStatus.h"
#include "report/PrinterOffset.h"
#include "report/ReportRenderer.h"
#include "storage/Dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QToolBar>

namespace report {

namespace {
// Built on first use, so it is never read before it exists. It is empty until SetPreviewRunner is
// called, and ShowReportPreview then falls back to exec().
PreviewRunner& previewRunner() {
    static PreviewRunner runner;
    return runner;
}
// An empty string means no redirect. PrintRedirected and both print functions test only isEmpty.
QString& printRedirect() {
    static QString file;
    return file;
}
} // namespace

// PDF output has no printer name of its own, so it takes the offset stored under kPdfOutputName.
// Every other format looks the offset up by printerName().
QPointF OffsetOfPrinter(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return PrinterOffset(kPdfOutputName);
    return PrinterOffset(printer.printerName());
}

// The document is taken by value and moved into document_, so the dialog paints its own copy
// however long the caller's lives.
ReportPreviewDialog::ReportPreviewDialog(ReportDocument document, QPrinter* printer,
                                         QWidget* parent)
    : QPrintPreviewDialog(printer, parent), document_(std::move(document)) {
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(QStringLiteral("打印预览"));
    setModal(true);
    resize(1000, 760);
    // This is the preview widget that Qt's dialog creates internally. It may be null, so the zoom
    // setup below and previewWidget() users must check it.
    preview_ = findChild<QPrintPreviewWidget*>();
    // paintRequested fires on each preview refresh, for example after a page setup change, and
    // every time all pages in the printer's range are repainted.
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreviewDialog::paintPages);
    savePdf_ = new QAction(QStringLiteral("保存为PDF"), this);
    savePdf_->setObjectName(QStringLiteral("actSavePdf"));
    savePdf_->setToolTip(QStringLiteral("将收据保存为 PDF 文件"));
    connect(savePdf_, &QAction::triggered, this, &ReportPreviewDialog::savePdfTriggered);
    // Without a tool bar the action is still owned by and added to the dialog, so savePdfAction()
    // returns a working action either way.
    if (QToolBar* toolBar = findChild<QToolBar*>()) {
        toolBar->addSeparator();
        toolBar->addAction(savePdf_);
    } else {
        addAction(savePdf_);
    }
    // Qt's print button prints without asking anyone; ours checks, prints and tells the caller.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    // The print action is matched by its text, translated in QPrintPreviewDialog's own context, so
    // the match holds under whatever translation is installed. If several actions match, the last
    // one wins.
    for (QAction* action : findChildren<QAction*>())
        if (action->text() == printText && action != savePdf_)
            print_ = action;
    if (print_) {
        // Drops every connection from the action's triggered signal to this dialog, which removes
        // Qt's direct print. From here on only printTriggered runs.
        disconnect(print_, SIGNAL(triggered(bool)), this, nullptr);
        connect(print_, &QAction::triggered, this, &ReportPreviewDialog::printTriggered);
    }
    if (preview_) {
        // CustomZoom at factor 1.0 opens the preview at 100 % instead of Qt's fitted zoom.
        preview_->setZoomMode(QPrintPreviewWidget::CustomZoom);
        preview_->setZoomFactor(1.0);
    }
}

// Document pages are zero-based while QPageRanges is one-based, hence i + 1. For example, the
// range 2-3 on a five-page document gives {1, 2}. Empty ranges, which means no range was chosen,
// give 0 to 4. Range pages beyond pageCount() are ignored.
QList<int> ReportPreviewDialog::pagesToPrint(const QPrinter& printer) const {
    QList<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    for (int i = 0; i < document_.pageCount(); ++i)
        if (ranges.isEmpty() || ranges.contains(i + 1))
            pages << i;
    return pages;
}

void ReportPreviewDialog::paintPages(QPrinter* printer) {
    const QList<int> pages = pagesToPrint(*printer);
    // With no page to print, nothing is painted and the preview stays blank.
    if (pages.isEmpty())
        return;
    PaintDocument(document_, *printer, false, pages, nullptr, OffsetOfPrinter(*printer));
}

bool ReportPreviewDialog::saveAsPdf(const QString& fileName, QString* error) {
    // Always uses the kPdfOutputName offset, whatever printer the dialog holds, because the output
    // is a file.
    return RenderToPdf(document_, fileName, error, PrinterOffset(kPdfOutputName));
}

QString ReportPreviewDialog::refusal() const {
    // With no refusal hook the result is empty, which lets printing and saving go on.
    return hooks_.refusal ? hooks_.refusal() : QString();
}

void ReportPreviewDialog::savePdfTriggered() {
    // The proposed name is the printer's docName, or "收据" when that is empty, plus ".pdf", in the
    // user's Documents folder. The file is asked for before the refusal is checked, so cancelling
    // the file dialog never calls the refusal hook.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed = QDir(folder).filePath(
        (printer()->docName().isEmpty() ? QStringLiteral("收据") : printer()->docName()) +
        QStringLiteral(".pdf"));
    const QString fileName =
        Dialogs::handler()->saveFileName(QStringLiteral("保存为PDF"), proposed,
                                         QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"));
    if (fileName.isEmpty())
        return;
    if (const QString refused = refusal(); !refused.isEmpty()) {
        ShowErrorBox(refused);
        return;
    }
    QString error;
    if (saveAsPdf(fileName, &error)) {
        // A caller who supplies saved takes over the logging; otherwise the preview appends a
        // kSavePdf audit entry itself, with the document name and file.
        if (hooks_.saved)
            hooks_.saved(fileName);
        else
            AuditLog::Append(AuditLog::kSavePdf, printer()->docName(), fileName);
        ShowDoneBox(QStringLiteral("已保存为 PDF 文件：%1").arg(fileName));
    } else
        ShowErrorBox(QStringLiteral("保存 PDF 文件失败：%1").arg(error));
}

bool ReportPreviewDialog::choosePrinter() {
    // A native printer gets Qt's print dialog, which may change the printer and the page range
    // that pagesToPrint reads.
    if (printer()->outputFormat() == QPrinter::NativeFormat) {
        QPrintDialog dialog(printer(), this);
        return dialog.exec() == QDialog::Accepted;
    }
    // PDF output (no printer installed): the file to print into.
    QString fileName = Dialogs::handler()->saveFileName(
        QStringLiteral("打印到PDF文件"), printer()->outputFileName(),
        QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"));
    // A blank or all-whitespace answer counts as cancelling.
    if (fileName.trimmed().isEmpty())
        return false;
    // Only a name without any suffix gets ".pdf": "day1" becomes "day1.pdf", while "day1.txt" is
    // kept as typed.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".pdf");
    printer()->setOutputFileName(fileName);
    return true;
}

void ReportPreviewDialog::printTriggered() {
    // The refusal is checked before any printer dialog, so a refused print never shows one.
    if (const QString refused = refusal(); !refused.isEmpty()) {
        ShowErrorBox(refused);
        return;
    }
    if (!choosePrinter())
        return;
    QString error;
    // On failure the preview stays open and shows the reason, and printed is not called.
    if (!PaintDocument(document_, *printer(), false, pagesToPrint(*printer()), &error,
                       OffsetOfPrinter(*printer()))) {
        ShowErrorBox(QStringLiteral("打印失败：%1").arg(error));
        return;
    }
    // printed receives the printer name for native output, or the file name for PDF output.
    if (hooks_.printed)
        hooks_.printed(printer()->outputFormat() == QPrinter::NativeFormat
                           ? printer()->printerName()
                           : printer()->outputFileName());
    // The dialog closes only after a successful print.
    accept();
}

void SetUpPrinter(QPrinter& printer, const ReportDocument& document, const QString& docName) {
    // Full-page mode places the origin at the paper's corner rather than at the printable area.
    printer.setFullPage(true);
    // Only page 0's setup decides the paper, even when later pages differ.
    printer.setPageLayout(PageLayoutOf(document.pageSetup(0)));
    printer.setDocName(docName);
}

void ShowReportPreview(const ReportDocument& document, const QString& docName, QWidget* parent,
                       PreviewHooks hooks) {
    // The printer is declared before the dialog, so it is destroyed after it, which keeps the
    // header's rule that the printer outlive the dialog.
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, document, docName);
    ReportPreviewDialog dialog(document, &printer, parent);
    dialog.setHooks(std::move(hooks));
    // A runner set by tests gets the dialog instead of exec(), for example to drive it without a
    // modal loop.
    if (previewRunner())
        previewRunner()(dialog);
    else
        dialog.exec();
}

bool PrintReportDocument(const ReportDocument& document, const QString& docName, QString* error) {
    // With a redirect set, output goes to a PDF file at the redirect path instead of any printer.
    if (!printRedirect().isEmpty()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printRedirect());
        SetUpPrinter(printer, document, docName);
        return PaintDocument(document, printer, false, {}, error, OffsetOfPrinter(printer));
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With no default printer, CheckPrinter describes what is missing. If it finds no problem,
    // NoDefaultPrinter is reported, so the message never reads as success. The reason is written
    // only when error is non-null.
    if (info.isNull()) {
        // Without the print service Qt sees no printer at all: say which is missing.
        if (error) {
            PrinterStatus status = CheckPrinter(QString());
            if (status.problem == PrinterProblem::None)
                status.problem = PrinterProblem::NoDefaultPrinter;
            *error = DescribePrinterProblem(status);
        }
        return false;
    }
    return PrintReportDocumentOn(document, info.printerName(), docName, error);
}

bool PrintReportDocumentOn(const ReportDocument& document, const QString& printerName,
                           const QString& docName, QString* error) {
    // The redirect overrides the named printer. PrintReportDocument then takes its own redirect
    // branch and returns there, so the two functions do not call each other in a loop.
    if (!printRedirect().isEmpty())
        return PrintReportDocument(document, docName, error);
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("没有找到打印机“%1”。").arg(printerName);
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    SetUpPrinter(printer, document, docName);
    return PaintDocument(document, printer, false, {}, error, OffsetOfPrinter(printer));
}

void SetPreviewRunner(PreviewRunner runner) {
    // An empty runner restores exec().
    previewRunner() = std::move(runner);
}
void SetPrintRedirect(const QString& pdfFile) {
    // An empty path turns the redirect off.
    printRedirect() = pdfFile;
}
bool PrintRedirected() {
    return !printRedirect().isEmpty();
}

} // namespace report
