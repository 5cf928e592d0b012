/*
 * Sends a finished report to the default printer and follows the resulting job. A process-wide
 * table keeps the receipts whose jobs were still queued or processing, so printing one of them
 * again asks the clerk first. Before sending, the printer is checked; a printer with a problem
 * leads to an offer of the preview instead. The outcome goes to an error box or to a status-bar
 * note. When printing is redirected, PrintDocumentTaken skips all of this.
 */
#include "receipts/ui/PrintJobUi.h"

#include "receipts/PrinterStatus.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/Dialogs.h"

#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QPrinterInfo>
#include <QStatusBar>

namespace {

// Status-bar notes stay for 15 seconds.
constexpr int kNoteMilliseconds = 15000;

// Receipts whose last job was still queued when the desk stopped following it.
QHash<QString, PrintJobResult>& waitingJobs() {
    // A function-local static, keyed by receipt number, that lasts until ForgetWaitingPrintJobs
    // clears it. Empty numbers are never stored.
    static QHash<QString, PrintJobResult> jobs;
    return jobs;
}

QString receiptLabel(const QString& receiptNO) {
    return receiptNO.isEmpty() ? QStringLiteral("收据") : QStringLiteral("收据 %1").arg(receiptNO);
}

void showStatusNote(QWidget* parent, const QString& note) {
    // Only a QMainWindow has a status bar; under any other window the note is dropped.
    auto* window = qobject_cast<QMainWindow*>(parent ? parent->window() : nullptr);
    if (window)
        window->statusBar()->showMessage(note, kNoteMilliseconds);
}

// Offers the preview in place of a printer that cannot take the receipt.
void offerPreview(const QString& problem, const report::ReportDocument& document,
                  const QString& docName, QWidget* parent, report::PreviewHooks hooks) {
    if (ConfirmBox(problem + QStringLiteral("\n\n收据没有送去打印。要打开预览窗口，"
                                            "在那里保存为 PDF 文件吗？")))
        report::ShowReportPreview(document, docName, parent, std::move(hooks));
}

// Asks before a receipt goes out again while its earlier job still waits; true to go on.
bool confirmAgainWhileWaiting(const QString& receiptNO) {
    // Asks the print service again about the remembered job. If the job is now neither waiting nor
    // processing, its entry is dropped and printing goes on without a question.
    auto found = waitingJobs().find(receiptNO);
    if (receiptNO.isEmpty() || found == waitingJobs().end())
        return true;
    const PrintJobResult now = QueryPrintJob(found->printer, found->jobId);
    if (!now.waiting() && now.state != PrintJobState::Processing) {
        waitingJobs().erase(found);
        return true;
    }
    return ConfirmBox(QStringLiteral("%1 的上一个打印任务（打印机“%2”，任务 %3）还在等待打印，"
                                     "再打印会多出一张相同的收据。仍要再打印吗？")
                          .arg(receiptLabel(receiptNO), now.printer)
                          .arg(now.jobId));
}

// Cancelled and aborted jobs get their own wording; every other state reads as a job the printer
// did not accept. Any detail from the print service is added on a new line.
QString failureText(const PrintJobResult& job, const QString& receiptNO) {
    QString text;
    switch (job.state) {
    case PrintJobState::Cancelled:
        text = QStringLiteral("%1 的打印任务（任务 %2）在打印机“%3”上被取消，没有打印出来。")
                   .arg(receiptLabel(receiptNO))
                   .arg(job.jobId)
                   .arg(job.printer);
        break;
    case PrintJobState::Aborted:
        text = QStringLiteral("%1 的打印任务（任务 %2）被打印服务中止，没有打印出来。")
                   .arg(receiptLabel(receiptNO))
                   .arg(job.jobId);
        break;
    default:
        text = QStringLiteral("打印机“%1”没有接收 %2 的打印任务，收据没有打印。")
                   .arg(job.printer, receiptLabel(receiptNO));
        break;
    }
    if (!job.detail.isEmpty())
        text += QStringLiteral("\n打印服务的说明：%1").arg(job.detail);
    return text;
}

// Completed, processing and held jobs are named as such. Any other state reads as queued, and a
// fresh printer check adds 正忙 when the printer is busy.
QString progressNote(const PrintJobResult& job, const QString& receiptNO) {
    const QString what = receiptLabel(receiptNO);
    switch (job.state) {
    case PrintJobState::Completed:
        return QStringLiteral("%1 已打印（打印机“%2”，任务 %3）")
            .arg(what, job.printer)
            .arg(job.jobId);
    case PrintJobState::Processing:
        return QStringLiteral("%1 正在打印（打印机“%2”，任务 %3）")
            .arg(what, job.printer)
            .arg(job.jobId);
    case PrintJobState::Held:
        return QStringLiteral("%1 的打印任务 %2 被挂起，在打印机“%3”的队列中等待放行")
            .arg(what)
            .arg(job.jobId)
            .arg(job.printer);
    default:
        break;
    }
    const bool busy = CheckPrinter(job.printer).busy;
    return QStringLiteral("%1 已排队等待打印（打印机“%2”%3，任务 %4）")
        .arg(what, job.printer, busy ? QStringLiteral("正忙") : QString())
        .arg(job.jobId);
}

} // namespace

// The steps run in order: printer check, duplicate question, tracker, send, follow. An early
// return hands back a result that carries only the printer name.
PrintJobResult PrintOnDefaultPrinter(const report::ReportDocument& document, const QString& docName,
                                     const QString& receiptNO, QWidget* parent,
                                     report::PreviewHooks previewHooks) {
    const PrinterStatus status = CheckPrinter(QPrinterInfo::defaultPrinterName());
    PrintJobResult result;
    result.printer = status.printer;
    if (status.problem != PrinterProblem::None) {
        offerPreview(DescribePrinterProblem(status), document, docName, parent,
                     std::move(previewHooks));
        return result;
    }
    if (!confirmAgainWhileWaiting(receiptNO))
        return result;

    // The tracker is created before the document goes out, and follow is called after the send
    // with the same document name.
    const PrintJobTracker tracker(status.printer);
    QString error;
    if (!report::PrintReportDocument(document, docName, &error)) {
        ShowErrorBox(QStringLiteral("打印失败：%1").arg(error));
        return result;
    }
    // follow blocks while the job is watched, so the wait cursor covers it and is restored right
    // after.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    result = tracker.follow(docName);
    QApplication::restoreOverrideCursor();

    // A job still waiting or processing is remembered. A finished or failed job removes the entry,
    // so a later print is not questioned.
    if (!receiptNO.isEmpty()) {
        if (result.waiting() || result.state == PrintJobState::Processing)
            waitingJobs().insert(receiptNO, result);
        else
            waitingJobs().remove(receiptNO);
    }
    if (!result.accepted())
        ShowErrorBox(failureText(result, receiptNO));
    else
        showStatusNote(parent, progressNote(result, receiptNO));
    return result;
}

void ForgetWaitingPrintJobs() {
    waitingJobs().clear();
}

bool PrintDocumentTaken(const report::ReportDocument& document, const QString& docName,
                        const QString& receiptNO, QWidget* parent, PrintJobResult* job,
                        report::PreviewHooks previewHooks) {
    // On a redirected print there is no printer check, no tracking and no table entry, and *job is
    // left untouched. Success means only that the print call returned true.
    if (!report::PrintRedirected()) {
        const PrintJobResult result =
            PrintOnDefaultPrinter(document, docName, receiptNO, parent, std::move(previewHooks));
        if (job)
            *job = result;
        return result.accepted();
    }
    QString error;
    if (!report::PrintReportDocument(document, docName, &error)) {
        ShowErrorBox(QStringLiteral("打印失败：%1").arg(error));
        return false;
    }
    return true;
}
