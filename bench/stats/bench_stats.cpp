// Statistics over a large database: receipt statistics over 100,000 receipts and sales
// statistics over 1,000,000 receipt lines, each beside the same statement run by the sqlite3
// command line on the same file, and exports of 100,000 rows to each format.
#include "TestSupport.h"
#include "stats/StatExport.h"
#include "stats/StatResults.h"
#include "stats/StatStatements.h"
#include "stats/StatTableModel.h"
#include "stats/ui/TfrmStatReceipt.h"
#include "stats/ui/TfrmStatSale.h"
#include "storage/AppPaths.h"
#include "storage/SqlDialect.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

namespace {

// 100,000 receipts with 10 lines each give the 1,000,000 detail rows that the sales statistics
// read.
constexpr int kReceipts = 100'000;
constexpr int kLinesPerReceipt = 10;
// Each timing reported is the best of five runs.
constexpr int kRuns = 5;

// SQLITE_DONE and SQLITE_ROW also count as success, so one check serves open, exec and step; any
// other code prints the connection's message and ends the process with status 1.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Writes through the SQLite C library in one transaction with the journal and syncing off; nothing
// here creates tables, so tb_ReceiptMain and tb_ReceiptDetail must already exist in the file, or
// the prepare fails and check exits.
void seed(const QString& file) {
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(file).constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr,
                       nullptr, nullptr),
          db);
    sqlite3_stmt* main = nullptr;
    sqlite3_stmt* line = nullptr;
    check(sqlite3_prepare_v2(db,
                             "insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, "
                             "Accountant, Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) "
                             "values(?,?,?,?,?,?,?,?,?,?)",
                             -1, &main, nullptr),
          db);
    check(sqlite3_prepare_v2(db,
                             "insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, "
                             "Price, Num, SubTotal, Remark) values(?,?,?,?,?,?,?,?)",
                             -1, &line, nullptr),
          db);
    const char* payTypes[] = {"现金", "微信", "支付宝", "银行卡", "转账"};
    const char* people[] = {"张三", "李四", "王五"};
    const char* units[] = {"课时", "期", "本"};
    const QDateTime start(QDate(2014, 1, 1), QTime(8, 0));
    // Each receipt's lines are inserted first, then its main row, whose TotalMoney is the sum of
    // those lines' price times quantity.
    for (int r = 0; r < kReceipts; ++r) {
        // ReceiptNO is SJ plus seven zero-padded digits, so r=42 gives SJ0000042; dates step 631
        // seconds, so 100,000 receipts cover about 63.1 million seconds, roughly two years.
        const QByteArray no = QStringLiteral("SJ%1").arg(r, 7, 10, QLatin1Char('0')).toUtf8();
        const QByteArray date =
            start.addSecs(qint64(r) * 631).toString("yyyy-MM-dd HH:mm:ss").toUtf8();
        double total = 0;
        for (int k = 0; k < kLinesPerReceipt; ++k) {
            // Worked example: r=1, k=2 gives item (7+26)%50=33, price 20+165=185 with no half for
            // an even k, num 1+(3%4)=4, and subtotal 740.
            const int item = (r * 7 + k * 13) % 50;
            const double price = 20 + item * 5 + (k % 2) * 0.5;
            const double num = 1 + (r + k) % 4;
            total += price * num;
            const QByteArray product = QStringLiteral("课程项目%1").arg(item).toUtf8();
            // The reset lets the prepared statement be stepped again; loop temporaries are bound
            // SQLITE_TRANSIENT so SQLite copies them, while literals use SQLITE_STATIC.
            sqlite3_reset(line);
            sqlite3_bind_int(line, 1, k + 1);
            sqlite3_bind_text(line, 2, no.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 3, product.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 4, units[item % 3], -1, SQLITE_STATIC);
            sqlite3_bind_double(line, 5, price);
            sqlite3_bind_double(line, 6, num);
            sqlite3_bind_double(line, 7, price * num);
            sqlite3_bind_text(line, 8, "", -1, SQLITE_STATIC);
            check(sqlite3_step(line), db);
        }
        sqlite3_reset(main);
        sqlite3_bind_text(main, 1, no.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(main, 2, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(main, 3, "S1", -1, SQLITE_STATIC);
        // The pay type cycles through five values, and the three people are rotated, so the
        // accountant, recheck and cashier differ on every receipt.
        sqlite3_bind_text(main, 4, payTypes[r % 5], -1, SQLITE_STATIC);
        sqlite3_bind_text(main, 5, people[r % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(main, 6, people[(r + 1) % 3], -1, SQLITE_STATIC);
        sqlite3_bind_text(main, 7, people[(r + 2) % 3], -1, SQLITE_STATIC);
        sqlite3_bind_double(main, 8, total);
        sqlite3_bind_text(main, 9, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(main, 10, "备注", -1, SQLITE_STATIC);
        check(sqlite3_step(main), db);
    }
    sqlite3_finalize(main);
    sqlite3_finalize(line);
    // ANALYZE after the commit gives the query planner statistics on the seeded tables.
    check(sqlite3_exec(db, "COMMIT; ANALYZE", nullptr, nullptr, nullptr), db);
    // These run after the commit, each in its own autocommit; each of the three tables gets the
    // same three names used on the receipts.
    for (const char* table : {"tb_Accountant", "tb_Recheck", "tb_Cashier"})
        for (const char* person : people)
            check(sqlite3_exec(db,
                               QStringLiteral("insert into %1(Name) values('%2')")
                                   .arg(table, person)
                                   .toUtf8()
                                   .constData(),
                               nullptr, nullptr, nullptr),
                  db);
    sqlite3_close(db);
}

// One run in milliseconds; what the run left to the event loop (freeing the earlier result)
// happens afterwards, untimed, as it does after the grid is shown.
double best1(const std::function<void()>& run) {
    QElapsedTimer timer;
    timer.start();
    run();
    const double ms = timer.nsecsElapsed() / 1e6;
    // Runs after the time is read, so deferred deletes and other work queued by run are not
    // counted.
    QCoreApplication::processEvents();
    return ms;
}

// Best of kRuns, in milliseconds.
double best(const std::function<void()>& run) {
    // Starting at 1e18 makes the first run's time the minimum.
    double fastest = 1e18;
    for (int i = 0; i < kRuns; ++i)
        fastest = std::min(fastest, best1(run));
    return fastest;
}

// The same statement through the sqlite3 command line, its rows printed to /dev/null.
double cliOnce(const QStringList& lines) {
    // The appended ';' and newline end the statement, so the shell runs it and then quits when its
    // input closes.
    const QString sql = JoinSqlLines(lines) + QStringLiteral(";\n");
    // A single timed run that includes starting the sqlite3 process; output goes to the null
    // device so printing is not measured, and waitForFinished(-1) waits without a time limit.
    return best1([&] {
        QProcess cli;
        cli.setStandardOutputFile(QProcess::nullDevice());
        cli.start(QStringLiteral("sqlite3"), {AppPaths::databaseFile()});
        cli.write(sql.toUtf8());
        cli.closeWriteChannel();
        cli.waitForFinished(-1);
    });
}

// Reference: the statement read through the SQLite C library into memory, no Qt SQL in between.
double rawMillis(const QStringList& lines) {
    // Each run opens its own read-only connection and copies every column of every row into
    // std::string, so the time includes those copies.
    const QByteArray sql = JoinSqlLines(lines).toUtf8();
    return best([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(AppPaths::databaseFile()).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        std::vector<std::string> cells;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = sqlite3_column_text(stmt, c);
                // A NULL column gives a null pointer and is stored as an empty string.
                cells.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    });
}

// Ours and the command line taken in turn, so a busy machine slows both alike; best of each.
std::pair<double, double> compare(const QStringList& lines, const std::function<void()>& ours) {
    // Each pass runs ours once and then the CLI once; the two minima are kept separately.
    double bestOurs = 1e18, bestCli = 1e18;
    for (int i = 0; i < kRuns; ++i) {
        bestOurs = std::min(bestOurs, best1(ours));
        bestCli = std::min(bestCli, cliOnce(lines));
    }
    return {bestOurs, bestCli};
}

// The ratio is ours divided by the CLI time, so 120 ms against 80 ms prints 1.50; a zero CLI time
// prints 0 rather than dividing.
void report(const char* what, int rows, double ours, double cli) {
    std::printf("%-46s rows %8d  ours %8.1f ms  sqlite3 CLI %8.1f ms  ratio %.2f\n", what, rows,
                ours, cli, cli > 0 ? ours / cli : 0.0);
}

StatConditionValues noConditions() {
    return StatConditionValues{};
}

// June 2014 with the receipt-date condition ticked; at 631 seconds per receipt that is about 4,100
// receipts.
StatConditionValues oneMonth() {
    StatConditionValues v;
    v.setTicked(StatCondition::ReceiptDate, true);
    v.begin = QDate(2014, 6, 1);
    v.end = QDate(2014, 6, 30);
    return v;
}

// Uses click() instead of setChecked so the screen reacts as it would to a user's click; every
// condition is then off, matching noConditions for the CLI comparison.
void untickAll(QWidget& screen) {
    for (QCheckBox* box : screen.findChildren<QCheckBox*>())
        if (box->isChecked())
            box->click();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestAppFolder folder;
    DialogRecorder dialogs;
    QElapsedTimer seeding;
    seeding.start();
    seed(AppPaths::databaseFile());
    // The size is the database file's bytes divided by 1e6.
    std::printf("seeded %d receipts, %d lines in %.1f s (%.0f MB)\n", kReceipts,
                kReceipts * kLinesPerReceipt, seeding.elapsed() / 1000.0,
                QFileInfo(AppPaths::databaseFile()).size() / 1e6);

    {
        // Where the time of a long receipt list goes.
        const StatStatement statement = ReceiptStatStatementLines(noConditions());
        const QStringList& lines = statement.lines;
        AdoQuery result;
        // The same AdoQuery is refilled on each run; the model and totals timings then work on the
        // last result.
        const double query = best([&] { RunStatStatement(statement, result); });
        StatTableModel model(ReceiptStatColumns());
        const double fill = best([&] { model.setResult(result); });
        const double totals = best([&] { model.amountTotalCents(7); });
        std::printf(
            "receipt statistics parts: query (GetQuery) %.1f ms, model %.1f ms, totals %.1f ms;"
            " the statement read by the SQLite C library alone %.1f ms\n",
            query, fill, totals, rawMillis(lines));
    }

    // Receipt statistics: statement, result set, model and totals (what the screen's run does).
    StatTableModel receiptModel(ReceiptStatColumns());
    // The CLI runs the same statement lines built from the conditions, so both sides read the same
    // rows.
    for (const auto& [name, conditions] :
         {std::pair{"receipt statistics, no condition", noConditions()},
          std::pair{"receipt statistics, one month", oneMonth()}}) {
        const StatStatement statement = ReceiptStatStatementLines(conditions); // nothing bound
        int rows = 0;
        // rows is captured by reference and set on every run, so after compare it holds the last
        // run's count.
        const auto [ours, cli] = compare(statement.lines, [&] {
            AdoQuery result;
            RunStatStatement(statement, result);
            receiptModel.setResult(result);
            // The caption's return value is not used; it is called so the timed work matches the
            // screen's run.
            ReceiptTotalsCaption(result.RecordCount(), receiptModel.amountTotalCents(7));
            rows = result.RecordCount();
        });
        report(name, rows, ours, cli);
    }

    StatTableModel saleModel(SaleStatColumns());
    for (const auto& [name, conditions] :
         {std::pair{"sales statistics, no condition", noConditions()},
          std::pair{"sales statistics, one month", oneMonth()}}) {
        const StatStatement statement = SaleStatStatementLines(conditions); // nothing bound
        int rows = 0;
        const auto [ours, cli] = compare(statement.lines, [&] {
            AdoQuery result;
            RunStatStatement(statement, result);
            saleModel.setResult(result);
            SaleTotalsCaption(result.RecordCount(), saleModel.amountTotalCents(8)); // the net column
            rows = result.RecordCount();
        });
        report(name, rows, ours, cli);
    }

    // The screens themselves, shown offscreen: the click of "统计" until the grid is painted.
    {
        TfrmStatReceipt screen;
        screen.resize(1200, 800);
        screen.show();
        untickAll(screen);
        // Grids are found by object name; if the screen's widget is renamed, findChild returns
        // null here.
        auto* grid = screen.findChild<QTableView*>(QStringLiteral("sgMain"));
        // The CLI reference uses the no-condition statement because untickAll cleared the screen's
        // boxes.
        const auto [ms, cli] = compare(ReceiptStatStatementLines(noConditions()).lines, [&] {
            screen.findChild<QPushButton*>(QStringLiteral("btnStat"))->click();
            // repaint paints the viewport synchronously, so the timing includes drawing the
            // visible rows.
            grid->viewport()->repaint();
        });
        report("receipt screen: click to painted grid", grid->model()->rowCount(), ms, cli);
        // After the first of the five runs the rows are already in this order, so the best figure
        // is for sorting rows already in place.
        const double sortMs = best([&] { grid->sortByColumn(7, Qt::DescendingOrder); });
        std::printf("%-46s rows %8d  %8.1f ms\n", "receipt screen: sort by amount",
                    grid->model()->rowCount(), sortMs);
        const double textSortMs = best([&] { grid->sortByColumn(4, Qt::AscendingOrder); });
        std::printf("%-46s rows %8d  %8.1f ms\n", "receipt screen: sort by a name column",
                    grid->model()->rowCount(), textSortMs);
    }
    {
        TfrmStatSale screen;
        screen.resize(1200, 800);
        screen.show();
        untickAll(screen);
        auto* grid = screen.findChild<QTableView*>(QStringLiteral("sg1"));
        const auto [ms, cli] = compare(SaleStatStatementLines(noConditions()).lines, [&] {
            screen.findChild<QPushButton*>(QStringLiteral("btnStat"))->click();
            grid->viewport()->repaint();
        });
        report("sales screen: click to painted grid", grid->model()->rowCount(), ms, cli);
    }

    // Exports of 100,000 rows (the receipt grid of the last run).
    {
        AdoQuery result;
        // The model is refilled with the unconditioned result, so each export writes all 100,000
        // receipts.
        RunStatStatement(ReceiptStatStatementLines(noConditions()), result);
        receiptModel.setResult(result);
        QTemporaryDir temporary;
        // STAT_EXPORT_DIR: keep the exported files.
        const QString keep = qEnvironmentVariable("STAT_EXPORT_DIR");
        // Without STAT_EXPORT_DIR, files go to the temporary folder, which is removed when it goes
        // out of scope.
        QDir out(keep.isEmpty() ? temporary.path() : keep);
        out.mkpath(QStringLiteral("."));
        for (const auto& [name, format] : {std::pair{"export .xlsx", StatExportFormat::Excel},
                                           std::pair{"export .docx", StatExportFormat::Word},
                                           std::pair{"export .html", StatExportFormat::Html}}) {
            // The file name is grid plus the format's default suffix.
            const QString path =
                out.filePath(QStringLiteral("grid.") + StatExportSettingsFor(format).defaultSuffix);
            QString error;
            bool ok = true;
            const double ms =
                best([&] { ok = ExportStatGrid(receiptModel, format, path, "收据统计", &error); });
            std::printf("%-46s rows %8d  %8.1f ms  %6.1f MB  %s\n", name, receiptModel.rowCount(),
                        ms, QFileInfo(path).size() / 1e6, ok ? "ok" : qPrintable(error));
        }
    }
    return 0;
}
