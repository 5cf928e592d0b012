#pragma once
#include "receipts/PrintJobTracker.h"
#include "receipts/RefundPrinting.h"

class QComboBox;
class QWidget;

// Previews (modal) or prints on the default printer the stored refund with that id through the
// named refund template (RefundTemplateNames). A template that cannot be loaded, a refund that
// is gone, or a printer that cannot take it, is reported in a box naming it; false then.
// Printing is true only when the print service accepted the job, whose result lands in *job.
// A print, a print from the preview's own print button, or a PDF saved from the preview, is
// refused when the stored figures disagree (RefundFigureMismatch) and, once made, counted in
// the refund's PrintCount and logged (RecordRefundPrinted). Previewing alone counts nothing.
bool PrintRefund(qint64 refundId, const QString& templateName, PrintMode mode,
                 QWidget* parent = nullptr, PrintJobResult* job = nullptr);

// The refund template names into the box, the kept choice (ChosenRefundTemplate) selected; a
// choice the clerk makes in the box is kept for the next refund.
void BindRefundTemplateNames(QComboBox* box);
