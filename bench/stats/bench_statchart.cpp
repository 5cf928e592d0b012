// The statistics chart with long results: time to show each chart kind with 100 and with the
// most points drawn (StatChartView::kMaxPoints), painted. STAT_SCREENSHOT_DIR keeps pictures.
#include "stats/ui/StatChartView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace {
// Keeps dispatching queued events until ms milliseconds have passed, so layout and paint work the
// chart queued can run before a picture is grabbed.
void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents();
}
} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, because the platform plugin is chosen when the application
    // starts; the bench then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString shots = qEnvironmentVariable("STAT_SCREENSHOT_DIR");
    StatChartView chart;
    chart.resize(1200, 600);
    chart.show();
    // The printed "drawn" figure is chart.points().size(), which can be smaller than the number of
    // rows passed in.
    for (int count : {100, 1000, 100000}) {
        QVector<StatChartPoint> points;
        // Points are 631 seconds apart from 2014-01-01 08:00, and values run from 1000.5 to
        // 4999.5: for example, i=1 gives 1000 + 7919 % 4000 + 0.5 = 1000 + 3919 + 0.5 = 4919.5.
        for (int i = 0; i < count; ++i)
            points.push_back({QDateTime(QDate(2014, 1, 1), QTime(8, 0))
                                  .addSecs(i * 631LL)
                                  .toString("yyyy-MM-dd HH:mm:ss"),
                              1000 + (i * 7919 % 4000) + 0.5});
        const std::pair<const char*, StatChartKind> kinds[] = {{"bar", StatChartKind::Bar},
                                                               {"pie", StatChartKind::Pie},
                                                               {"line", StatChartKind::Line},
                                                               {"area", StatChartKind::Area},
                                                               {"point", StatChartKind::Point}};
        for (const auto& [name, kind] : kinds) {
            double best = 1e18;
            // Best of three runs, so one run slowed by a busy machine does not set the figure.
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer timer;
                timer.start();
                chart.showResult("收据统计", kind, points);
                settle(0);
                chart.viewport()->repaint();
                // Dividing nanoseconds by 1e6 gives fractional milliseconds covering showResult
                // plus the forced repaint.
                best = std::min(best, timer.nsecsElapsed() / 1e6);
            }
            std::printf("chart %-6s result rows %7d  drawn %5lld  %8.1f ms\n", name, count,
                        qlonglong(chart.points().size()), best);
            // Pictures are saved only when STAT_SCREENSHOT_DIR is set, for example as
            // chart-bar-100.png; the 300 ms settle lets pending events run before the grab.
            if (!shots.isEmpty()) {
                settle(300);
                chart.grab().save(QStringLiteral("%1/chart-%2-%3.png").arg(shots, name).arg(count));
            }
        }
    }
    return 0;
}
