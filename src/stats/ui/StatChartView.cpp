/*
 * Shows one list of labelled values as a bar, pie, line, area or point chart, with a value callout
 * above each point drawn by a separate scene item. showResult keeps the first kMaxPoints points
 * and the full row count. rebuild then drops the old series, builds one for the current kind and
 * sets the visibility of the axes and legend. The two axes are created once and attached to each
 * new series. StatChartMarks reads the view's points, series and kind on every paint, and is
 * refreshed after each rebuild and each change of the plot area.
 */
#include "stats/ui/StatChartView.h"

#include "stats/StatFormat.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QGraphicsItem>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QScatterSeries>
#include <QSet>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {
const QColor kPalette[] = {
    QColor(0xE5, 0x39, 0x35), QColor(0x43, 0xA0, 0x47), QColor(0xFB, 0xC0, 0x2D),
    QColor(0x1E, 0x88, 0xE5), QColor(0x8E, 0x24, 0xAA), QColor(0x00, 0xAC, 0xC1),
    QColor(0xF4, 0x51, 0x1E), QColor(0x7C, 0xB3, 0x42), QColor(0x39, 0x49, 0xAB),
    QColor(0xD8, 0x1B, 0x60), QColor(0x6D, 0x4C, 0x41), QColor(0x00, 0x89, 0x7B),
    QColor(0xFF, 0x8F, 0x00), QColor(0x54, 0x6E, 0x7A), QColor(0xC0, 0xCA, 0x33),
    QColor(0x5E, 0x35, 0xB1)};
// Element count of the palette; pointColor cycles through it by index modulo this count.
constexpr int kPaletteSize = int(sizeof kPalette / sizeof kPalette[0]);

// Rounds to cents and formats like the grid's amounts.
QString valueText(double value) {
    return CentsText(AmountToCents(value));
}
} // namespace

// The value marks of bar, line, area and point charts, painted in one item: a short callout
// line from the point and the value in a small box. A mark that would cover the one before it
// is left out, so dense charts stay readable. On area charts it also draws the coloured points.
class StatChartMarks : public QGraphicsItem {
public:
    // The high Z value draws the marks above chart items with a lower Z.
    explicit StatChartMarks(StatChartView* view) : view_(view) { setZValue(1000); }

    // prepareGeometryChange comes before update because boundingRect follows the chart's current
    // rectangle.
    void refresh() {
        prepareGeometryChange();
        update();
    }
    QRectF boundingRect() const override {
        const QChart* chart = view_->chart();
        return chart ? chart->mapToScene(chart->rect()).boundingRect() : QRectF();
    }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        QChart* chart = view_->chart();
        QAbstractSeries* series = view_->series();
        const auto& points = view_->points();
        if (!chart || !series || points.isEmpty())
            return;
        painter->setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(chart->font());
        // The range note is drawn along the chart's bottom edge for every kind, pies included,
        // before pies return.
        const QString note = view_->rangeNote();
        if (!note.isEmpty()) {
            const QRectF area = chart->mapToScene(chart->rect()).boundingRect();
            painter->setPen(QColor(0x40, 0x40, 0x40));
            painter->drawText(QRectF(area.left(), area.bottom() - metrics.height() - 8,
                                     area.width(), metrics.height()),
                              Qt::AlignHCenter | Qt::AlignVCenter, note);
        }
        if (view_->kind() == StatChartKind::Pie)
            return;
        const QRectF plot = chart->mapToScene(chart->plotArea()).boundingRect();
        const bool dots = view_->kind() == StatChartKind::Area;
        // lastRight is the right edge of the last box drawn; a box starting within 2 px of it is
        // skipped. With 40 px boxes at x 100 and 130, the first spans 80 to 120, and the second
        // would start at 110, which is below 122, so it is skipped.
        qreal lastRight = -1e9;
        for (int i = 0; i < points.size(); ++i) {
            // Maps (index, value) through the series, matching the x positions that buildXY and
            // the bar categories use.
            const QPointF at =
                chart->mapToScene(chart->mapToPosition(QPointF(i, points[i].value), series));
            // Points more than a pixel outside the plot area get no mark.
            if (!plot.adjusted(-1, -1, 1, 1).contains(at))
                continue;
            if (dots) {
                painter->setPen(QPen(Qt::white, 1));
                painter->setBrush(StatChartView::pointColor(i));
                painter->drawEllipse(at, 4.5, 4.5);
            }
            const QString text = valueText(points[i].value);
            const QSizeF size(metrics.horizontalAdvance(text) + 6, metrics.height() + 2);
            const QPointF tip(at.x(), at.y() - 14);
            QRectF box(QPointF(tip.x() - size.width() / 2, tip.y() - size.height()), size);
            if (box.left() < lastRight + 2)
                continue;
            lastRight = box.right();
            painter->setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
            painter->drawLine(at, tip);
            painter->setBrush(QColor(0xFF, 0xFF, 0xE1));
            painter->drawRect(box);
            painter->setPen(Qt::black);
            painter->drawText(box, Qt::AlignCenter, text);
        }
    }

private:
    StatChartView* view_;
};

// The axes are owned by the chart and reused across rebuilds. The marks item lives in the view's
// scene and is refreshed whenever the plot area moves.
StatChartView::StatChartView(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("dbcht1"));
    setRenderHint(QPainter::Antialiasing);
    chart()->setTitle(QString());
    chart()->legend()->setAlignment(Qt::AlignRight);
    categoryAxis_ = new QBarCategoryAxis(chart());
    valueAxis_ = new QValueAxis(chart());
    valueAxis_->setLabelFormat(QStringLiteral("%.2f"));
    chart()->addAxis(categoryAxis_, Qt::AlignBottom);
    chart()->addAxis(valueAxis_, Qt::AlignLeft);
    marks_ = new StatChartMarks(this);
    scene()->addItem(marks_);
    connect(chart(), &QChart::plotAreaChanged, this, [this] { marks_->refresh(); });
    rebuild();
}

// Takes the marks item out of the scene before deleting it, so the scene no longer refers to it.
StatChartView::~StatChartView() {
    scene()->removeItem(marks_);
    delete marks_;
}

QColor StatChartView::pointColor(int index) {
    return kPalette[index % kPaletteSize];
}

// A nullopt kind keeps the current kind. resultRows_ keeps the full count so that rangeNote can
// say how many points were left out.
void StatChartView::showResult(const QString& title, std::optional<StatChartKind> kind,
                               const QVector<StatChartPoint>& points) {
    chart()->setTitle(title);
    seriesTitle_ = title;
    if (kind)
        kind_ = *kind;
    resultRows_ = points.size();
    points_ = points.mid(0, kMaxPoints);
    rebuild();
}

// Empties the chart but keeps its kind.
void StatChartView::clear() {
    showResult(QString(), std::nullopt, {});
}

void StatChartView::rebuild() {
    QChart* c = chart();
    // removeAllSeries deletes the old series, so series_ is reset before the build for the current
    // kind sets it again.
    c->removeAllSeries();
    series_ = nullptr;
    switch (kind_) {
    case StatChartKind::Bar:
        buildBars();
        break;
    case StatChartKind::Pie:
        buildPie();
        break;
    default:
        buildXY();
        break;
    }
    series_->setName(seriesTitle_);
    const bool pie = kind_ == StatChartKind::Pie;
    categoryAxis_->setVisible(!pie);
    valueAxis_->setVisible(!pie);
    // The legend shows only on pies with few enough points to be named.
    c->legend()->setVisible(pie && points_.size() <= kNamedPoints);
    marks_->refresh();
}

// One stacked series with up to a palette's worth of sets. Set k holds point i only when i mod
// sets is k and zero elsewhere, so each category shows a single bar coloured by its set. With 20
// points and 16 colours, points 0 and 16 both fall in set 0.
void StatChartView::buildBars() {
    auto* bars = new QStackedBarSeries;
    const int sets = std::min<int>(points_.size(), kPaletteSize);
    for (int k = 0; k < sets; ++k) {
        auto* set = new QBarSet(QString());
        set->setColor(pointColor(k));
        set->setBorderColor(pointColor(k).darker(130));
        for (int i = 0; i < points_.size(); ++i)
            set->append(i % sets == k ? points_[i].value : 0.0);
        bars->append(set);
    }
    bars->setBarWidth(0.6);
    series_ = bars;
    chart()->addSeries(bars);
    attachAxes();
}

// Slice sizes use absolute values because a slice cannot be negative, while the labels show the
// signed value. With more than kNamedPoints points, each slice's border takes its own colour.
void StatChartView::buildPie() {
    auto* pie = new QPieSeries;
    pie->setPieSize(0.7);
    const bool many = points_.size() > kNamedPoints;
    for (int i = 0; i < points_.size(); ++i) {
        auto* slice = pie->append(valueText(points_[i].value), std::abs(points_[i].value));
        slice->setColor(pointColor(i));
        if (many)
            slice->setBorderColor(pointColor(i));
        slice->setLabelPosition(QPieSlice::LabelOutside); // the arm is the callout line
    }
    series_ = pie;
    chart()->addSeries(pie);
    // Every slice shows its value; among many, those too thin to carry one are left bare.
    for (QPieSlice* slice : pie->slices())
        slice->setLabelVisible(!many || slice->percentage() >= 0.015);
    // The legend names the points; the slices show the values.
    const QList<QLegendMarker*> markers = chart()->legend()->markers(pie);
    // Legend markers follow slice order, so marker i takes point i's label.
    for (int i = 0; i < markers.size() && i < points_.size(); ++i)
        markers[i]->setLabel(points_[i].label);
}

// Point charts use a scatter series; line and area charts use a line series. x is the point index,
// so points line up with the categories and the marks. Bar-less XY kinds colour each point from
// the palette, except area charts, whose edge is wrapped in an area series and whose dots
// StatChartMarks draws.
void StatChartView::buildXY() {
    QXYSeries* line = nullptr;
    if (kind_ == StatChartKind::Point) {
        auto* scatter = new QScatterSeries;
        scatter->setMarkerSize(14);
        scatter->setBorderColor(Qt::white);
        line = scatter;
    } else {
        line = new QLineSeries;
    }
    for (int i = 0; i < points_.size(); ++i)
        line->append(i, points_[i].value);
    if (kind_ != StatChartKind::Area) {
        for (int i = 0; i < points_.size(); ++i)
            line->setPointConfiguration(i, QXYSeries::PointConfiguration::Color, pointColor(i));
        if (kind_ == StatChartKind::Line) {
            line->setColor(QColor(0x54, 0x6E, 0x7A));
            line->setPointsVisible(true);
            line->setMarkerSize(9);
        }
        series_ = line;
    } else {
        // The cast holds because only the Point kind creates a scatter series.
        auto* area = new QAreaSeries(static_cast<QLineSeries*>(line));
        line->setParent(area); // an area series does not own its edge, and the chart only the area
        QColor fill = pointColor(3);
        fill.setAlpha(110);
        area->setBrush(fill);
        area->setPen(QPen(pointColor(3).darker(120), 2));
        series_ = area;
    }
    chart()->addSeries(series_);
    attachAxes();
}

// With too many points to name, the note gives the first and last labels. When points were cut, it
// adds how many are shown out of the total: 50 of 80 rows puts 50 and 80 in the message.
QString StatChartView::rangeNote() const {
    QString note;
    if (points_.size() > kNamedPoints)
        note = points_.first().label + QStringLiteral(" … ") + points_.last().label;
    if (resultRows_ > points_.size())
        note += QStringLiteral("（仅显示前 %1 项，共 %2 项）").arg(points_.size()).arg(resultRows_);
    return note;
}

void StatChartView::attachAxes() {
    const bool named = points_.size() <= kNamedPoints;
    QStringList labels;
    QSet<QString> used;
    for (int i = 0; i < points_.size(); ++i) {
        // The category axis refuses repeated labels: repeats get invisible padding.
        QString label = named ? points_[i].label : QString::number(i + 1);
        // Each repeat gains one more invisible character: three labels "A" become "A", "A" plus
        // one and "A" plus two.
        while (used.contains(label))
            label += QChar(0x200B);
        used.insert(label);
        labels << label;
    }
    categoryAxis_->clear();
    categoryAxis_->append(labels);
    categoryAxis_->setLabelsVisible(named);
    categoryAxis_->setLabelsAngle(points_.size() > 8 ? -60 : 0);

    // Starting both bounds at 0 keeps zero inside the value range.
    double low = 0, high = 0;
    for (const StatChartPoint& point : points_) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
    }
    high += (high - low) * 0.15; // room for the marks
    // All-zero values would give an empty range, so it becomes 0 to 1.
    if (high == low)
        high = low + 1;
    // About five steps of 1, 2, 2.5 or 5 times a power of ten.
    const double raw = (high - low) / 5;
    // For values 0 to 87: high becomes 100.05, raw 20.01, power 10 and step 25 (20.01 exceeds 20
    // but not 25). low stays 0, high becomes 125, and the axis has 6 ticks. When raw exceeds five
    // times power, step stays ten times power.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power * 10;
    for (const double factor : {1.0, 2.0, 2.5, 5.0})
        if (raw <= factor * power) {
            step = factor * power;
            break;
        }
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    valueAxis_->setRange(low, high);
    // Tick count is the number of steps plus one, so a tick falls at each multiple of the step.
    valueAxis_->setTickCount(int(std::lround((high - low) / step)) + 1);
    series_->attachAxis(categoryAxis_);
    series_->attachAxis(valueAxis_);
}
