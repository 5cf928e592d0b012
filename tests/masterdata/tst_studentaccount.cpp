/*
 * Checks that a student's account lists each document and each standing void in time order, with a
 * running balance and per-item totals that equal the database's own sums. The helpers insert
 * student, receipt, refund and detail rows through ExecSql, and log audit rows under a fixed Clock
 * so each void carries a chosen time. The slots follow the account from ReadStudentAccount through
 * the student screen's button and context menu to the account window, its HTML exports, and the
 * preview and printing of the statement template. Each slot builds its own TestAppFolder before it
 * seeds data, and initTestCase runs SKIP_WITHOUT_TEST_SERVER before any of them.
 */
#include "../report/ReceiptFixture.h"
#include "MasterDataTestSupport.h"
#include "TestSupport.h"
#include "audit/AuditLog.h"
#include "masterdata/StudentAccount.h"
#include "masterdata/StudentStore.h"
#include "masterdata/ui/TfrmStudent.h"
#include "masterdata/ui/TfrmStudentAccount.h"
#include "receipts/Money.h"
#include "report/ReportExpression.h"
#include "report/ReportRenderer.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/ADOHelper.h"
#include "storage/AdoQuery.h"
#include "storage/Clock.h"
#include "storage/SqlDialect.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QtTest>

// A student's account: receipts, refunds and their voids in time order with a running balance,
// the figures per course item, the window, its exports and the printed 对账单.
namespace {

// One detail row of a document: the product text exactly as stored and its amount in cents,
// written as both price and subtotal with quantity 1 on receipts and NULL quantity on refunds.
struct Line {
    QString product;
    qint64 cents;
};

// A QVERIFY failure inside a void helper records the failure and returns from the helper only, so
// the calling slot goes on and fails at a later check.
void addStudent(const QString& cardNo, const QString& name) {
    QVERIFY(ExecSql("insert into tb_Student(StudentCardNo, StudentName, Sex) values (?, ?, '男')",
                    QVariantList{cardNo, name}));
}

// Detail rows are written first, numbered from 1, and then the main row whose TotalMoney is their
// sum; cents go in as cents / 100.0, so 80050 is stored as 800.50. A voided receipt gets
// VoidReason "开错 <number>", which the account shows as the note of its void entry.
void addReceipt(const QString& number, const QString& date, const QString& cardNo,
                const QList<Line>& lines, bool voided = false, const QString& payType = "现金") {
    // Summed in integer cents so that TotalMoney and the TotalMoneyBig text from
    // MoneyToCapitalCents both come from the exact total, not from a sum of doubles.
    qint64 total = 0;
    for (int i = 0; i < lines.size(); ++i) {
        total += lines[i].cents;
        QVERIFY(ExecSql("insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, Price, "
                        "Num, SubTotal) values (?, ?, ?, '期', ?, 1, ?)",
                        QVariantList{i + 1, number, lines[i].product, lines[i].cents / 100.0,
                                     lines[i].cents / 100.0}));
    }
    QVERIFY(ExecSql("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, "
                    "TotalMoney, TotalMoneyBig, Voided, VoidReason, Remark) "
                    "values (?, ?, ?, ?, ?, ?, ?, ?, '')",
                    QVariantList{number, date, cardNo, payType, total / 100.0,
                                 MoneyToCapitalCents(total), voided ? 1 : 0,
                                 voided ? QVariant(QStringLiteral("开错 %1").arg(number))
                                        : QVariant(QString())}));
}

// Reads the ID of the receipt with this number, taking the first value the query returns, so the
// receipt must be inserted before any refund that names it.
qint64 receiptId(const QString& number) {
    return GetFirstColumnList(QStringLiteral("select ID from tb_ReceiptMain where ReceiptNO = ") +
                              SqlDialect::quote(number))
        ->value(0)
        .toLongLong();
}

// The refund's main row goes in before its details, because the detail rows point at the ID the
// database gives the main row.
void addRefund(const QString& number, const QString& date, const QString& receiptNO,
               const QString& cardNo, const QList<Line>& lines, bool voided = false) {
    qint64 total = 0;
    for (const Line& line : lines)
        total += line.cents;
    QVERIFY(ExecSql("insert into tb_Refund(RefundNO, RefundDate, ReceiptID, ReceiptNO, CardNo, "
                    "PayType, UserName, Reason, TotalMoney, TotalMoneyBig, Voided, VoidReason) "
                    "values (?, ?, ?, ?, ?, '现金', 'admin', ?, ?, ?, ?, ?)",
                    QVariantList{number, date, receiptId(receiptNO), receiptNO, cardNo,
                                 QStringLiteral("退课 %1").arg(number), total / 100.0,
                                 MoneyToCapitalCents(total), voided ? 1 : 0,
                                 voided ? QVariant(QStringLiteral("退错 %1").arg(number))
                                        : QVariant(QString())}));
    // That ID is read back by RefundNO, so refund numbers must be unique within a test.
    const qint64 refundId =
        GetFirstColumnList(QStringLiteral("select ID from tb_Refund where RefundNO = ") +
                           SqlDialect::quote(number))
            ->value(0)
            .toLongLong();
    // LineIndex counts from 1. Num is NULL here, unlike receipt detail rows, so no per-item figure
    // can depend on quantity.
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY(ExecSql("insert into tb_RefundDetail(RefundID, LineIndex, Product, ProUnit, Price, "
                        "Num, SubTotal) values (?, ?, ?, '期', ?, NULL, ?)",
                        QVariantList{refundId, i + 1, lines[i].product, lines[i].cents / 100.0,
                                     lines[i].cents / 100.0}));
}

// A log row written at `when`, as the store writes it.
void logAt(const QString& when, const QString& action, const QString& target) {
    Clock::setFixed(QDateTime::fromString(when, "yyyy-MM-dd hh:mm:ss"));
    QVERIFY(
        AuditLog::Append(action, target, QStringLiteral("原因: 测试"), QStringLiteral("admin")));
    // The clock is reset after every append, so later log rows and documents are not stamped at
    // this fixed time.
    Clock::setFixed(QDateTime());
}

// Student S01 张三 with every kind of document:
//  SJ001 03-01 1200.00 (Piano课 1000, 资料费 200)
//  SJ002 03-05  800.50 美术课, voided 03-12, restored 03-15, voided again 03-20 (the void that
//        stands); a 作废 row of an earlier receipt of that number (02-01) does not count
//  TF001 03-10  300.00 refund of SJ001 (piano课 250, 资料费 50)
//  TF002 03-15  100.00 refund of SJ001 (资料费), voided 03-25
//  SJ003 04-01 1500.00 piano课
//  SJ004 04-10  300.00 资料费, voided, no log row of its own (a database brought in); the row
//        of an earlier receipt of that number (01-15) is not its void
//  SJ006 05-01  100.00 Piano课, stored under the number written "s01"
// and S02's receipt SJ005 in between, which is not S01's.
void seedAccount() {
    addStudent("S01", "张三");
    addStudent("S02", "李四");
    addReceipt("SJ001", "2024-03-01 09:00:00", "S01", {{"Piano课", 100000}, {"资料费", 20000}});
    addReceipt("SJ002", "2024-03-05 10:00:00", "S01", {{"美术课", 80050}}, true, "微信");
    // S02's receipt falls between S01's documents in time, so the account must keep documents
    // apart by card number rather than by any time range.
    addReceipt("SJ005", "2024-03-06 10:00:00", "S02", {{"美术课", 99900}});
    // The lower-case "piano课" line has to fold into the same item as "Piano课" on SJ001.
    addRefund("TF001", "2024-03-10 12:00:00", "SJ001", "S01",
              {{"piano课", 25000}, {"资料费", 5000}});
    addRefund("TF002", "2024-03-15 14:00:00", "SJ001", "S01", {{"资料费", 10000}}, true);
    addReceipt("SJ003", "2024-04-01 10:00:00", "S01", {{"piano课", 150000}});
    addReceipt("SJ004", "2024-04-10 10:00:00", "S01", {{"资料费", 30000}}, true);
    // Stored under "s01", yet the tests expect it in S01's account, so card numbers must match
    // without regard to case.
    addReceipt("SJ006", "2024-05-01 08:30:00", "s01", {{"Piano课", 10000}});
    // This row comes before SJ002 was issued and belongs to an earlier receipt of that number. The
    // void that stands is the fourth row, the one after the undo.
    logAt("2024-02-01 08:00:00", AuditLog::kVoid, "SJ002");
    logAt("2024-03-12 08:00:00", AuditLog::kVoid, "SJ002");
    logAt("2024-03-15 08:00:00", AuditLog::kUndoVoid, "SJ002");
    logAt("2024-03-20 08:00:00", AuditLog::kVoid, "SJ002");
    logAt("2024-03-25 09:00:00", QStringLiteral("作废退费"), "TF002");
    logAt("2024-03-26 09:00:00", AuditLog::kVoid, "SJ005"); // another student's number
    // Logged before SJ004 was issued, so SJ004 has no void row of its own, and its void entry
    // takes the document's own time with voidTimeKnown false.
    logAt("2024-01-15 08:00:00", AuditLog::kVoid, "SJ004"); // an earlier receipt of that number
}

// Runs a one-value sum for one card number; returns -1 when the query fails or returns no row, so
// a broken query makes the comparison fail instead of matching zero.
double sqlSum(const QString& sql, const QString& cardNo) {
    AdoQuery query;
    GetQuery(query, sql, QVariantList{cardNo});
    return query.isOpen() && query.RecordCount() > 0 ? query.value(0, 0).toDouble() : -1;
}

// The database's own sums: receipts and refunds that are not voided, and per course item.
void compareWithDatabaseSums(const StudentAccount& account) {
    const QString cardNo = account.cardNo;
    const double paid = sqlSum("select coalesce(sum(TotalMoney), 0) from tb_ReceiptMain "
                               "where CardNo = ? and Voided = 0",
                               cardNo);
    const double refunded = sqlSum("select coalesce(sum(TotalMoney), 0) from tb_Refund "
                                   "where CardNo = ? and Voided = 0",
                                   cardNo);
    // Voided documents enter the balance and then leave it again through their void entries. The
    // last balance must therefore equal paid minus refunded over non-voided rows: for S01, 2800.00
    // - 300.00 = 2500.00.
    QCOMPARE(account.paidCents, *CentsOf(paid));
    QCOMPARE(account.refundedCents, *CentsOf(refunded));
    QVERIFY(!account.entries.isEmpty());
    QCOMPARE(account.entries.last().balanceCents, *CentsOf(paid - refunded));

    // The product key is folded with SqlDialect::lowerAscii, the same folding the account applies,
    // so "Art" and "art" land on one key.
    QHash<QString, QPair<qint64, qint64>> expected; // folded product → paid, refunded
    auto add = [&](const QString& sql, bool refund) {
        AdoQuery query;
        GetQuery(query, sql, QVariantList{cardNo});
        QVERIFY(query.isOpen());
        for (int row = 0; row < query.RecordCount(); ++row) {
            // operator[] inserts a zeroed pair for a product seen for the first time, so receipts
            // and refunds can add into the same pair in either order.
            auto& sums = expected[SqlDialect::lowerAscii(query.value(row, 0).toString())];
            (refund ? sums.second : sums.first) += *CentsOf(query.value(row, 1).toDouble());
        }
    };
    add("select d.Product, sum(d.SubTotal) from tb_ReceiptDetail d join tb_ReceiptMain r "
        "on r.ReceiptNO = d.ReceiptNO where r.CardNo = ? and r.Voided = 0 group by d.Product",
        false);
    add("select d.Product, sum(d.SubTotal) from tb_RefundDetail d join tb_Refund f "
        "on f.ID = d.RefundID where f.CardNo = ? and f.Voided = 0 group by d.Product",
        true);
    // Checking the count as well as each item means the account has neither extra items nor
    // missing ones. expected.value gives zeros for an unknown product, and that fails unless the
    // item is empty too.
    QCOMPARE(account.items.size(), expected.size());
    for (const AccountItem& item : account.items) {
        const auto sums = expected.value(SqlDialect::lowerAscii(item.product));
        QCOMPARE(item.paidCents, sums.first);
        QCOMPARE(item.refundedCents, sums.second);
    }
}

// Looks a widget or action up by object name and warns with that name when it is absent, so a
// crash on the null result in the caller can be traced to the missing name.
template <class T> T* child(QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qWarning("missing %s", name);
    return found;
}

QStringList modelRow(const QAbstractItemModel* model, int row) {
    QStringList cells;
    for (int column = 0; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
    return cells;
}

// Returns an empty table when the file cannot be opened. Only bare <tr>, <th> and <td> tags
// without attributes match, and cell text comes back raw, with entities not decoded.
QList<QStringList> readHtmlTable(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(f.readAll());
    // Non-greedy groups with DotMatchesEverythingOption keep each match inside one row or cell,
    // even when the markup spans several lines.
    static const QRegularExpression rowRe("<tr>(.*?)</tr>",
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRe("<t[hd]>(.*?)</t[hd]>",
                                           QRegularExpression::DotMatchesEverythingOption);
    QList<QStringList> table;
    for (auto row = rowRe.globalMatch(html); row.hasNext();) {
        QStringList cells;
        for (auto cell = cellRe.globalMatch(row.next().captured(1)); cell.hasNext();)
            cells << cell.next().captured(1);
        table << cells;
    }
    return table;
}

// Writes a picture only when RECEIPT_SCREENSHOT_DIR is set; otherwise the call does nothing, so
// normal runs leave no files behind.
void screenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(name));
}

} // namespace

class TestStudentAccount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // Each document at its own time, each void at the time the standing void was logged (or
    // right after its document when the log has none); the balance runs over all of them.
    void theBalanceRunsOverDocumentsAndVoidsInTimeOrder() {
        TestAppFolder app;
        seedAccount();
        const StudentAccount account = ReadStudentAccount("S01");
        QVERIFY(account.ok);
        QVERIFY(account.studentFound);
        QCOMPARE(account.studentName, QString("张三"));
        // One expected entry: time as text, kind, document number, signed change in cents, balance
        // after the entry, and whether the document itself is voided.
        struct Expected {
            const char* time;
            AccountEntryKind kind;
            const char* number;
            qint64 change;
            qint64 balance;
            bool voided;
        };
        using K = AccountEntryKind;
        // Trace: SJ001 gives 120000, and SJ002 adds 80050 to reach 200050 even though it is
        // voided. TF001 takes off 30000 (170050) and TF002 another 10000 (160050). The void of
        // SJ002 removes 80050 (80000) and the void of TF002 gives back 10000 (90000). SJ004 and
        // its unlogged void share one time and cancel out.
        const Expected expected[] = {
            {"2024-03-01 09:00:00", K::Receipt, "SJ001", 120000, 120000, false},
            {"2024-03-05 10:00:00", K::Receipt, "SJ002", 80050, 200050, true},
            {"2024-03-10 12:00:00", K::Refund, "TF001", -30000, 170050, false},
            {"2024-03-15 14:00:00", K::Refund, "TF002", -10000, 160050, true},
            {"2024-03-20 08:00:00", K::ReceiptVoid, "SJ002", -80050, 80000, false},
            {"2024-03-25 09:00:00", K::RefundVoid, "TF002", 10000, 90000, false},
            {"2024-04-01 10:00:00", K::Receipt, "SJ003", 150000, 240000, false},
            {"2024-04-10 10:00:00", K::Receipt, "SJ004", 30000, 270000, true},
            {"2024-04-10 10:00:00", K::ReceiptVoid, "SJ004", -30000, 240000, false},
            {"2024-05-01 08:30:00", K::Receipt, "SJ006", 10000, 250000, false},
        };
        // The count is compared first so the indexed loop below cannot read past either list.
        QCOMPARE(account.entries.size(), int(std::size(expected)));
        for (int i = 0; i < account.entries.size(); ++i) {
            const AccountEntry& e = account.entries[i];
            const Expected& x = expected[i];
            // Index and number go into each failure message, so a mismatch names the row that
            // broke.
            const QByteArray where = QByteArray::number(i) + " " + x.number;
            // Times are compared as text in the stored format, so the account must keep that
            // format exactly.
            QVERIFY2(e.time == x.time, where + " " + e.time.toUtf8());
            QVERIFY2(e.kind == x.kind, where);
            QVERIFY2(e.documentNO == x.number, where);
            QVERIFY2(e.paidCents - e.refundedCents == x.change, where);
            QVERIFY2(e.balanceCents == x.balance, where);
            QVERIFY2(e.voided == x.voided, where);
        }
        // A refund names its receipt; the void of SJ004 was not logged and says so.
        QCOMPARE(account.entries[2].receiptNO, QString("SJ001"));
        // SJ002's void time comes from the log, and its note is the receipt's VoidReason.
        QVERIFY(account.entries[4].voidTimeKnown);
        QCOMPARE(account.entries[4].note, QString("开错 SJ002"));
        QVERIFY(!account.entries[8].voidTimeKnown);
        // Only non-voided documents count: SJ001, SJ003 and SJ006 are the three receipts, SJ002
        // and SJ004 the two voided ones, TF001 the refund and TF002 the voided refund.
        QCOMPARE(account.receiptCount, 3);
        QCOMPARE(account.voidedReceiptCount, 2);
        QCOMPARE(account.refundCount, 1);
        QCOMPARE(account.voidedRefundCount, 1);
        QCOMPARE(
            StudentAccountSummary(account),
            QString("收款 2800.00 元（3 张，另作废 2 张）；退费 300.00 元（1 笔，另作废 1 笔）；"
                    "余额 2500.00 元"));
        // Piano课 and piano课 are one item, shown as first paid; 美术课 was paid only on the
        // voided SJ002 and is no item.
        QCOMPARE(account.items.size(), 2);
        // The item keeps the spelling of its first paid line, SJ001's "Piano课", even though SJ003
        // wrote "piano课".
        QCOMPARE(account.items[0].product, QString("Piano课"));
        // 1000.00 on SJ001 + 1500.00 on SJ003 + 100.00 on SJ006 = 260000 cents. The refund is
        // TF001's 25000, since voided TF002 held only 资料费. Net is 235000.
        QCOMPARE(account.items[0].paidCents, 260000);
        QCOMPARE(account.items[0].refundedCents, 25000);
        QCOMPARE(account.items[0].netCents(), 235000);
        compareWithDatabaseSums(account);

        // The other student sees only his own receipt; an unknown number has nothing.
        const StudentAccount other = ReadStudentAccount("S02");
        QCOMPARE(other.entries.size(), 1);
        QCOMPARE(other.entries[0].documentNO, QString("SJ005"));
        // A card number with no student row still reads ok, with studentFound false and nothing
        // listed.
        const StudentAccount nobody = ReadStudentAccount("S99");
        QVERIFY(nobody.ok);
        QVERIFY(!nobody.studentFound);
        QVERIFY(nobody.entries.isEmpty() && nobody.items.isEmpty());
    }

    // Generated documents of three students: every figure equals the database's own sums, and
    // the balance after each entry is the one before it plus the entry's change.
    void generatedAccountsEqualTheDatabaseSums() {
        TestAppFolder app;
        // A fixed seed makes the generated documents the same on every run, so a failure can be
        // repeated.
        QRandomGenerator random(20241214);
        const QStringList students{"G01", "G02", "G03"};
        // "Art" and "art" check that the per-item sums fold case the same way as the database
        // comparison does.
        const QStringList products{"钢琴", "美术", "Art", "art", "书法"};
        for (const QString& s : students)
            addStudent(s, "学生" + s);
        for (int n = 1; n <= 90; ++n) {
            const QString number = QStringLiteral("SG%1").arg(n, 4, 10, QChar('0'));
            const QString cardNo = students[random.bounded(students.size())];
            // Month is 1 + n / 10, day is 1 + n % 28, and hour is 8 + n % 10; for n = 37 that
            // gives month 04, day 10, hour 15.
            const QString date = QStringLiteral("2024-%1-%2 %3:00:00")
                                     .arg(1 + n / 10, 2, 10, QChar('0'))
                                     .arg(1 + n % 28, 2, 10, QChar('0'))
                                     .arg(8 + n % 10, 2, 10, QChar('0'));
            QList<Line> lines;
            // One to three lines per receipt, each between 1 and 499999 cents, because bounded's
            // upper limit is exclusive.
            for (int i = 0, count = random.bounded(1, 4); i < count; ++i)
                lines << Line{products[random.bounded(products.size())], random.bounded(1, 500000)};
            // Every ninth receipt is voided, and its void is logged in month 12, after every
            // generated document.
            const bool voided = n % 9 == 0;
            addReceipt(number, date, cardNo, lines, voided);
            if (voided)
                logAt(QStringLiteral("2024-12-%1 09:00:00").arg(1 + n % 28, 2, 10, QChar('0')),
                      AuditLog::kVoid, number);
            // Every fourth non-voided receipt gets a refund of half its first line, rounded down
            // by integer division, for example 12345 → 6172. It is dated day 28 of the same month
            // at 20:00, which is never earlier than the receipt, whose day is at most 28 and hour
            // at most 17.
            if (!voided && n % 4 == 0) {
                const QString refund = QStringLiteral("TG%1").arg(n, 4, 10, QChar('0'));
                // n = 12, 24, 48, 60 and 84 get voided refunds; 36 and 72 are multiples of 9, so
                // those receipts are voided and get no refund.
                const bool refundVoided = n % 12 == 0;
                addRefund(refund, date.left(8) + "28 20:00:00", number, cardNo,
                          {{lines[0].product, lines[0].cents / 2}}, refundVoided);
                if (refundVoided)
                    logAt("2024-12-30 10:00:00", QStringLiteral("作废退费"), refund);
            }
        }
        for (const QString& s : students) {
            const StudentAccount account = ReadStudentAccount(s);
            QVERIFY(account.ok);
            compareWithDatabaseSums(account);
            // The running balance is rebuilt from each entry's change, which proves balanceCents
            // is a plain running sum.
            qint64 balance = 0;
            QString previous;
            for (const AccountEntry& e : account.entries) {
                balance += e.paidCents - e.refundedCents;
                QCOMPARE(e.balanceCents, balance);
                // Text comparison orders times correctly only because every time has the same
                // fixed-width format.
                QVERIFY(e.time >= previous);
                previous = e.time;
            }
        }
    }

    // From the student screen (button and context menu) to the window: its title, the two grids
    // with their totals, and a second opening that raises the same window.
    void theWindowOpensFromTheStudentScreen() {
        TestAppFolder app;
        // Captures the dialogs the code under test would show, so messages and file answers can be
        // checked without a user.
        DialogRecorder dialogs;
        seedAccount();
        TfrmStudent screen;
        screen.resize(1280, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* grid = child<QTableView>(&screen, "sgList");
        auto* button = child<QPushButton>(&screen, "btnAccount");
        // The account button stays disabled until a row is selected; clicking S01's row enables
        // it.
        QVERIFY(!button->isEnabled()); // nobody selected yet
        clickRow(grid, rowOf(grid, StudentColumns::CardNo, "S01"));
        QVERIFY(button->isEnabled());
        screenshot(&screen, "student-screen.png");
        QTest::mouseClick(button, Qt::LeftButton);
        // The window is created as a child of the screen, which is how findChild and findChildren
        // count open accounts below.
        auto* window = screen.findChild<TfrmStudentAccount*>();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QString("缴费记录 - 张三（S01）"));
        QVERIFY(child<QLabel>(window, "lblSummary")->text().contains("余额 2500.00 元"));
        auto* entries = child<QTableView>(window, "sgEntries")->model();
        QCOMPARE(entries->rowCount(), 10);
        // Row 2 is TF001: its receipt SJ001 appears in the fourth column, 300.00 in the refund
        // column, and a balance of 1700.50, which is 2000.50 - 300.00.
        QCOMPARE(modelRow(entries, 2),
                 QStringList({"2024-03-10 12:00:00", "退费", "TF001", "SJ001", "现金", "", "300.00",
                              "1700.50", "", "退课 TF001"}));
        // The void of SJ002 shows the receipt's pay type 微信, a negative paid amount of -800.50,
        // and the balance 800.00.
        QCOMPARE(modelRow(entries, 4).mid(0, 8),
                 QStringList({"2024-03-20 08:00:00", "作废收据", "SJ002", "", "微信", "-800.50", "",
                              "800.00"}));
        // The last column of SJ004's void row notes that its void time was not logged.
        QVERIFY(modelRow(entries, 8).last().contains("作废时间未记录"));
        QCOMPARE(modelRow(entries, 1).at(8), QString("已作废"));
        auto* items = child<QTableView>(window, "sgItems")->model();
        // Piano课 and 资料费, then the total row.
        QCOMPARE(items->rowCount(), 3); // two items and 合计
        QCOMPARE(modelRow(items, 2), QStringList({"合计", "2800.00", "300.00", "2500.00"}));
        screenshot(window, "studentaccount.png");

        // The context menu on the other student's row opens his account in a window of its own.
        const int row = rowOf(grid, StudentColumns::CardNo, "S02");
        // The event goes to the viewport at the centre of S02's cell in column 2, as a right click
        // there would.
        const QPoint pos = grid->visualRect(grid->model()->index(row, 2)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, grid->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(grid->viewport(), &event);
        auto* menu = child<QMenu>(&screen, "pmList");
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction* action = child<QAction>(menu, "miAccount");
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // QTRY_COMPARE polls, because the second window may appear only after queued events run.
        QTRY_COMPARE(screen.findChildren<TfrmStudentAccount*>().size(), 2);
        QStringList titles;
        for (auto* open : screen.findChildren<TfrmStudentAccount*>())
            titles << open->windowTitle();
        QVERIFY2(titles.contains("缴费记录 - 李四（S02）"), qPrintable(titles.join(',')));

        // A second opening of S01 raises its window, read afresh: a new receipt shows.
        addReceipt("SJ007", "2024-06-01 08:00:00", "S01", {{"资料费", 5000}});
        // The lower-case "s01" finds the open S01 window, so no third window appears. The same
        // model now has 11 rows, so the window re-read the account in place.
        OpenStudentAccount("s01", &screen);
        QCOMPARE(screen.findChildren<TfrmStudentAccount*>().size(), 2);
        QCOMPARE(entries->rowCount(), 11);
        QVERIFY(dialogs.messages.isEmpty());

        // A number with neither student nor documents opens nothing and says so.
        OpenStudentAccount("S99", &screen);
        QCOMPARE(screen.findChildren<TfrmStudentAccount*>().size(), 2);
        // A card number with neither student nor documents opens no window and reports the number
        // in a message.
        QCOMPARE(dialogs.lastText(), QString("没有学生编号为 S99 的学生。"));
        window->close(); // deletes itself
        // The window's deletion is deferred, so the count is polled until it drops.
        QTRY_COMPARE(screen.findChildren<TfrmStudentAccount*>().size(), 1);
    }

    // 导出 writes either grid as the statistics grids are written; the file is read back.
    void theExportsHoldTheShownGrids() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedAccount();
        // Built directly from a card number, without the student screen.
        TfrmStudentAccount window("S01");
        window.show();
        const QString entriesFile = QDir(app.appDir()).filePath("entries.html");
        const QString itemsFile = QDir(app.appDir()).filePath("items"); // suffix added
        // File answers are handed out in order: the first to the entries export, the second to the
        // items export.
        dialogs.fileAnswers << entriesFile << itemsFile;
        auto* menu = child<QPushButton>(&window, "btnExport")->menu();
        QVERIFY(menu);
        child<QAction>(menu, "miExportEntriesHtml")->trigger();
        child<QAction>(menu, "miExportItemsHtml")->trigger();
        QCOMPARE(dialogs.lastText(), QString("导出成功！"));
        // The file dialog's text carries the window title followed by 收支明细.
        QVERIFY2(dialogs.fileDialogs.join('\n').contains("缴费记录 - 张三（S01） 收支明细"),
                 qPrintable(dialogs.fileDialogs.join('\n')));

        const auto entries = readHtmlTable(entriesFile);
        const auto* shown = child<QTableView>(&window, "sgEntries")->model();
        // One header row, then one row per grid row, with the cell text matching the grid exactly.
        QCOMPARE(entries.size(), shown->rowCount() + 1);
        QCOMPARE(entries[0].mid(0, 3), QStringList({"时间", "类型", "单号"}));
        for (int row = 0; row < shown->rowCount(); ++row)
            QCOMPARE(entries[row + 1], modelRow(shown, row));
        // The export added the .html suffix to the answer given without one.
        const auto items = readHtmlTable(itemsFile + ".html");
        QCOMPARE(items.last(), QStringList({"合计", "2800.00", "300.00", "2500.00"}));
        // Row 0 is the header, so row 1 is the first item, Piano课 with its net of 2350.00.
        QCOMPARE(items[1], QStringList({"Piano课", "2600.00", "250.00", "2350.00"}));
    }

    // 打印对账单 prints the delivered A4 template on the default printer (here a PDF file, read
    // back); the preview shows the same pages. The pages can be kept as pictures to look at.
    void theStatementPrintsThroughTheDeliveredTemplate() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedAccount();
        // The title set here must appear first in the printed text.
        QVERIFY(
            ExecSql("update tb_PrintSetting set ReceiptTitle = '蓝杉教育培训学校' where id = 1"));
        TfrmStudentAccount window("S01");
        window.show();

        int previewed = 0;
        // The runner takes the preview dialog in place of showing it and records its page count;
        // the empty runner afterwards restores normal previews.
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            previewed = dialog.document().pageCount();
        });
        QTest::mouseClick(child<QPushButton>(&window, "btnPreview"), Qt::LeftButton);
        report::SetPreviewRunner({});
        QCOMPARE(previewed, 1);

        const QString pdf = QDir(app.appDir()).filePath("statement.pdf");
        // The print goes to this PDF file in place of the default printer until the redirect is
        // cleared.
        report::SetPrintRedirect(pdf);
        QTest::mouseClick(child<QPushButton>(&window, "btnPrint"), Qt::LeftButton);
        report::SetPrintRedirect(QString());
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
        const QString text = fixture::pdfText(pdf);
        // Amounts appear in the printed text with thousands separators, as in "2,800.00".
        QStringList expected{"蓝杉教育培训学校",
                             "学生缴费对账单",
                             "S01",
                             "张三",
                             "2,800.00",
                             "2,500.00",
                             MoneyToCapitalCents(250000),
                             "作废收据",
                             "作废退费",
                             "开错 SJ002",
                             "退课 TF001",
                             "已作废",
                             "Piano课",
                             "2,350.00",
                             "经办人签字"};
        for (const AccountEntry& e : window.account().entries)
            expected << e.time << e.documentNO;
        for (const QString& part : expected)
            QVERIFY2(text.contains(part), qPrintable(part + "\n" + text));
        // The other student's receipt must not reach S01's statement.
        QVERIFY(!text.contains("SJ005"));

        // A long account runs over further pages, every document on one of them.
        for (int n = 0; n < 60; ++n)
            addReceipt(QStringLiteral("SL%1").arg(n, 3, 10, QChar('0')),
                       QStringLiteral("2024-07-01 08:%1:00").arg(n, 2, 10, QChar('0')), "S01",
                       {{"资料费", 1000 + n}});
        // Refresh re-reads the account, so window.account() and the statement include the new
        // receipts.
        QTest::mouseClick(child<QPushButton>(&window, "btnRefresh"), Qt::LeftButton);
        report::SetPrintRedirect(pdf);
        QTest::mouseClick(child<QPushButton>(&window, "btnPrint"), Qt::LeftButton);
        report::SetPrintRedirect(QString());
        QVERIFY(fixture::pdfPageCount(pdf) >= 2);
        const QString longText = fixture::pdfText(pdf);
        QVERIFY(longText.contains("SL000") && longText.contains("SL059"));
        // Spaces are removed before searching, so the page-count text matches however the
        // extracted text is spaced.
        QVERIFY(QString(longText).remove(' ').contains(
            QStringLiteral("共%1页").arg(fixture::pdfPageCount(pdf))));

        const QString pictures = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
        if (!pictures.isEmpty()) {
            report::ReportDocument document;
            QString error;
            // Builds the same statement document the window prints, so each page can be saved as a
            // picture.
            QVERIFY(PrepareStudentStatement(window.account(), document, &error));
            for (int page = 0; page < document.pageCount(); ++page)
                report::RenderPageImage(document, page, 110)
                    .save(
                        QDir(pictures).filePath(QStringLiteral("statement-%1.png").arg(page + 1)));
        }

        // A template that cannot be read is named; nothing is printed.
        QVERIFY(QFile::remove(StudentStatementTemplatePath()));
        // The earlier PDF is removed so the check below shows that nothing new was written.
        QFile::remove(pdf);
        report::SetPrintRedirect(pdf);
        QTest::mouseClick(child<QPushButton>(&window, "btnPrint"), Qt::LeftButton);
        report::SetPrintRedirect(QString());
        QVERIFY(!QFile::exists(pdf));
        // The failure message names the template file that could not be read.
        QVERIFY2(dialogs.lastText().contains("对账单（A4）.fr3"), qPrintable(dialogs.lastText()));
    }
};

// QTEST_MAIN creates the application the widgets need and runs the private slots in order.
QTEST_MAIN(TestStudentAccount)
#include "tst_studentaccount.moc"
