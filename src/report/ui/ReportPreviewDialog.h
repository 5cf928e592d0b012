#pragma once
#include "report/ReportLayout.h"

#include <QPrintPreviewDialog>
#include <functional>

class QPrinter;
class QPrintPreviewWidget;

namespace report {

// What "保存为PDF" asks of its caller: a refusal (empty: saving may go on) before the file is
// written, and the note that a file was written.
struct PdfSaveHooks {
    std::function<QString()> refusal;
    std::function<void()> saved;
};

// The modal preview: zoom, page navigation, page setup and print from Qt's preview dialog,
// plus "保存为PDF". It starts at 100 % zoom. The printer must outlive the dialog.
class ReportPreviewDialog : public QPrintPreviewDialog {
    Q_OBJECT
public:
    ReportPreviewDialog(ReportDocument document, QPrinter* printer, QWidget* parent = nullptr);

    QPrintPreviewWidget* previewWidget() const { return preview_; }
    QAction* savePdfAction() const { return savePdf_; }
    const ReportDocument& document() const { return document_; }
    // Writes the pages to a PDF file; false with a reason.
    bool saveAsPdf(const QString& fileName, QString* error);
    void setPdfSaveHooks(PdfSaveHooks hooks) { pdfHooks_ = std::move(hooks); }

private:
    void paintPages(QPrinter* printer);
    void savePdfTriggered();

    ReportDocument document_;
    QPrintPreviewWidget* preview_ = nullptr;
    QAction* savePdf_ = nullptr;
    PdfSaveHooks pdfHooks_;
};

// A printer set up for the document: the system's default printer (or PDF output when there
// is none), full-page mode, the paper of the document's first page.
void SetUpPrinter(QPrinter& printer, const ReportDocument& document, const QString& docName);

// Shows the document in the modal preview.
void ShowReportPreview(const ReportDocument& document, const QString& docName,
                       QWidget* parent = nullptr, PdfSaveHooks pdfHooks = {});
// Prints the document on the system's default printer; false with a reason when there is no
// default printer or printing fails.
bool PrintReportDocument(const ReportDocument& document, const QString& docName,
                         QString* error = nullptr);
// The same on the named printer (the print redirect, when set, still takes its place).
bool PrintReportDocumentOn(const ReportDocument& document, const QString& printerName,
                           const QString& docName, QString* error = nullptr);
// The calibrated offset of the printer (PDF output: that of kPdfOutputName).
QPointF OffsetOfPrinter(const QPrinter& printer);

// Seams for tests: how the modal preview is run (exec() by default), and a PDF file that
// takes the place of the default printer (empty restores the printer).
using PreviewRunner = std::function<void(ReportPreviewDialog&)>;
void SetPreviewRunner(PreviewRunner runner);
void SetPrintRedirect(const QString& pdfFile);
bool PrintRedirected();

} // namespace report
