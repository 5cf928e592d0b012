#pragma once
#include "report/ReportLayout.h"

#include <QString>
#include <QStringList>
#include <functional>

// Printing many stored receipts at once through one template, in number order: to one PDF file
// or into one document for the printer. Each receipt passes the same checks as a single print
// (digit boxes, stored figures); one refused receipt stops the batch and is named.

// The numbers in receipt-number order, each once, blanks dropped.
QStringList ReceiptsInNumberOrder(const QStringList& numbers);

// Told after each receipt (done of total); answering false stops the batch.
using BatchProgress = std::function<bool(int done, int total)>;

struct BatchOutcome {
    bool completed = false;
    bool cancelled = false;
    QString error; // the refusal or failure when neither completed nor cancelled
    int pages = 0;
};

// Every receipt into one PDF. The file appears only when the batch is complete: a refusal, a
// failure or a cancel leaves no file (and an earlier file of that name as it was). A complete
// file counts as a print of each receipt (RecordReceiptPrinted).
BatchOutcome RenderReceiptsToPdf(const QStringList& numbers, const QString& templateName,
                                 const QString& pdfFile, const BatchProgress& progress = {});

// Every receipt laid out into one document, for the printer; the caller counts the prints once
// the print service took the job.
BatchOutcome PrepareReceiptsDocument(const QStringList& numbers, const QString& templateName,
                                     report::ReportDocument& document,
                                     const BatchProgress& progress = {});
