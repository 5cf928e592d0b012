// The receipt desk at a school's size: for each action the program's figure beside the sqlite3
// command line's on the same file and statement, their ratio, the first run and the median, and
// the peak memory of the whole process.
//
//   build/bench/bench_scale [receipts=100000] [runs=5] [only=text in the action's name]
//                           [rounds=3]
//
// With BENCH_SCALE_KEEP=<folder> set, the seeded app folder is copied there (for profiling one
// action by hand: bench_scale --child <folder> <receipts> <action number> <runs>; the command
// line's script of a run: bench_scale --cli-sql <receipts> <action number> <run>).
// Seeds N receipts of four lines, N/2 students and N/10 course items (ReceiptBenchData) into a
// temporary copy of the delivered Data folder, plus one receipt of 40 lines. Every action of the
// program runs in a fresh process of this bench (so its first run is a first click, and its peak
// memory is its own), as many times as asked; the command line runs the same statements as
// whole sqlite3 processes. Our figure is the action inside the process; the command line's is
// its whole process, start-up included (shown on its own line).
#include "../receipts/ReceiptBenchSqliteSink.h"
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "masterdata/StudentStore.h"
#include "masterdata/ui/TfrmStudent.h"
#include "receipts/ProductSearch.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/SearchFileHelper.h"
#include "receipts/StudentLookup.h"
#include "receipts/ui/TfrmPrint.h"
#include "report/ReportRenderer.h"
#include "stats/StatResults.h"
#include "stats/StatStatements.h"
#include "stats/StatTableModel.h"
#include "storage/AppPaths.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

const QString kTemplate = QStringLiteral("A4纸张（自适应行数）");
const QString kBatchTemplate = QStringLiteral("二等分（自适应行数）");
constexpr int kBatch = 1000;

QString receiptNumber(int r) {
    return QStringLiteral("A%1").arg(r, 7, 10, QChar('0'));
}

double median(QVector<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

QString loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(' ', 0, 2)
                                          : QStringLiteral("?");
}

// One finished process: its wall time and its peak resident memory.
struct ProcessRun {
    double wallMs = 0, cpuMs = 0;
    long maxRssKb = 0;
    QByteArray output;
};

// Starts a program with its standard input from a file (or none) and its output in a file, and
// waits for it through wait4, which hands back that process's own peak memory.
ProcessRun runProcess(const QStringList& args, const QString& inputFile, const QString& outFile) {
    QList<QByteArray> bytes;
    for (const QString& a : args)
        bytes << a.toLocal8Bit();
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray in = inputFile.isEmpty() ? QByteArray("/dev/null") : inputFile.toLocal8Bit();
    const QByteArray out = outFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    ProcessRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.maxRssKb = usage.ru_maxrss;
        run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    run.wallMs = timer.nsecsElapsed() / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    QFile result(outFile);
    if (result.open(QIODevice::ReadOnly))
        run.output = result.readAll();
    return run;
}

// ---- the program's actions, run inside a child process ----------------------------------------

struct Action {
    const char* name;
    std::function<void()> run;
    // The statements of the action's run (0, 1, ...) for the sqlite3 command line.
    std::function<QString(int run)> cliSql;
    int runs = -1; // -1: as many as asked
    // What the program has done before the clerk can click (not timed); what it returns is
    // kept until the runs are over.
    std::function<std::shared_ptr<QWidget>()> prepare;
};

QString printStatements(const QString& receiptNO) {
    const QString n = SqlDialect::quote(receiptNO);
    return QStringLiteral(
               "select * from tb_PrintSetting where id = 1;\n"
               "select a.*, s.ID as aID, sc.Name as SchoolName, m.Name as MajorName, "
               "t.Name as TeacherName, st.Name as StudyTimeName, s.StudentCardNo as "
               "StudentCardNo, s.StudentName as StudentName, s.Sex as Sex, s.Phone as Phone, "
               "s.QQ as QQ, s.IDcard as IDcard, s.Addr as Addr from tb_ReceiptMain a "
               "left join tb_Student s on a.CardNo = s.StudentCardNo "
               "left join tb_School sc on sc.ID = s.SchoolID left join tb_Major m on m.ID = "
               "s.MajorID left join tb_Teacher t on t.ID = s.TeacherID left join tb_StudyTime st "
               "on st.ID = s.StudyTimeID where a.ReceiptNO = %1;\n"
               "select * from tb_ReceiptDetail where ReceiptNO = %1 order by ID;\n")
        .arg(n);
}

// A select with its values written in, for the command line.
QString literalStatement(const QString& sql, const QVariantList& binds) {
    return ReceiptBenchData::withValuesWritten(sql, binds) + QStringLiteral(";\n");
}

// What a clerk types into the student box: every keystroke looks the student up and lists the
// candidates under the box.
const QStringList kStudentTyping{"S012345", "S049999", "王伟", "李芳娜"};
// What a clerk types into the course-item search, one search per keystroke.
const QStringList kItemTyping{"KC01", "钢琴课", "999", "级"};

QStringList keystrokes(const QStringList& typed) {
    QStringList texts;
    for (const QString& whole : typed)
        for (int n = 1; n <= whole.size(); ++n)
            texts << whole.left(n);
    return texts;
}

// The program after a clerk has logged in: the receipt screen shown, with the print template
// chosen, and its start-up work done (the bench waits until its events have been handled).
std::shared_ptr<QWidget> openReceiptScreen() {
    Session::set(QStringLiteral("admin"), Permissions::kAdministrator);
    WriteIniInteger(QStringLiteral("Main"), QStringLiteral("ReceiptTemplateIndex"),
                    TemplateNames().indexOf(kTemplate), kConfigIni);
    auto screen = std::make_shared<TfrmPrint>();
    screen->resize(1280, 860);
    screen->show();
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return screen;
}

QVector<Action> actions(int receipts) {
    const QString middle = receiptNumber(receipts / 2);
    QVector<Action> list;
    list << Action{
        "store a 40-line receipt",
        [] {
            if (!StoreNewReceipt(ReceiptBenchData::fortyLineDraft(GetNewReceiptNO())).stored)
                std::fprintf(stderr, "the receipt was not stored\n");
        },
        [](int run) {
            return ReceiptBenchData::storeScript(
                ReceiptBenchData::fortyLineDraft(QStringLiteral("C%1").arg(run)));
        }};
    list << Action{"student box, 19 keystrokes (lookup + candidates each)",
                   [] {
                       for (const QString& text : keystrokes(kStudentTyping)) {
                           (void)LookupStudent(text);
                           (void)FindStudentCandidates(text);
                       }
                   },
                   [](int) {
                       QString sql;
                       for (const QString& text : keystrokes(kStudentTyping)) {
                           const StudentStatement lookup = StudentLookupStatement(text);
                           const StudentStatement candidates = StudentCandidatesStatement(text, 8);
                           sql += literalStatement(lookup.sql, lookup.binds) +
                                  literalStatement(candidates.sql, candidates.binds);
                       }
                       return sql;
                   }};
    list << Action{"course-item search, 12 keystrokes",
                   [] {
                       // The picker under the line: searched, its first rows shown.
                       ProductPickerModel picker;
                       for (const QString& text : keystrokes(kItemTyping)) {
                           picker.search(text);
                           for (int r = 0; r < std::min(12, picker.rowCount()); ++r)
                               for (int c = 0; c < picker.columnCount(); ++c)
                                   picker.data(picker.index(r, c));
                       }
                   },
                   [](int) {
                       QString sql;
                       for (const QString& text : keystrokes(kItemTyping)) {
                           const ProductSearchStatement statement = SearchProductsStatement(text);
                           sql += literalStatement(statement.sql, statement.binds);
                       }
                       return sql;
                   }};
    list << Action{"print data of one receipt", [middle] { (void)BuildReceiptReportData(middle); },
                   [middle](int) { return printStatements(middle); }};
    const auto printFortyLines = [] {
        QString error;
        RenderReceiptToPdf(QStringLiteral("R40"), kTemplate,
                           AppPaths::appDir() + QStringLiteral("/r40.pdf"), &error);
    };
    list << Action{"a 40-line receipt to PDF, bare process", printFortyLines,
                   [](int) { return printStatements(QStringLiteral("R40")); }};
    list << Action{"a 40-line receipt to PDF, receipt screen open", printFortyLines,
                   [](int) { return printStatements(QStringLiteral("R40")); }, -1,
                   openReceiptScreen};
    list << Action{"1,000 receipts to one PDF",
                   [] {
                       auto layout = std::make_shared<report::ReportTemplate>();
                       LoadReceiptTemplate(kBatchTemplate, *layout, nullptr);
                       report::ReportDocument document;
                       for (int r = 1; r <= kBatch; ++r)
                           document.append(layout, BuildReceiptReportData(receiptNumber(r)));
                       QString error;
                       report::RenderToPdf(
                           document, AppPaths::appDir() + QStringLiteral("/batch.pdf"), &error);
                   },
                   [](int) {
                       QString sql;
                       for (int r = 1; r <= kBatch; ++r)
                           sql += printStatements(receiptNumber(r));
                       return sql;
                   },
                   1};
    list << Action{"receipt list, 全部单据 (load + first screen)",
                   [] {
                       ReceiptListModel model;
                       model.load(ReceiptListRange::All);
                       for (int r = 0; r < 40; ++r)
                           for (int c = 0; c < model.columnCount(); ++c)
                               model.data(model.index(r, c));
                   },
                   [](int) { return ReceiptListSql(ReceiptListRange::All, QDateTime()) + ";\n"; }};
    list << Action{"student screen, first show",
                   [] {
                       TfrmStudent screen;
                       screen.resize(1200, 800);
                       screen.show();
                       QCoreApplication::processEvents();
                   },
                   [](int) { return QStringLiteral("select * from vb_Student;\n"); }};
    list << Action{"receipt statistics, no condition",
                   [] {
                       StatTableModel model(ReceiptStatColumns());
                       RunStatStatement(ReceiptStatStatementLines(StatConditionValues{}), model);
                       (void)ReceiptTotalsCaption(model.rowCount(), model.amountTotalCents(7));
                   },
                   [](int) {
                       return JoinSqlLines(ReceiptStatStatementLines(StatConditionValues{}).lines) +
                              ";\n";
                   }};
    return list;
}

double cpuNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// In the child: runs one action `runs` times; prints the wall and CPU milliseconds of each run.
int runChild(const QString& appDir, int receipts, int index, int runs) {
    AppPaths::setAppDir(appDir);
    DialogRecorder dialogs;
    const Action action = actions(receipts).value(index);
    if (!action.run)
        return 1;
    const std::shared_ptr<QWidget> prepared = action.prepare ? action.prepare() : nullptr;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuNowMs();
        action.run();
        std::printf("%.3f %.3f\n", timer.nsecsElapsed() / 1e6, cpuNowMs() - cpu);
    }
    for (const auto& m : dialogs.messages)
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
    return dialogs.messages.isEmpty() ? 0 : 1;
}

// ---- the parent: seeding, the table ------------------------------------------------------------

void seed(const QString& file, int receipts) {
    ReceiptBenchData::seedFile(file, receipts, std::max(1, receipts / 2),
                               std::max(1, receipts / 10));
    // The 40-line receipt, for student S000123 when there are that many.
    sqlite3* db = nullptr;
    ReceiptBenchData::check(sqlite3_open(file.toUtf8().constData(), &db), db, "open");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
        ReceiptBenchData::SqliteSink sink(db);
        const ReceiptDraft d = ReceiptBenchData::fortyLineDraft(QStringLiteral("R40"));
        int index = 0;
        for (const ReceiptLine& l : d.lines) {
            const QStringList digits = MoneyDigitColumns(l.amount);
            QStringList money;
            for (int m = 8; m >= 0; --m)
                money << digits[m];
            sink.line({++index, d.receiptNO, l.product, l.unit, l.price.toDouble(),
                       l.quantity.toDouble(), l.amount.toDouble(), l.remark, money});
        }
        sink.header({d.receiptNO, d.receiptDate.toString("yyyy-MM-dd HH:mm:ss"), d.cardNo,
                     d.payType, d.accountant, d.recheck, d.cashier, d.totalMoney.toDouble(),
                     d.totalMoneyBig, QString()});
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// CPU milliseconds (the machine is shared: CPU time is the steadier figure) of the runs of
// each round, and their walls. A round is one process of ours, or `runs` command-line processes.
struct Figures {
    QVector<double> firsts, times, walls;
    long maxRssKb = 0;

    double first() const { return median(firsts); }
    double typical() const { return median(times); }
    double wall() const { return median(walls); }
};

void addOurRound(Figures& f, const QString& self, const QString& appDir, int receipts, int index,
                 int runs) {
    const ProcessRun run =
        runProcess({self, QStringLiteral("--child"), appDir, QString::number(receipts),
                    QString::number(index), QString::number(runs)},
                   QString(), appDir + QStringLiteral("/child.out"));
    bool first = true;
    for (const QByteArray& line : run.output.split('\n'))
        if (const QList<QByteArray> w = line.split(' '); w.size() == 2) {
            if (first)
                f.firsts << w[1].toDouble();
            first = false;
            f.walls << w[0].toDouble();
            f.times << w[1].toDouble();
        }
    f.maxRssKb = std::max(f.maxRssKb, run.maxRssKb);
}

// Runs are numbered on from `firstRun` (a stored receipt takes a new number in each).
void addCliRound(Figures& f, const QString& db, const std::function<QString(int)>& sqlOfRun,
                 const QString& appDir, int runs, int firstRun = 0) {
    const QString script = appDir + QStringLiteral("/cli.sql");
    for (int i = 0; i < runs; ++i) {
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(sqlOfRun(firstRun + i).toUtf8());
        file.close();
        const ProcessRun run = runProcess({QStringLiteral("sqlite3"), db}, script,
                                          appDir + QStringLiteral("/cli.out"));
        if (i == 0)
            f.firsts << run.cpuMs;
        f.walls << run.wallMs;
        f.times << run.cpuMs;
        f.maxRssKb = std::max(f.maxRssKb, run.maxRssKb);
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 6 && QByteArray(argv[1]) == "--child")
        return runChild(QString::fromLocal8Bit(argv[2]), atoi(argv[3]), atoi(argv[4]),
                        atoi(argv[5]));
    if (argc == 5 && QByteArray(argv[1]) == "--cli-sql") {
        const Action action = actions(atoi(argv[2])).value(atoi(argv[3]));
        if (!action.cliSql)
            return 1;
        std::fputs(action.cliSql(atoi(argv[4])).toUtf8().constData(), stdout);
        return 0;
    }
    const int receipts = argc > 1 ? std::max(kBatch, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const int rounds = argc > 4 ? std::max(1, atoi(argv[4])) : 3;
    TestAppFolder folder;
    const QString db = AppPaths::databaseFile();
    std::printf("load average before seeding: %s\n", qPrintable(loadAverage()));
    QElapsedTimer seeding;
    seeding.start();
    seed(db, receipts);
    // Stored receipts are numbered B0000001, B0000002, ... beside the seeded A numbers.
    WriteIniString(QStringLiteral("Main"), QStringLiteral("ReceiptNOPreCustom"),
                   QStringLiteral("B"), kConfigIni);
    std::printf("seeded %d receipts (%d lines), %d students, %d course items and one 40-line "
                "receipt in %.1f s, %.0f MB\n",
                receipts, receipts * 4, receipts / 2, receipts / 10, seeding.elapsed() / 1000.0,
                QFileInfo(db).size() / 1048576.0);
    if (const QString keep = qEnvironmentVariable("BENCH_SCALE_KEEP"); !keep.isEmpty()) {
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), keep});
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), folder.appDir(), keep});
        std::printf("seeded folder copied to %s\n", qPrintable(keep));
    }
    Figures startUp;
    addCliRound(
        startUp, db, [](int) { return QStringLiteral("select 1;\n"); }, folder.appDir(), runs);
    std::printf("load average: %s; sqlite3 start-up alone: CPU first %.1f ms, median %.1f ms\n",
                qPrintable(loadAverage()), startUp.first(), startUp.typical());
    std::printf("CPU milliseconds; %d rounds, each one process of ours running the action %d "
                "times and then %d sqlite3 processes; first: the median of the rounds' first "
                "runs; median: of all runs; wall medians beside; peak memory is the largest "
                "whole process's\n\n",
                rounds, runs, runs);
    std::printf("| Action | ours first | ours median | sqlite3 first | sqlite3 median | ratio "
                "first | ratio median | wall ours / sqlite3 | peak memory ours / sqlite3 |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    const QString self = QCoreApplication::applicationFilePath();
    const QVector<Action> list = actions(receipts);
    for (int i = 0; i < list.size(); ++i) {
        if (!QString::fromUtf8(list[i].name).contains(only))
            continue;
        const int n = list[i].runs > 0 ? list[i].runs : runs;
        // Ours and the command line take turns, so a machine that slows down for a while
        // slows both.
        Figures o, c;
        for (int round = 0; round < rounds; ++round) {
            addOurRound(o, self, folder.appDir(), receipts, i, n);
            addCliRound(c, db, list[i].cliSql, folder.appDir(), n, round * n);
        }
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.2fx | %.2fx | %.0f / %.0f ms | %.0f / "
                    "%.0f MB |\n",
                    list[i].name, o.first(), o.typical(), c.first(), c.typical(),
                    c.first() > 0 ? o.first() / c.first() : 0.0,
                    c.typical() > 0 ? o.typical() / c.typical() : 0.0, o.wall(), c.wall(),
                    o.maxRssKb / 1024.0, c.maxRssKb / 1024.0);
        std::fflush(stdout);
    }
    std::printf("\nload average after: %s\n", qPrintable(loadAverage()));
    return 0;
}
