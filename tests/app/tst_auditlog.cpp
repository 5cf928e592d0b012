/*
 * Tests the audit log end to end. Storing, changing and deleting receipts, logins and delete-all
 * write rows with user, desk, time and a detail of what changed, and the database refuses to
 * change or delete those rows. The log screen, its paged model and the whole-result query filter
 * and order a generated log of several pages. That log comes from a fixed seed and is checked
 * against rows filtered and sorted here in the test. On the local engine, query plans are checked
 * to reach rows through indexes. Every test builds its own TestAppFolder and DialogRecorder.
 */
#include "TestSupport.h"
#include "app/AuditLogModel.h"
#include "app/Login.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/TfrmAuditLog.h"
#include "audit/AuditLog.h"
#include "maintenance/DatabaseCompletion.h"
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"
#include "stats/StatExport.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/SqlDialect.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSysInfo>
#include <QTableView>
#include <QtTest>

// Lets a whole AuditLog::Filter travel as one QFETCH column of the data-driven tests.
Q_DECLARE_METATYPE(AuditLog::Filter)

namespace {

// The amount is worked out from quantity and price: "2" × "50" gives the text "100.00", as the
// logged details show it.
ReceiptLine line(const QString& product, const QString& quantity, const QString& price) {
    const MoneyValue amount = MultiplyMoney(quantity, price);
    return {product, QStringLiteral("课时"),   quantity,
            price,   FigureText(amount.cents), QStringLiteral("学费")};
}

// The total is summed from the given lines before the list is padded to 40 with empty lines.
ReceiptDraft draft(const QString& receiptNO, const QVector<ReceiptLine>& lines) {
    ReceiptDraft d;
    d.receiptNO = receiptNO;
    d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9));
    d.cardNo = QStringLiteral("S001");
    d.payType = QStringLiteral("现金");
    d.lines = lines;
    qint64 sum = 0;
    for (const ReceiptLine& l : lines)
        sum += ParseMoney(l.amount).cents;
    d.lines.resize(40);
    d.totalMoney = FigureText(sum);
    return d;
}

struct LogRow {
    QString time, user, desk, action, target, detail;
};

// Every log row in ID order, i.e. in the order the rows were written.
QVector<LogRow> logRows() {
    AdoQuery q;
    GetQuery(q, QStringLiteral("select LogTime, UserName, Desk, Action, Target, Detail "
                               "from tb_AuditLog order by ID"));
    QVector<LogRow> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows << LogRow{q.AsString("LogTime"), q.AsString("UserName"), q.AsString("Desk"),
                       q.AsString("Action"),  q.AsString("Target"),   q.AsString("Detail")};
    return rows;
}

constexpr int kPage = AuditLogModel::kPageRows;

// A log row as generated, with the ID the database gave it.
struct GeneratedRow {
    qint64 id = 0;
    QString time, user, desk, action, target, detail;
    QStringList cells() const {
        return {QString::number(id), time, user, desk, action, target, detail};
    }
};

// Three pages and a part of log rows over ten days of March 2024. Times fall on few seconds, so
// runs of equal times cross the pages' ends; targets hold the like wildcards; some details run
// over several lines.
QVector<GeneratedRow> generateLog(int count = 3 * kPage + 37) {
    const QStringList users{"admin", "Clerk", "王会计"};
    const QStringList actions{AuditLog::kPrint, AuditLog::kStore, AuditLog::kExport};
    const QStringList targets{"A0000015", "B0000001", "50%_off", "a_b",
                              "C:\\x",    "收据统计", "A%B",     "ab"};
    QRandomGenerator random(20240315);
    QVector<GeneratedRow> rows;
    DbTransaction tx;
    for (int i = 0; i < count; ++i) {
        GeneratedRow row;
        row.time = QStringLiteral("2024-03-%1 %2:00:0%3")
                       .arg(1 + random.bounded(10), 2, 10, QChar('0'))
                       .arg(random.bounded(3) * 8 + 1, 2, 10, QChar('0'))
                       .arg(random.bounded(3));
        row.user = users[random.bounded(users.size())];
        row.desk = QStringLiteral("desk%1").arg(random.bounded(2));
        row.action = actions[random.bounded(actions.size())];
        // i % 3 makes several targets out of each pattern; row 4, drawing "a_b", would get "a_b1".
        row.target = targets[random.bounded(targets.size())] + QString::number(i % 3);
        // Every fourth row (i = 0, 4, 8, …) gets a detail of two lines.
        row.detail = i % 4 == 0 ? QStringLiteral("第1行: 钢琴课 %1\n第2行: 教材").arg(i)
                                : QStringLiteral("模板 %1").arg(i);
        if (tx.exec("insert into tb_AuditLog(LogTime, UserName, Desk, Action, Target, Detail) "
                    "values(?,?,?,?,?,?)",
                    {row.time, row.user, row.desk, row.action, row.target, row.detail}) != 1)
            return {};
        rows << row;
    }
    if (!tx.commit())
        return {};
    // The IDs, in the order of insertion.
    const auto ids = GetFirstColumnList("select ID from tb_AuditLog order by ID");
    // The i-th ID in ID order is paired with the i-th inserted row. A different count gives an
    // empty result instead of wrong pairs.
    if (!ids || ids->size() != rows.size())
        return {};
    for (int i = 0; i < rows.size(); ++i)
        rows[i].id = ids->at(i).toLongLong();
    return rows;
}

// The rows the filter passes, worked out here: newest first, equal times by ID descending.
QVector<GeneratedRow> expectedRows(QVector<GeneratedRow> rows, const AuditLog::Filter& filter) {
    // A filter from day 3 to day 6 keeps times from day 3 00:00:00 through day 6 23:59:59.
    // Comparing them as text works because every time has the same fixed-width layout.
    const QString from = filter.from.toString("yyyy-MM-dd") + " 00:00:00";
    const QString to = filter.to.toString("yyyy-MM-dd") + " 23:59:59";
    const QString part = filter.receiptNO.trimmed();
    rows.removeIf([&](const GeneratedRow& row) {
        // The user matches whole and without regard to case, and the action exactly. The trimmed
        // number must appear anywhere in the target, case-insensitively and literally, so "%"
        // matches only a real percent sign.
        return row.time < from || row.time > to ||
               (!filter.userName.isEmpty() &&
                row.user.compare(filter.userName, Qt::CaseInsensitive) != 0) ||
               (!filter.action.isEmpty() && row.action != filter.action) ||
               (!part.isEmpty() && !row.target.contains(part, Qt::CaseInsensitive));
    });
    std::sort(rows.begin(), rows.end(), [](const GeneratedRow& a, const GeneratedRow& b) {
        // Rows of the same second are ordered by ID descending, the tie-break the model must also
        // use.
        return a.time != b.time ? a.time > b.time : a.id > b.id;
    });
    return rows;
}

// Covers only the given days; user, action and number keep the filter's defaults.
AuditLog::Filter march(int firstDay, int lastDay) {
    AuditLog::Filter filter;
    filter.from = QDate(2024, 3, firstDay);
    filter.to = QDate(2024, 3, lastDay);
    return filter;
}

// The steps of the local file's plan for a statement.
QStringList planOf(const AuditLog::Statement& statement) {
    AdoQuery plan;
    GetQuery(plan, "explain query plan " + statement.sql, statement.binds);
    QStringList steps;
    if (plan.isOpen())
        for (plan.First(); !plan.Eof(); plan.Next())
            steps << plan.AsString("detail");
    return steps;
}

} // namespace

class TestAuditLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    // Each test starts as an administrator; a test that needs another user sets it itself.
    void init() { Session::set(QStringLiteral("admin"), QStringLiteral("管理员")); }
    void cleanup() {
        Session::clear();
        Clock::setFixed(QDateTime());
    }

    // All three log rows get the same time because the clock is fixed before the first store.
    void storeChangeAndDeleteAreLoggedWithUserDeskAndDifference() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Session::set(QStringLiteral("clerk1"), QStringLiteral("管理员"));
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 0)));
        const StoreResult stored = StoreNewReceipt(
            draft("A0000001", {line("钢琴课", "2", "50"), line("教材", "1", "30")}));
        QVERIFY(stored.stored);

        // The first line's quantity goes from 2 to 3 and the pay type changes. The total goes from
        // 2×50+30 = 130 to 3×50+30 = 180.
        ReceiptDraft changed =
            draft("A0000001", {line("钢琴课", "3", "50"), line("教材", "1", "30")});
        changed.payType = QStringLiteral("微信");
        EditingReceipt editing{{stored.id, stored.receiptNO}};
        const StoreResult edited = StoreEditedReceipt(editing, changed);
        QVERIFY(edited.stored);
        QVERIFY(DeleteSelectedReceipt({edited.id, edited.receiptNO}));

        const QVector<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 3);
        for (const LogRow& row : rows) {
            QCOMPARE(row.user, QString("clerk1"));
            QCOMPARE(row.desk, QSysInfo::machineHostName());
            QCOMPARE(row.time, QString("2024-03-15 09:30:00"));
            QCOMPARE(row.target, QString("A0000001"));
        }
        // The store row lists every line in full; the second line is the one checked here.
        QCOMPARE(rows[0].action, AuditLog::kStore);
        QVERIFY(rows[0].detail.contains("第2行: 教材 | 课时 | 1.00 | 30.00 | 30.00 | 学费"));
        QCOMPARE(rows[1].action, AuditLog::kChange);
        // Only what differs: the pay type, the first line and the total (and its capital text).
        QCOMPARE(rows[1].detail.split('\n'),
                 QStringList({"付款方式: 现金 → 微信", "总金额: 130.00 → 180.00",
                              "大写金额: " + MoneyToCapitalCents(13000) + " → " +
                                  MoneyToCapitalCents(18000),
                              "第1行: 钢琴课 | 课时 | 2.00 | 50.00 | 100.00 | 学费 → 钢琴课 | "
                              "课时 | 3.00 | 50.00 | 150.00 | 学费"}));
        QCOMPARE(rows[2].action, AuditLog::kDelete);
        // The delete row describes the receipt as it was when deleted, with the changed pay type.
        QVERIFY(rows[2].detail.contains("付款方式: 微信"));
    }

    void loginAndFailedLoginAreLogged() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Session::clear();
        // A wrong password and an unknown name are both logged as failed logins under the name
        // typed.
        QVERIFY(!DoLogin(QStringLiteral("admin"), QStringLiteral("wrong"), false).ok);
        QVERIFY(!DoLogin(QStringLiteral("nobody"), QString(), false).ok);
        QVERIFY(DoLogin(QStringLiteral("admin"), QString(), false).ok);
        const QVector<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].action, AuditLog::kFailedLogin);
        QCOMPARE(rows[0].user, QString("admin"));
        QCOMPARE(rows[1].action, AuditLog::kFailedLogin);
        QCOMPARE(rows[1].user, QString("nobody"));
        QCOMPARE(rows[2].action, AuditLog::kLogin);
        QCOMPARE(rows[2].user, QString("admin"));
        QCOMPARE(rows[2].desk, QSysInfo::machineHostName());
    }

    void logSurvivesDeleteAll() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVector<ReceiptKey> keys;
        for (const char* number : {"A1", "A2"}) {
            const StoreResult r = StoreNewReceipt(draft(number, {line("课", "1", "10")}));
            QVERIFY(r.stored);
            keys << ReceiptKey{r.id, r.receiptNO};
        }
        // Two store rows come first, then one row for the whole delete, whose detail lists the
        // receipt numbers one per line.
        QVERIFY(DeleteAllListedReceipts(keys));
        const QVector<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[2].action, AuditLog::kDeleteAll);
        QCOMPARE(rows[2].detail, QString("A1\nA2"));
    }

    void databaseRefusesChangingOrDeletingLogRows_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("update") << "update tb_AuditLog set UserName = 'someone'";
        QTest::newRow("delete one") << "delete from tb_AuditLog where Action = '登录'";
        QTest::newRow("delete all") << "delete from tb_AuditLog";
    }
    void databaseRefusesChangingOrDeletingLogRows() {
        QFETCH(QString, sql);
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(AuditLog::Append(AuditLog::kLogin, QStringLiteral("admin")));
        // The statement must fail and leave the one logged row as written.
        QVERIFY(!ExecSql(sql));
        const QVector<LogRow> rows = logRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].user, QString("admin"));
        QCOMPARE(rows[0].action, AuditLog::kLogin);
    }

    void screenFiltersByDateUserActionAndNumber() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const auto at = [](int day, const QString& user, const QString& action,
                           const QString& target) {
            // Each row is written at the last second of its day, so a range ending on that day
            // must still include it.
            Clock::setFixed(QDateTime(QDate(2024, 3, day), QTime(23, 59, 59)));
            QVERIFY(AuditLog::Append(action, target, QString(), user));
        };
        at(1, "admin", AuditLog::kLogin, "admin");
        at(2, "clerk", AuditLog::kPrint, "A0000015");
        at(3, "clerk", AuditLog::kPrint, "B0000001");
        at(4, "admin", AuditLog::kExport, "收据统计");
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
        TfrmAuditLog screen;
        QCOMPARE(screen.cbUser->count(), 3); // 全部用户, admin, clerk
        const auto shownTargets = [&screen] {
            QStringList targets;
            for (int r = 0; r < screen.model->rowCount(); ++r)
                targets << screen.model->cellText(r, AuditLogModel::ColTarget);
            return targets;
        };
        // Newest first: day 4's row leads and day 1's is last.
        QCOMPARE(shownTargets(), QStringList({"收据统计", "B0000001", "A0000015", "admin"}));
        // Only days 2 and 3, so the two print rows remain.
        screen.deFrom->setDate(QDate(2024, 3, 2));
        screen.deTo->setDate(QDate(2024, 3, 3));
        screen.btnQueryClick();
        QCOMPARE(shownTargets(), QStringList({"B0000001", "A0000015"}));
        screen.deFrom->setDate(QDate(2024, 3, 1));
        screen.deTo->setDate(QDate(2024, 3, 31));
        screen.cbUser->setCurrentText("admin");
        screen.btnQueryClick();
        QCOMPARE(shownTargets(), QStringList({"收据统计", "admin"}));
        // Index 0 is the all-users entry. Here only the action and the number filter, and "0015"
        // is found inside "A0000015".
        screen.cbUser->setCurrentIndex(0);
        screen.cbAction->setCurrentText(AuditLog::kPrint);
        screen.edtReceiptNO->setText("0015");
        screen.btnQueryClick();
        QCOMPARE(shownTargets(), QStringList({"A0000015"}));
        // Nothing in the screen edits the grid.
        QCOMPARE(screen.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // Every cell of every page, the count and the order against the rows worked out from the
    // generated ones, for filters of each kind (wildcards in the number taken literally).
    void pagesShowExactlyTheFilteredRowsNewestFirst_data() {
        QTest::addColumn<AuditLog::Filter>("filter");
        QTest::newRow("whole log") << march(1, 10);
        QTest::newRow("some days") << march(3, 6);
        QTest::newRow("one day") << march(4, 4);
        QTest::newRow("no day") << march(20, 31);
        auto user = march(1, 10);
        // The generated names are "admin", "Clerk" and "王会计", so "CLERK" must match "Clerk".
        user.userName = "CLERK"; // without regard to letter case
        QTest::newRow("user") << user;
        auto action = march(2, 9);
        action.action = AuditLog::kPrint;
        QTest::newRow("action") << action;
        auto number = march(1, 10);
        // Surrounding spaces are trimmed, and "0000" is found inside many generated targets.
        number.receiptNO = " 0000 ";
        QTest::newRow("number") << number;
        // Each part must match only targets that contain it literally. "\\" here is a single
        // backslash.
        for (const char* part : {"%", "_", "\\", "%_", "a_", "A%B"}) {
            auto literal = march(1, 10);
            literal.receiptNO = QString::fromUtf8(part);
            QTest::newRow(qPrintable(QStringLiteral("number ") + part)) << literal;
        }
        auto all = march(2, 8);
        all.userName = "admin";
        all.action = AuditLog::kStore;
        // "_" taken literally matches only the "a_b…" targets.
        all.receiptNO = "_";
        QTest::newRow("all filters") << all;
    }
    void pagesShowExactlyTheFilteredRowsNewestFirst() {
        QFETCH(AuditLog::Filter, filter);
        TestAppFolder app;
        DialogRecorder dialogs;
        const QVector<GeneratedRow> generated = generateLog();
        QVERIFY(!generated.isEmpty());
        const QVector<GeneratedRow> expected = expectedRows(generated, filter);

        AuditLogModel model;
        QVERIFY(model.setFilter(filter));
        QCOMPARE(model.totalRows(), qint64(expected.size()));
        // totalRows counts every match, while only the first page is read at once.
        QCOMPARE(model.rowCount(), std::min(kPage, int(expected.size()))); // the first page only
        int pages = 1;
        while (model.canFetchMore({})) {
            model.fetchMore({});
            ++pages;
        }
        // With the default 3 * kPage + 37 rows, the whole log needs at least 3 + 1 = 4 pages.
        QVERIFY(pages >= expected.size() / kPage + 1);
        QCOMPARE(model.rowCount(), int(expected.size()));
        for (int r = 0; r < expected.size(); ++r)
            for (int c = 0; c < AuditLogModel::ColumnCount; ++c)
                QCOMPARE(model.cellText(r, c), expected[r].cells().at(c));
        // The whole result (exports) is the same rows in the same order.
        AdoQuery all;
        // The whole result in one query, as exports read it, must list the same IDs in the same
        // order.
        QVERIFY(AuditLog::Query(filter, all));
        QCOMPARE(all.RecordCount(), int(expected.size()));
        for (int r = 0; r < expected.size(); ++r)
            QCOMPARE(all.value(r, 0).toLongLong(), expected[r].id);
    }

    void numberMatchesWildcardsAsThemselves_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("targets"); // newest first
        QTest::newRow("percent") << "%" << QStringList{"A%B"};
        QTest::newRow("underscore") << "_" << QStringList{"A_B"};
        QTest::newRow("backslash") << "\\" << QStringList{"A\\B"};
        QTest::newRow("text with percent") << "a%b" << QStringList{"A%B"};
        QTest::newRow("letter") << "x" << QStringList{"AxB"};
        QTest::newRow("letters") << "ab" << QStringList{"AB"};
        QTest::newRow("exclamation") << "!" << QStringList{"A!B"};
    }
    void numberMatchesWildcardsAsThemselves() {
        QFETCH(QString, typed);
        QFETCH(QStringList, targets);
        TestAppFolder app;
        DialogRecorder dialogs;
        int second = 0;
        // One second apart, so newest first is the reverse of this list.
        for (const char* target : {"AB", "AxB", "A%B", "A_B", "A\\B", "A!B"}) {
            Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0, second++)));
            QVERIFY(AuditLog::Append(AuditLog::kPrint, QString::fromUtf8(target)));
        }
        Clock::setFixed(QDateTime(QDate(2024, 3, 2), QTime(9, 0)));
        TfrmAuditLog screen;
        screen.edtReceiptNO->setText(typed);
        screen.btnQueryClick();
        QStringList shown;
        for (int r = 0; r < screen.model->rowCount(); ++r)
            shown << screen.model->cellText(r, AuditLogModel::ColTarget);
        // "a%b" finds "A%B" without regard to case, and "ab" finds only "AB". Unescaped, "%" or
        // "_" would have matched every target.
        QCOMPARE(shown, targets);
    }

    // The screen reads the first page, counts all, reads on as the grid scrolls, and exports
    // every row of the listed filter, read when the export is asked for.
    void screenReadsAsItScrollsAndExportsEveryRow() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QVector<GeneratedRow> generated = generateLog();
        QVERIFY(!generated.isEmpty());
        // Later than every generated time (day 10 at 17:00:02 at most), so all rows are listed.
        Clock::setFixed(QDateTime(QDate(2024, 3, 10), QTime(18, 0)));
        TfrmAuditLog screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // The count label shows every row while the model holds only the first page.
        QCOMPARE(screen.lblCount->text(), QStringLiteral("共 %1 条").arg(generated.size()));
        QCOMPARE(screen.model->rowCount(), kPage);
        screen.grid->scrollToBottom();
        // Scrolling to the end makes the view ask the model for more; QTRY waits for that to
        // happen.
        QTRY_VERIFY(screen.model->rowCount() > kPage);
        const int read = screen.model->rowCount();
        // Rows are one line high whatever their detail holds; the tooltip shows all of it.
        QCOMPARE(screen.grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
        const QModelIndex detail = screen.model->index(0, AuditLogModel::ColDetail);
        QCOMPARE(screen.model->data(detail, Qt::ToolTipRole), screen.model->data(detail));

        const QString file = app.appDir() + "/log.html";
        // The recorder answers the next file dialog with this path.
        dialogs.fileAnswers.enqueue(file);
        QVERIFY(screen.exportTo(StatExportFormat::Html));
        QFile html(file);
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(html.readAll());
        // One extra <tr> for the caption row, and one per log row whether it was read into the
        // grid or not.
        QCOMPARE(text.count("<tr>"), int(generated.size()) + 1); // the caption row and every row
        const QVector<GeneratedRow> expected = expectedRows(generated, march(1, 10));
        // The newest time comes before the oldest one in the file.
        QVERIFY(text.indexOf(">" + expected.first().time + "<") <
                text.indexOf(">" + expected.last().time + "<"));
        QCOMPARE(screen.model->rowCount(), read); // the grid read no more for it
    }

    // The page, count and user list statements reach the rows through an index, in the screen's
    // order, so a page costs the same at any depth and on a log of any size.
    void statementsSearchByIndex() {
        SKIP_ON_SERVER("the server plans by its statistics of real tables");
        TestAppFolder app;
        QVERIFY(!generateLog(50).isEmpty());
        auto user = march(1, 10);
        user.userName = "admin";
        auto number = march(1, 10);
        number.receiptNO = "A%";
        // A page key of a time and an ID within the generated range.
        const AuditLog::PageKey key{"2024-03-05 09:00:01", 20};
        for (const AuditLog::Statement& statement :
             {AuditLog::PageStatement(march(1, 10), std::nullopt, kPage),
              AuditLog::PageStatement(march(1, 10), key, kPage),
              AuditLog::PageStatement(user, key, kPage),
              AuditLog::PageStatement(number, key, kPage), AuditLog::CountStatement(march(1, 10)),
              AuditLog::UserNamesStatement()}) {
            const QStringList steps = planOf(statement);
            QVERIFY(!steps.isEmpty());
            // A step that scans the table itself (by name or as alias a) or sorts through a
            // temporary B-tree fails the test. The message then lists every step of the plan.
            for (const QString& step : steps)
                QVERIFY2(!QRegularExpression("^SCAN (tb_AuditLog|a)\\b").match(step).hasMatch() &&
                             !step.contains("TEMP B-TREE"),
                         qPrintable(steps.join(" | ")));
        }
        // After a key the search starts at the key's time, not at the range's end.
        QVERIFY(planOf(AuditLog::PageStatement(march(1, 10), key, kPage))
                    .join(' ')
                    .contains("ix_AuditLog_LogTime (LogTime>? AND LogTime<?)"));
    }

    void userListHoldsEachLoggedNameOnce() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Duplicates and an empty name are written on purpose: each name must appear once, in
        // sorted order, and the empty one not at all.
        for (const char* user : {"clerk", "admin", "王会计", "clerk", "", "admin", "bob"})
            QVERIFY(AuditLog::Append(AuditLog::kLogin, "x", QString(), QString::fromUtf8(user)));
        QCOMPARE(AuditLog::LoggedUserNames(), QStringList({"admin", "bob", "clerk", "王会计"}));
    }

    // A database made before the user index gains it when the program starts, on either engine.
    void olderDatabaseGainsTheUserIndexAtStart() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // The server keeps the unquoted index name folded to lower case, while the local file
        // keeps the name as written.
        const QString named = TestEngine::usesServer()
                                  ? "select indexname from pg_indexes where indexname = "
                                    "'ix_auditlog_username'"
                                  : "select name from sqlite_master where name = "
                                    "'ix_AuditLog_UserName'";
        ExecSql("drop index ix_AuditLog_UserName"); // changes no row: "false"
        // value_or({"?"}) makes a failed select count as 1 and fail, so only a select that really
        // found nothing passes.
        QCOMPARE(GetFirstColumnList(named).value_or(QStringList{"?"}).size(), 0);
        // An empty string means that completing the database reported nothing.
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        // This time a failed select counts as 0 and fails, so only a found index passes.
        QCOMPARE(GetFirstColumnList(named).value_or(QStringList()).size(), 1);
        QVERIFY(AuditLog::Append(AuditLog::kLogin, "x", QString(), "clerk"));
        // The rebuilt index must serve the user list as before.
        QCOMPARE(AuditLog::LoggedUserNames(), QStringList({"clerk"}));
    }

    void nonAdministratorIsRefused() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Session::set(QStringLiteral("clerk"), QStringLiteral("普通用户"));
        // Exactly one message, the refusal, is the only visible effect.
        ShowAuditLog(); // refused before any window opens
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text,
                 QString("查看操作日志需要管理员权限，请用管理员账号登录。"));
    }
};

QTEST_MAIN(TestAuditLog)
#include "tst_auditlog.moc"
