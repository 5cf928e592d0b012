/*
 * Paints the program's pictures with QPainter into pixmaps, most of them transparent and sized for
 * the screen's pixel ratio. Each pictogram is a small function drawing in a 24 × 24 box with two
 * inks, and drawGlyph picks one by its Glyph. tile scales that box to the wanted size, lays a
 * coloured or white ground and shrinks the pictogram inside it. Navigation, group and quick
 * pictures all come from tile, while the logo and the login pictures paint their own grounds and
 * text.
 */
#include "app/ui/AppIcons.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <cmath>

namespace AppIcons {
namespace {

// Pictograms are drawn in a 24 × 24 box in two inks: the stroke colour and the colour of the
// ground they stand on (used to cut lines into filled shapes).
struct Ink {
    // Colour of the pictogram's strokes and filled shapes.
    QColor fg;
    // Colour of the ground behind the pictogram; shapes painted in it read as holes or cut lines
    // in fg.
    QColor bg;
};

// Rounded caps and joins; the width is in the painter's current units, so it scales with the tile.
QPen pen(const QColor& colour, qreal width = 1.6) {
    QPen p(colour, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void fill(QPainter& p, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
}

void stroke(QPainter& p, const QColor& colour, qreal width = 1.6) {
    p.setPen(pen(colour, width));
    p.setBrush(Qt::NoBrush);
}

// Outline of head-and-shoulders: straight sides rise to 55 % of the height, then two quadratic
// curves meet at the midpoint of top. With top 12.6 and bottom 19.6 the sides turn at 12.6 + 7 ×
// 0.55 = 16.45.
QPainterPath shoulders(qreal left, qreal right, qreal top, qreal bottom) {
    const qreal mid = (left + right) / 2;
    QPainterPath path;
    path.moveTo(left, bottom);
    path.lineTo(left, top + (bottom - top) * 0.55);
    path.quadTo(left, top, mid, top);
    path.quadTo(right, top, right, top + (bottom - top) * 0.55);
    path.lineTo(right, bottom);
    path.closeSubpath();
    return path;
}

// Drawn back to front: paper outline, filled body with a ground-coloured dot cut in, then the
// output sheet over the body.
void drawPrinter(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.5);
    p.drawRect(QRectF(8, 4.8, 8, 4.2));
    fill(p, ink.fg);
    p.drawRoundedRect(QRectF(4.3, 9, 15.4, 7.6), 1.8, 1.8);
    fill(p, ink.bg);
    p.drawEllipse(QPointF(16.9, 11.4), 0.95, 0.95);
    // The brush is still ink.bg from the fill above, so the sheet is filled with the ground and
    // outlined in ink, hiding the body behind it.
    p.setPen(pen(ink.fg, 1.4));
    p.drawRect(QRectF(7.4, 13.6, 9.2, 5.9));
    stroke(p, ink.fg, 1.1);
    p.drawLine(QPointF(9.4, 15.8), QPointF(14.6, 15.8));
    p.drawLine(QPointF(9.4, 17.6), QPointF(12.8, 17.6));
}

void drawReceipt(QPainter& p, const Ink& ink) {
    QPainterPath paper;
    paper.moveTo(6.3, 4.3);
    paper.lineTo(17.7, 4.3);
    paper.lineTo(17.7, 19.6);
    const int teeth = 4;
    // step = (17.7 − 6.3) / 4 = 2.85; each pass draws one tooth from right to left, up to 18.1 at
    // mid-tooth and back to 19.6, so the fourth ends at x = 6.3 and closeSubpath returns up the
    // left edge.
    const qreal step = (17.7 - 6.3) / teeth;
    for (int i = 0; i < teeth; ++i) {
        const qreal x = 17.7 - i * step;
        paper.lineTo(x - step / 2, 18.1);
        paper.lineTo(x - step, 19.6);
    }
    paper.closeSubpath();
    fill(p, ink.fg);
    p.drawPath(paper);
    // Text lines are stroked in the ground colour, so they appear cut into the filled paper.
    stroke(p, ink.bg, 1.3);
    p.drawLine(QPointF(8.8, 8), QPointF(15.2, 8));
    p.drawLine(QPointF(8.8, 10.9), QPointF(15.2, 10.9));
    p.drawLine(QPointF(8.8, 13.8), QPointF(12.6, 13.8));
}

void drawGear(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    // save/restore keep the translation and rotations out of the caller's transform.
    p.save();
    p.translate(12, 12);
    // Eight teeth, each turned 45° from the last about the centre; their inner ends at radius 4.2
    // lie inside the body of radius 5.8, so teeth and body merge.
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-1.8, -8.4, 3.6, 4.2), 0.7, 0.7);
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 5.8, 5.8);
    fill(p, ink.bg);
    p.drawEllipse(QPointF(0, 0), 2.4, 2.4);
    p.restore();
}

void drawTemplate(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.5);
    p.drawRoundedRect(QRectF(4.8, 4.8, 14.4, 14.4), 1.6, 1.6);
    fill(p, ink.fg);
    // The header band reuses the frame's corner radius so it fits the frame's rounded top.
    p.drawRoundedRect(QRectF(4.8, 4.8, 14.4, 4), 1.6, 1.6);
    p.drawRect(QRectF(6.8, 11, 3.4, 6.2));
    stroke(p, ink.fg, 1.3);
    p.drawLine(QPointF(12.3, 11.6), QPointF(17, 11.6));
    p.drawLine(QPointF(12.3, 14.1), QPointF(17, 14.1));
    p.drawLine(QPointF(12.3, 16.6), QPointF(15.3, 16.6));
}

void drawNumber(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.8);
    p.drawLine(QPointF(10.4, 4.8), QPointF(8.6, 19.2));
    p.drawLine(QPointF(15.6, 4.8), QPointF(13.8, 19.2));
    p.drawLine(QPointF(6, 9.6), QPointF(18.8, 9.6));
    p.drawLine(QPointF(5.2, 14.4), QPointF(18, 14.4));
}

void drawSchool(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    QPainterPath roof;
    roof.moveTo(12, 4.2);
    roof.lineTo(20, 9.2);
    roof.lineTo(4, 9.2);
    roof.closeSubpath();
    p.drawPath(roof);
    for (const qreal x : {5.6, 9.1, 13.1, 16.6})
        p.drawRect(QRectF(x, 10.4, 1.8, 6.6));
    p.drawRoundedRect(QRectF(4, 17.8, 16, 2), 0.5, 0.5);
    fill(p, ink.bg);
    p.drawEllipse(QPointF(12, 7.4), 1.05, 1.05);
}

void drawBook(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    QPainterPath left;
    left.moveTo(11.3, 7.2);
    left.cubicTo(9, 5.6, 6.4, 5.4, 4, 6.2);
    left.lineTo(4, 17.8);
    left.cubicTo(6.4, 17, 9, 17.2, 11.3, 18.8);
    left.closeSubpath();
    p.drawPath(left);
    // Maps x to 24 − x, so the right page mirrors the left about x = 12; the spine edge at 11.3
    // becomes 12.7, leaving a 1.4-unit gap.
    QTransform mirror(-1, 0, 0, 1, 24, 0);
    p.drawPath(mirror.map(left));
    stroke(p, ink.bg, 0.9);
    p.drawLine(QPointF(6, 9.4), QPointF(9.6, 10.2));
    p.drawLine(QPointF(6, 12.2), QPointF(9.6, 13));
    p.drawLine(QPointF(18, 9.4), QPointF(14.4, 10.2));
    p.drawLine(QPointF(18, 12.2), QPointF(14.4, 13));
}

void drawTeacher(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.4);
    p.drawRect(QRectF(10.6, 4.4, 9, 7.4));
    p.drawLine(QPointF(9.4, 13.4), QPointF(13.6, 9.2));
    fill(p, ink.fg);
    p.drawEllipse(QPointF(7.4, 8.6), 2.5, 2.5);
    p.drawPath(shoulders(3.2, 11.6, 12.6, 19.6));
}

void drawCourseList(QPainter& p, const Ink& ink) {
    for (int row = 0; row < 3; ++row) {
        // Rows at y = 6.8, 12 and 17.2, each a filled square followed by a stroked line.
        const qreal y = 6.8 + row * 5.2;
        fill(p, ink.fg);
        p.drawRoundedRect(QRectF(4.6, y - 1.8, 3.6, 3.6), 0.8, 0.8);
        stroke(p, ink.fg, 1.7);
        p.drawLine(QPointF(10.8, y), QPointF(19.2, y));
    }
}

void drawRuler(QPainter& p, const Ink& ink) {
    p.save();
    p.translate(12, 12);
    p.rotate(-45);
    fill(p, ink.fg);
    p.drawRoundedRect(QRectF(-9.6, -3.4, 19.2, 6.8), 1.2, 1.2);
    stroke(p, ink.bg, 1.1);
    int i = 0;
    // Ticks fall at −6.6, −4.4, … 6.6, seven in all; the bound 6.7 keeps the last one despite
    // rounding in the repeated additions. Even ticks are 3.2 long, odd ones 1.8.
    for (qreal x = -6.6; x <= 6.7; x += 2.2, ++i)
        p.drawLine(QPointF(x, -3.4), QPointF(x, -3.4 + (i % 2 == 0 ? 3.2 : 1.8)));
    p.restore();
}

void drawClock(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.8);
    p.drawEllipse(QPointF(12, 12), 7.6, 7.6);
    p.drawLine(QPointF(12, 12), QPointF(12, 7.4));
    p.drawLine(QPointF(12, 12), QPointF(15.3, 13.9));
    fill(p, ink.fg);
    p.drawEllipse(QPointF(12, 12), 1.1, 1.1);
}

void drawStudentCard(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.5);
    p.drawRoundedRect(QRectF(3.8, 5.8, 16.4, 12.4), 1.8, 1.8);
    fill(p, ink.fg);
    p.drawEllipse(QPointF(8.6, 10.3), 1.9, 1.9);
    p.drawPath(shoulders(5.6, 11.6, 12.8, 15.6));
    stroke(p, ink.fg, 1.3);
    p.drawLine(QPointF(13.6, 9.6), QPointF(17.6, 9.6));
    p.drawLine(QPointF(13.6, 12.2), QPointF(17.6, 12.2));
    p.drawLine(QPointF(13.6, 14.8), QPointF(16, 14.8));
}

void drawPayCard(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    p.drawRoundedRect(QRectF(3.4, 6.2, 17.2, 11.8), 2, 2);
    // The band across the card and two small blocks are cut out in the ground colour.
    fill(p, ink.bg);
    p.drawRect(QRectF(3.4, 8.8, 17.2, 2.5));
    p.drawRoundedRect(QRectF(5.8, 13.6, 4.6, 2), 0.6, 0.6);
    p.drawRoundedRect(QRectF(11.6, 13.6, 2.4, 2), 0.6, 0.6);
}

void drawCalculator(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    p.drawRoundedRect(QRectF(5.8, 3.8, 12.4, 16.4), 2, 2);
    fill(p, ink.bg);
    // Display window, then a 3 × 3 key grid: columns at x = 7.9, 10.85 and 13.8, rows at y = 10.8,
    // 13.7 and 16.6.
    p.drawRoundedRect(QRectF(7.8, 5.8, 8.4, 3.4), 0.6, 0.6);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRoundedRect(QRectF(7.9 + col * 2.95, 10.8 + row * 2.9, 2.1, 1.9), 0.4, 0.4);
}

void drawRecheck(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.8);
    p.drawEllipse(QPointF(10.4, 10.4), 5.4, 5.4);
    stroke(p, ink.fg, 2.8);
    p.drawLine(QPointF(14.5, 14.5), QPointF(18.8, 18.8));
    stroke(p, ink.fg, 1.5);
    p.drawPolyline(QPolygonF({QPointF(7.8, 10.6), QPointF(9.7, 12.4), QPointF(13, 8.8)}));
}

// Paints the sign in its own coordinates around centre, scaled by scale; save/restore return the
// caller's transform.
void drawYuan(QPainter& p, const QColor& colour, const QPointF& centre, qreal scale) {
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    stroke(p, colour, 1.4);
    p.drawLine(QPointF(-2.6, -3.6), QPointF(0, 0));
    p.drawLine(QPointF(2.6, -3.6), QPointF(0, 0));
    p.drawLine(QPointF(0, 0), QPointF(0, 4));
    p.drawLine(QPointF(-2.3, 0.6), QPointF(2.3, 0.6));
    p.drawLine(QPointF(-2.3, 2.5), QPointF(2.3, 2.5));
    p.restore();
}

void drawCoins(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    p.drawEllipse(QPointF(12, 12), 8, 8);
    stroke(p, ink.bg, 0.9);
    // An inner ring and the sign in the ground colour, both cut into the filled coin.
    p.drawEllipse(QPointF(12, 12), 6.3, 6.3);
    drawYuan(p, ink.bg, QPointF(12, 11.8), 1.0);
}

void drawNote(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.5);
    p.drawRoundedRect(QRectF(4.6, 4.6, 11.2, 14.8), 1.4, 1.4);
    stroke(p, ink.fg, 1.3);
    p.drawLine(QPointF(7.2, 8.6), QPointF(13.2, 8.6));
    p.drawLine(QPointF(7.2, 11.4), QPointF(11.6, 11.4));
    p.save();
    // The pencil is drawn upright in coordinates turned 40° around (16.4, 13.2), overlapping the
    // sheet's right edge.
    p.translate(16.4, 13.2);
    p.rotate(40);
    // A ground-coloured outline around an ink-filled body separates the pencil from the sheet
    // beneath.
    p.setPen(pen(ink.bg, 1.3));
    p.setBrush(ink.fg);
    p.drawRect(QRectF(-1.7, -7, 3.4, 9.2));
    QPainterPath tip;
    tip.moveTo(-1.7, 2.2);
    tip.lineTo(1.7, 2.2);
    tip.lineTo(0, 5.2);
    tip.closeSubpath();
    p.drawPath(tip);
    p.restore();
}

void drawUser(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    p.drawEllipse(QPointF(12, 8.4), 3.6, 3.6);
    p.drawPath(shoulders(4.8, 19.2, 13.4, 20));
}

void drawLock(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.9);
    QPainterPath shackle;
    shackle.moveTo(8.4, 11);
    shackle.lineTo(8.4, 8.2);
    // The arc's rectangle has its centre at y = 4.6 + 3.6 = 8.2, so it starts where the left leg
    // ends at (8.4, 8.2) and sweeps −180° over the top to (15.6, 8.2).
    shackle.arcTo(QRectF(8.4, 4.6, 7.2, 7.2), 180, -180);
    shackle.lineTo(15.6, 11);
    p.drawPath(shackle);
    fill(p, ink.fg);
    p.drawRoundedRect(QRectF(6.2, 10.6, 11.6, 9.2), 1.6, 1.6);
    fill(p, ink.bg);
    p.drawEllipse(QPointF(12, 14.2), 1.3, 1.3);
    p.drawRect(QRectF(11.45, 14.6, 1.1, 2.6));
}

// A small round badge in the lower right corner for a second sign.
void badge(QPainter& p, const Ink& ink, const QPointF& centre, qreal radius) {
    // A ground-coloured disc 1.1 units wider is painted first, leaving a ring that separates the
    // badge from the shapes under it.
    fill(p, ink.bg);
    p.drawEllipse(centre, radius + 1.1, radius + 1.1);
    fill(p, ink.fg);
    p.drawEllipse(centre, radius, radius);
}

void drawUserKey(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    p.drawEllipse(QPointF(9.8, 8), 3.4, 3.4);
    p.drawPath(shoulders(3.6, 16, 12.8, 19.8));
    const QPointF c(17.2, 16.4);
    // The badge at (17.2, 16.4) with radius 4.4 overlaps the figure's lower right.
    badge(p, ink, c, 4.4);
    fill(p, ink.bg);
    p.drawRoundedRect(QRectF(c.x() - 2.2, c.y() - 0.5, 4.4, 3.2), 0.6, 0.6);
    stroke(p, ink.bg, 1.1);
    // drawArc takes angles in sixteenths of a degree: 0 to 180 × 16 is the upper half circle, the
    // shackle above the padlock body.
    p.drawArc(QRectF(c.x() - 1.4, c.y() - 3, 2.8, 4), 0, 180 * 16);
}

void drawBarChart(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.5);
    p.drawPolyline(QPolygonF({QPointF(4.8, 4.6), QPointF(4.8, 19.2), QPointF(19.6, 19.2)}));
    fill(p, ink.fg);
    p.drawRoundedRect(QRectF(7.4, 12, 3, 5.6), 0.5, 0.5);
    p.drawRoundedRect(QRectF(11.6, 7.2, 3, 10.4), 0.5, 0.5);
    p.drawRoundedRect(QRectF(15.8, 10, 3, 7.6), 0.5, 0.5);
}

void drawLineChart(QPainter& p, const Ink& ink) {
    stroke(p, ink.fg, 1.5);
    p.drawPolyline(QPolygonF({QPointF(4.8, 4.6), QPointF(4.8, 19.2), QPointF(19.6, 19.2)}));
    const QPolygonF points(
        {QPointF(7.6, 15.6), QPointF(11, 11.2), QPointF(14, 13.4), QPointF(18.4, 7.2)});
    stroke(p, ink.fg, 1.8);
    p.drawPolyline(points);
    fill(p, ink.fg);
    for (const QPointF& point : points)
        p.drawEllipse(point, 1.45, 1.45);
}

void drawCylinder(QPainter& p, const Ink& ink, const QRectF& box) {
    // Cap height is 24 % of the box: for the 16-unit database box, 3.84.
    const qreal capH = box.height() * 0.24;
    fill(p, ink.fg);
    // The body runs from the middle of the top cap to the middle of the bottom cap, so both
    // ellipses close it.
    p.drawRect(QRectF(box.left(), box.top() + capH / 2, box.width(), box.height() - capH));
    p.drawEllipse(QRectF(box.left(), box.bottom() - capH, box.width(), capH));
    stroke(p, ink.bg, 1.0);
    p.setBrush(ink.fg);
    // Top cap filled in ink with a ground-coloured rim, so it stands apart from the body.
    p.drawEllipse(QRectF(box.left(), box.top(), box.width(), capH));
    p.setBrush(Qt::NoBrush);
    // Two lower half-arcs split the body into three bands; for the 16-unit box each is (16 − 3.84)
    // / 3 ≈ 4.05 units.
    const qreal band = (box.height() - capH) / 3;
    for (int i = 1; i <= 2; ++i)
        p.drawArc(QRectF(box.left(), box.top() + band * i, box.width(), capH), 180 * 16, 180 * 16);
}

void drawDatabase(QPainter& p, const Ink& ink) {
    drawCylinder(p, ink, QRectF(5.6, 4, 12.8, 16));
}

void drawDatabaseBackup(QPainter& p, const Ink& ink) {
    drawCylinder(p, ink, QRectF(3.6, 3.4, 11.4, 14.4));
    const QPointF c(17, 16.6);
    badge(p, ink, c, 4.6);
    stroke(p, ink.bg, 1.5);
    p.drawLine(QPointF(c.x(), c.y() - 2.6), QPointF(c.x(), c.y() + 2.2));
    p.drawPolyline(QPolygonF({QPointF(c.x() - 2.1, c.y() + 0.2), QPointF(c.x(), c.y() + 2.4),
                              QPointF(c.x() + 2.1, c.y() + 0.2)}));
}

void drawDatabaseRestore(QPainter& p, const Ink& ink) {
    drawCylinder(p, ink, QRectF(3.6, 3.4, 11.4, 14.4));
    const QPointF c(17, 16.6);
    badge(p, ink, c, 4.6);
    stroke(p, ink.bg, 1.4);
    // A three-quarter arc from 60°, with a filled arrowhead near its start at the upper right,
    // forms a circular arrow.
    p.drawArc(QRectF(c.x() - 2.6, c.y() - 2.6, 5.2, 5.2), 60 * 16, 270 * 16);
    fill(p, ink.bg);
    QPainterPath head;
    head.moveTo(c.x() + 0.4, c.y() - 4.1);
    head.lineTo(c.x() + 2.9, c.y() - 2.3);
    head.lineTo(c.x() + 0.2, c.y() - 1.0);
    head.closeSubpath();
    p.drawPath(head);
}

void drawFolder(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    QPainterPath folder;
    folder.moveTo(3.8, 6.4);
    folder.lineTo(9.4, 6.4);
    folder.lineTo(11.2, 8.4);
    folder.lineTo(20.2, 8.4);
    folder.lineTo(20.2, 18.6);
    folder.lineTo(3.8, 18.6);
    folder.closeSubpath();
    p.drawPath(folder);
    stroke(p, ink.bg, 1.1);
    p.drawLine(QPointF(3.8, 11.2), QPointF(20.2, 11.2));
}

void drawDataCards(QPainter& p, const Ink& ink) {
    fill(p, ink.fg);
    p.drawRoundedRect(QRectF(4.2, 4.8, 15.6, 14.4), 1.8, 1.8);
    stroke(p, ink.bg, 1.1);
    for (const qreal y : {9.2, 12.6, 16.0})
        p.drawLine(QPointF(4.2, y), QPointF(19.8, y));
    p.drawLine(QPointF(9.6, 9.2), QPointF(9.6, 19.2));
}

void drawGlyph(QPainter& p, Glyph glyph, const Ink& ink) {
    // Every Glyph value has a case. Pictograms paint in the painter's current coordinates, so
    // callers set scale and position before calling.
    switch (glyph) {
    case Glyph::Printer:
        return drawPrinter(p, ink);
    case Glyph::Receipt:
        return drawReceipt(p, ink);
    case Glyph::Gear:
        return drawGear(p, ink);
    case Glyph::Template:
        return drawTemplate(p, ink);
    case Glyph::Number:
        return drawNumber(p, ink);
    case Glyph::School:
        return drawSchool(p, ink);
    case Glyph::Book:
        return drawBook(p, ink);
    case Glyph::Teacher:
        return drawTeacher(p, ink);
    case Glyph::CourseList:
        return drawCourseList(p, ink);
    case Glyph::Ruler:
        return drawRuler(p, ink);
    case Glyph::Clock:
        return drawClock(p, ink);
    case Glyph::StudentCard:
        return drawStudentCard(p, ink);
    case Glyph::PayCard:
        return drawPayCard(p, ink);
    case Glyph::Calculator:
        return drawCalculator(p, ink);
    case Glyph::Recheck:
        return drawRecheck(p, ink);
    case Glyph::Coins:
        return drawCoins(p, ink);
    case Glyph::Note:
        return drawNote(p, ink);
    case Glyph::UserKey:
        return drawUserKey(p, ink);
    case Glyph::BarChart:
        return drawBarChart(p, ink);
    case Glyph::LineChart:
        return drawLineChart(p, ink);
    case Glyph::DatabaseBackup:
        return drawDatabaseBackup(p, ink);
    case Glyph::DatabaseRestore:
        return drawDatabaseRestore(p, ink);
    case Glyph::Folder:
        return drawFolder(p, ink);
    case Glyph::Database:
        return drawDatabase(p, ink);
    case Glyph::DataCards:
        return drawDataCards(p, ink);
    case Glyph::User:
        return drawUser(p, ink);
    case Glyph::Lock:
        return drawLock(p, ink);
    }
}

qreal pixelRatio() {
    // Before a QGuiApplication exists qGuiApp is null and the ratio falls back to 1.
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QPixmap canvas(const QSize& size) {
    const qreal ratio = pixelRatio();
    // Physical pixels are logical size × ratio; with the ratio recorded, a 24-pixel picture at
    // ratio 2 is 48 × 48 pixels yet lays out as 24 × 24.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined, so it is cleared to transparent before painting.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QFont uiFont(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // Size is in pixels, matching the pixel geometry the login pictures are laid out in.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void drawFir(QPainter& p, const QColor& colour) {
    // Three tiers and a trunk in a 24 × 24 box.
    fill(p, colour);
    // Each tier is {apex y, base y, half width of the base}; the lowest spans x = 12 ± 7.8 at y =
    // 18, its apex at (12, 10.8).
    const std::array<std::array<qreal, 3>, 3> tiers{
        {{4.2, 9.6, 4.6}, {7.4, 13.6, 6.2}, {10.8, 18, 7.8}}};
    for (const auto& tier : tiers) {
        QPainterPath path;
        path.moveTo(12, tier[0]);
        path.lineTo(12 + tier[2], tier[1]);
        path.lineTo(12 - tier[2], tier[1]);
        path.closeSubpath();
        p.drawPath(path);
    }
    p.drawRect(QRectF(11, 17.6, 2, 2.8));
}

} // namespace

QPixmap tile(const Picture& picture, int size, bool selected) {
    QPixmap pixmap = canvas(QSize(size, size));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in the 24 × 24 box: a 48-pixel tile gets factor 2.
    p.scale(size / 24.0, size / 24.0);
    // Inset 0.6 on each side so the edge and its antialiasing stay within the pixmap.
    const QRectF box(0.6, 0.6, 22.8, 22.8);
    Ink ink;
    if (selected) {
        p.setPen(QPen(QColor(255, 255, 255, 230), 0.8));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 5.2, 5.2);
        // Selected: white ground with the pictogram in the picture's colour; cut lines use white.
        ink = {picture.colour, Qt::white};
    } else {
        // Unselected: a top-to-bottom gradient from slightly lighter to slightly darker than the
        // colour, and a white pictogram whose cut lines use the colour.
        QLinearGradient ground(0, 0, 0, 24);
        ground.setColorAt(0, picture.colour.lighter(118));
        ground.setColorAt(1, picture.colour.darker(104));
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(box, 5.2, 5.2);
        ink = {Qt::white, picture.colour};
    }
    // The pictogram sits a little inside the tile.
    p.translate(12, 12);
    // Scaling about the centre shrinks the pictogram box to 24 × 0.86 = 20.64 units, a margin of
    // 1.68 units per side.
    p.scale(0.86, 0.86);
    p.translate(-12, -12);
    drawGlyph(p, picture.glyph, ink);
    return pixmap;
}

QVector<QPixmap> navigationPictures(const QVector<Picture>& items) {
    // 30 slots start as null pixmaps: 0–14 normal, 15–29 selected.
    QVector<QPixmap> pictures(2 * kSelectedOffset);
    // Items past the fifteenth have no slot and are dropped; with 4 items, slots 4–14 and 19–29
    // stay null.
    for (int i = 0; i < items.size() && i < kSelectedOffset; ++i) {
        pictures[i] = tile(items[i], kNavPictureSize, false);
        pictures[kSelectedOffset + i] = tile(items[i], kNavPictureSize, true);
    }
    return pictures;
}

QIcon navigationIcon(const QVector<QPixmap>& pictures, int position) {
    QIcon icon;
    // QVector::value returns a null pixmap for a position outside the list, so such a position
    // gives an icon without that pixmap.
    icon.addPixmap(pictures.value(position), QIcon::Normal);
    icon.addPixmap(pictures.value(position + kSelectedOffset), QIcon::Selected);
    return icon;
}

QPixmap groupPicture(int group) {
    static const std::array<Picture, 4> groups{{{Glyph::Printer, Colour::Blue},
                                                {Glyph::DataCards, Colour::Teal},
                                                {Glyph::BarChart, Colour::Orange},
                                                {Glyph::Database, Colour::Violet}}};
    // qBound clamps the group to 0–3, so −1 gives the first picture, 7 the last, and at() never
    // throws.
    return tile(groups.at(std::size_t(qBound(0, group, 3))), 32);
}

QPixmap quickPicture(Glyph glyph, const QColor& colour) {
    return tile({glyph, colour}, 48);
}

QPixmap logo(int size) {
    QPixmap pixmap = canvas(QSize(size, size));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    // Light source off-centre at (9, 7) with radius 17, darkening towards the lower right.
    QRadialGradient ground(QPointF(9, 7), 17);
    ground.setColorAt(0, QColor(0x4F, 0xA3, 0xF0));
    ground.setColorAt(1, QColor(0x1F, 0x5F, 0xB8));
    p.setPen(QPen(QColor(255, 255, 255, 210), 1.1));
    p.setBrush(ground);
    p.drawEllipse(QRectF(1, 1, 22, 22));
    p.translate(12, 12.4);
    p.scale(0.78, 0.78);
    p.translate(-12, -12);
    drawFir(p, Qt::white);
    return pixmap;
}

QPixmap loginBackground(const QSize& size) {
    // expandedTo keeps each side at least 1, so an empty size still gives a paintable pixmap.
    QPixmap pixmap(size.expandedTo(QSize(1, 1)));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(QPointF(0, 0), QSizeF(pixmap.size()));
    QLinearGradient sky(all.topLeft(), all.bottomRight());
    sky.setColorAt(0, QColor(0x17, 0x3F, 0x7A));
    sky.setColorAt(0.55, QColor(0x23, 0x6F, 0xB8));
    sky.setColorAt(1, QColor(0x2C, 0xA3, 0xC4));
    p.fillRect(all, sky);
    // Soft light circles and two quiet waves give the ground some depth.
    p.setPen(Qt::NoPen);
    const qreal w = all.width();
    const qreal h = all.height();
    // Each circle is {x and y as fractions of width and height, radius as a fraction of width,
    // alpha}; on 800 × 600 the first sits at (96, 108) with radius 176.
    const std::array<std::array<qreal, 4>, 4> circles{{{0.12, 0.18, 0.22, 16},
                                                       {0.86, 0.12, 0.16, 14},
                                                       {0.78, 0.86, 0.28, 12},
                                                       {0.25, 0.92, 0.12, 14}}};
    for (const auto& c : circles) {
        p.setBrush(QColor(255, 255, 255, int(c[3])));
        // Both radii come from the width, so the circles stay round whatever the aspect.
        p.drawEllipse(QPointF(w * c[0], h * c[1]), w * c[2], w * c[2]);
    }
    for (int wave = 0; wave < 2; ++wave) {
        QPainterPath path;
        // Wave bases at 74 % and 81 % of the height; each curve bends up then down across the
        // width, and the path closes along the bottom.
        const qreal base = h * (0.74 + 0.07 * wave);
        path.moveTo(0, base);
        path.cubicTo(w * 0.3, base - h * 0.09, w * 0.6, base + h * 0.08, w, base - h * 0.04);
        path.lineTo(w, h);
        path.lineTo(0, h);
        path.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 14 + 8 * wave));
        p.drawPath(path);
    }
    p.setPen(QColor(255, 255, 255, 150));
    p.setFont(uiFont(13));
    p.drawText(all.adjusted(0, 0, 0, -24), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("蓝杉教育培训学校  ·  收据打印软件 V3.0"));
    return pixmap;
}

QPixmap loginPanel(const QSize& size) {
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset half a pixel so the 1-pixel border falls on whole pixels.
    const QRectF card(0.5, 0.5, size.width() - 1, size.height() - 1);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    p.setPen(QPen(QColor(0xD5, 0xDF, 0xEA), 1));
    p.setBrush(QColor(0xFB, 0xFC, 0xFE));
    p.drawPath(shape);
    // The title band.
    const qreal bandHeight = 92;
    p.save();
    // Clipping to the card shape gives the band the card's rounded top corners; restore removes
    // the clip before the logo and text.
    p.setClipPath(shape);
    QLinearGradient band(0, 0, size.width(), bandHeight);
    band.setColorAt(0, QColor(0x1F, 0x5F, 0xB8));
    band.setColorAt(1, QColor(0x2E, 0x8F, 0xD8));
    p.fillRect(QRectF(0, 0, size.width(), bandHeight), band);
    p.restore();
    p.drawPixmap(QPointF(30, 22), logo(48));
    p.setPen(Qt::white);
    p.setFont(uiFont(22, true));
    p.drawText(QRectF(92, 20, size.width() - 120, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("蓝杉教育培训学校"));
    p.setPen(QColor(255, 255, 255, 215));
    p.setFont(uiFont(14));
    p.drawText(QRectF(93, 50, size.width() - 120, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("收据打印软件  V3.0"));
    // Captions of the two fields (the fields themselves are widgets on the panel).
    const QColor caption(0x4A, 0x5A, 0x70);
    p.setFont(uiFont(14));
    const std::array<std::pair<Glyph, const char*>, 2> rows{
        {{Glyph::User, "用户名"}, {Glyph::Lock, "密　码"}}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows start at y = 118 and 166, each 34 pixels high.
        const qreal top = 118 + 48 * qreal(i);
        p.save();
        // The 24-unit glyph scaled to 20 pixels spans top + 7 to top + 27, centred in the 34-pixel
        // caption row.
        p.translate(40, top + 7);
        p.scale(20 / 24.0, 20 / 24.0);
        drawGlyph(p, rows[i].first, {QColor(0x5B, 0x7C, 0xA8), Qt::white});
        p.restore();
        p.setPen(caption);
        p.drawText(QRectF(66, top, 60, 34), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8(rows[i].second));
    }
    return pixmap;
}

QPixmap loginButton(const QSize& size, ButtonState state) {
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor top(0x3A, 0x8E, 0xE6);
    QColor bottom(0x25, 0x6C, 0xC8);
    if (state == ButtonState::Hover) {
        top = top.lighter(110);
        bottom = bottom.lighter(112);
    } else if (state == ButtonState::Pressed) {
        top = top.darker(112);
        bottom = bottom.darker(112);
    }
    QLinearGradient ground(0, 0, 0, size.height());
    ground.setColorAt(0, top);
    ground.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
    p.setPen(Qt::white);
    p.setFont(uiFont(16, true));
    p.drawText(QRectF(0, 0, size.width(), size.height()), Qt::AlignCenter,
               QStringLiteral("登　录"));
    return pixmap;
}

QPixmap exitButton(int size, ButtonState state) {
    QPixmap pixmap = canvas(QSize(size, size));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    // No disc at rest; a faint white disc on hover and a stronger one, alpha 90 against 50, while
    // pressed.
    if (state != ButtonState::Normal) {
        p.setPen(Qt::NoPen);
        p.setBrush(state == ButtonState::Hover ? QColor(255, 255, 255, 50)
                                               : QColor(255, 255, 255, 90));
        p.drawEllipse(QRectF(1, 1, 22, 22));
    }
    stroke(p, Qt::white, 2);
    p.drawLine(QPointF(8, 8), QPointF(16, 16));
    p.drawLine(QPointF(16, 8), QPointF(8, 16));
    return pixmap;
}

} // namespace AppIcons
