#pragma once
#include "report/ReportLayout.h"

#include <QPrintPreviewDialog>
#include <functional>

class QPrinter;
class QPrintPreviewWidget;

namespace report {

// What printing from the preview asks of its caller, for a document that must be checked and
// counted (a receipt): a refusal (empty: it may go on) before the print button or "保存为PDF"
// makes anything, and the notes that a print was taken (with the printer's name, or the file of
// PDF output) or that a PDF file was written. Whoever takes `saved` logs the saved file; without
// it the preview logs it itself.
struct PreviewHooks {
    std::function<QString()> refusal;
    std::function<void(const QString& fileName)> saved;
    std::function<void(const QString& printerOrFile)> printed;
};

// The modal preview: zoom, page navigation and page setup from Qt's preview dialog, its print
// button (the print dialog, or a file name when the printer is PDF output; the preview closes
// once printed) and "保存为PDF". It starts at 100 % zoom. The printer must outlive the dialog.
class ReportPreviewDialog : public QPrintPreviewDialog {
    Q_OBJECT
public:
    ReportPreviewDialog(ReportDocument document, QPrinter* printer, QWidget* parent = nullptr);

    QPrintPreviewWidget* previewWidget() const { return preview_; }
    QAction* savePdfAction() const { return savePdf_; }
    QAction* printAction() const { return print_; } // the print button of Qt's tool bar
    const ReportDocument& document() const { return document_; }
    // Writes the pages to a PDF file; false with a reason.
    bool saveAsPdf(const QString& fileName, QString* error);
    void setHooks(PreviewHooks hooks) { hooks_ = std::move(hooks); }

private:
    QList<int> pagesToPrint(const QPrinter& printer) const; // the print dialog's range
    void paintPages(QPrinter* printer);
    void savePdfTriggered();
    void printTriggered();
    bool choosePrinter(); // false when the clerk cancels
    QString refusal() const;

    ReportDocument document_;
    QPrintPreviewWidget* preview_ = nullptr;
    QAction* savePdf_ = nullptr;
    QAction* print_ = nullptr;
    PreviewHooks hooks_;
};

// A printer set up for the document: the system's default printer (or PDF output when there
// is none), full-page mode, the paper of the document's first page.
void SetUpPrinter(QPrinter& printer, const ReportDocument& document, const QString& docName);

// Shows the document in the modal preview.
void ShowReportPreview(const ReportDocument& document, const QString& docName,
                       QWidget* parent = nullptr, PreviewHooks hooks = {});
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
