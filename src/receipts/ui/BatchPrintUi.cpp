/*
 * Runs a batch of stored receipts through one template. It puts the numbers in order, asks for a
 * PDF path when needed, and shows a modal progress dialog whose callback can stop the batch.
 * Cancel, failure and success each end in their own message box. Printed receipts are recorded
 * only after the print job was taken.
 */
#include "receipts/ui/BatchPrintUi.h"

#include "receipts/BatchPrinting.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/ui/PrintJobUi.h"
#include "storage/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

namespace {

// Proposes a file in the Documents folder named after the count, so 3 receipts give 收据3张.pdf. An
// empty path means the clerk cancelled. A name without a suffix gets .pdf added.
QString askPdfFile(int count) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed = QDir(folder).filePath(QStringLiteral("收据%1张.pdf").arg(count));
    QString path =
        Dialogs::handler()->saveFileName(QStringLiteral("保存为PDF"), proposed,
                                         QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"));
    if (!path.trimmed().isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    return path;
}

// The progress callback of a batch, shown in a modal dialog whose cancel stops it.
BatchProgress dialogProgress(QProgressDialog& dialog) {
    // The lambda captures the dialog by reference, so it must not outlive the dialog.
    // processEvents lets a click on cancel register, and returning false asks the batch to stop.
    return [&dialog](int done, int total) {
        dialog.setMaximum(total);
        dialog.setValue(done);
        dialog.setLabelText(QStringLiteral("正在处理第 %1 / %2 张收据…").arg(done).arg(total));
        QApplication::processEvents();
        return !dialog.wasCanceled();
    };
}

} // namespace

bool PrintReceiptBatch(const QStringList& numbers, const QString& templateName, bool toPdf,
                       QWidget* parent) {
    // Every count and message below uses this ordered list, not the numbers as given.
    const QStringList ordered = ReceiptsInNumberOrder(numbers);
    if (ordered.isEmpty()) {
        ShowErrorBox(QStringLiteral("没有要打印的收据。"));
        return false;
    }
    // The file is chosen before any work starts, so cancelling the file dialog costs nothing.
    const QString pdfFile = toPdf ? askPdfFile(int(ordered.size())) : QString();
    if (toPdf && pdfFile.trimmed().isEmpty())
        return false; // the clerk cancelled the file choice
    QProgressDialog dialog(QStringLiteral("正在准备收据…"), QStringLiteral("取消"), 0,
                           int(ordered.size()), parent);
    dialog.setObjectName(QStringLiteral("dlgBatchProgress"));
    dialog.setWindowTitle(toPdf ? QStringLiteral("批量保存为PDF") : QStringLiteral("批量打印"));
    dialog.setWindowModality(Qt::WindowModal);
    // The dialog appears only when the work lasts beyond 300 ms, so short batches may finish
    // without showing it.
    dialog.setMinimumDuration(300);
    const BatchProgress progress = dialogProgress(dialog);

    BatchOutcome outcome;
    report::ReportDocument document;
    if (toPdf)
        outcome = RenderReceiptsToPdf(ordered, templateName, pdfFile, progress);
    else
        outcome = PrepareReceiptsDocument(ordered, templateName, document, progress);
    // Closes the progress dialog before any message box is shown.
    dialog.reset();
    if (outcome.cancelled) {
        ShowHintBox(toPdf ? QStringLiteral("已取消，没有保存 PDF 文件。")
                          : QStringLiteral("已取消，没有打印任何收据。"));
        return false;
    }
    if (!outcome.completed) {
        ShowErrorBox(outcome.error);
        return false;
    }
    if (toPdf) {
        ShowDoneBox(
            QStringLiteral("已将 %1 张收据保存为 PDF 文件：%2").arg(ordered.size()).arg(pdfFile));
        return true;
    }
    const QString docName = QStringLiteral("收据%1张").arg(ordered.size());
    // When the printer does not take the job, PrintDocumentTaken has already told the clerk, and
    // nothing is recorded.
    if (!PrintDocumentTaken(document, docName, QString(), parent))
        return false;
    RecordReceiptsPrinted(ordered, QStringLiteral("%1，批量打印").arg(templateName));
    return true;
}
