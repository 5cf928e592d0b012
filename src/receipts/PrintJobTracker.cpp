/*
 * Tracks print jobs through the CUPS IPP calls. The constructor records the highest job id the
 * printer's queue already holds. After submission, follow() looks for the lowest-numbered newer
 * job with the given title and polls its attributes until it ends or the deadline passes. queryJob
 * maps the IPP job state to PrintJobState and fills detail from the printer's state message, or
 * else from the job's state reasons. QueryPrintJob does one such query on its own connection.
 */
#include "receipts/PrintJobTracker.h"

#include "receipts/CupsConnection.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// Pause between polls in follow(); with the default 4000 ms wait this allows at most about 27
// queries.
constexpr int kPollIntervalMs = 150;

// Any value outside the seven IPP job states becomes NotSubmitted, which accepted() counts as not
// taken.
PrintJobState stateOf(int ippState) {
    switch (ippState) {
    case IPP_JSTATE_PENDING:
        return PrintJobState::Pending;
    case IPP_JSTATE_HELD:
        return PrintJobState::Held;
    case IPP_JSTATE_PROCESSING:
        return PrintJobState::Processing;
    case IPP_JSTATE_STOPPED:
        return PrintJobState::Stopped;
    case IPP_JSTATE_CANCELED:
        return PrintJobState::Cancelled;
    case IPP_JSTATE_ABORTED:
        return PrintJobState::Aborted;
    case IPP_JSTATE_COMPLETED:
        return PrintJobState::Completed;
    default:
        return PrintJobState::NotSubmitted;
    }
}

// Only these three states end the polling. A job on a stopped printer (Stopped) keeps follow()
// polling until the deadline.
bool hasEnded(PrintJobState state) {
    return state == PrintJobState::Completed || state == PrintJobState::Cancelled ||
           state == PrintJobState::Aborted;
}

// Joins every value of a possibly multi-valued attribute with ", ". The keywords "none" and
// "job-completed-successfully" are dropped, so a normal job gives an empty text; for example,
// reasons {"job-printing", "none"} give "job-printing".
QString textOf(ipp_t* response, const char* name) {
    QStringList values;
    if (ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO))
        for (int i = 0; i < ippGetCount(attr); ++i)
            values << QString::fromUtf8(ippGetString(attr, i, nullptr));
    values.removeAll(QStringLiteral("none"));
    values.removeAll(QStringLiteral("job-completed-successfully"));
    return values.join(QStringLiteral(", "));
}

struct QueuedJob {
    int id = 0;
    QString title;
};

// Every job the printer's queue still knows, finished ones included, of every user.
QList<QueuedJob> queuedJobs(const CupsConnection& cups, const QString& printer) {
    // "which-jobs" = "all" also lists completed jobs, so a job that finished before follow() looks
    // is still found. Only id and name are requested.
    static const char* const wanted[] = {"job-id", "job-name"};
    ipp_t* request = NewQueueRequest(IPP_OP_GET_JOBS, printer);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cups.send(request);
    QList<QueuedJob> jobs;
    if (!response)
        return jobs;
    // The reply lists one attribute group per job, with an unnamed attribute between groups. A
    // group without a positive job id is never kept.
    QueuedJob job;
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr;
         attr = ippNextAttribute(response)) {
        const char* name = ippGetName(attr);
        if (!name) { // a separator closes one job's group
            if (job.id > 0)
                jobs << job;
            job = QueuedJob();
        } else if (qstrcmp(name, "job-id") == 0) {
            job.id = ippGetInteger(attr, 0);
        } else if (qstrcmp(name, "job-name") == 0) {
            job.title = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        }
    }
    // The last group has no separator after it, so it is added here.
    if (job.id > 0)
        jobs << job;
    ippDelete(response);
    return jobs;
}

PrintJobResult queryJob(const CupsConnection& cups, const QString& printer, int jobId) {
    PrintJobResult result;
    result.printer = printer;
    result.jobId = jobId;
    static const char* const wanted[] = {"job-state", "job-state-reasons",
                                         "job-printer-state-message"};
    ipp_t* request = NewQueueRequest(IPP_OP_GET_JOB_ATTRIBUTES, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cups.send(request);
    // On a failed answer, state stays NotSubmitted and detail carries the service's error text
    // instead.
    if (response && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
            result.state = stateOf(ippGetInteger(state, 0));
        const QString message = textOf(response, "job-printer-state-message");
        // The printer's state message wins; the job's state reasons are used only when that
        // message is empty.
        result.detail = message.isEmpty() ? textOf(response, "job-state-reasons") : message;
    } else {
        result.detail = QString::fromUtf8(cupsLastErrorString());
    }
    ippDelete(response);
    return result;
}

} // namespace

// Pending, Held, Processing, Stopped and Completed all count as accepted, provided a job id was
// found.
bool PrintJobResult::accepted() const {
    return jobId > 0 && state != PrintJobState::NotSubmitted && state != PrintJobState::Cancelled &&
           state != PrintJobState::Aborted;
}

bool PrintJobResult::waiting() const {
    return state == PrintJobState::Pending || state == PrintJobState::Held ||
           state == PrintJobState::Stopped;
}

PrintJobResult QueryPrintJob(const QString& printer, int jobId) {
    CupsConnection cups;
    // A closed connection or an id of 0 or less gives a NotSubmitted result without asking the
    // service.
    if (!cups.isOpen() || jobId <= 0) {
        PrintJobResult result;
        result.printer = printer;
        result.jobId = jobId;
        return result;
    }
    return queryJob(cups, printer, jobId);
}

// Must be built before the job is submitted. When the queue is empty or gives no answer,
// newestBefore_ stays 0 and any job with the title counts as new.
PrintJobTracker::PrintJobTracker(QString printer) : printer_(std::move(printer)) {
    CupsConnection cups;
    for (const QueuedJob& job : queuedJobs(cups, printer_))
        newestBefore_ = qMax(newestBefore_, job.id);
}

PrintJobResult PrintJobTracker::follow(const QString& title, int timeoutMs) const {
    // Read first: the next request in this thread replaces the submission's answer.
    const ipp_status_t submission = cupsLastError();
    const QString submissionText = QString::fromUtf8(cupsLastErrorString());
    PrintJobResult result;
    result.printer = printer_;
    CupsConnection cups;
    int jobId = 0;
    // Picks the lowest id above newestBefore_ whose name equals the title; for example,
    // newestBefore_ 40 and jobs 41 "A" and 43 "A" give 41.
    for (const QueuedJob& job : queuedJobs(cups, printer_))
        if (job.id > newestBefore_ && job.title == title && (jobId == 0 || job.id < jobId))
            jobId = job.id;
    if (jobId == 0) {
        // No new job was found: jobId stays 0 and the state stays NotSubmitted. Detail holds the
        // submission's error text only when the submission failed.
        result.detail = submission > IPP_STATUS_OK_EVENTS_COMPLETE ? submissionText : QString();
        return result;
    }
    // The wait starts only once the job is found; the time spent listing the queue is not counted.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        result = queryJob(cups, printer_, jobId);
        // The query comes before the deadline check, so even a timeoutMs of 0 asks once. The
        // result returned at the deadline may still be waiting or Processing.
        if (hasEnded(result.state) || deadline.hasExpired())
            return result;
        // Blocks the calling thread between polls.
        QThread::msleep(kPollIntervalMs);
    }
}
