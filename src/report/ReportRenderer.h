#pragma once
#include "report/ReportLayout.h"

#include <QImage>
#include <QPageLayout>
#include <QPointF>
#include <QString>

class QIODevice;
class QPainter;
class QPagedPaintDevice;

// Paints prepared pages with QPainter on any device: a PDF writer, a printer, the preview's
// printer, an image, the designer's scene. Millimetres become device units by `dotsPerMm`.
namespace report {

// The paper of a template as a page layout without margins (the template keeps its own).
// A size such as 210 x 99 mm is its own paper, not a scaled A4.
QPageLayout PageLayoutOf(const PageSetup& page);

// One page with its paper's top left corner at the painter's origin.
void PaintPage(QPainter& painter, const ReportDocument& document, int pageIndex, double dotsPerMm);

// One object filling `rect` (painter units); `text` is the evaluated text of a text object,
// `picture` the image of a picture object.
void PaintObject(QPainter& painter, const ReportObject& object, const QRectF& rect,
                 const QString& text, const QImage& picture, double dotsPerMm);

// The pages (all when `pages` is empty) onto a paged device that starts at its paper's corner
// (a PDF writer, or a printer with full-page mode). With `setLayouts` every page gets the
// paper of its template; otherwise the device keeps the paper it was given. Everything is
// moved by `offsetMm` (right and down), the calibrated offset of the printer it goes to.
bool PaintDocument(const ReportDocument& document, QPagedPaintDevice& device, bool setLayouts,
                   const QList<int>& pages = {}, QString* error = nullptr,
                   QPointF offsetMm = QPointF());

// The installed family that prints in place of a family the system lacks; empty when the
// family is installed.
QString FontReplacement(const QString& family);

bool RenderToPdf(const ReportDocument& document, const QString& fileName, QString* error = nullptr,
                 QPointF offsetMm = QPointF());
// The same PDF written to an open device.
bool RenderToPdf(const ReportDocument& document, QIODevice* device, QString* error = nullptr,
                 QPointF offsetMm = QPointF());
QImage RenderPageImage(const ReportDocument& document, int pageIndex, double dpi);

} // namespace report
