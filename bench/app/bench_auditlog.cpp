// The 操作日志 screen on a school's database, one measurement per process (so every figure is a
// first use):
//
//   build/bench/bench_auditlog <app folder> open          the screen shown with its default range
//   build/bench/bench_auditlog <app folder> year          then 查询 for the last 365 days
//   build/bench/bench_auditlog <app folder> all           then 查询 for the whole log
//   build/bench/bench_auditlog <app folder> export        then 导出Html of the whole log
//   build/bench/bench_auditlog <app folder> complete      adds what the delivered schema has
//                                                         (indexes) to the folder's database
//   build/bench/bench_auditlog <app folder> server <socket folder:port> <database> <user>
//                                                         points the folder at a server database
//                                                         (no password)
//
// The app folder is used as it is (copy a school's folder first: opening it may write). A
// figure is the time from the construction or the click until the grid has painted, with the
// rows the grid holds and the peak memory of the process. With BENCH_AUDITLOG_SHOT=<file.png>
// the opened screen is saved as a picture.
#include "TestSupport.h"
#include "app/Session.h"
#include "app/ui/TfrmAuditLog.h"
#include "maintenance/DatabaseCompletion.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <cstdio>
#include <sys/resource.h>

namespace {

long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Lets the grid lay itself out and paint, as the event loop does after a click.
void settle(QWidget& window) {
    QApplication::processEvents();
    window.repaint();
    QApplication::processEvents();
}

void report(const char* what, double ms, const TfrmAuditLog& screen) {
    std::printf("%-8s %9.1f ms  rows in grid %7d  %s  peak %ld MB\n", what, ms,
                screen.grid->model()->rowCount(), qPrintable(screen.lblCount->text()), peakRssMb());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_auditlog <app folder> open|year|all|export|complete\n");
        return 2;
    }
    AppPaths::setAppDir(QString::fromLocal8Bit(argv[1]));
    const QString mode = QString::fromLatin1(argv[2]);
    DialogRecorder dialogs;
    if (mode == QLatin1String("server") && argc == 6) {
        const QString config = AppPaths::configFile();
        const QString section = DbEngine::kPostgreSql;
        WriteIniString(QStringLiteral("Database"), QStringLiteral("Kind"), section, config);
        WriteIniString(section, QStringLiteral("DataSource"), QString::fromLocal8Bit(argv[3]),
                       config);
        WriteIniString(section, QStringLiteral("Database"), QString::fromLocal8Bit(argv[4]),
                       config);
        WriteIniString(section, QStringLiteral("UserID"), QString::fromLocal8Bit(argv[5]), config);
        return 0;
    }
    if (mode == QLatin1String("complete")) {
        QString error;
        const auto plan = DatabaseCompletion::PlanFor(AppPaths::databaseFile());
        const bool done = DatabaseCompletion::Apply(AppPaths::databaseFile(), plan, &error);
        std::printf("%s %s %s\n",
                    done ? "completed:" : "failed:", qPrintable(plan.added.join(u' ')),
                    qPrintable(error));
        return done ? 0 : 1;
    }
    Session::set(QStringLiteral("admin"), QStringLiteral("管理员"));

    QElapsedTimer timer;
    timer.start();
    TfrmAuditLog screen;
    screen.show();
    settle(screen);
    report("open", timer.nsecsElapsed() / 1e6, screen);
    if (const QByteArray shot = qgetenv("BENCH_AUDITLOG_SHOT"); !shot.isEmpty())
        screen.grab().save(QString::fromLocal8Bit(shot)); // to look at the grid
    if (mode == QLatin1String("open"))
        return 0;

    const QDate today = Clock::now().date();
    screen.deFrom->setDate(mode == QLatin1String("year") ? today.addDays(-365) : QDate(2000, 1, 1));
    screen.deTo->setDate(today);
    timer.restart();
    screen.btnQuery->click();
    settle(screen);
    report(qPrintable(mode), timer.nsecsElapsed() / 1e6, screen);
    if (mode != QLatin1String("export"))
        return 0;

    dialogs.fileAnswers.enqueue(QDir::temp().filePath(QStringLiteral("bench_auditlog.html")));
    timer.restart();
    screen.btnExportHtml->click();
    report("export", timer.nsecsElapsed() / 1e6, screen);
    std::printf("%s\n", qPrintable(dialogs.lastText()));
    return 0;
}
