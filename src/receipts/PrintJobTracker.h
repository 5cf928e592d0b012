#pragma once
#include <QString>

// Where a job stands in the print service.
enum class PrintJobState {
    NotSubmitted, // the service never took it
    Pending,      // queued, waiting for the printer
    Held,         // queued, held until someone releases it
    Processing,   // being printed
    Stopped,      // queued on a printer that has stopped
    Completed,    // printed
    Cancelled,    // cancelled before it was printed
    Aborted,      // the service gave up on it
};

struct PrintJobResult {
    QString printer;
    int jobId = 0;
    PrintJobState state = PrintJobState::NotSubmitted;
    QString detail; // the service's own words on why, when it has any

    // The service took the job and has not dropped it: only these count as printed.
    bool accepted() const;
    // Taken, but still in the queue (the printer is busy, or the job is held).
    bool waiting() const;
};

// The job's state as the service reports it now; NotSubmitted when it knows no such job.
PrintJobResult QueryPrintJob(const QString& printer, int jobId);

// Follows a job that another part (Qt's printer) hands to the print service under a title.
// Made before the job is submitted, it notes the newest job the printer's queue holds; after
// submission follow() finds the new job by its title and waits a short time for its end.
class PrintJobTracker {
public:
    explicit PrintJobTracker(QString printer);

    // Call right after the job was submitted: the submission's own refusal is read from the
    // service's last answer in this thread. Waits up to timeoutMs for the job to be printed,
    // cancelled or aborted, and returns where it stands then.
    PrintJobResult follow(const QString& title, int timeoutMs = 4000) const;

private:
    QString printer_;
    int newestBefore_ = 0;
};
