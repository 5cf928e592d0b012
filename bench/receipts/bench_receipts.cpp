// Receipt desk timings on a large database: storing a 40-line receipt, one student-lookup
// keystroke, one course-item search keystroke, and loading the whole receipt list into its
// model. Each beside the same statements run by the sqlite3 command line on the same file.
//
//   build/bench/bench_receipts [receipts=100000] [copy-of-the-database.db]
//
// With a second argument the seeded database is copied there at the end, for timing the
// sqlite3 command line by hand.
//
// Seeds 100,000 receipts with 400,000 lines, 50,000 students and 10,000 course items into a
// temporary copy of the delivered Data folder.
#include "ReceiptBenchSqliteSink.h"
#include "TestSupport.h"
#include "receipts/Money.h"
#include "receipts/ProductSearch.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptStore.h"
#include "receipts/StudentLookup.h"
#include "storage/AppPaths.h"
#include "storage/IniHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

// CPU time (user + system) of this process and of its finished children, in ms. The machine
// is shared, so CPU time is the steadier figure; wall time is printed too.
double ownCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
double childrenCpuMs() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// One measurement: wall and CPU milliseconds.
struct Sample {
    double wall = 0, cpu = 0;
};
class Stopwatch {
public:
    explicit Stopwatch(bool children = false) : children_(children) { restart(); }
    void restart() {
        cpu0_ = children_ ? childrenCpuMs() : ownCpuMs();
        wall_.start();
    }
    Sample sample() const {
        return {wall_.nsecsElapsed() / 1e6, (children_ ? childrenCpuMs() : ownCpuMs()) - cpu0_};
    }

private:
    bool children_;
    double cpu0_ = 0;
    QElapsedTimer wall_;
};

double median(QVector<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// One sqlite3 command-line run, output thrown away.
Sample cliRun(const QString& db, const QString& sql, bool viaStdin = false) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    Stopwatch t(true);
    if (viaStdin) {
        p.start("sqlite3", {db});
        p.write(sql.toUtf8());
        p.closeWriteChannel();
    } else {
        p.start("sqlite3", {db, sql});
    }
    p.waitForFinished(-1);
    return t.sample();
}

Sample medianOf(const QVector<Sample>& samples) {
    QVector<double> wall, cpu;
    for (const Sample& s : samples) {
        wall << s.wall;
        cpu << s.cpu;
    }
    return {median(wall), median(cpu)};
}

Sample cliMedian(const QString& db, const QStringList& sqls, bool viaStdin = false) {
    QVector<Sample> times;
    for (const QString& sql : sqls)
        times << cliRun(db, sql, viaStdin);
    return medianOf(times);
}

Sample g_cliStart;

void report(const char* what, const QVector<Sample>& ours, const Sample& cli) {
    const Sample o = medianOf(ours);
    std::printf("%-40s ours wall %7.2f cpu %7.2f ms | sqlite3 CLI wall %7.2f cpu %7.2f ms "
                "(start-up %.2f / %.2f)\n",
                what, o.wall, o.cpu, cli.wall, cli.cpu, g_cliStart.wall, g_cliStart.cpu);
}
void reportOurs(const char* what, const QVector<Sample>& ours) {
    const Sample o = medianOf(ours);
    std::printf("%-40s ours wall %7.2f cpu %7.2f ms\n", what, o.wall, o.cpu);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int receipts = argc > 1 ? QString(argv[1]).toInt() : 100000;
    TestAppFolder folder;
    DialogRecorder dialogs;
    const QString db = AppPaths::databaseFile();
    QElapsedTimer seeding;
    seeding.start();
    ReceiptBenchData::seedFile(db, receipts, 50000, 10000);
    std::printf("seeded %d receipts, %d lines, 50000 students, 10000 course items in %.1f s "
                "(%.0f MB)\n",
                receipts, receipts * 4, seeding.elapsed() / 1000.0, QFile(db).size() / 1048576.0);
    std::printf("medians; CLI figures are whole sqlite3 processes, their start-up shown apart\n");
    g_cliStart = cliMedian(db, QStringList(7, "select 1"));
    Stopwatch t;

    // Storing a 40-line receipt: check, number test, header + 40 lines in one transaction,
    // commit, running number advanced in the settings file.
    WriteIniString("Main", "ReceiptNOPreCustom", "B", kConfigIni);
    WriteIniString("Main", "ReceiptNOBeginNum", "0000001", kConfigIni);
    QVector<Sample> store;
    for (int i = 0; i < 15; ++i) {
        const ReceiptDraft d = ReceiptBenchData::fortyLineDraft(GetNewReceiptNO());
        t.restart();
        const StoreResult r = StoreNewReceipt(d);
        store << t.sample();
        if (!r.stored) {
            std::printf("store failed: %s\n", qPrintable(dialogs.lastText()));
            return 1;
        }
    }
    QStringList storeScripts;
    for (int i = 0; i < 15; ++i)
        storeScripts << ReceiptBenchData::storeScript(
            ReceiptBenchData::fortyLineDraft(QStringLiteral("C%1").arg(i)));
    report("store a 40-line receipt", store, cliMedian(db, storeScripts, true));
    QVector<Sample> advance;
    for (int i = 0; i < 15; ++i) {
        t.restart();
        IncReceiptNOBeginNum();
        GetNewReceiptNO();
        advance << t.sample();
    }
    reportOurs("  of which the running number (INI)", advance);

    // Student lookup: typing student numbers and names, one query per keystroke.
    QStringList keystrokes;
    for (const QString& whole : {QStringLiteral("S012345"), QStringLiteral("S049999"),
                                 QStringLiteral("王伟"), QStringLiteral("李芳娜")})
        for (int n = 1; n <= whole.size(); ++n)
            keystrokes << whole.left(n);
    QVector<Sample> lookup;
    int found = 0;
    for (int round = 0; round < 5; ++round)
        for (const QString& k : keystrokes) {
            t.restart();
            found += LookupStudent(k).student ? 1 : 0;
            lookup << t.sample();
        }
    QStringList lookupSql;
    for (const QString& k : keystrokes)
        lookupSql << QStringLiteral("select * from vb_Student a where a.StudentCardNo = '%1' or "
                                    "a.StudentName = '%1'")
                         .arg(k);
    report("student lookup, one keystroke", lookup, cliMedian(db, lookupSql));

    // Course-item search: typing codes and names, one query per keystroke.
    const QStringList searches{"K", "KC", "KC0", "KC01", "钢", "钢琴", "钢琴课", "999", "级"};
    QVector<Sample> search;
    int rows = 0;
    for (int round = 0; round < 5; ++round)
        for (const QString& text : searches) {
            t.restart();
            rows += FindProducts(text)->size();
            search << t.sample();
        }
    // The same statement for the command-line tool, the pattern written in.
    auto literalSearch = [](const QString& text) {
        const ProductSearchStatement statement = SearchProductsStatement(text);
        return ReceiptBenchData::withValuesWritten(statement.sql, statement.binds);
    };
    QStringList searchSql;
    for (const QString& text : searches)
        searchSql << literalSearch(text);
    report("course-item search, one keystroke", search, cliMedian(db, searchSql));
    QVector<Sample> everything;
    int all = 0;
    for (int round = 0; round < 5; ++round) {
        t.restart();
        all = FindProducts(QString())->size();
        everything << t.sample();
    }
    report("course-item search, all 10000 items", everything,
           cliMedian(db, QStringList(5, SearchProductsStatement(QString()).sql)));

    // The receipt list with "全部单据": the select and the model's data for a first screen.
    QVector<Sample> list;
    int listed = 0;
    for (int round = 0; round < 5; ++round) {
        auto* model = new ReceiptListModel;
        t.restart();
        listed = model->load(ReceiptListRange::All);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < model->columnCount(); ++c)
                model->data(model->index(r, c));
        list << t.sample();
        delete model;
    }
    report("receipt list, 全部单据 (query + model)", list,
           cliMedian(db, QStringList(5, ReceiptListSql(ReceiptListRange::All, QDateTime()))));
    ReceiptListModel model;
    model.load(ReceiptListRange::All);
    QVector<Sample> sortTotal, sortName;
    for (int round = 0; round < 3; ++round) {
        t.restart();
        model.sort(ReceiptListModel::ColTotal, Qt::DescendingOrder);
        sortTotal << t.sample();
        t.restart();
        model.sort(ReceiptListModel::ColStudentName, Qt::AscendingOrder);
        sortName << t.sample();
    }
    reportOurs("sort the list by 总金额", sortTotal);
    reportOurs("sort the list by 学生姓名", sortName);
    if (argc > 2) { // the full database, for timing the sqlite3 command line by hand
        QFile::remove(argv[2]);
        QFile::copy(db, argv[2]);
        std::printf("database copied to %s\n", argv[2]);
    }
    {
        t.restart();
        const bool deleted = DeleteReceipts(model.allKeys());
        const Sample s = t.sample();
        std::printf("%-40s ours wall %7.2f cpu %7.2f ms (%s)\n", "delete all listed receipts",
                    s.wall, s.cpu, deleted ? "one transaction" : "failed");
    }
    std::printf("(listed %d receipts; %d lookups found a student; %d course-item rows; %d items)\n",
                listed, found, rows, all);
    return dialogs.messages.isEmpty() ? 0 : 1;
}
