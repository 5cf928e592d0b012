// Receipt desk timings on the server kind at 100,000 receipts: loading the receipt list
// (全部单据), storing one 40-line receipt (with the shared running number), and both statistics
// statements. Each beside psql running the same statement on the same database.
//
//   build/bench/bench_receipts_server [receipts=100000]
//
// Starts its own throwaway PostgreSQL 15 server with scripts/pg-test-server.sh in a temporary
// folder and stops it at the end. Seeds the rows of the local-file benchmark
// (ReceiptBenchData.h: 400,000 lines, 50,000 students, 10,000 course items) through COPY.
// Prints the first run and the median of each, and the ratio of the medians; psql figures are
// whole psql processes (start-up, connection and log-in included), their start-up shown apart.
#include "ReceiptBenchData.h"
#include "TestSupport.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptStore.h"
#include "stats/StatResults.h"
#include "stats/StatStatements.h"
#include "storage/ADOHelper.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>

namespace {

// Each figure is timed this many times; measure takes the median as the element at index kRuns / 2
// after sorting, the fourth of seven.
constexpr int kRuns = 7;

// Prints the text on standard error and ends the process with status 1.
[[noreturn]] void die(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::exit(1);
}

// The throwaway server, stopped again when this goes away.
class ThrowawayServer {
public:
    // dir_ is built before this body runs, so the temporary folder exists when the script is
    // started with its path; the server.conf read below is looked for in that same folder.
    ThrowawayServer() {
        script_ = QStringLiteral(SOURCE_DATA_DIR "/../scripts/pg-test-server.sh");
        QProcess start;
        start.start(script_, {QStringLiteral("start"), dir_.path()});
        start.waitForFinished(-1);
        if (start.exitCode() != 0)
            die("the server did not start: " + QString::fromUtf8(start.readAllStandardError()));
        // These are set only after the start script succeeded; main builds TestAppFolder after the
        // server, so they are already in place then.
        qputenv("RECEIPT_TEST_ENGINE", "postgresql");
        qputenv("RECEIPT_TEST_PG_DIR", dir_.path().toUtf8());
        QFile conf(dir_.filePath(QStringLiteral("server.conf")));
        if (!conf.open(QIODevice::ReadOnly))
            die("no server.conf");
        // Each line is split at its first '=': "port=5433" gives key "port" and value "5433";
        // lines with no '=' or starting with '=' are skipped.
        for (const QByteArray& line : conf.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                settings_[QString::fromUtf8(line.left(eq))] = QString::fromUtf8(line.mid(eq + 1));
        }
    }
    // Idle connections of the program's database layer are closed before the stop script runs;
    // dir_ is removed only after this body, once the server is stopped.
    ~ThrowawayServer() {
        DbEngine::closeIdleConnections();
        QProcess::execute(script_, {QStringLiteral("stop"), dir_.path()});
    }
    QString setting(const QString& key) const { return settings_.value(key); }

private:
    QTemporaryDir dir_;
    QString script_;
    QHash<QString, QString> settings_;
};

// COPY text format: backslash, tab, newline and carriage return escaped.
QByteArray copyField(const QString& value) {
    QByteArray out = value.toUtf8();
    // The backslash is doubled first; done after the others, it would also double the backslashes
    // they add, turning a tab into a literal backslash followed by t.
    out.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    return out;
}

class CopyTable {
public:
    // statement is the COPY ... from stdin text sent by send; rows build up in data_ until then.
    CopyTable(QByteArray statement) : statement_(std::move(statement)) {}
    CopyTable& operator<<(const QString& v) { return field(copyField(v)); }
    CopyTable& operator<<(qint64 v) { return field(QByteArray::number(v)); }
    // Seventeen significant digits write a double so the server reads back the same value.
    CopyTable& operator<<(double v) { return field(QByteArray::number(v, 'g', 17)); }
    // Resetting first_ keeps the next row's first field from getting a leading tab.
    void endRow() {
        data_ += '\n';
        first_ = true;
    }
    // The server must answer the COPY with COPY_IN, then the whole buffer goes in one
    // PQputCopyData call and end-of-data, and the command's own result must be COMMAND_OK; any
    // step that fails ends the process.
    void send(PGconn* conn) const {
        PGresult* res = PQexec(conn, statement_.constData());
        if (PQresultStatus(res) != PGRES_COPY_IN)
            die(QString::fromUtf8(PQerrorMessage(conn)));
        PQclear(res);
        if (PQputCopyData(conn, data_.constData(), int(data_.size())) != 1 ||
            PQputCopyEnd(conn, nullptr) != 1)
            die(QString::fromUtf8(PQerrorMessage(conn)));
        // After PQputCopyEnd, PQgetResult yields the outcome of the COPY command itself.
        res = PQgetResult(conn);
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            die(QString::fromUtf8(PQerrorMessage(conn)));
        PQclear(res);
    }

private:
    CopyTable& field(const QByteArray& text) {
        // first_ is true at the start of a row, so tabs only go between fields.
        if (!first_)
            data_ += '\t';
        data_ += text;
        first_ = false;
        return *this;
    }
    QByteArray statement_;
    QByteArray data_;
    bool first_ = true;
};

// Holds every generated row in memory, one buffer per table, until send; nothing reaches the
// server while generate runs.
class CopySink : public ReceiptBenchData::Sink {
public:
    void school(const QString& name) override { (school_ << name).endRow(); }
    void major(const QString& name) override { (major_ << name).endRow(); }
    void teacher(const QString& name) override { (teacher_ << name).endRow(); }
    void student(const ReceiptBenchData::Student& s) override {
        (student_ << s.schoolId << s.majorId << s.teacherId << s.studyTimeId << s.sex << s.cardNo
                  << s.name << s.phone << s.qq << s.idCard << s.addr)
            .endRow();
    }
    void product(const ReceiptBenchData::Product& p) override {
        (product_ << p.code << p.name << p.unit << p.price << p.remark).endRow();
    }
    void line(const ReceiptBenchData::Line& l) override {
        // index is cast because an int would match both the qint64 and the double overload equally
        // well, which makes the call ambiguous.
        line_ << qint64(l.index) << l.receiptNO << l.product << l.unit << l.price << l.num
              << l.subTotal << l.remark;
        for (const QString& m : l.money9to1)
            line_ << m;
        line_.endRow();
    }
    void header(const ReceiptBenchData::Header& h) override {
        (header_ << h.receiptNO << h.receiptDate << h.cardNo << h.payType << h.accountant
                 << h.recheck << h.cashier << h.totalMoney << h.totalMoneyBig << h.remark)
            .endRow();
    }
    void send(PGconn* conn) const {
        // Tables are sent in this fixed order, one COPY each, with headers going in before lines.
        for (const CopyTable* table :
             {&school_, &major_, &teacher_, &student_, &product_, &header_, &line_})
            table->send(conn);
    }

private:
    CopyTable school_{"copy tb_School(Name) from stdin"};
    CopyTable major_{"copy tb_Major(Name) from stdin"};
    CopyTable teacher_{"copy tb_Teacher(Name) from stdin"};
    CopyTable student_{"copy tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, "
                       "StudentCardNo, StudentName, Phone, QQ, IDcard, Addr) from stdin"};
    CopyTable product_{"copy tb_Product(Code, Name, Unit, Price, Remark) from stdin"};
    CopyTable header_{"copy tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, Accountant, "
                      "Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) from stdin"};
    CopyTable line_{"copy tb_ReceiptDetail(\"index\", ReceiptNO, Product, ProUnit, Price, Num, "
                    "SubTotal, Remark, Money9, Money8, Money7, Money6, Money5, Money4, Money3, "
                    "Money2, Money1) from stdin"};
};

void seed(const QString& connInfo, int receipts) {
    PGconn* conn = PQconnectdb(connInfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK)
        die(QString::fromUtf8(PQerrorMessage(conn)));
    CopySink sink;
    ReceiptBenchData::generate(sink, receipts, 50000, 10000);
    sink.send(conn);
    // vacuum analyze refreshes the server's statistics on the freshly copied tables before
    // anything is timed; its result is freed unchecked.
    PQclear(PQexec(conn, "vacuum analyze"));
    PQfinish(conn);
}

struct Runs {
    double first = 0;
    double median = 0;
};

// first is the first run, taken before sorting, so cold effects show there; median is the element
// at index runs / 2 of the sorted times. runs must be at least 1, since first() needs a non-empty
// list.
Runs measure(int runs, const std::function<void()>& work) {
    QVector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times << t.nsecsElapsed() / 1e6;
    }
    Runs r;
    r.first = times.first();
    std::sort(times.begin(), times.end());
    r.median = times[times.size() / 2];
    return r;
}

class Psql {
public:
    Psql(const ThrowawayServer& server, const QString& database) : database_(database) {
        env_ = QProcessEnvironment::systemEnvironment();
        // The password goes into psql's environment so it logs in without prompting.
        env_.insert(QStringLiteral("PGPASSWORD"), server.setting(QStringLiteral("password")));
        // Unaligned rows without headings: psql spends its time on the statement, not on
        // padding columns.
        base_ = {QStringLiteral("-X"), QStringLiteral("-q"),
                 QStringLiteral("-A"), QStringLiteral("-t"),
                 QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                 QStringLiteral("-h"), server.setting(QStringLiteral("host")),
                 QStringLiteral("-p"), server.setting(QStringLiteral("port")),
                 QStringLiteral("-U"), server.setting(QStringLiteral("user")),
                 QStringLiteral("-d"), database_};
    }
    // One psql process running the statements read from its standard input.
    void run(const QString& sql) const {
        QProcess p;
        p.setProcessEnvironment(env_);
        // Output is discarded and the statements go in on standard input; closing the write
        // channel lets psql end when the input runs out.
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("psql"), base_);
        p.write(sql.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(-1);
        // With ON_ERROR_STOP set in base_, a failing statement makes psql exit non-zero, which
        // ends the benchmark.
        if (p.exitCode() != 0)
            die("psql: " + QString::fromUtf8(p.readAllStandardError()));
    }

private:
    QString database_;
    QProcessEnvironment env_;
    QStringList base_;
};

// A statement of the program (? markers, [name]) as the server reads it, values written in.
QString serverText(const QString& sql, const QVariantList& binds = {}) {
    // The values are written into the text first, then the PostgreSQL dialect rewrites the
    // program's form into the server's; the trailing ";\n" ends the statement for psql's input.
    return DbEngine::dialect(DbEngine::kPostgreSql)
               .statementText(ReceiptBenchData::withValuesWritten(sql, binds)) +
           ";\n";
}

Runs g_psqlStart;

void report(const char* what, const Runs& ours, const Runs& psql) {
    std::fflush(stdout);
    // The ratio is our median over psql's; for example 12 ms against 30 ms prints 0.40, below 1
    // when the program is faster.
    std::printf("%-34s ours first %8.2f median %8.2f ms | psql first %8.2f median %8.2f ms | "
                "ratio %.2f\n",
                what, ours.first, ours.median, psql.first, psql.median, ours.median / psql.median);
}

// What storing one 40-line receipt sends, as one psql script.
QString psqlStoreScript(const ReceiptDraft& d, const QString& prefix, const QString& next) {
    // The statements use the parsed receipt, so amounts, prices and quantities are the integer
    // cents and hundredths that FigureText writes.
    const Receipt r = *ParseReceipt(d).receipt;
    auto q = SqlDialect::quote;
    // The script takes the same steps as the store described in main: an advisory lock, the
    // counter row locked with for update, then the test for an existing number.
    QString sql = "BEGIN;\nselect pg_advisory_xact_lock(1380143188);\n"
                  "select RunningNumber from tb_ReceiptNOCounter where Prefix = " +
                  q(prefix) + " for update;\nselect ID from tb_ReceiptMain where ReceiptNO = " +
                  q(r.receiptNO) + ";\n";
    sql += "insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, Accountant, "
           "Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) values(" +
           q(r.receiptNO) + ",'2024-03-15 10:00:00'," + q(r.cardNo) +
           ",'现金','会计甲','复核乙','出纳丙'," + FigureText(r.totalCents) + "," +
           q(r.totalMoneyBig) + ",'');\nselect lastval();\n";
    int index = 0;
    for (const ReceiptItem& l : r.lines) {
        const QStringList m = MoneyDigitColumns(FigureText(l.amountCents));
        sql +=
            QStringLiteral("insert into tb_ReceiptDetail(\"index\", ReceiptNO, Product, ProUnit, "
                           "Price, Num, SubTotal, Remark, Money9, Money8, Money7, Money6, "
                           "Money5, Money4, Money3, Money2, Money1) values(%1,")
                .arg(++index) +
            q(r.receiptNO) + "," + q(l.product) + "," + q(l.unit) + "," + FigureText(l.priceCents) +
            "," + FigureText(l.quantityHundredths) + "," + FigureText(l.amountCents) + "," +
            q(l.remark);
        // The digits go out from m[8] down to m[0], so m[8] fills Money9 and m[0] fills Money1.
        for (int i = 8; i >= 0; --i)
            sql += "," + q(m[i]);
        sql += ");\n";
    }
    // The counter row for the prefix is inserted, or, if it already exists, its RunningNumber is
    // overwritten with next.
    sql += "insert into tb_ReceiptNOCounter (Prefix, RunningNumber) values (" + q(prefix) + ", " +
           q(next) +
           ") on conflict (Prefix) do update set RunningNumber = excluded.RunningNumber;\n";
    return sql + "COMMIT;\n";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A first argument that is not a number gives 0 receipts, since toInt returns 0.
    const int receipts = argc > 1 ? QString(argv[1]).toInt() : 100000;
    // Declared first, the server is destroyed last, so it stops only after the folder and the
    // dialog recorder are gone.
    ThrowawayServer server;
    TestAppFolder folder;
    DialogRecorder dialogs;
    const TestServerDatabase* database = folder.serverDatabase();
    if (!database || !database->isReady())
        die("no server database: " + (database ? database->error() : QString()));
    QElapsedTimer seeding;
    seeding.start();
    seed(database->connInfo(), receipts);
    std::printf("seeded %d receipts, %d lines, 50000 students, 10000 course items through COPY in "
                "%.1f s\n",
                receipts, receipts * 4, seeding.elapsed() / 1000.0);
    const Psql psql(server, database->name());
    // psql running only "select 1" measures its start-up, connection and log-in, the cost included
    // in every psql figure below.
    g_psqlStart = measure(kRuns, [&] { psql.run(QStringLiteral("select 1;\n")); });
    std::printf("%d runs each; psql start-up, connection and log-in alone: first %.2f median "
                "%.2f ms\n",
                kRuns, g_psqlStart.first, g_psqlStart.median);

    // The receipt list with "全部单据": the select and the model's data for a first screen.
    int listed = 0;
    // The model is built anew inside each run, so every run times the load as well as the first
    // screen's data.
    const Runs list = measure(kRuns, [&] {
        ReceiptListModel model;
        listed = model.load(ReceiptListRange::All);
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                model.data(model.index(r, c));
    });
    const QString listSql = serverText(ReceiptListSql(ReceiptListRange::All, QDateTime()));
    report("receipt list, 全部单据", list, measure(kRuns, [&] { psql.run(listSql); }));

    // Storing a 40-line receipt: check, counter row locked, number test, header + 40 lines and
    // the counter advanced in one transaction.
    WriteIniString("Main", "ReceiptNOPreCustom", "B", kConfigIni);
    WriteIniString("Main", "ReceiptNOBeginNum", "0000001", kConfigIni);
    const Runs store = measure(kRuns, [&] {
        if (!StoreNewReceipt(ReceiptBenchData::fortyLineDraft(GetNewReceiptNO())).stored)
            die("store failed: " + dialogs.lastText());
    });
    int serial = 0;
    // The psql script uses numbers C0000001 onward, padded to seven digits, and next is the
    // following number: serial 3 gives C0000003 and next 0000004.
    const Runs psqlStore = measure(kRuns, [&] {
        ++serial;
        const QString number = QStringLiteral("C%1").arg(serial, 7, 10, QChar('0'));
        const QString next = QStringLiteral("%1").arg(serial + 1, 7, 10, QChar('0'));
        psql.run(psqlStoreScript(ReceiptBenchData::fortyLineDraft(number), "C", next));
    });
    report("store a 40-line receipt", store, psqlStore);

    // Both statistics over every receipt (no condition ticked).
    const StatConditionValues none;
    // Both statistics go through the same steps; structured bindings split each pair into its
    // label and statement.
    for (const auto& [name, statement] :
         {std::pair{"receipt statistics (收据统计)", ReceiptStatStatementLines(none)},
          std::pair{"sales statistics (销售统计)", SaleStatStatementLines(none)}}) {
        int rows = 0;
        const Runs ours = measure(kRuns, [&] {
            AdoQuery result;
            if (!RunStatStatement(statement, result))
                die(QStringLiteral("statistics failed"));
            rows = result.RecordCount();
        });
        // The lines are joined and the binds written in, so psql runs the text of the same
        // statement the program ran.
        const QString sql = serverText(JoinSqlLines(statement.lines), statement.binds);
        report(name, ours, measure(kRuns, [&] { psql.run(sql); }));
        // rows holds the result count of the last timed run.
        std::printf("%-34s (%d result rows)\n", "", rows);
    }
    std::printf("(listed %d receipts)\n", listed);
    // The exit status is 1 if any dialog was recorded during the run.
    return dialogs.messages.isEmpty() ? 0 : 1;
}
