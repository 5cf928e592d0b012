/*
 * Prints or previews a stored refund the way receipts are printed. PrintRefund prepares the refund
 * document, reads the refund number from the first row of its Main data set to name the job, and
 * then either previews with recording hooks or checks the figures and prints through
 * PrintDocumentTaken, recording the print once it is taken. BindRefundTemplateNames fills a
 * template box, selects the kept choice, and connects a single handler that keeps each new choice.
 */
#include "receipts/ui/RefundPrintUi.h"

#include "receipts/ui/PrintJobUi.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/Dialogs.h"

#include <QComboBox>

namespace {
// Looking is no print; printing from a preview of the refund and a PDF kept from it are.
report::PreviewHooks refundPreviewHooks(qint64 refundId, const QString& templateName,
                                        const QString& refusal) {
    // As with receipts, a preview only records through these hooks. A kept PDF is recorded with
    // its file name as PreviewPdf, and a print from the preview with the template name, its own
    // argument ignored.
    report::PreviewHooks hooks;
    hooks.refusal = [refusal] { return refusal; };
    hooks.saved = [refundId](const QString& fileName) {
        RecordRefundPrinted(refundId, fileName, PrintOutput::PreviewPdf);
    };
    hooks.printed = [refundId, templateName](const QString&) {
        RecordRefundPrinted(refundId, templateName);
    };
    return hooks;
}
} // namespace

bool PrintRefund(qint64 refundId, const QString& templateName, PrintMode mode, QWidget* parent,
                 PrintJobResult* job) {
    report::ReportDocument document;
    QString error;
    if (!PrepareRefundDocument(refundId, templateName, document, &error)) {
        ShowErrorBox(error);
        return false;
    }
    const report::ReportData& data = document.dataOf(0);
    const QString refusal = RefundFigureMismatch(data);
    const QString refundNO =
        data.dataSet(QStringLiteral("Main"))->value(0, QStringLiteral("RefundNO")).toString();
    // Number R0001 gives "退费凭证R0001"; an empty number leaves only the prefix.
    const QString docName = QStringLiteral("退费凭证%1").arg(refundNO);
    // Built once and shared by both paths, so a preview and a print offered after a failed print
    // record the same way.
    const report::PreviewHooks hooks = refundPreviewHooks(refundId, templateName, refusal);
    if (mode == PrintMode::Preview) {
        report::ShowReportPreview(document, docName, parent, hooks);
        return true;
    }
    // The print path refuses before anything reaches the printer; in a preview the refusal reaches
    // the clerk through the hooks.
    if (!refusal.isEmpty()) {
        ShowErrorBox(refusal);
        return false;
    }
    if (!PrintDocumentTaken(document, docName, refundNO, parent, job, hooks))
        return false;
    // Counted only after PrintDocumentTaken reports the job taken.
    RecordRefundPrinted(refundId, templateName);
    return true;
}

void BindRefundTemplateNames(QComboBox* box) {
    box->clear();
    box->addItems(RefundTemplateNames());
    // findText returns -1 when the kept name is no longer listed, and that leaves nothing
    // selected.
    box->setCurrentIndex(box->findText(ChosenRefundTemplate(), Qt::MatchExactly));
    // Bound again later (the folder changed), the box keeps one connection.
    static const char* kKeepsChoice = "keepsRefundTemplateChoice";
    // The flag is a dynamic property on the box. A second bind returns here, so each choice calls
    // KeepRefundTemplateChoice once rather than once per bind.
    if (box->property(kKeepsChoice).toBool())
        return;
    box->setProperty(kKeepsChoice, true);
    // The box is both sender and context, so the connection ends with the box. The name is read at
    // the moment of choosing, from the box's current items.
    QObject::connect(box, &QComboBox::activated, box, [box](int index) {
        if (index >= 0)
            KeepRefundTemplateChoice(box->itemText(index));
    });
}
