/*
 * Draws the designer's band strips and report objects as graphics items and turns mouse gestures
 * on them into edits, which are reported to a DesignerHost once the mouse is released. A BandItem
 * keeps a copy of its band without the objects, for its caption. It paints a dotted area whose
 * bottom edge can be dragged to a new height. ObjectItems are children of their band's strip, so
 * their positions are relative to the band's top-left corner. While the mouse is down, both kinds
 * change only their own geometry, snapped to kGridMm; on release the host reads the result and
 * records it. Sizes are kept in millimetres and multiplied by k for scene units.
 */
#include "report/ui/DesignerItems.h"

#include "report/ReportRenderer.h"

#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>

namespace report {

namespace {
// Every millimetre value is multiplied by this to get scene units: at 4 units per mm, a 40 mm wide
// text is 160 units wide.
constexpr double k = kSceneUnitsPerMm;
// 1.3 mm is 5.2 scene units; bounding rectangles and the selected shape grow by this much, so
// handles centred on the corners stay inside the painted and clickable area.
constexpr double kHandle = 1.3 * k; // handle square size
const QColor kSelection(0x1e, 0x6f, 0xd9);
} // namespace

double SnapMm(double mm) { return std::round(mm / kGridMm) * kGridMm; }

// ------------------------------------------------------------------------------ BandItem

BandItem::BandItem(DesignerHost* host, int index, const Band& band, double widthMm,
                   double shownHeightMm)
    : host_(host), index_(index) {
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    // Sets every geometry field, so it must run before the item is first painted or asked for its
    // bounds.
    update(band, widthMm, shownHeightMm);
}

void BandItem::update(const Band& band, double widthMm, double shownHeightMm) {
    // boundingRect depends on widthMm_ and heightMm_, so the scene has to be told before they
    // change.
    prepareGeometryChange();
    band_ = band;
    // The objects are drawn by their own ObjectItems; this copy only feeds the caption.
    band_.objects.clear();
    name_ = band.name;
    widthMm_ = widthMm;
    heightMm_ = shownHeightMm;
    // An overlay's shown height is the page's printable height, so its edge is not offered for
    // dragging.
    resizable_ = band.kind != BandKind::Overlay;
    // Qualified, because this class's own update(band, ...) hides the base overload.
    QGraphicsItem::update();
}

// Builds the caption from the band kind and name. A detail band adds its data set and either its
// fixed row count or the adaptive note. An overlay gets a note that it covers the printable area,
// and every other band gets its height in mm.
QString BandItem::caption() const {
    QString text = bandKindCaption(band_.kind) + QStringLiteral("  ") + band_.name;
    if (band_.kind == BandKind::Detail) {
        text += QStringLiteral("  数据集 %1").arg(band_.dataSet);
        text += band_.fixedRows > 0 ? QStringLiteral("  固定 %1 行").arg(band_.fixedRows)
                                    : QStringLiteral("  自适应行数");
    }
    if (band_.kind == BandKind::Overlay)
        text += QStringLiteral("  （覆盖每页的可打印区域）");
    else
        text += QStringLiteral("  高 %1 mm").arg(band_.height);
    return text;
}

QRectF BandItem::boundingRect() const {
    // Starts kBandCaptionMm above the origin so the caption bar is included, with 2 extra units
    // below. For example, width 190 and height 20 give QRectF(0, -20, 760, 102).
    return QRectF(0, -kBandCaptionMm * k, widthMm_ * k, (heightMm_ + kBandCaptionMm) * k + 2);
}

void BandItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area(0, 0, widthMm_ * k, heightMm_ * k);
    const QRectF bar(0, -kBandCaptionMm * k, widthMm_ * k, kBandCaptionMm * k);
    const bool selected = isSelected();
    painter->fillRect(bar, selected ? QColor(0xc9, 0xdc, 0xf5) : QColor(0xe4, 0xe7, 0xeb));
    painter->setPen(QColor(0x33, 0x3a, 0x44));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // 2.6 mm at 4 units per mm is 10.4, truncated to 10 pixels.
    font.setPixelSize(int(2.6 * k));
    painter->setFont(font);
    painter->drawText(bar.adjusted(1.5 * k, 0, -k, 0), Qt::AlignLeft | Qt::AlignVCenter, caption());
    painter->fillRect(area, Qt::white);
    // a dot every 5 mm
    painter->setPen(QPen(QColor(0xc8, 0xcc, 0xd2), 0));
    // Dots only strictly inside the area: with a width of 12 mm they fall at x = 5 and 10.
    for (double x = 5; x < widthMm_; x += 5)
        for (double y = 5; y < heightMm_; y += 5)
            painter->drawPoint(QPointF(x * k, y * k));
    // A pen width of 0 is cosmetic in Qt: one device pixel at any zoom.
    QPen border(selected ? kSelection : QColor(0x9a, 0xa2, 0xad), 0);
    painter->setPen(border);
    painter->drawRect(area);
    if (resizable_) {
        QPen edge(QColor(0x9a, 0xa2, 0xad), 0, Qt::DashLine);
        painter->setPen(edge);
        painter->drawLine(area.bottomLeft(), area.bottomRight());
    }
}

bool BandItem::onBottomEdge(const QPointF& pos) const {
    // Within 0.8 mm (3.2 units) above or below the bottom edge and inside the band's width; never
    // true for an overlay.
    return resizable_ && std::abs(pos.y() - heightMm_ * k) <= 0.8 * k && pos.x() >= 0 &&
           pos.x() <= widthMm_ * k;
}

void BandItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    setCursor(onBottomEdge(event->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    QGraphicsItem::hoverMoveEvent(event);
}

void BandItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // A left press on the edge starts a resize and accepts the event, so the moves and the release
    // come back here. Any other press takes the default path, which handles selection.
    if (event->button() == Qt::LeftButton && onBottomEdge(event->pos())) {
        resizing_ = true;
        pressHeight_ = heightMm_;
        pressPos_ = event->scenePos();
        event->accept();
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void BandItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!resizing_) {
        QGraphicsItem::mouseMoveEvent(event);
        return;
    }
    // The press height plus the drag distance in mm, snapped and kept at or above 0. For example,
    // from 20 mm a drag of 9 units down is 2.25 mm; 22.25 snaps to 22.5.
    const double height =
        qMax(0.0, SnapMm(pressHeight_ + (event->scenePos().y() - pressPos_.y()) / k));
    if (height != heightMm_) {
        prepareGeometryChange();
        heightMm_ = height;
        // Also changed in the caption copy, so the caption shows the new height during the drag.
        band_.height = height;
        QGraphicsItem::update();
    }
}

void BandItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!resizing_) {
        QGraphicsItem::mouseReleaseEvent(event);
        return;
    }
    resizing_ = false;
    // Only a real change is reported; the host records it as a change to the band at index_.
    if (heightMm_ != pressHeight_)
        host_->bandHeightEdited(index_, heightMm_);
}

// ---------------------------------------------------------------------------- ObjectItem

ObjectItem::ObjectItem(DesignerHost* host, const ReportObject& object, QGraphicsItem* parent)
    : QGraphicsItem(parent), host_(host) {
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    setObject(object);
}

// The position comes from the rectangle's top-left corner in scene units, and the size stays in
// object_.rect. prepareGeometryChange comes first because the bounds follow the size.
void ObjectItem::setObject(const ReportObject& object) {
    prepareGeometryChange();
    object_ = object;
    setPos(object.rect.topLeft() * k);
    update();
}

QRectF ObjectItem::currentRectMm() const {
    // During a move drag only pos() changes and object_.rect keeps its press value, so the
    // position is read from the item.
    return QRectF(pos() / k, object_.rect.size());
}

// For a line the width or height may be negative, running up or left; callers normalize where they
// need a plain box.
QRectF ObjectItem::localRect() const {
    return QRectF(0, 0, object_.rect.width() * k, object_.rect.height() * k);
}

QRectF ObjectItem::boundingRect() const {
    const double m = kHandle;
    return localRect().normalized().adjusted(-m, -m, m, m);
}

// Lines get 0.8 mm of margin on each side for hit testing. Once selected, the shape grows by one
// handle, so handles lying outside the rectangle can still be clicked.
QPainterPath ObjectItem::shape() const {
    QPainterPath path;
    QRectF r = localRect().normalized();
    if (object_.kind == ObjectKind::Line)
        r = r.adjusted(-0.8 * k, -0.8 * k, 0.8 * k, 0.8 * k); // a thin line is still easy to hit
    path.addRect(isSelected() ? r.adjusted(-kHandle, -kHandle, kHandle, kHandle) : r);
    return path;
}

// A line has two handles at its actual end points, not normalized, so handle 0 is the start and
// handle 1 the end. Other kinds have eight handles clockwise from the top left, in the order that
// resizeTo and the cursor table use.
QList<QPointF> ObjectItem::handlePoints() const {
    const QRectF r = localRect();
    if (object_.kind == ObjectKind::Line)
        return {r.topLeft(), r.bottomRight()};
    const QRectF n = r.normalized();
    return {n.topLeft(),    QPointF(n.center().x(), n.top()),    n.topRight(),
            QPointF(n.right(), n.center().y()), n.bottomRight(), QPointF(n.center().x(), n.bottom()),
            n.bottomLeft(), QPointF(n.left(), n.center().y())};
}

int ObjectItem::handleAt(const QPointF& pos) const {
    // Unselected items have no handles, so a press on an unselected item always moves it and never
    // resizes it.
    if (!isSelected())
        return -1;
    const QList<QPointF> points = handlePoints();
    for (int i = 0; i < points.size(); ++i) {
        // The hit box is 1.4 times the drawn square (about 7.3 units); where boxes overlap, the
        // lowest index wins.
        QRectF box(0, 0, kHandle * 1.4, kHandle * 1.4);
        box.moveCenter(points[i]);
        if (box.contains(pos))
            return i;
    }
    return -1;
}

void ObjectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF r = localRect();
    const QRectF n = r.normalized();
    painter->save();
    // A picture object with no image gets a grey placeholder with its name, drawn under whatever
    // PaintObject adds.
    if (object_.kind == ObjectKind::Picture && object_.image.isNull()) {
        painter->fillRect(n, QColor(0xf2, 0xf4, 0xf7));
        painter->setPen(QColor(0x88, 0x90, 0x99));
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        // The font is a third of the box height, clamped between 2 and 3 mm: a 20 mm box gets 3 mm
        // (12 px), and a 4 mm box gets 2 mm (8 px).
        font.setPixelSize(int(qMax(2.0, qMin(n.height() / k / 3, 3.0)) * k));
        painter->setFont(font);
        painter->drawText(n, Qt::AlignCenter | Qt::TextWordWrap,
                          QStringLiteral("图片\n%1").arg(object_.name));
    }
    // Lines get the unnormalized rectangle so their direction is kept; all other kinds get the
    // normalized one.
    PaintObject(*painter, object_, object_.kind == ObjectKind::Line ? r : n, object_.text,
                object_.image, k);
    painter->restore();
    const bool framed = object_.kind == ObjectKind::Rect || object_.kind == ObjectKind::Line ||
                        object_.frame == FrameAll;
    // Objects without a full frame get a faint dotted outline, so empty or borderless objects can
    // still be found on the page.
    if (!framed) {
        painter->setPen(QPen(QColor(0xb0, 0xb6, 0xbe), 0, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(n);
    }
    if (isSelected()) {
        painter->setPen(QPen(kSelection, 0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        // A selected line shows only its two end handles, without the dashed box.
        if (object_.kind != ObjectKind::Line)
            painter->drawRect(n);
        painter->setPen(QPen(Qt::white, 0));
        painter->setBrush(kSelection);
        for (const QPointF& p : handlePoints()) {
            QRectF box(0, 0, kHandle, kHandle);
            box.moveCenter(p);
            painter->drawRect(box);
        }
    }
}

void ObjectItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    const int handle = handleAt(event->pos());
    if (handle < 0) {
        setCursor(Qt::SizeAllCursor);
    } else if (object_.kind == ObjectKind::Line) {
        setCursor(Qt::CrossCursor);
    } else {
        // Indexed by handle: the top-left and bottom-right corners (0, 4) use the falling
        // diagonal, and the top-right and bottom-left corners (2, 6) use the rising one.
        static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                 Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor};
        setCursor(shapes[handle]);
    }
    QGraphicsItem::hoverMoveEvent(event);
}

void ObjectItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    // Found before the base press, which may change the selection; handleAt only finds handles on
    // an item that was already selected.
    handle_ = handleAt(event->pos());
    QGraphicsItem::mousePressEvent(event); // selection
    pressed_ = true;
    changed_ = false;
    pressScenePos_ = event->scenePos();
    pressRect_ = object_.rect;
    startPositions_.clear();
    // A move drags the whole selection: each selected ObjectItem's starting position is recorded.
    // This item is added explicitly so it moves even when it is not among the selected items.
    if (handle_ < 0 && scene()) {
        for (QGraphicsItem* item : scene()->selectedItems())
            if (item->type() == ObjectItem::Type)
                startPositions_.insert(static_cast<ObjectItem*>(item), item->pos());
        startPositions_.insert(this, pos());
    }
    event->accept();
}

void ObjectItem::resizeTo(const QPointF& scenePos) {
    // The delta is always taken from the press point and applied to pressRect_, so snapping never
    // accumulates over many move events.
    const QPointF delta = (scenePos - pressScenePos_) / k;
    const double dx = SnapMm(delta.x());
    const double dy = SnapMm(delta.y());
    QRectF r = pressRect_;
    if (object_.kind == ObjectKind::Line) {
        // A line's end points move freely and may cross, flipping the rectangle's direction.
        if (handle_ == 0) {
            r.setTopLeft(r.topLeft() + QPointF(dx, dy));
        } else {
            r.setBottomRight(r.bottomRight() + QPointF(dx, dy));
        }
    } else {
        // handles: 0 top left, 1 top, 2 top right, 3 right, 4 bottom right, 5 bottom,
        // 6 bottom left, 7 left
        double left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
        // Moved edges cannot pass the opposite edge, so a box can shrink to 0 but never flip. For
        // example, from (2, 1, 40, 6), dragging handle 3 left by 50 mm gives right = max(42 - 50,
        // 2) = 2, which is width 0.
        if (handle_ == 0 || handle_ == 6 || handle_ == 7)
            left = qMin(left + dx, right);
        if (handle_ == 2 || handle_ == 3 || handle_ == 4)
            right = qMax(right + dx, left);
        if (handle_ == 0 || handle_ == 1 || handle_ == 2)
            top = qMin(top + dy, bottom);
        if (handle_ == 4 || handle_ == 5 || handle_ == 6)
            bottom = qMax(bottom + dy, top);
        r = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    // No change leaves changed_ as it was, so a handle click without movement is treated as a
    // plain click.
    if (r == object_.rect)
        return;
    prepareGeometryChange();
    object_.rect = r;
    // The top-left corner can move, for example with handles 0, 1, 6 and 7.
    setPos(r.topLeft() * k);
    changed_ = true;
    update();
}

void ObjectItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressed_)
        return;
    if (handle_ >= 0) {
        resizeTo(event->scenePos());
        return;
    }
    const QPointF delta = (event->scenePos() - pressScenePos_) / k;
    // The step is snapped in mm and then turned back into scene units: a drag of 7 units is 1.75
    // mm, which snaps to 2.0 mm, or 8 units.
    const QPointF step(SnapMm(delta.x()) * k, SnapMm(delta.y()) * k);
    for (auto it = startPositions_.cbegin(); it != startPositions_.cend(); ++it) {
        const QPointF target = it.value() + step;
        if (it.key()->pos() != target) {
            it.key()->setPos(target);
            changed_ = true;
        }
    }
}

void ObjectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    const bool changed = changed_;
    pressed_ = false;
    changed_ = false;
    handle_ = -1;
    startPositions_.clear();
    // The base release is skipped after a drag, so its selection handling cannot change the
    // selection of the items that were just moved.
    if (!changed)
        QGraphicsItem::mouseReleaseEvent(event); // a plain click: selection rules
    // Called last, after the press state is reset, because the host reads every item's current
    // rectangle.
    if (changed)
        host_->objectGeometryEdited();
}

void ObjectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        host_->objectDoubleClicked(object_.name);
    // Accepted for any button, so a double click never goes on to the default handling.
    event->accept();
}

} // namespace report
