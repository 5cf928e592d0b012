/*
 * Stores and reads a per-printer print offset in the Config.ini section "PrinterOffset", and
 * builds the calibration page. Keys come from PrinterOffsetKey on the trimmed printer name. Values
 * are stored as "x,y" text with one decimal, and boundedMm clamps and rounds them both when
 * written and when read back, so hand-edited values are limited as well. CalibrationTemplate puts
 * every grid line, label and crosshair into a single overlay band, built with the local line and
 * label helpers.
 */
#include "report/PrinterOffset.h"

#include "storage/IniHelper.h"

#include <QUrl>
#include <cmath>

namespace report {

namespace {

const QString kSection = QStringLiteral("PrinterOffset");

// Non-finite input gives 0; otherwise the value is clamped to ±kMaxPrinterOffsetMm and rounded to
// 0.1 mm. For example, 12.345 gives 123.45, which rounds to 123 and so 12.3; 45 gives 30.
// std::round rounds halves away from zero, so -0.05 gives -0.1.
double boundedMm(double value) {
    if (!std::isfinite(value))
        return 0;
    return std::round(qBound(-kMaxPrinterOffsetMm, value, kMaxPrinterOffsetMm) * 10) / 10;
}

// Always one decimal, so 2 is stored as "2.0".
QString mmText(double value) {
    return QString::number(boundedMm(value), 'f', 1);
}

// The rect spans the two end points, so a vertical or horizontal line has zero width or zero
// height; thickness and colour travel in the frame fields.
ReportObject line(const QString& name, QPointF from, QPointF to, double width, QColor color) {
    ReportObject o;
    o.kind = ObjectKind::Line;
    o.name = name;
    o.rect = QRectF(from, to);
    o.frameWidth = width;
    o.frameColor = color;
    return o;
}

// The white fill lets a label's text cover the grid lines behind it.
ReportObject label(const QString& name, const QRectF& rect, const QString& text, double size,
                   HAlign align = HAlign::Left) {
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.rect = rect;
    o.text = text;
    o.fontSize = size;
    o.hAlign = align;
    o.wordWrap = false;
    o.fill = QColor(Qt::white);
    return o;
}

} // namespace

QString PrinterOffsetKey(const QString& printerName) {
    // toPercentEncoding keeps letters, digits and "-._~" as well as space and parentheses;
    // everything else becomes %XX of its UTF-8 bytes, so "Desk/A" becomes "Desk%2FA". The result
    // is pure ASCII, which is why Latin-1 decoding is enough.
    return QString::fromLatin1(QUrl::toPercentEncoding(printerName.trimmed(), " ()"));
}

QPointF PrinterOffset(const QString& printerName) {
    // A blank name reads as (0, 0), the same as a printer with nothing stored.
    if (printerName.trimmed().isEmpty())
        return {};
    const QStringList parts =
        ReadIniString(kSection, PrinterOffsetKey(printerName), QString(), kConfigIni).split(u',');
    // Exactly two comma-separated parts are needed: "1.5,-2" gives (1.5, -2), while "1,2,3" or an
    // empty value gives (0, 0).
    if (parts.size() != 2)
        return {};
    bool okX = false, okY = false;
    const double x = parts[0].trimmed().toDouble(&okX);
    const double y = parts[1].trimmed().toDouble(&okY);
    if (!okX || !okY)
        return {};
    return QPointF(boundedMm(x), boundedMm(y));
}

bool SetPrinterOffset(const QString& printerName, QPointF offsetMm) {
    if (printerName.trimmed().isEmpty())
        return false;
    // For example, (1.26, -40) is written as "1.3,-30.0". The result is whatever WriteIniString
    // reports.
    return WriteIniString(kSection, PrinterOffsetKey(printerName),
                          mmText(offsetMm.x()) + u',' + mmText(offsetMm.y()), kConfigIni);
}

ReportTemplate CalibrationTemplate() {
    ReportTemplate t;
    t.page = PageSetup{210, 297, false, 0, 0, 0, 0};
    Band band;
    band.kind = BandKind::Overlay;
    band.name = QStringLiteral("bndGrid");
    band.height = 297;
    const QColor fine(200, 200, 200), medium(140, 140, 140), strong(60, 60, 60);
    // Multiples of 10 are strongest, at 0.25 mm and dark grey; other multiples of 5 are medium;
    // every other millimetre is a fine 0.05 mm line. So 0 and 40 are strong, 35 is medium and 36
    // is fine.
    auto weight = [&](int mm, double& width, QColor& color) {
        width = mm % 10 == 0 ? 0.25 : mm % 5 == 0 ? 0.15 : 0.05;
        color = mm % 10 == 0 ? strong : mm % 5 == 0 ? medium : fine;
    };
    // The loops are inclusive so that both sheet edges get a line: 211 vertical lines and 298
    // horizontal ones.
    for (int x = 0; x <= 210; ++x) {
        double width;
        QColor color;
        weight(x, width, color);
        band.objects << line(QStringLiteral("linX%1").arg(x), {double(x), 0}, {double(x), 297},
                             width, color);
    }
    for (int y = 0; y <= 297; ++y) {
        double width;
        QColor color;
        weight(y, width, color);
        band.objects << line(QStringLiteral("linY%1").arg(y), {0, double(y)}, {210, double(y)},
                             width, color);
    }
    for (int x = 10; x < 210; x += 10)
        band.objects << label(QStringLiteral("lblX%1").arg(x), QRectF(x + 0.3, 10.3, 6, 2.6),
                              QString::number(x), 5);
    // Row numbers start at 20 because the column numbers already sit along y = 10.3; a row label
    // at 10 would cover the one at x = 10.
    for (int y = 20; y < 297; y += 10)
        band.objects << label(QStringLiteral("lblY%1").arg(y), QRectF(10.3, y + 0.3, 6, 2.6),
                              QString::number(y), 5);
    int n = 0;
    for (const QPointF& mark : kCalibrationMarks) {
        ++n;
        const QColor red(Qt::red);
        // Each crosshair is 16 mm across, centred on the mark, and n keeps the object names
        // unique.
        band.objects << line(QStringLiteral("linMarkH%1").arg(n), mark - QPointF(8, 0),
                             mark + QPointF(8, 0), 0.2, red);
        band.objects << line(QStringLiteral("linMarkV%1").arg(n), mark - QPointF(0, 8),
                             mark + QPointF(0, 8), 0.2, red);
        // The label sits 1 mm right of and below the centre and gives the mark's nominal position,
        // for example "(105, 148.5) mm".
        ReportObject text =
            label(QStringLiteral("lblMark%1").arg(n), QRectF(mark + QPointF(1, 1), QSizeF(26, 3.4)),
                  QStringLiteral("(%1, %2) mm").arg(mark.x()).arg(mark.y()), 6.5);
        text.color = red;
        band.objects << text;
    }
    ReportObject title =
        label(QStringLiteral("lblTitle"), QRectF(30, 40, 150, 22),
              QStringLiteral(
                  "打印位置校准页\n量出每个红色十字的中心实际落在网格上的位置，与标注位置相减，"
                  "\n把差值加到打印设置中这台打印机的偏移上（向右、向下为正，单位毫米）。"),
              9, HAlign::Center);
    title.wordWrap = true;
    title.frame = FrameAll;
    band.objects << title;
    t.bands << band;
    return t;
}

} // namespace report
