// What the clerk waits for: each action is driven through the real screen (offscreen) in a
// fresh process, first click included, and timed from the click until the event loop is idle
// and the screen shows the result. Beside it stands the command line: the very statements the
// program ran for that action (captured through RECEIPTDESK_SQL_TRACE between the click and
// ready) run by `sqlite3` on the same database file as a whole process.
//
// Usage:
//   bench_desk [--receipts N] [--app DIR] [--keep DIR] [--runs K] [--scripts DIR]
//              [--actions name,name,...]
//     --receipts N  generate a school in its fifth year with N receipts (default 100000) from
//                   gen.sql beside this file into a temporary copy of the delivered Data folder
//     --keep DIR    generate into DIR/Data instead and keep it (reused when it exists)
//     --app DIR     take a prepared app folder (DIR/Data/Data.db) instead of generating
//     --runs K      fresh-process runs per action (default 3; an action that took more than a
//                   minute in all is not repeated)
//     --scripts DIR write each action's captured statements to DIR/<action>.sql
//     --actions     only these actions: print-show, add-all, add-today, change, void, delete,
//                   refund-open, refund, auditlog, daily-recent, daily-early, student-key,
//                   student-show, stat-receipt
// A step is ready when the event loop is idle after the click and the screen shows its result
// (the stored receipt selected in the list, the loaded one in the editor); work a screen hands
// to a worker thread (the list's count) may still run then. The command line's statements are
// those recorded between the click and ready, worker threads' included.
// The prepared folder is never written: reading actions work on one copy of it, each writing
// action (store, change, void, delete) on a fresh copy per run, and the command line replays
// a writing action's statements on another fresh copy.
//
// Prints a Markdown table. Not a test: CTest does not run it.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/TfrmAuditLog.h"
#include "masterdata/ui/TfrmStudent.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ui/TfrmPrint.h"
#include "receipts/ui/TfrmRefund.h"
#include "stats/ui/TfrmDailyReport.h"
#include "stats/ui/TfrmStatReceipt.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/IniHelper.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int kKeystrokes = 30;
constexpr qint64 kRepeatBudgetMs = 60000;
constexpr int kChildTimeoutMs = 30 * 60 * 1000;
// A screen that does not show the result within this is reported as not ready.
constexpr int kReadyTimeoutMs = 3 * 60 * 1000;

// ================================================================ the child: one action

qint64 fileSize(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 ? qint64(info.st_size) : 0;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
qint64 statusKb(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Lets the peak resident size start again from the current one, so the peak read after an
// action is that action's.
bool resetPeakRss() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

qint64 processPeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs the event loop until it has nothing left to do and would wait.
void waitIdle() {
    QEventLoop loop;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [] {}); // the loop runs at least one round
    loop.exec();
}

// Idle, and the screen shows what the action should show.
bool waitReady(const std::function<bool()>& shown) {
    const QDeadlineTimer deadline(kReadyTimeoutMs);
    waitIdle();
    while (!shown()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(1);
        waitIdle();
    }
    return true;
}

// One timed part of an action: from its start (the click) until ready. Printed for the parent:
// SEG <name> <ms> <rss before kB> <peak kB> <trace from> <trace to> <ok>
class Segment {
public:
    explicit Segment(QString name) : name_(std::move(name)) {
        trace_ = qgetenv("RECEIPTDESK_SQL_TRACE");
        rssBefore_ = statusKb("VmRSS");
        peakResettable_ = resetPeakRss();
        from_ = fileSize(trace_);
        timer_.start();
    }
    void end(bool ok = true) {
        const double ms = timer_.nsecsElapsed() / 1e6;
        const qint64 to = fileSize(trace_);
        const qint64 peak = peakResettable_ ? statusKb("VmHWM") : processPeakKb();
        QTextStream(stdout) << "SEG\t" << name_ << '\t' << QString::number(ms, 'f', 3) << '\t'
                            << rssBefore_ << '\t' << peak << '\t' << from_ << '\t' << to << '\t'
                            << (ok ? 1 : 0) << Qt::endl;
    }

private:
    QString name_;
    QByteArray trace_;
    qint64 rssBefore_ = 0;
    bool peakResettable_ = false;
    qint64 from_ = 0;
    QElapsedTimer timer_;
};

template <typename T> T* child(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("bench_desk: no %s on %s", name, qPrintable(parent->objectName()));
    return found;
}

QTableView* receiptList(TfrmPrint& screen) {
    return child<QTableView>(&screen, "sgList");
}

QString currentListNumber(TfrmPrint& screen) {
    QTableView* list = receiptList(screen);
    const QModelIndex current = list->currentIndex();
    if (!current.isValid())
        return QString();
    return list->model()
        ->index(current.row(), ReceiptListModel::ColReceiptNO)
        .data()
        .toString()
        .trimmed();
}

// With RECEIPT_SCREENSHOT_DIR set, a picture of the screen as the step left it.
void screenshot(QWidget& screen, const QString& step) {
    const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    screen.grab().save(QDir(dir).filePath(step + QStringLiteral(".png")));
}

void showScreen(QWidget& screen) {
    screen.resize(1440, 860);
    screen.show();
    waitReady([&screen] { return screen.isVisible(); });
}

// The receipt screen as the clerk finds it before the click: shown, and the list's count (run
// on a worker thread) in its caption.
void showReceiptScreen(TfrmPrint& screen) {
    showScreen(screen);
    auto* list = child<QGroupBox>(&screen, "gbList");
    waitReady([list] { return !list->title().contains(QStringLiteral("统计中")); });
    screenshot(screen, QStringLiteral("receipt-screen-counted"));
}

// A receipt of four course lines for a student that exists, written into the editor.
void composeReceipt(TfrmPrint& screen) {
    AdoQuery student;
    GetQuery(student, QStringLiteral("select StudentCardNo from tb_Student order by ID limit 1"));
    AdoQuery products;
    GetQuery(products, QStringLiteral("select Name, Unit, Price from tb_Product order by ID "
                                      "limit 4"));
    child<QLineEdit>(&screen, "edtCardNo")->setText(student.value(0, 0).toString());
    auto* grid = child<QTableWidget>(&screen, "sgAdd");
    double total = 0;
    for (int line = 0; line < products.RecordCount(); ++line) {
        const double price = products.value(line, 2).toDouble();
        const QString priceText = QString::number(price, 'f', 2);
        const QStringList cells{QString(),
                                products.value(line, 0).toString(),
                                products.value(line, 1).toString(),
                                QStringLiteral("1"),
                                priceText,
                                priceText};
        for (int column = 1; column < cells.size(); ++column)
            grid->item(line, column)->setText(cells[column]);
        total += price;
    }
    child<QLineEdit>(&screen, "edtTotalMoney")->setText(QString::number(total, 'f', 2));
}

void runReceiptScreenFirstShow() {
    WriteIniInteger("Main", "ReceiptListFilter", 0, kConfigIni);
    Segment segment(QStringLiteral("show"));
    TfrmPrint screen;
    screen.resize(1440, 860);
    screen.show();
    segment.end(waitReady([&] { return receiptList(screen)->model()->rowCount() > 0; }));
    screenshot(screen, QStringLiteral("receipt-screen-first-show"));
}

void runAddReceipt(int listRange) {
    WriteIniInteger("Main", "ReceiptListFilter", listRange, kConfigIni);
    TfrmPrint screen;
    showReceiptScreen(screen);
    composeReceipt(screen);
    const QString number = child<QLineEdit>(&screen, "edtReceiptNO")->text();
    auto* cardNo = child<QLineEdit>(&screen, "edtCardNo");
    Segment segment(QStringLiteral("click"));
    child<QPushButton>(&screen, "btnAdd")->click();
    segment.end(
        waitReady([&] { return cardNo->text().isEmpty() && currentListNumber(screen) == number; }));
    screenshot(screen, QStringLiteral("receipt-stored-list-%1").arg(listRange));
}

// Selects the first receipt of the list's first screen that is not voided (a voided one can
// be neither changed nor voided again); refunds listed above it are passed over.
QString selectFirstReceipt(TfrmPrint& screen) {
    QTableView* list = receiptList(screen);
    QAbstractItemModel* model = list->model();
    const auto passedOver = [model](int row) {
        return !model->index(row, ReceiptListModel::ColStatus).data().toString().isEmpty() ||
               qobject_cast<ReceiptListModel*>(model)->isRefundAt(row);
    };
    int row = 0;
    while (row + 1 < model->rowCount() && passedOver(row))
        ++row;
    list->setCurrentIndex(model->index(row, ReceiptListModel::ColReceiptNO));
    waitIdle();
    return currentListNumber(screen);
}

void runChangeReceipt() {
    WriteIniInteger("Main", "ReceiptListFilter", 0, kConfigIni);
    TfrmPrint screen;
    showReceiptScreen(screen);
    const QString number = selectFirstReceipt(screen);
    auto* receiptNO = child<QLineEdit>(&screen, "edtReceiptNO");
    Segment load(QStringLiteral("load"));
    child<QAction>(&screen, "miEditReceipt")->trigger();
    load.end(waitReady([&] { return receiptNO->text() == number; }));

    child<QTableWidget>(&screen, "sgAdd")->item(0, 6)->setText(QStringLiteral("改期"));
    Segment store(QStringLiteral("btnEdit"));
    child<QPushButton>(&screen, "btnEdit")->click();
    store.end(waitReady(
        [&] { return receiptNO->text() != number && currentListNumber(screen) == number; }));
}

void runListAction(const char* action, DialogRecorder& dialogs) {
    WriteIniInteger("Main", "ReceiptListFilter", 0, kConfigIni);
    TfrmPrint screen;
    showReceiptScreen(screen);
    const QString number = selectFirstReceipt(screen);
    dialogs.textAnswers.enqueue(QStringLiteral("重复收费")); // the void's reason
    QAbstractItemModel* list = receiptList(screen)->model();
    const bool voiding = QByteArray(action) == "miVoidReceipt";
    Segment segment(QStringLiteral("click"));
    child<QAction>(&screen, action)->trigger(); // a delete's question is answered yes
    // Voided: the receipt shows 已作废 where it stood; deleted: it has left the list.
    const auto rowOf = [&] {
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->index(row, ReceiptListModel::ColReceiptNO).data().toString() == number)
                return row;
        return -1;
    };
    segment.end(waitReady([&] {
        const int row = rowOf();
        return voiding
                   ? row >= 0 && list->index(row, ReceiptListModel::ColStatus).data().toString() ==
                                     QStringLiteral("已作废")
                   : row < 0;
    }));
}

// The refund dialog once it is the modal window on top, shown and idle; null until then.
TfrmRefund* openRefundDialog() {
    auto* dialog = qobject_cast<TfrmRefund*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// Runs `onDialog` inside the refund dialog's own event loop once it is open: the dialog is
// modal, so the click on 退费 returns only when the dialog has closed.
void clickRefundWith(TfrmPrint& screen, const std::function<void(TfrmRefund&)>& onDialog) {
    QTimer::singleShot(0, &screen, [&onDialog] {
        if (!waitReady([] { return openRefundDialog() != nullptr; }))
            qFatal("bench_desk: the refund dialog did not open");
        QPointer<TfrmRefund> dialog = openRefundDialog();
        onDialog(*dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
    child<QPushButton>(&screen, "btnRefund")->click();
}

// The click on 退费 until the dialog shows the receipt's lines, ready for the first quantity;
// then the clerk cancels.
void runRefundOpen() {
    WriteIniInteger("Main", "ReceiptListFilter", 0, kConfigIni);
    TfrmPrint screen;
    showReceiptScreen(screen);
    const QString number = selectFirstReceipt(screen);
    Segment segment(QStringLiteral("click"));
    clickRefundWith(screen, [&](TfrmRefund& dialog) {
        auto* receiptNO = child<QLineEdit>(&dialog, "edtReceiptNO");
        auto* firstQuantity = child<QLineEdit>(&dialog, "edtQuantity1");
        segment.end(waitReady([&] {
            return receiptNO->text() == number && dialog.focusWidget() == firstQuantity;
        }));
        screenshot(dialog, QStringLiteral("refund-dialog-open"));
    });
}

void typeText(QLineEdit* box, const QString& text) {
    QTest::mouseClick(box, Qt::LeftButton);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

// The clerk ticks the first line, types its quantity and a reason, and presses 确定; timed from
// that click until the refund is stored, the offer to print is answered 取消, the dialog has
// closed and the list shows the refund selected.
void runRefund(DialogRecorder& dialogs) {
    WriteIniInteger("Main", "ReceiptListFilter", 0, kConfigIni);
    TfrmPrint screen;
    showReceiptScreen(screen);
    selectFirstReceipt(screen);
    auto* list = qobject_cast<ReceiptListModel*>(receiptList(screen)->model());
    dialogs.choiceAnswers.enqueue(DialogHandler::Choice::Cancel); // print nothing now
    std::optional<Segment> segment;
    clickRefundWith(screen, [&](TfrmRefund& dialog) {
        QTest::mouseClick(child<QCheckBox>(&dialog, "chkPick1"), Qt::LeftButton);
        auto* quantity = child<QLineEdit>(&dialog, "edtQuantity1");
        QTest::mouseClick(quantity, Qt::LeftButton);
        quantity->selectAll();
        QTest::keyClicks(quantity, QStringLiteral("1"));
        typeText(child<QLineEdit>(&dialog, "edtReason"), QStringLiteral("学生退课"));
        waitIdle();
        screenshot(dialog, QStringLiteral("refund-dialog-filled"));
        segment.emplace(QStringLiteral("btnOk"));
        QTest::mouseClick(child<QPushButton>(&dialog, "btnOk"), Qt::LeftButton);
    });
    if (!segment)
        qFatal("bench_desk: 确定 was not clicked");
    segment->end(waitReady([&] {
        const QModelIndex current = receiptList(screen)->currentIndex();
        return !QApplication::activeModalWidget() && current.isValid() &&
               list->isRefundAt(current.row());
    }));
    screenshot(screen, QStringLiteral("refund-stored-list"));
}

void runAuditLog() {
    Segment open(QStringLiteral("open"));
    TfrmAuditLog screen;
    screen.show();
    auto* grid = child<QTableView>(&screen, "grdLog");
    auto* count = child<QLabel>(&screen, "lblCount");
    open.end(waitReady([&] { return grid->model()->rowCount() > 0 && !count->text().isEmpty(); }));
    const QString monthCount = count->text();

    child<QDateEdit>(&screen, "deFrom")->setDate(QDate::currentDate().addYears(-1));
    child<QDateEdit>(&screen, "deTo")->setDate(QDate::currentDate());
    Segment query(QStringLiteral("query one year"));
    child<QPushButton>(&screen, "btnQuery")->click();
    query.end(waitReady([&] { return count->text() != monthCount; }));
}

void runDailyReport(const QDate& day) {
    TfrmDailyReport screen;
    showScreen(screen);
    child<QDateEdit>(&screen, "deBegin")->setDate(day);
    child<QDateEdit>(&screen, "deEnd")->setDate(day);
    auto* summary = child<QLabel>(&screen, "lblSummary");
    const QString before = summary->text();
    Segment segment(QStringLiteral("click"));
    child<QPushButton>(&screen, "btnStat")->click();
    segment.end(waitReady([&] { return summary->text() != before; }));
}

// Types student numbers into the box key by key; every key is one segment.
void runStudentKeystrokes() {
    WriteIniInteger("Main", "ReceiptListFilter", 0, kConfigIni);
    TfrmPrint screen;
    showReceiptScreen(screen);
    AdoQuery student;
    GetQuery(student, QStringLiteral("select StudentCardNo from tb_Student order by ID desc "
                                     "limit 1"));
    const QString number = student.value(0, 0).toString();
    auto* box = child<QLineEdit>(&screen, "edtCardNo");
    int typed = 0;
    while (typed < kKeystrokes) {
        box->clear();
        box->setFocus();
        waitIdle();
        for (int i = 0; i < number.size() && typed < kKeystrokes; ++i, ++typed) {
            Segment key(QStringLiteral("key"));
            QTest::keyClick(box, number[i].toLatin1());
            key.end(waitReady([] { return true; }));
        }
    }
}

void runStudentScreenFirstShow() {
    Segment segment(QStringLiteral("show"));
    TfrmStudent screen;
    screen.resize(1440, 860);
    screen.show();
    auto* grid = child<QTableView>(&screen, "sgList");
    segment.end(waitReady([&] { return grid->model() && grid->model()->rowCount() > 0; }));
}

// Every receipt of the five years: the date condition alone, over the whole range.
void chooseAllReceipts(TfrmStatReceipt& screen) {
    for (QCheckBox* box : screen.findChildren<QCheckBox*>()) {
        const bool wanted = box->objectName() == QLatin1String("chkReceiptDate");
        if (box->objectName().startsWith(QLatin1String("chk")) && box->isChecked() != wanted)
            box->click();
    }
    child<QDateEdit>(&screen, "deBegein")->setDate(QDate::currentDate().addYears(-5));
    child<QDateEdit>(&screen, "deEnd")->setDate(QDate::currentDate());
}

void runReceiptStatistics() {
    TfrmStatReceipt screen;
    showScreen(screen);
    chooseAllReceipts(screen);
    auto* stat = child<QPushButton>(&screen, "btnStat");
    Segment first(QStringLiteral("first click"));
    stat->click();
    first.end(waitReady([] { return true; }));
    Segment second(QStringLiteral("second click"));
    stat->click();
    second.end(waitReady([] { return true; }));
}

int runChild(const QString& action, const QString& appDir) {
    AppPaths::setAppDir(appDir);
    DialogRecorder dialogs;
    Session::set(QStringLiteral("admin"), Permissions::kAdministrator);
    const QDate today = QDate::currentDate();
    const std::map<QString, std::function<void()>> actions{
        {"print-show", runReceiptScreenFirstShow},
        {"add-all", [] { runAddReceipt(0); }},
        {"add-today", [] { runAddReceipt(1); }},
        {"change", runChangeReceipt},
        {"void", [&] { runListAction("miVoidReceipt", dialogs); }},
        {"delete", [&] { runListAction("miDeleteReceipt", dialogs); }},
        {"refund-open", runRefundOpen},
        {"refund", [&] { runRefund(dialogs); }},
        {"auditlog", runAuditLog},
        {"daily-recent", [&] { runDailyReport(today.addDays(-1)); }},
        {"daily-early", [&] { runDailyReport(today.addYears(-5).addDays(2)); }},
        {"student-key", runStudentKeystrokes},
        {"student-show", runStudentScreenFirstShow},
        {"stat-receipt", runReceiptStatistics},
    };
    const auto found = actions.find(action);
    if (found == actions.end()) {
        QTextStream(stderr) << "unknown action " << action << "\n";
        return 2;
    }
    found->second();
    for (const DialogRecorder::Message& message : dialogs.messages)
        QTextStream(stdout) << "MSG\t" << message.text.simplified() << Qt::endl;
    return 0;
}

// ================================================================ the parent: runs and table

struct ActionInfo {
    QString name;    // as the child knows it
    QString caption; // what the clerk does
    bool writes;     // works on a fresh copy of the database
};

const QList<ActionInfo> kActions{
    {"print-show", "收据界面首次显示 (全部单据)", false},
    {"add-all", "添加收据 btnAdd, 列表 全部单据", true},
    {"add-today", "添加收据 btnAdd, 列表 当天单据", true},
    {"change", "修改收据", true},
    {"void", "作废收据 (列表菜单)", true},
    {"delete", "删除收据 (列表菜单)", true},
    {"refund-open", "退费 btnRefund, 至对话框就绪", false},
    {"refund", "退费 确定 btnOk, 至列表选中退费", true},
    {"auditlog", "操作日志", false},
    {"daily-recent", "收款日报 昨天", false},
    {"daily-early", "收款日报 五年前的一天", false},
    {"student-key", "学生编号框 一次按键", false},
    {"student-show", "学生界面首次显示", false},
    {"stat-receipt", "收据统计", false},
};

struct SegmentRun {
    double ms = 0;
    qint64 rssBeforeKb = 0;
    qint64 peakKb = 0;
    qint64 from = 0;
    qint64 to = 0;
    bool ok = true;
};

// Every run's segments by name, in the order they first appeared.
struct ActionResult {
    QStringList order;
    std::map<QString, QList<SegmentRun>> runs;
    std::map<QString, QByteArray> scripts; // the first run's statements of each segment
    int runCount = 0;
    QStringList messages;
    QString failure;
};

struct Options {
    int receipts = 100000;
    QString appDir;
    QString keepDir;
    int runs = 3;
    QString scriptDir;
    QStringList only;
};

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

bool run(const QString& program, const QStringList& args, const QString& stdinFile = QString(),
         QString* errors = nullptr, double* seconds = nullptr) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!stdinFile.isEmpty())
        process.setStandardInputFile(stdinFile);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    const bool finished = process.waitForFinished(kChildTimeoutMs);
    if (seconds)
        *seconds = timer.nsecsElapsed() / 1e9;
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    if (errors)
        *errors = stderrText;
    else if (!stderrText.isEmpty())
        err() << stderrText;
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString databaseOf(const QString& appDir) {
    return QDir(appDir).filePath(QStringLiteral("Data/Data.db"));
}

// A copy of the app folder's Data folder; the database file by cp, which is the quickest, then
// written to disk: else the first commit's flush of the file would write the whole fresh copy
// (at 1,000,000 receipts 800 MB) and be timed as the clerk's store.
bool copyAppFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    return run(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral("--reflink=auto"),
                                      QDir(from).filePath("Data"), to}) &&
           run(QStringLiteral("sync"), {databaseOf(to)});
}

QString generatorScript() {
    return QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("gen.sql"));
}

bool generate(const QString& appDir, int receipts) {
    err() << "generating " << receipts << " receipts into " << appDir << " ..." << Qt::endl;
    QElapsedTimer timer;
    timer.start();
    QDir().mkpath(appDir);
    if (!run(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral(PRISTINE_DATA_DIR),
                                    QDir(appDir).filePath("Data")}))
        return false;
    const bool made =
        run(QStringLiteral("sqlite3"),
            {databaseOf(appDir), QStringLiteral("-cmd"),
             QStringLiteral(".parameter set @n %1").arg(receipts)},
            generatorScript()) &&
        run(QStringLiteral("sqlite3"), {databaseOf(appDir), QStringLiteral("analyze")});
    err() << "generated in " << timer.elapsed() / 1000 << " s" << Qt::endl;
    return made;
}

// Starts one fresh process for the action; its segments, or why it failed.
bool runChildProcess(const ActionInfo& action, const QString& appDir, const QString& traceFile,
                     ActionResult& result) {
    QFile::remove(traceFile);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RECEIPTDESK_SQL_TRACE"), traceFile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), action.name, QStringLiteral("--app"), appDir});
    if (!process.waitForFinished(kChildTimeoutMs) || process.exitCode() != 0) {
        process.kill();
        result.failure = QString::fromUtf8(process.readAllStandardError()).right(400);
        return false;
    }
    QFile trace(traceFile);
    trace.open(QIODevice::ReadOnly);
    const QByteArray statements = trace.readAll();
    const bool first = result.runCount++ == 0;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.value(0) == "MSG" && !result.messages.contains(QString::fromUtf8(f.value(1))))
            result.messages << QString::fromUtf8(f.value(1));
        if (f.value(0) != "SEG" || f.size() < 8)
            continue;
        const QString name = QString::fromUtf8(f[1]);
        SegmentRun s{f[2].toDouble(),   f[3].toLongLong(), f[4].toLongLong(),
                     f[5].toLongLong(), f[6].toLongLong(), f[7] == "1"};
        if (!result.order.contains(name))
            result.order << name;
        result.runs[name] << s;
        if (first)
            result.scripts[name] += statements.mid(s.from, s.to - s.from);
    }
    return true;
}

struct CommandLineResult {
    double seconds = -1;
    int statements = 0;
    int errors = 0;
    QString firstError;
};

// The captured statements, written to the file and run by sqlite3 as a whole process on a
// database in the state the program had before the action; the best of `tries`.
CommandLineResult runCommandLine(const QByteArray& script, const QString& database, int tries,
                                 const QString& file) {
    CommandLineResult r;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return r;
    out.write(script);
    out.close();
    r.statements = int(script.count(";\n"));
    for (int i = 0; i < tries; ++i) {
        QString errors;
        double seconds = 0;
        run(QStringLiteral("sqlite3"), {database}, file, &errors, &seconds);
        r.seconds = r.seconds < 0 ? seconds : std::min(r.seconds, seconds);
        const QStringList lines = errors.split(u'\n', Qt::SkipEmptyParts);
        r.errors = int(lines.size());
        r.firstError = lines.value(0).left(120);
    }
    return r;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double percentile90(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty()
               ? 0
               : values[std::min<qsizetype>(values.size() - 1, values.size() * 9 / 10)];
}

QString secondsText(double s) {
    return s < 1 ? QStringLiteral("%1 ms").arg(s * 1000, 0, 'f', s < 0.01 ? 2 : 1)
                 : QStringLiteral("%1 s").arg(s, 0, 'f', 2);
}

QString megabytes(qint64 kb) {
    return QString::number(kb / 1024.0, 'f', 0);
}

class Bench {
public:
    explicit Bench(Options options) : o_(std::move(options)) {}

    int run() {
        if (!prepare())
            return 1;
        QTextStream out(stdout);
        out << "\n## Desk actions, " << receiptCount() << " receipts ("
            << QDate::currentDate().toString(Qt::ISODate) << ", " << o_.runs
            << " fresh-process runs each)\n\n"
            << "| action | step | desk min | desk median | runs | RSS before → peak (MB) | "
               "statements | sqlite3 | desk / sqlite3 |\n"
            << "|---|---|---|---|---|---|---|---|---|\n";
        out.flush();
        for (const ActionInfo& action : kActions)
            if (o_.only.isEmpty() || o_.only.contains(action.name))
                report(action, measure(action), out);
        return 0;
    }

private:
    bool prepare() {
        QString source = o_.appDir;
        if (source.isEmpty()) {
            source = o_.keepDir.isEmpty() ? generated_.path() : o_.keepDir;
            if (!QFile::exists(databaseOf(source)) || o_.keepDir.isEmpty())
                if (!generate(source, o_.receipts))
                    return false;
        }
        source_ = source;
        readCopy_ = work_.filePath(QStringLiteral("read"));
        return copyAppFolder(source_, readCopy_);
    }

    qint64 receiptCount() {
        AppPaths::setAppDir(readCopy_);
        AdoQuery q;
        GetQuery(q, QStringLiteral("select count(*) from tb_ReceiptMain"));
        return q.value(0, 0).toLongLong();
    }

    QString freshCopy(const QString& name) {
        const QString dir = work_.filePath(name);
        QDir(dir).removeRecursively();
        return copyAppFolder(source_, dir) ? dir : QString();
    }

    ActionResult measure(const ActionInfo& action) {
        ActionResult result;
        QElapsedTimer spent;
        spent.start();
        const QString traceFile = work_.filePath(QStringLiteral("trace.sql"));
        for (int i = 0; i < o_.runs; ++i) {
            if (i > 0 && spent.elapsed() > kRepeatBudgetMs)
                break;
            const QString appDir = action.writes ? freshCopy(QStringLiteral("write")) : readCopy_;
            if (appDir.isEmpty() || !runChildProcess(action, appDir, traceFile, result))
                break;
        }
        return result;
    }

    void report(const ActionInfo& action, const ActionResult& result, QTextStream& out) {
        if (result.runs.empty()) {
            out << "| " << action.caption << " | failed: " << result.failure.simplified()
                << " |||||||\n";
            out.flush();
            return;
        }
        for (const QString& step : result.order) {
            const QList<SegmentRun>& runs = result.runs.at(step);
            QList<double> seconds;
            qint64 rssBefore = 0, peak = 0;
            bool allOk = true;
            for (const SegmentRun& s : runs) {
                seconds << s.ms / 1000;
                rssBefore = std::max(rssBefore, s.rssBeforeKb);
                peak = std::max(peak, s.peakKb);
                allOk = allOk && s.ok;
            }
            const CommandLineResult cli = commandLine(action, step, result.scripts.at(step));
            // A step repeated within a run (a keystroke): the command line ran all of the
            // first run's, so its time and statements are shared out per step.
            const int segmentsPerRun = std::max(1, int(runs.size()) / result.runCount);
            const double cliSeconds = cli.seconds / segmentsPerRun;
            const double shown = *std::min_element(seconds.begin(), seconds.end());
            QString stepText = step;
            if (action.name == QLatin1String("student-key"))
                stepText += QStringLiteral(" (%1 keys; p90 %2)")
                                .arg(seconds.size())
                                .arg(secondsText(percentile90(seconds)));
            if (!allOk)
                stepText += QStringLiteral(" — NOT READY (timed out)");
            out << "| " << action.caption << " | " << stepText << " | " << secondsText(shown)
                << " | " << secondsText(median(seconds)) << " | " << result.runCount << " | "
                << megabytes(rssBefore) << " → " << megabytes(peak) << " | "
                << cli.statements / segmentsPerRun << " | "
                << (cli.seconds < 0 ? QStringLiteral("—") : secondsText(cliSeconds))
                << (cli.errors
                        ? QStringLiteral(" (%1 errors: %2)").arg(cli.errors).arg(cli.firstError)
                        : QString())
                << " | "
                << (cliSeconds > 0 ? QString::number(shown / cliSeconds, 'f', 1) + u'×'
                                   : QStringLiteral("—"))
                << " |\n";
            out.flush();
        }
        if (!result.messages.isEmpty())
            err() << action.name << " messages: " << result.messages.join(QStringLiteral(" / "))
                  << Qt::endl;
    }

    CommandLineResult commandLine(const ActionInfo& action, const QString& step,
                                  const QByteArray& script) {
        QString name = action.name + u'-' + step;
        name.replace(u' ', u'-');
        const QString dir = o_.scriptDir.isEmpty() ? work_.path() : o_.scriptDir;
        QDir().mkpath(dir);
        const QString file = QDir(dir).filePath(name + QStringLiteral(".sql"));
        if (!action.writes)
            return runCommandLine(script, databaseOf(readCopy_), 3, file);
        // A write replays on a fresh copy: the state the program's copy had before the click
        // (a step before it, such as loading the receipt, only read).
        const QString copy = freshCopy(QStringLiteral("cli"));
        if (copy.isEmpty())
            return {};
        return runCommandLine(script, databaseOf(copy), 1, file);
    }

    Options o_;
    QTemporaryDir generated_;
    QTemporaryDir work_;
    QString source_;
    QString readCopy_;
};

Options parseOptions(const QStringList& args) {
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = args.value(i + 1);
        if (a == QLatin1String("--receipts"))
            o.receipts = value.toInt(), ++i;
        else if (a == QLatin1String("--app"))
            o.appDir = value, ++i;
        else if (a == QLatin1String("--keep"))
            o.keepDir = value, ++i;
        else if (a == QLatin1String("--runs"))
            o.runs = std::max(1, value.toInt()), ++i;
        else if (a == QLatin1String("--scripts"))
            o.scriptDir = value, ++i;
        else if (a == QLatin1String("--actions"))
            o.only = value.split(u','), ++i;
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int childAt = int(args.indexOf(QStringLiteral("--child")));
    if (childAt > 0)
        return runChild(args.value(childAt + 1),
                        args.value(args.indexOf(QStringLiteral("--app")) + 1));
    return Bench(parseOptions(args)).run();
}
