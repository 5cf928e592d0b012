#pragma once
#include "report/ReportData.h"
#include "report/ReportLayout.h"
#include "report/ReportModel.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Printing a stored receipt through a template: the data sets handed to the template and the
// prepared pages. The preview window and the printer are in the UI library
// (receipts/ui/ReceiptPrintUi.h).

enum class PrintMode { Preview, Print };

inline const QString kPictureLogo = QStringLiteral("picLogo");
inline const QString kPictureQRCode = QStringLiteral("picQRCode");

// The three data sets of a receipt and the two pictures:
//  "Main"    the receipt header with its student's row of vb_Student (student fields empty
//            when the student is no longer in the archive)
//  "Detail"  the receipt's lines in the order they were stored
//  "Setting" the print settings row id 1
//  "picLogo", "picQRCode"  the pictures at the Logo and QRCode paths, when those name readable
//            picture files; otherwise the template keeps its own pictures.
// A receipt number that no receipt carries gives empty "Main" and "Detail".
// "Main"."PrintCount" is the count this print will carry: the stored count of accepted prints
// plus one (1 = the original). "Main"."ReprintMark" is "补打 第N次" on a reprint, else empty.
report::ReportData BuildReceiptReportData(const QString& receiptNO);

// How a print was made, for the log: through a printer (or the print service's PDF output), or
// as a PDF file kept from the preview window.
enum class PrintOutput { Printer, PreviewPdf };

// Counts one more print of the receipt and logs it, in one transaction (two desks printing at
// once both count; the log row exists exactly when the count does). A print of a receipt that
// was printed before is logged "补打收据", the first one "打印收据"; a PDF kept from the preview
// is logged "预览另存PDF" either way, its detail saying which. `detail` (the template, the
// file) leads the log's detail. False when the database refused it (nothing counted).
bool RecordReceiptPrinted(const QString& receiptNO, const QString& detail = QString(),
                          PrintOutput output = PrintOutput::Printer);
// The same for each receipt of a batch, in one transaction; false when the database refused it
// (then none is counted).
bool RecordReceiptsPrinted(const QStringList& receiptNumbers, const QString& detail = QString());
// The log's detail of a print that makes the receipt's `printCount`-th print: the first is the
// original ("首次打印"), every later one a reprint ("补打 第N次").
QString PrintCountNote(int printCount);

// The stored total against the sum of the stored lines and the stored capital text against the
// total, on the data sets of BuildReceiptReportData: a message naming the receipt and what
// differs, empty when both agree (or when there is no such receipt).
QString ReceiptFigureMismatch(const report::ReportData& data);
// What differs between a printed document's stored total (TotalMoney of its Main row), the sum
// of its Detail lines' SubTotal and its capital text (TotalMoneyBig); `totalName` names the
// total in the texts (合计金额, 退费金额). Empty when they agree.
QStringList StoredFigureDifferences(const report::ReportData& data, const QString& totalName);

// A picture file, or a null image when the path names no readable picture.
QImage LoadPictureFile(const QString& path);

// Loads the template of that name from the template folder; the error names the file.
bool LoadReceiptTemplate(const QString& templateName, report::ReportTemplate& report,
                         QString* error);

// Whether a template prints line amounts into boxed digit columns (names Detail."Money1" to
// Detail."Money9"). Nine boxes hold amounts below 10,000,000.00 (with "-", above -1,000,000.00).
inline constexpr int kDigitBoxCount = 9;
bool TemplateHasDigitBoxes(const report::ReportTemplate& report);
// For such a template: the message refusing a receipt with a line the boxes cannot hold whole
// (it would print as a smaller amount), naming the line and templates without boxes; empty
// when every line fits.
QString DigitBoxRefusal(const report::ReportData& data, const QString& templateName);

// Template + data sets of the receipt, laid out into pages. A line amount too large for the
// template's digit boxes refuses the receipt with DigitBoxRefusal's message.
bool PrepareReceiptDocument(const QString& receiptNO, const QString& templateName,
                            report::ReportDocument& document, QString* error);

// The fields of the three data sets, for the designer's text editor.
QMap<QString, QStringList> ReceiptFieldCatalog();
// The number of the newest stored receipt (the designer previews with it); empty when none.
QString LatestReceiptNumber();

// Prints the template with the print settings but no receipt into memory and drops the result.
// The first print of a process otherwise also pays for loading the fonts at the template's
// sizes, decoding the template's and the settings' pictures and the image and PDF writers' first
// use (about twice a later print); the receipt screen has this done while the clerk is still
// typing. A template that cannot be read is reported when it is printed, not here.
void WarmUpReceiptPrinting(const QString& templateName);

// The receipt as a PDF file (tests, benchmarks and "save as PDF").
bool RenderReceiptToPdf(const QString& receiptNO, const QString& templateName,
                        const QString& pdfFile, QString* error);
