/*
 * Draws prepared pages with QPainter onto any paint device: a printer, a PDF writer, a recorded
 * preview or an image. PaintDocument walks the chosen page indexes, setting each page's layout and
 * starting new pages on the device, and hands each page to PaintPage. PaintPage evaluates text
 * expressions per placed band through an ExpressionContext, draws each object through PaintObject,
 * then adds the void mark. Model sizes are millimetres, turned into device units by a dotsPerMm
 * factor that each caller derives from the device resolution. Overflowing text shrinks toward a
 * readable minimum, and wrapping text may then have its lines squeezed; vertical and rotated text
 * take their own paths.
 */
#include "report/ReportRenderer.h"

#include "report/ReportExpression.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cmath>

namespace report {

namespace {

constexpr double kMmPerPoint = 25.4 / 72.0;
constexpr double kTextPaddingMm = 0.6;
// Floor of the automatic shrink, in points; an object already smaller than this keeps its own
// size.
constexpr double kMinReadablePoints = 7.0;

// Converts the object's point size into device units and back into points at the device's dpi, so
// the text has the same physical size on any device. Example: 10 pt at 600 dpi gives 10 x 0.353 x
// 23.6 ≈ 83.3 units, and 83.3 x 72 / 600 = 10 pt.
QFont fontFor(const ReportObject& object, double dotsPerMm, const QPaintDevice* device) {
    QFont font(object.fontFamily);
    const double sizeInUnits = object.fontSize * kMmPerPoint * dotsPerMm;
    // Without a device 96 dpi is assumed; the qMax calls keep a zero dpi from dividing by zero and
    // the size above zero.
    const int dpi = device ? device->logicalDpiY() : 96;
    font.setPointSizeF(qMax(0.1, sizeInUnits * 72.0 / qMax(1, dpi)));
    font.setBold(object.bold);
    font.setItalic(object.italic);
    font.setUnderline(object.underline);
    // The same glyph widths on screen, in the preview and on paper.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

int alignmentFlags(const ReportObject& object) {
    int flags = 0;
    switch (object.hAlign) {
    case HAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case HAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case HAlign::Right:
        flags |= Qt::AlignRight;
        break;
    }
    switch (object.vAlign) {
    case VAlign::Top:
        flags |= Qt::AlignTop;
        break;
    case VAlign::Center:
        flags |= Qt::AlignVCenter;
        break;
    case VAlign::Bottom:
        flags |= Qt::AlignBottom;
        break;
    }
    if (object.wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

// Punctuation turned for upright vertical text.
QString verticalForm(const QString& grapheme) {
    static const QHash<QString, QString> forms = {
        {"(", QString(QChar(0xFE35))},  {")", QString(QChar(0xFE36))},
        {"（", QString(QChar(0xFE35))}, {"）", QString(QChar(0xFE36))},
        {"[", QString(QChar(0xFE39))},  {"]", QString(QChar(0xFE3A))},
        {"【", QString(QChar(0xFE3B))}, {"】", QString(QChar(0xFE3C))},
        {"《", QString(QChar(0xFE3D))}, {"》", QString(QChar(0xFE3E))},
        {"「", QString(QChar(0xFE41))}, {"」", QString(QChar(0xFE42))},
        {"{", QString(QChar(0xFE37))},  {"}", QString(QChar(0xFE38))},
        {"—", QString(QChar(0xFE31))},  {"-", QString(QChar(0xFE31))},
        {"…", QString(QChar(0xFE19))},  {"，", QString(QChar(0xFE10))},
        {"、", QString(QChar(0xFE11))}, {"。", QString(QChar(0xFE12))},
        {"：", QString(QChar(0xFE13))}, {"；", QString(QChar(0xFE14))},
        {"！", QString(QChar(0xFE15))}, {"？", QString(QChar(0xFE16))},
    };
    // Graphemes without an entry, which covers every letter and ideograph, pass through unchanged.
    return forms.value(grapheme, grapheme);
}

// Splits the text into user-perceived characters, so a character made of several code units stays
// in one cell of vertical text; the loop stops at the end of the text.
QStringList graphemes(const QString& text) {
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    while (finder.toNextBoundary() >= 0) {
        const int end = finder.position();
        out << text.mid(start, end - start);
        start = end;
        if (end >= text.size())
            break;
    }
    return out;
}

// Upright characters stacked top to bottom; a line break or a full column starts the next
// column to the left.
void paintVerticalText(QPainter& painter, const ReportObject& object, const QRectF& rect,
                       const QString& text) {
    const QFontMetricsF metrics(painter.font(), painter.device());
    // Each grapheme takes one line height, a space half of one.
    const double cell = metrics.height();
    // Columns are as wide as a fixed reference character plus 15% for spacing.
    const double columnWidth = metrics.horizontalAdvance(QChar(0x56FD)) * 1.15;
    QList<QStringList> columns{QStringList()};
    QList<double> heights{0};
    // CRLF is folded first so that it starts one new column, not two.
    for (const QString& g : graphemes(QString(text).replace(QLatin1String("\r\n"), "\n"))) {
        if (g == QLatin1String("\n") || g == QLatin1String("\r")) {
            columns.append(QStringList());
            heights.append(0);
            continue;
        }
        const double step = g == QLatin1String(" ") ? cell / 2 : cell;
        // A column wraps only when it already holds a grapheme, so a single grapheme taller than
        // the box is still placed; without wordWrap a column runs past the box and is clipped.
        if (object.wordWrap && heights.last() + step > rect.height() + 1e-6 &&
            !columns.last().isEmpty()) {
            columns.append(QStringList());
            heights.append(0);
        }
        columns.last() << g;
        heights.last() += step;
    }
    // Columns run right to left from firstX. Example with 3 columns of width w: Left puts the
    // first at left + 2w and the last at the left edge, Right puts the first against the right
    // edge, and Center spreads the 3w block about the centre.
    const double total = columns.size() * columnWidth;
    double firstX = 0; // the left edge of the first (rightmost) column
    switch (object.hAlign) {
    case HAlign::Right:
        firstX = rect.right() - columnWidth;
        break;
    case HAlign::Left:
        firstX = rect.left() + total - columnWidth;
        break;
    case HAlign::Center:
        firstX = rect.center().x() + total / 2 - columnWidth;
        break;
    }
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    for (int c = 0; c < columns.size(); ++c) {
        const double x = firstX - c * columnWidth;
        double y = rect.top();
        // Each column is aligned vertically by its own height, so columns of different lengths
        // align separately.
        if (object.vAlign == VAlign::Center)
            y = rect.center().y() - heights[c] / 2;
        else if (object.vAlign == VAlign::Bottom)
            y = rect.bottom() - heights[c];
        for (const QString& g : columns[c]) {
            const double step = g == QLatin1String(" ") ? cell / 2 : cell;
            painter.drawText(QRectF(x, y, columnWidth, step), Qt::AlignCenter, verticalForm(g));
            y += step;
        }
    }
    painter.restore();
}

// The print preview records pages as pictures and draws their text as outlines, which loses
// the bold that a font without a bold face gets by emboldening; there a second pass a hair to
// the right stands in for it. PDF and printer output keep real text, drawn once.
void drawTextBold(QPainter& painter, const QRectF& rect, int flags, const QString& text,
                  bool bold) {
    painter.drawText(rect, flags, text);
    const QPaintEngine* engine = painter.paintEngine();
    if (!bold || !engine || engine->type() != QPaintEngine::Picture)
        return;
    // The second pass is offset by 4% of the font's pixel size.
    const double offset = QFontInfo(painter.font()).pixelSize() * 0.04;
    painter.drawText(rect.translated(offset, 0), flags, text);
}

// A text that does not fit its box (a long course item in a fixed-height row) is printed in a
// smaller font, but never below a readable size: about 7 points, or the object's own size when
// that is smaller. True when the text fits at the font left on the painter.
bool shrinkFontToFit(QPainter& painter, const QString& text, const QRectF& box, int flags,
                     double minScale) {
    // A box with no area counts as fitting and leaves the font untouched.
    if (box.width() <= 0 || box.height() <= 0)
        return true;
    const QFont original = painter.font();
    auto fits = [&](const QFont& font) {
        // Measures at the box width with an unlimited height, so wrapped lines are counted; half a
        // unit of slack absorbs rounding.
        const QRectF needed = QFontMetricsF(font, painter.device())
                                  .boundingRect(QRectF(0, 0, box.width(), 1e6), flags, text);
        return needed.width() <= box.width() + 0.5 && needed.height() <= box.height() + 0.5;
    };
    if (fits(original))
        return true;
    QFont font = original;
    // Scales down 5% a step, for at most 20 steps, and stops once minScale is reached. Example: a
    // 14 pt object has minScale 0.5 and tries 13.3 pt down to 7 pt; a 6 pt object has minScale 1
    // and tries nothing smaller.
    for (int step = 1; step <= 20; ++step) {
        const double scale = qMax(minScale, 1.0 - 0.05 * step);
        font.setPointSizeF(qMax(0.1, original.pointSizeF() * scale));
        if (fits(font)) {
            painter.setFont(font);
            return true;
        }
        if (scale <= minScale)
            break;
    }
    // When nothing fits, the smallest size tried stays on the painter, and both drawSqueezedLines
    // and the plain draw in paintText use it.
    painter.setFont(font);
    return false;
}

// A wrapping text that does not fit even at the readable size: its lines at that size,
// set closer together to fill the box, and when there are still too many the last one shown
// ends in "…".
void drawSqueezedLines(QPainter& painter, const ReportObject& object, const QRectF& box,
                       QString text) {
    // Line breaks become line separators so QTextLayout breaks there; they are stripped from each
    // line's text again below.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QChar::LineSeparator);
    const QFontMetricsF metrics(painter.font(), painter.device());
    QTextLayout layout(text, painter.font(), painter.device());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    // Lines are only broken at the box width here; their positions are not used, because each line
    // is drawn on its own below.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    if (lines.isEmpty())
        return;
    const double tightest = metrics.height() * 0.8; // glyphs still clear of each other
    const int room = qMax(1, int(std::floor(box.height() / tightest + 1e-6)));
    if (lines.size() > room) {
        const QString rest = QStringList(lines.mid(room - 1)).join(QString());
        lines = lines.mid(0, room - 1);
        lines << metrics.elidedText(rest, Qt::ElideRight, box.width());
    }
    // Lines keep their natural spacing when they fit and otherwise share the box evenly: in the
    // example, 10 / 3 ≈ 3.33 per line.
    const double pitch = qMin(metrics.height(), box.height() / lines.size());
    const double block = pitch * lines.size();
    double y = box.top();
    if (object.vAlign == VAlign::Center)
        y = box.center().y() - block / 2;
    else if (object.vAlign == VAlign::Bottom)
        y = box.bottom() - block;
    // Each line is centred in its own slot and keeps only the object's horizontal alignment.
    const int flags = (alignmentFlags(object) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
    for (const QString& line : lines) {
        drawTextBold(painter, QRectF(box.left(), y, box.width(), pitch), flags, line, object.bold);
        y += pitch;
    }
}

void paintText(QPainter& painter, const ReportObject& object, const QRectF& rect,
               const QString& text, double dotsPerMm) {
    if (text.isEmpty())
        return;
    painter.setFont(fontFor(object, dotsPerMm, painter.device()));
    painter.setPen(object.color);
    if (object.vertical) {
        paintVerticalText(painter, object, rect, text);
        return;
    }
    const double pad = kTextPaddingMm * dotsPerMm;
    // Normalises any angle to 0..359, so -90 gives 270.
    const int rotation = ((object.rotation % 360) + 360) % 360;
    if (rotation == 0) {
        // Padding is horizontal only, so vertical alignment uses the full height.
        const QRectF inner = rect.adjusted(pad, 0, -pad, 0);
        // minScale is the factor that takes the object's size to 7 points, capped at 1: 10 pt
        // gives 0.7.
        const double minScale = qMin(1.0, kMinReadablePoints / qMax(0.1, object.fontSize));
        const bool fits = shrinkFontToFit(painter, text, inner, alignmentFlags(object), minScale);
        // Non-wrapping text is drawn at the smallest size tried even when it still does not fit.
        if (!fits && object.wordWrap)
            drawSqueezedLines(painter, object, inner, text);
        else
            drawTextBold(painter, inner, alignmentFlags(object), text, object.bold);
        return;
    }
    // Rotated text is drawn without shrinking, in a box centred on the object. 90 and 270 swap the
    // width and height; other angles keep the object's size.
    painter.save();
    painter.translate(rect.center());
    painter.rotate(-rotation); // counter-clockwise, as the angle is given
    const bool sideways = rotation == 90 || rotation == 270;
    const QSizeF size = sideways ? rect.size().transposed() : rect.size();
    const QRectF inner(-size.width() / 2, -size.height() / 2, size.width(), size.height());
    drawTextBold(painter, inner.adjusted(pad, 0, -pad, 0), alignmentFlags(object), text,
                 object.bold);
    painter.restore();
}

void paintFrame(QPainter& painter, const ReportObject& object, const QRectF& rect,
                double dotsPerMm) {
    // Nothing is drawn when no side is set or the width is zero.
    if (object.frame == 0 || object.frameWidth <= 0)
        return;
    QPen pen(object.frameColor, object.frameWidth * dotsPerMm);
    // Square caps extend each side by half the pen width, so sides drawn separately meet at the
    // corners.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (object.frame & FrameTop)
        painter.drawLine(rect.topLeft(), rect.topRight());
    if (object.frame & FrameBottom)
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    if (object.frame & FrameLeft)
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
    if (object.frame & FrameRight)
        painter.drawLine(rect.topRight(), rect.bottomRight());
}

void paintPicture(QPainter& painter, const ReportObject& object, const QRectF& rect,
                  const QImage& picture) {
    if (picture.isNull() || rect.isEmpty())
        return;
    QRectF target = rect;
    if (object.fit == PictureFit::KeepRatio) {
        // KeepRatio scales the picture to the largest size inside the box and centres it; Stretch
        // fills the whole box.
        const QSizeF size = QSizeF(picture.size()).scaled(rect.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(0, 0), size);
        target.moveCenter(rect.center());
    }
    painter.drawImage(target, picture);
}

} // namespace

QString FontReplacement(const QString& family) {
    // Returns an empty text when nothing needs replacing, meaning a blank family or one the font
    // database has; otherwise returns the family Qt actually resolves for the request.
    if (family.trimmed().isEmpty() || QFontDatabase::hasFamily(family))
        return QString();
    return QFontInfo(QFont(family)).family();
}

// Margins are zero because PaintPage offsets everything by the template's own margins.
QPageLayout PageLayoutOf(const PageSetup& page) {
    const QSizeF size = page.pageSize();
    // ExactMatch keeps the size as given instead of snapping to a nearby standard size; the name
    // states the size in millimetres.
    const QPageSize pageSize(size, QPageSize::Millimeter,
                             QStringLiteral("%1 x %2 mm").arg(size.width()).arg(size.height()),
                             QPageSize::ExactMatch);
    // The size is already turned; a wide sheet such as 210 x 99 mm stays as it is.
    return QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

void PaintObject(QPainter& painter, const ReportObject& object, const QRectF& rect,
                 const QString& text, const QImage& picture, double dotsPerMm) {
    switch (object.kind) {
    case ObjectKind::Text:
        // The fill is painted first, so the text and frame lie on top; an invalid or fully
        // transparent fill is skipped.
        if (object.fill.isValid() && object.fill.alpha() > 0)
            painter.fillRect(rect, object.fill);
        paintText(painter, object, rect, text, dotsPerMm);
        paintFrame(painter, object, rect, dotsPerMm);
        break;
    case ObjectKind::Picture:
        paintPicture(painter, object, rect, picture);
        paintFrame(painter, object, rect, dotsPerMm);
        break;
    case ObjectKind::Line: {
        if (object.frameWidth <= 0)
            break;
        QPen pen(object.frameColor, object.frameWidth * dotsPerMm);
        // Flat caps end the line exactly at its two corners.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(rect.topLeft(), rect.bottomRight());
        break;
    }
    case ObjectKind::Rect: {
        if (object.frameWidth > 0) {
            QPen pen(object.frameColor, object.frameWidth * dotsPerMm);
            // Miter joins keep the rectangle's corners square.
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
        } else {
            painter.setPen(Qt::NoPen);
        }
        painter.setBrush(object.fill.isValid() ? QBrush(object.fill) : QBrush(Qt::NoBrush));
        painter.drawRect(rect);
        // The brush is reset so later drawing on this painter is not filled.
        painter.setBrush(Qt::NoBrush);
        break;
    }
    }
}

namespace {
// Whether the page's receipt is voided: the Main data set's Voided is set.
bool isVoidedReceipt(const ReportData& data) {
    const DataSet* main = data.dataSet(QStringLiteral("Main"));
    // Only the first row of Main is read; a missing data set, no rows or a Voided value of 0 all
    // mean the receipt is not voided.
    return main && main->rowCount() > 0 && main->value(0, QStringLiteral("Voided")).toInt() != 0;
}

// A large "作废" across the printable area, at an angle, in red outline so the receipt stays
// readable beneath it.
void paintVoidMark(QPainter& painter, const QRectF& area) {
    painter.save();
    painter.translate(area.center());
    painter.rotate(-25);
    QFont font;
    font.setBold(true);
    // The text height is 28% of the smaller of the width and twice the height, and at least one
    // pixel. For the default 190 x 277 mm area that is 0.28 x 190 mm in device units.
    font.setPixelSize(std::max(1, int(std::min(area.width(), area.height() * 2) * 0.28)));
    QPainterPath path;
    path.addText(0, 0, font, QStringLiteral("作废"));
    // Centres the outline on the origin, which the translate above put at the area's centre, so it
    // turns about its middle.
    path.translate(-path.boundingRect().center());
    const QColor red(200, 30, 30);
    // The outline width grows with the text size but never drops under one unit; the fill is a
    // translucent version of the same red.
    painter.setPen(QPen(red, std::max(1.0, font.pixelSize() / 30.0)));
    painter.setBrush(QColor(200, 30, 30, 60));
    painter.drawPath(path);
    painter.restore();
}
} // namespace

void PaintPage(QPainter& painter, const ReportDocument& document, int pageIndex, double dotsPerMm) {
    // An index outside the document draws nothing.
    if (pageIndex < 0 || pageIndex >= document.pageCount())
        return;
    const ReportTemplate& report = document.templateOf(pageIndex);
    const ReportData& data = document.dataOf(pageIndex);
    const PreparedPage& page = document.page(pageIndex);
    // Bands are placed relative to the printable area, whose top left corner lies at the
    // template's margins; overlay bands sit at top 0 and so start at that corner.
    const QPointF origin(report.page.leftMargin, report.page.topMargin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ExpressionContext context;
    context.data = &data;
    context.page = page.pageInPart;
    context.totalPages = page.pagesInPart;
    // A first pass gathers each detail data set's rows on this page under lower-case names, for
    // page sums; padding rows (-1) are left out.
    for (const PlacedBand& placed : page.bands) {
        const Band& band = report.bands[placed.band];
        if (band.kind == BandKind::Detail && placed.row >= 0)
            context.pageRows[band.dataSet.toLower()] << placed.row;
    }
    // pageInPart counts within the receipt, so each receipt of a document has its own last page.
    const bool lastPage = page.pageInPart >= page.pagesInPart;
    for (const PlacedBand& placed : page.bands) {
        const Band& band = report.bands[placed.band];
        // Outside a detail band the context carries no data set and row 0, so field expressions
        // give the first row; line comes from the placed band and is 0 for non-detail bands.
        context.rowDataSet = band.kind == BandKind::Detail ? band.dataSet : QString();
        context.row = band.kind == BandKind::Detail ? placed.row : 0;
        context.line = placed.line;
        const QPointF bandOrigin = origin + QPointF(0, placed.top);
        for (const ReportObject& object : band.objects) {
            if ((object.pages == PageShow::Last && !lastPage) ||
                (object.pages == PageShow::NotLast && lastPage))
                continue;
            const QRectF mm = object.rect.translated(bandOrigin);
            // Converts millimetres to device units: a 20 mm wide object at 600 dpi (about 23.6
            // dots per mm) is about 472 units wide.
            const QRectF rect(mm.left() * dotsPerMm, mm.top() * dotsPerMm, mm.width() * dotsPerMm,
                              mm.height() * dotsPerMm);
            QString text;
            QImage picture;
            if (object.kind == ObjectKind::Text) {
                text = EvaluateText(object.text, object.format, context);
            } else if (object.kind == ObjectKind::Picture) {
                // A picture the data carries under the object's name wins; the template's own
                // image is only the fallback.
                picture = data.picture(object.name);
                if (picture.isNull())
                    picture = object.image;
            }
            PaintObject(painter, object, rect, text, picture, dotsPerMm);
        }
    }
    // The void mark is drawn after every band, so it lies over the receipt.
    if (isVoidedReceipt(data)) {
        const QRectF area = report.page.printableRect();
        paintVoidMark(painter, QRectF(area.topLeft() * dotsPerMm, area.size() * dotsPerMm));
    }
    painter.restore();
}

bool PaintDocument(const ReportDocument& document, QPagedPaintDevice& device, bool setLayouts,
                   const QList<int>& pages, QString* error, QPointF offsetMm) {
    // An empty page list means every page in order; a given list may also reorder or repeat pages.
    QList<int> order = pages;
    if (order.isEmpty())
        for (int i = 0; i < document.pageCount(); ++i)
            order << i;
    // The first page's layout is set before begin(), so it applies to the first page the device
    // opens.
    if (setLayouts && !order.isEmpty())
        device.setPageLayout(PageLayoutOf(document.pageSetup(order.first())));
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error)
            *error = QStringLiteral("无法开始打印输出");
        return false;
    }
    bool first = true;
    for (int index : order) {
        // Invalid indexes are skipped without an error.
        if (index < 0 || index >= document.pageCount())
            continue;
        if (!first) {
            // Each later page gets its own layout before newPage, so receipts on different paper
            // sizes can share one output.
            if (setLayouts)
                device.setPageLayout(PageLayoutOf(document.pageSetup(index)));
            if (!device.newPage()) {
                if (error)
                    *error = QStringLiteral("无法开始新的一页");
                painter.end();
                return false;
            }
        }
        first = false;
        // Recomputed for every page from the device's horizontal resolution.
        const double dotsPerMm = device.logicalDpiX() / 25.4;
        painter.save();
        // Shifts the whole page by offsetMm millimetres, on top of PaintPage's own margin offset.
        painter.translate(offsetMm * dotsPerMm);
        PaintPage(painter, document, index, dotsPerMm);
        painter.restore();
    }
    // The result of end() is the overall result, so a failure here returns false without setting
    // an error text.
    return painter.end();
}

namespace {
bool paintPdf(QPdfWriter& writer, const ReportDocument& document, QString* error,
              QPointF offsetMm) {
    // 600 dpi sets the PDF's device units; at this resolution a millimetre is about 23.6 units.
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("收据打印"));
    writer.setTitle(document.title());
    return PaintDocument(document, writer, true, {}, error, offsetMm);
}
} // namespace

bool RenderToPdf(const ReportDocument& document, const QString& fileName, QString* error,
                 QPointF offsetMm) {
    QPdfWriter writer(fileName);
    if (!paintPdf(writer, document, error, offsetMm)) {
        // A more specific message set while painting is kept; otherwise a generic one that names
        // the file is used.
        if (error && error->isEmpty())
            *error = QStringLiteral("无法写入文件“%1”").arg(fileName);
        return false;
    }
    return true;
}

bool RenderToPdf(const ReportDocument& document, QIODevice* device, QString* error,
                 QPointF offsetMm) {
    QPdfWriter writer(device);
    // Unlike the file form, this adds no message when painting fails without one.
    return paintPdf(writer, document, error, offsetMm);
}

QImage RenderPageImage(const ReportDocument& document, int pageIndex, double dpi) {
    // pageSetup clamps the index, so an out-of-range index yields a blank white image the size of
    // the nearest page.
    const QSizeF size = document.pageSetup(pageIndex).pageSize();
    const double dotsPerMm = dpi / 25.4;
    // Example: A4 at 96 dpi is 210 x 3.78 = 794 by 297 x 3.78 = 1123 pixels, and the image is
    // never smaller than 1 x 1.
    QImage image(qMax(1, qRound(size.width() * dotsPerMm)),
                 qMax(1, qRound(size.height() * dotsPerMm)), QImage::Format_ARGB32_Premultiplied);
    // The image's resolution is set to the requested dpi, so fontFor, which reads the device's
    // logical dpi, gives the same text size as on paper.
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    // Filled white first, because the page painting draws no background of its own.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, document, pageIndex, dotsPerMm);
    painter.end();
    return image;
}

} // namespace report
