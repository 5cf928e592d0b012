#pragma once
#include "receipts/PrintJobTracker.h"
#include "report/ui/ReportPreviewDialog.h"

#include <QString>

class QWidget;

// Prints the document on the system's default printer and tells the clerk the truth about it:
// - a print service that does not answer, a missing default printer, or a printer that is
//   stopped, refuses jobs or cannot be reached is named in a message that offers the preview
//   (to save a PDF) instead, and nothing is submitted;
// - a second print of a receipt whose earlier job still waits in the queue asks first;
// - after submission the job is followed for a few seconds: a refused, cancelled or aborted
//   job gives an error message, a job still queued a note in the main window's status bar.
// The result's accepted() says whether the print service took the job (only those count).
// The offered preview carries `previewHooks`, so a receipt printed or kept as PDF from it counts
// as it does from any preview of it.
PrintJobResult PrintOnDefaultPrinter(const report::ReportDocument& document, const QString& docName,
                                     const QString& receiptNO, QWidget* parent = nullptr,
                                     report::PreviewHooks previewHooks = {});

// The document to the printer: to the print redirect when one is set (report::PrintRedirected,
// a failure named in an error box), else PrintOnDefaultPrinter, whose result lands in *job.
// True when the print was taken (only such prints count).
bool PrintDocumentTaken(const report::ReportDocument& document, const QString& docName,
                        const QString& receiptNO, QWidget* parent = nullptr,
                        PrintJobResult* job = nullptr, report::PreviewHooks previewHooks = {});

// Forgets the jobs noted as still waiting (tests start from a clean desk).
void ForgetWaitingPrintJobs();
