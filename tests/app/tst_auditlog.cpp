#include "TestSupport.h"
#include "app/AuditLog.h"
#include "app/Login.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/TfrmAuditLog.h"
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QTableView>
#include <QtTest>

namespace {

ReceiptLine line(const QString& product, const QString& quantity, const QString& price) {
    const MoneyValue amount = MultiplyMoney(quantity, price);
    return {product, QStringLiteral("课时"),   quantity,
            price,   FigureText(amount.cents), QStringLiteral("学费")};
}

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

} // namespace

class TestAuditLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void init() { Session::set(QStringLiteral("admin"), QStringLiteral("管理员")); }
    void cleanup() {
        Session::clear();
        Clock::setFixed(QDateTime());
    }

    void storeChangeAndDeleteAreLoggedWithUserDeskAndDifference() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Session::set(QStringLiteral("clerk1"), QStringLiteral("管理员"));
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 30, 0)));
        const StoreResult stored = StoreNewReceipt(
            draft("A0000001", {line("钢琴课", "2", "50"), line("教材", "1", "30")}));
        QVERIFY(stored.stored);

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
        QVERIFY(rows[2].detail.contains("付款方式: 微信"));
    }

    void loginAndFailedLoginAreLogged() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Session::clear();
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
                targets << screen.model->item(r, 5)->text();
            return targets;
        };
        QCOMPARE(shownTargets(), QStringList({"收据统计", "B0000001", "A0000015", "admin"}));
        screen.deFrom->setDate(QDate(2024, 3, 2));
        screen.deTo->setDate(QDate(2024, 3, 3));
        screen.btnQueryClick();
        QCOMPARE(shownTargets(), QStringList({"B0000001", "A0000015"}));
        screen.deFrom->setDate(QDate(2024, 3, 1));
        screen.deTo->setDate(QDate(2024, 3, 31));
        screen.cbUser->setCurrentText("admin");
        screen.btnQueryClick();
        QCOMPARE(shownTargets(), QStringList({"收据统计", "admin"}));
        screen.cbUser->setCurrentIndex(0);
        screen.cbAction->setCurrentText(AuditLog::kPrint);
        screen.edtReceiptNO->setText("0015");
        screen.btnQueryClick();
        QCOMPARE(shownTargets(), QStringList({"A0000015"}));
        // Nothing in the screen edits the grid.
        QCOMPARE(screen.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void nonAdministratorIsRefused() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Session::set(QStringLiteral("clerk"), QStringLiteral("普通用户"));
        ShowAuditLog(); // refused before any window opens
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].text, kHelpText);
    }
};

QTEST_MAIN(TestAuditLog)
#include "tst_auditlog.moc"
