#pragma once
#include "report/ReportModel.h"

#include <QPointF>
#include <QString>

// Receipt paper never sits exactly where a template expects it. Each printer keeps an offset
// in millimetres (right and down positive) by its name in Config.ini, section "PrinterOffset";
// printing and PDF output move everything by it. PDF output counts as the printer
// kPdfOutputName.
namespace report {

inline const QString kPdfOutputName = QStringLiteral("PDF 文件");
inline constexpr double kMaxPrinterOffsetMm = 30;

// The offset of that printer; none kept (or an unreadable one) gives (0, 0).
QPointF PrinterOffset(const QString& printerName);
// Keeps the offset (each value within ±kMaxPrinterOffsetMm, to 0.1 mm); false when it
// cannot be written.
bool SetPrinterOffset(const QString& printerName, QPointF offsetMm);
// The settings key of a printer name: characters an INI key cannot hold are percent-encoded.
QString PrinterOffsetKey(const QString& printerName);

// The calibration page: an A4 sheet without margins carrying a millimetre grid (a bolder line
// every 5 and 10 mm, numbered every 10 mm) and crosshairs at kCalibrationMarks, each labelled
// with its position. Printed with the printer's offset, the distance between a crosshair and
// where it should be is the correction to add.
ReportTemplate CalibrationTemplate();
inline const QList<QPointF> kCalibrationMarks = {
    {20, 20}, {190, 20}, {105, 148.5}, {20, 277}, {190, 277}};

} // namespace report
