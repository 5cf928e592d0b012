#pragma once
#include "report/ReportModel.h"

#include <QGraphicsItem>
#include <QHash>

// The designer's scene: one strip per band (a caption bar above a white area whose bottom
// edge can be dragged), and the band's objects as children of its strip. Scene units are
// kSceneUnitsPerMm per millimetre.
namespace report {

inline constexpr double kSceneUnitsPerMm = 4.0;
inline constexpr double kGridMm = 0.5;        // mouse moves and resizes snap to this step
inline constexpr double kBandCaptionMm = 5.0; // the caption bar above each band

double SnapMm(double mm);

// What the items report to the designer when the user is done with the mouse.
class DesignerHost {
public:
    virtual ~DesignerHost() = default;
    virtual void objectGeometryEdited() = 0;
    virtual void bandHeightEdited(int band, double heightMm) = 0;
    virtual void objectDoubleClicked(const QString& name) = 0;
};

class BandItem : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };
    BandItem(DesignerHost* host, int index, const Band& band, double widthMm, double shownHeightMm);
    int type() const override { return Type; }
    int index() const { return index_; }
    const QString& name() const { return name_; }
    void update(const Band& band, double widthMm, double shownHeightMm);
    double shownHeightMm() const { return heightMm_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool onBottomEdge(const QPointF& pos) const;
    QString caption() const;

    DesignerHost* host_;
    int index_;
    QString name_;
    Band band_; // without objects: what the caption shows
    double widthMm_;
    double heightMm_;
    bool resizable_;
    bool resizing_ = false;
    double pressHeight_ = 0;
    QPointF pressPos_;
};

class ObjectItem : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };
    ObjectItem(DesignerHost* host, const ReportObject& object, QGraphicsItem* parent);
    int type() const override { return Type; }
    const ReportObject& object() const { return object_; }
    void setObject(const ReportObject& object);
    // The rectangle as the item stands now (after a drag not yet committed), in mm.
    QRectF currentRectMm() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF localRect() const; // the object's rectangle in item units (may be flipped for lines)
    QList<QPointF> handlePoints() const;
    int handleAt(const QPointF& pos) const;
    void resizeTo(const QPointF& scenePos);

    DesignerHost* host_;
    ReportObject object_;
    int handle_ = -1;
    bool pressed_ = false;
    bool changed_ = false;
    QPointF pressScenePos_;
    QRectF pressRect_;
    QHash<ObjectItem*, QPointF> startPositions_;
};

} // namespace report
