#pragma once
#include <QString>

// What the print service says about a printer before anything is sent to it.
enum class PrinterProblem {
    None,             // idle or printing, and taking jobs
    ServiceDown,      // the print service does not answer
    NoDefaultPrinter, // the service answers but no default printer is set
    NotFound,         // the service has no printer of that name
    Refusing,         // the printer does not accept jobs (cupsreject)
    Stopped,          // the printer is stopped: jobs would wait in its queue (cupsdisable)
    Offline,          // the service cannot reach the printer itself
};

struct PrinterStatus {
    QString printer; // the queue's name
    PrinterProblem problem = PrinterProblem::None;
    bool busy = false; // printing another job right now
    QString detail;    // the service's own words: its state message or reasons
};

// A queue's name without the instance part of Qt's printer names ("pdf/draft" → "pdf").
QString CupsQueueName(const QString& printerName);

// Asks the print service about the printer. An empty name means the default printer: the
// answer then tells a service that does not answer from one without a default printer.
PrinterStatus CheckPrinter(const QString& printer);

// The clerk's message for a printer that cannot take the receipt, naming the printer (or the
// service) and what is wrong; empty when nothing is.
QString DescribePrinterProblem(const PrinterStatus& status);
