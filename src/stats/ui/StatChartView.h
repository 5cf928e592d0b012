#pragma once
#include "stats/StatResults.h"

#include <QChartView>
#include <QVector>
#include <optional>

class QAbstractSeries;
class QBarCategoryAxis;
class QValueAxis;
class StatChartMarks;

// The statistics chart (dbcht1): one series of the chosen kind, one point per result row in
// the rows' order, every point in its own colour (a palette taken in turn, as chart components
// colour each point) and its value shown as a mark with a callout line. Starts as an empty bar
// series with an empty title.
class StatChartView : public QChartView {
    Q_OBJECT
public:
    explicit StatChartView(QWidget* parent = nullptr);
    ~StatChartView() override;

    // Long results are drawn with their first kMaxPoints rows; the axis says so.
    static constexpr int kMaxPoints = 1000;
    // Up to this many points every point is named on the axis (or in the pie's legend); more
    // would only overlap, so the axis then names the first and the last.
    static constexpr int kNamedPoints = 40;

    // Chart display of a run: both titles to `title`, the series to `kind` (unchanged when
    // nothing), the points of the run.
    void showResult(const QString& title, std::optional<StatChartKind> kind,
                    const QVector<StatChartPoint>& points);
    // No points and no titles; the kind stays.
    void clear();

    StatChartKind kind() const { return kind_; }
    QAbstractSeries* series() const { return series_; }
    QString seriesTitle() const { return seriesTitle_; }
    const QVector<StatChartPoint>& points() const { return points_; } // as drawn
    int resultRowCount() const { return resultRows_; }
    static QColor pointColor(int index);

private:
    void rebuild();
    void buildBars();
    void buildPie();
    void buildXY();
    void attachAxes();

public:
    // Under a long chart: the first and last point's names, and how many rows were left out.
    QString rangeNote() const;

private:
    StatChartKind kind_ = StatChartKind::Bar;
    QAbstractSeries* series_ = nullptr;
    QString seriesTitle_;
    QVector<StatChartPoint> points_;
    int resultRows_ = 0;
    StatChartMarks* marks_ = nullptr;
    // The axes stay for the chart's life; each run gives them new categories and a range.
    QBarCategoryAxis* categoryAxis_ = nullptr;
    QValueAxis* valueAxis_ = nullptr;
};
