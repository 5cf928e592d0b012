#pragma once
#include "audit/AuditLog.h"
#include "receipts/ReceiptPrinting.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Printing a stored refund (退费凭证) through a template: its data sets, its templates, the
// count of its prints and their log rows. The preview window and the printer are in the UI
// library (receipts/ui/RefundPrintUi.h). A refund is named by its tb_Refund.ID.

// The refund templates lie in a folder of their own, Data/Template/退费, so that the receipt
// template box (the .fr3 files of Data/Template itself) never offers them.
QString RefundTemplateFolder();
// Their names without extension, in name order.
QStringList RefundTemplateNames();
// The delivered templates, one per paper size: a third, a half and a whole A4 sheet.
inline const QString kRefundTemplateThird = QStringLiteral("退费凭证（三等分）");
inline const QString kRefundTemplateHalf = QStringLiteral("退费凭证（二等分）");
inline const QString kRefundTemplateA4 = QStringLiteral("退费凭证（A4）");
// The template last chosen for refunds (Config.ini, Main/RefundTemplate) while it is still in
// the folder; else the first of the folder; empty when the folder holds none.
QString ChosenRefundTemplate();
// Keeps the choice for the next refund; false when Config.ini could not be written.
bool KeepRefundTemplateChoice(const QString& templateName);
// Loads a refund template by name; the error names the file.
bool LoadRefundTemplate(const QString& templateName, report::ReportTemplate& report,
                        QString* error);

// The log actions of refund prints: the first accepted print, and any later one.
inline const QString& kRefundPrintAction = AuditLog::kRefundPrint;     // "打印退费凭证"
inline const QString& kRefundReprintAction = AuditLog::kRefundReprint; // "补打退费凭证"

// The three data sets of a refund and the logo:
//  "Main"    the refund (RefundNO, RefundDate, ReceiptID, ReceiptNO of the original receipt,
//            CardNo, PayType (how the money went back), Accountant, Cashier, UserName (经办人),
//            Reason, TotalMoney, TotalMoneyBig, Voided, VoidReason, PrintCount), with
//            ReceiptDate and ReceiptTotal of the original receipt and the student's fields as
//            a receipt's "Main" has them (aID, SchoolName, MajorName, TeacherName,
//            StudyTimeName, StudentCardNo, StudentName, Sex, Phone, QQ, IDcard, Addr;
//            empty when the student is no longer in the archive), and ReprintMark.
//  "Detail"  the refunded lines in the order of the receipt's lines: LineIndex (the line of
//            the original receipt), Product, ProUnit, Price, Num (quantity paid back; empty
//            when an amount was refunded instead), SubTotal (the amount paid back)
//  "Setting" the print settings row id 1
//  "picLogo" the picture at the Logo path, when it names a readable picture file.
// "Main"."PrintCount" is the count this print will carry (stored count plus one) and
// "Main"."ReprintMark" is "补打 第N次" on a reprint, else empty, as on receipts. A voided refund
// prints with the void mark across it, as a voided receipt does. An id that no refund carries
// gives empty "Main" and "Detail".
report::ReportData BuildRefundReportData(qint64 refundId);

// The stored total against the sum of the stored lines, and the stored capital text against
// the total: a message naming the refund and what differs, empty when both agree (or when there
// is no such refund).
QString RefundFigureMismatch(const report::ReportData& data);

// Template + data sets of the refund, laid out into pages; false with the reason when the
// template cannot be loaded or no refund has that id.
bool PrepareRefundDocument(qint64 refundId, const QString& templateName,
                           report::ReportDocument& document, QString* error);

// Counts one more print of the refund in tb_Refund.PrintCount and logs it, in one transaction,
// as for receipts: "打印退费凭证" for the first print, "补打退费凭证" for a later one,
// "预览另存PDF" for a PDF kept from the preview; the log's target is the refund number, its detail
// leads with `detail` (the template, the file) and says 首次打印 or 补打 第N次 (PrintCountNote).
// False when the database refused it (nothing counted).
bool RecordRefundPrinted(qint64 refundId, const QString& detail = QString(),
                         PrintOutput output = PrintOutput::Printer);

// The refund as a PDF file through the template, nothing counted (tests, benchmarks).
bool RenderRefundToPdf(qint64 refundId, const QString& templateName, const QString& pdfFile,
                       QString* error);
// The refund as a PDF file the clerk keeps: rendered, then counted and logged as a PDF kept from
// the preview. Refused, with the message in *error, when the stored figures disagree.
bool SaveRefundPdf(qint64 refundId, const QString& templateName, const QString& pdfFile,
                   QString* error);

// The fields of the three data sets, for the designer's text editor.
QMap<QString, QStringList> RefundFieldCatalog();
