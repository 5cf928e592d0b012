/*
 * Checks that the receipt statistics screen, the sales statistics screen, the daily report
 * builder, its template, its screen and the HTML exports all show net figures, with refunds
 * subtracted. Each test creates a TestAppFolder and fills the database through generateDocuments,
 * which uses a fixed seed and so writes the same receipts and refunds every time. The test then
 * compares what the grids, charts, titles, exports and PDF show against sums it queries itself
 * with receiptSum, refundSum or databaseSum. setConditions feeds a Conditions value to a screen,
 * and receiptWhere turns the same value into SQL pieces, so both sides of every comparison filter
 * alike. All amounts are compared as integer cents.
 */
#include "../report/ReceiptFixture.h"
#include "TestSupport.h"
#include "receipts/Money.h"
#include "report/ReportExpression.h"
#include "report/ReportRenderer.h"
#include "stats/DailyReport.h"
#include "stats/StatFormat.h"
#include "stats/StatTableModel.h"
#include "stats/ui/StatChartView.h"
#include "stats/ui/TfrmDailyReport.h"
#include "stats/ui/TfrmStatReceipt.h"
#include "stats/ui/TfrmStatSale.h"
#include "storage/ADOHelper.h"
#include "storage/AdoQuery.h"
#include "storage/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Net figures of the statistics and the daily report on generated receipts and refunds: every
// figure is the database's own sum, receipts (not voided) less refunds (not voided) on the
// refund's own date, pay type, 会计 and 出纳.
namespace {

const QStringList kPayTypes{"现金", "微信", "支付宝", ""};
const QStringList kCashiers{"赵出纳", "钱出纳", "孙出纳"};
// The empty entry gives some receipts no accountant, and their refunds copy it; it is skipped when
// tb_Accountant is filled.
const QStringList kAccountants{"李会计", "周会计", ""};
// Only receipts carry a recheck, chosen by number % 2; refunds reach it through the join to
// tb_ReceiptMain as m.Recheck.
const QStringList kRechecks{"复核甲", "复核乙"};
// Written to a refund's UserName, which the daily report groups as byStoredBy.
const QStringList kUsers{"clerk", "Admin"};
// A course item with its price in integer cents; the database receives cents / 100.0 as yuan.
struct Item {
    const char* product;
    const char* unit;
    qint64 priceCents;
};
const Item kItems[] = {{"钢琴课", "课时", 10000}, {"教材", "本", 3550}, {"报名费", "次", 5025}};

// Builds a timestamp in June 2024; for example dayText(3, 3661) gives "2024-06-03 01:01:01".
// Callers pass seconds from bounded(86400), so the time stays within the day, and days run from 1
// to 7.
QString dayText(int day, int seconds) {
    return QStringLiteral("2024-06-%1 %2")
        .arg(day, 2, 10, QChar('0'))
        .arg(QTime(0, 0).addSecs(seconds).toString("hh:mm:ss"));
}

// Returns the first column of the single row found, or -1 when the query fails or finds zero or
// several rows; callers require a result above 0.
qint64 idOf(DbTransaction& tx, const QString& sql, const QString& number) {
    AdoQuery found;
    if (!tx.query(found, sql, {number}) || found.RecordCount() != 1)
        return -1;
    return found.value(0, 0).toLongLong();
}

// 60 receipts over 2024-06-01..06-05 with one to three lines each, every seventh voided; a
// refund of one line (a quantity or an amount) on every third counted receipt, made on its day
// or up to two days later (so some fall after the range), by its own pay type; every fourth
// refund voided; some receipts refunded twice.
void generateDocuments() {
    // The fixed seed makes every call write identical data, so each test and each data row sees
    // the same documents. Changing the order or number of random calls below changes which
    // receipts, pay types and amounts the later tests meet.
    QRandomGenerator random(20240614);
    DbTransaction tx;
    struct Line {
        int item;
        int num;
    };
    // Counts refunds across all receipts, so refund numbers TF0001, TF0002 and so on follow
    // insertion order and decide which refunds are voided or by quantity.
    int refundNumber = 0;
    for (int number = 1; number <= 60; ++number) {
        // Twelve receipts per day: numbers 1 to 12 fall on 06-01 and 49 to 60 on 06-05.
        const int day = 1 + (number - 1) / 12;
        const QString receiptNO = QStringLiteral("SJ%1").arg(number, 4, 10, QChar('0'));
        const QString cashier = kCashiers[random.bounded(kCashiers.size())];
        const QString accountant = kAccountants[random.bounded(kAccountants.size())];
        QVector<Line> lines;
        qint64 total = 0;
        // n is evaluated once, giving one to three lines; each line picks item 0 to 2 and a
        // quantity of 1 to 4, and total accumulates their cents.
        for (int i = 0, n = 1 + random.bounded(3); i < n; ++i) {
            lines.push_back({random.bounded(3), 1 + random.bounded(4)});
            total += kItems[lines.last().item].priceCents * lines.last().num;
        }
        // Numbers 7, 14, up to 56 are voided, eight receipts in all, and they never get refunds.
        const bool voided = number % 7 == 0;
        // TotalMoney is stored in yuan and TotalMoneyBig as the capital text of the same cents.
        // VoidReason stays null unless the receipt is voided. CardNo is S0 to S8 by number % 9,
        // and the refund copies it.
        QCOMPARE(tx.exec("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, "
                         "Accountant, Recheck, Cashier, TotalMoney, TotalMoneyBig, Voided, "
                         "VoidReason) values(?,?,?,?,?,?,?,?,?,?,?)",
                         {receiptNO, dayText(day, random.bounded(86400)),
                          QStringLiteral("S%1").arg(number % 9), kPayTypes[random.bounded(4)],
                          accountant, kRechecks[number % 2], cashier, total / 100.0,
                          MoneyToCapitalCents(total), voided ? 1 : 0,
                          voided ? QVariant(QStringLiteral("开错%1").arg(number)) : QVariant()}),
                 1);
        // Detail indexes are 1-based; a refund's LineIndex later refers to the same numbering.
        for (int i = 0; i < lines.size(); ++i) {
            const Item& item = kItems[lines[i].item];
            QCOMPARE(tx.exec("insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, "
                             "Price, Num, SubTotal) values(?,?,?,?,?,?,?)",
                             {i + 1, receiptNO, item.product, item.unit, item.priceCents / 100.0,
                              lines[i].num, item.priceCents * lines[i].num / 100.0}),
                     1);
        }
        // Only counted receipts whose number is a multiple of 3 get refunds: 20 multiples in
        // 1..60, less 21 and 42, which are voided, leaves 18 receipts.
        if (voided || number % 3 != 0)
            continue;
        // The refund row needs the receipt's generated ID for ReceiptID, which the left joins on
        // m.ID use to reach the receipt's recheck.
        const qint64 receiptID =
            idOf(tx, "select ID from tb_ReceiptMain where ReceiptNO = ?", receiptNO);
        QVERIFY(receiptID > 0);
        // Even receipt numbers get two refunds and odd ones one. Nine even and nine odd receipts
        // qualify, giving 27 refunds, numbered TF0001 to TF0027.
        for (int times = number % 2 == 0 ? 2 : 1; times > 0; --times) {
            ++refundNumber;
            const QString refundNO = QStringLiteral("TF%1").arg(refundNumber, 4, 10, QChar('0'));
            // Both refunds of one receipt may pick the same line, because the index is drawn
            // independently each time.
            const int lineIndex = random.bounded(int(lines.size()));
            const Item& item = kItems[lines[lineIndex].item];
            // Even refund numbers pay back one unit at the item price; odd ones pay back an amount
            // of 1 to 2000 cents with a null quantity.
            const bool byQuantity = refundNumber % 2 == 0;
            const qint64 cents = byQuantity ? item.priceCents : 1 + random.bounded(2000);
            // TF0004, TF0008 and every further multiple of four are voided, which the export test
            // relies on.
            const bool refundVoided = refundNumber % 4 == 0;
            // The refund date is the receipt's day plus 0 to 2, so refunds of 06-04 and 06-05
            // receipts can fall on 06-06 or 06-07, when there are no receipts. The pay type is
            // drawn anew, while accountant, cashier and card number are the receipt's own.
            QCOMPARE(tx.exec("insert into tb_Refund(RefundNO, RefundDate, ReceiptID, ReceiptNO, "
                             "CardNo, PayType, Accountant, Cashier, UserName, Reason, TotalMoney, "
                             "TotalMoneyBig, Voided, VoidReason) "
                             "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                             {refundNO, dayText(day + random.bounded(3), random.bounded(86400)),
                              receiptID, receiptNO, QStringLiteral("S%1").arg(number % 9),
                              kPayTypes[random.bounded(4)], accountant, cashier,
                              kUsers[random.bounded(2)], QStringLiteral("退课%1").arg(refundNumber),
                              cents / 100.0, MoneyToCapitalCents(cents), refundVoided ? 1 : 0,
                              refundVoided ? QVariant(QStringLiteral("退错%1").arg(refundNumber))
                                           : QVariant()}),
                     1);
            const qint64 refundID =
                idOf(tx, "select ID from tb_Refund where RefundNO = ?", refundNO);
            QVERIFY(refundID > 0);
            // Each refund gets exactly one detail line whose SubTotal equals its TotalMoney, so a
            // refund's line sum equals its own total.
            QCOMPARE(
                tx.exec("insert into tb_RefundDetail(RefundID, LineIndex, Product, ProUnit, "
                        "Price, Num, SubTotal) values(?,?,?,?,?,?,?)",
                        {refundID, lineIndex + 1, item.product, item.unit, item.priceCents / 100.0,
                         byQuantity ? QVariant(1) : QVariant(), cents / 100.0}),
                1);
        }
    }
    // The lookup tables are filled after the documents; empty names are skipped so no blank choice
    // is inserted.
    for (const QString& name : kPayTypes)
        if (!name.isEmpty())
            QCOMPARE(tx.exec("insert into tb_PayType(Name) values(?)", {name}), 1);
    for (const QString& name : kCashiers)
        QCOMPARE(tx.exec("insert into tb_Cashier(Name) values(?)", {name}), 1);
    for (const QString& name : kAccountants)
        if (!name.isEmpty())
            QCOMPARE(tx.exec("insert into tb_Accountant(Name) values(?)", {name}), 1);
    for (const QString& name : kRechecks)
        QCOMPARE(tx.exec("insert into tb_Recheck(Name) values(?)", {name}), 1);
    QVERIFY(tx.commit());
}

// The database's own count and sum of one select "count(*) as n, sum(...) as total ...".
struct Sum {
    qint64 count = 0;
    qint64 cents = 0;
};
// Expects the query to yield columns named n and total. It returns {-1, -1} when the query is not
// open or does not yield exactly one row, and cents falls back to 0 whenever CentsOf yields no
// value.
Sum databaseSum(const QString& sql, const QVariantList& binds = {}) {
    AdoQuery q;
    GetQuery(q, sql, binds);
    if (!q.isOpen() || q.RecordCount() != 1)
        return {-1, -1};
    q.First();
    return {q.AsInteger("n"), CentsOf(q.AsFloat("total")).value_or(0)};
}

// where must be empty or start with " and", because it is appended directly after "Voided = 0".
Sum receiptSum(const QString& where, const QVariantList& binds = {}) {
    return databaseSum("select count(*) as n, sum(TotalMoney) as total from tb_ReceiptMain "
                       "where Voided = 0" +
                           where,
                       binds);
}

// The left join exists so a recheck condition on m.Recheck can be checked against the refund's
// receipt. voided is pasted in as text: "0" sums counted refunds and "1" sums voided ones.
Sum refundSum(const QString& where, const QVariantList& binds = {}, const QString& voided = "0") {
    return databaseSum("select count(*) as n, sum(r.TotalMoney) as total from tb_Refund r "
                       "left join tb_ReceiptMain m on m.ID = r.ReceiptID where r.Voided = " +
                           voided + where,
                       binds);
}

// A missing control aborts the whole run through qFatal rather than failing one check, since every
// later step would use a null pointer.
template <typename T> T* child(QWidget& screen, const char* name) {
    T* widget = screen.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// The conditions of a statistics screen as a user sets them: every box unticked, then the
// named ones ticked and filled.
struct Conditions {
    // end is only read when begin is valid; both bounds are whole days.
    QDate begin, end; // the date box ticked when valid
    QString receiptNO, payType, accountant, recheck, cashier;
};

// All six boxes are first unticked with click(), which emits clicked as a user's click does. Then
// only the conditions given are ticked and filled, so leftovers from an earlier row never survive.
void setConditions(QWidget& screen, const Conditions& c) {
    for (const char* name : {"chkReceiptDate", "chkReceiptNO", "chkPayType", "chkAccountant",
                             "chkRecheck", "chkCashier"}) {
        auto* box = child<QCheckBox>(screen, name);
        if (box->isChecked())
            box->click();
    }
    if (c.begin.isValid()) {
        child<QCheckBox>(screen, "chkReceiptDate")->click();
        child<QDateEdit>(screen, "deBegein")->setDate(c.begin);
        child<QDateEdit>(screen, "deEnd")->setDate(c.end);
    }
    // An empty value leaves its box unticked. The editor is tried as a combo box first and
    // otherwise as a line edit; if neither exists, child aborts the run.
    const auto text = [&](const char* box, const char* editor, const QString& value) {
        if (value.isEmpty())
            return;
        child<QCheckBox>(screen, box)->click();
        if (auto* combo = screen.findChild<QComboBox*>(QString::fromLatin1(editor)))
            combo->setCurrentText(value);
        else
            child<QLineEdit>(screen, editor)->setText(value);
    };
    text("chkReceiptNO", "edtReceiptNO", c.receiptNO);
    text("chkPayType", "cbPayType", c.payType);
    text("chkAccountant", "cbAccountant", c.accountant);
    text("chkRecheck", "cbRecheck", c.recheck);
    text("chkCashier", "cbCashier", c.cashier);
}

// The same conditions as plain where-pieces on the receipts and on the refunds.
QString receiptWhere(const Conditions& c, QVariantList& binds, bool refunds) {
    QString where;
    const auto add = [&](const char* receiptColumn, const char* refundColumn,
                         const QString& value) {
        if (value.isEmpty())
            return;
        where += QStringLiteral(" and ") +
                 QString::fromLatin1(refunds ? refundColumn : receiptColumn) +
                 QStringLiteral(" = ?");
        binds << value;
    };
    // The date range is inlined rather than bound; for 06-02 to 06-04 it reads " and ReceiptDate
    // between '2024-06-02 00:00:00' and '2024-06-04 23:59:59'", covering both days whole.
    if (c.begin.isValid())
        where += QStringLiteral(" and %1 between '%2 00:00:00' and '%3 23:59:59'")
                     .arg(refunds ? "r.RefundDate" : "ReceiptDate", c.begin.toString("yyyy-MM-dd"),
                          c.end.toString("yyyy-MM-dd"));
    add("ReceiptNO", "r.ReceiptNO", c.receiptNO);
    add("PayType", "r.PayType", c.payType);
    add("Accountant", "r.Accountant", c.accountant);
    add("Recheck", "m.Recheck", c.recheck);
    add("Cashier", "r.Cashier", c.cashier);
    return where;
}

qint64 centsOfCell(const QAbstractItemModel* model, int row, int column) {
    return AmountToCents(model->data(model->index(row, column)).toString().toDouble());
}

// Returns the first column whose horizontal header equals heading, or -1 when none does.
int headingColumn(const QAbstractItemModel* model, const QString& heading) {
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == heading)
            return c;
    return -1;
}

// setCurrentIndex alone does not emit QComboBox::activated, which Qt sends only on user
// interaction, so the signal is emitted by hand to run the screen's reaction to a user's choice.
void chooseStyle(QWidget& screen, int position) {
    auto* style = child<QComboBox>(screen, "cbShowStyle");
    style->setCurrentIndex(position);
    emit style->activated(position);
}

// Does nothing unless STAT_SCREENSHOT_DIR is set; qWait processes events for 100 ms before the
// widget is grabbed into a PNG named after the data row.
void shoot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("STAT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(100);
    widget.grab().save(QDir(dir).filePath(name + ".png"));
}

// Parses a money text from the report data into cents, giving -1 when ParseMoney rejects it.
qint64 centsOfText(const QVariant& figure) {
    const MoneyValue money = ParseMoney(figure.toString());
    return money.ok() ? money.cents : -1;
}

} // namespace

// Needed so Conditions can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Conditions)

class TestRefundTotals : public QObject {
    Q_OBJECT

    static void addConditionRows() {
        // Conditions is filled in member order begin, end, receiptNO, payType, accountant,
        // recheck, cashier; the cashier row therefore leaves six empty members before its value.
        QTest::addColumn<Conditions>("conditions");
        const QDate b(2024, 6, 2), e(2024, 6, 4);
        QTest::newRow("everything") << Conditions{};
        QTest::newRow("dates") << Conditions{b, e};
        // Only 06-05 receipts, numbers 49 to 60, and the refunds dated that day match.
        QTest::newRow("one day") << Conditions{QDate(2024, 6, 5), QDate(2024, 6, 5)};
        QTest::newRow("dates and pay type") << Conditions{b, e, {}, "微信"};
        QTest::newRow("cashier") << Conditions{{}, {}, {}, {}, {}, {}, "钱出纳"};
        QTest::newRow("accountant") << Conditions{{}, {}, {}, {}, "李会计"};
        QTest::newRow("recheck of the receipt") << Conditions{{}, {}, {}, {}, {}, "复核甲"};
        // A receipt refunded twice: itself and its refunds.
        QTest::newRow("receipt number") << Conditions{{}, {}, "SJ0006"};
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    void receiptStatisticsAreNet_data() { addConditionRows(); }
    void receiptStatisticsAreNet() {
        QFETCH(Conditions, conditions);
        TestAppFolder app;
        DialogRecorder dialogs;
        // Each data row writes the documents afresh after the app folder and dialog recorder are
        // set up.
        generateDocuments();
        QVariantList receiptBinds, refundBinds, voidedBinds;
        // Each sum gets its own bind list, because receiptWhere appends to the list it is given.
        const Sum receipts =
            receiptSum(receiptWhere(conditions, receiptBinds, false), receiptBinds);
        const Sum refunds = refundSum(receiptWhere(conditions, refundBinds, true), refundBinds);
        const Sum voided = refundSum(receiptWhere(conditions, voidedBinds, true), voidedBinds, "1");
        // A count of -1 would mean one of the three queries failed.
        QVERIFY(receipts.count >= 0 && refunds.count >= 0 && voided.count >= 0);

        TfrmStatReceipt screen;
        screen.resize(1300, 760);
        screen.show();
        setConditions(screen, conditions);
        child<QPushButton>(screen, "btnStat")->click();
        const QAbstractItemModel* grid = child<QTableView>(screen, "sgMain")->model();
        const int amount = headingColumn(grid, "总金额");
        const int kind = headingColumn(grid, "类型");
        const int refundNO = headingColumn(grid, "退费编号");
        // Each column must exist and must not be column 0; column 1 is read below for the row
        // colour.
        QVERIFY(amount > 0 && kind > 0 && refundNO > 0);
        // One row per counted receipt plus one per counted refund; voided refunds must not appear
        // as rows.
        QCOMPARE(grid->rowCount(), int(receipts.count + refunds.count));
        qint64 net = 0, refunded = 0;
        int refundRows = 0;
        for (int row = 0; row < grid->rowCount(); ++row) {
            const qint64 cents = centsOfCell(grid, row, amount);
            net += cents;
            // A row is a refund exactly when its type reads 退费, exactly when it has a refund
            // number, and exactly when column 1 is drawn red.
            const bool refund = grid->data(grid->index(row, kind)).toString() == "退费";
            QCOMPARE(refund, !grid->data(grid->index(row, refundNO)).toString().isEmpty());
            QCOMPARE(grid->data(grid->index(row, 1), Qt::ForegroundRole).value<QColor>() ==
                         QColor(Qt::red),
                     refund);
            if (refund) {
                ++refundRows;
                // Refund rows hold negative amounts; refunded flips them back so it can be
                // compared with the database's positive refund total.
                refunded -= cents;
                QVERIFY(cents < 0);
            }
        }
        QCOMPARE(refundRows, int(refunds.count));
        QCOMPARE(refunded, refunds.cents);
        // Adding every row, negatives included, must give receipts less refunds.
        QCOMPARE(net, receipts.cents - refunds.cents);

        // The count in the title is receipts only, while the total is already net. The refund part
        // appears only when there are refunds, and the voided-refunds note appears exactly when
        // voided refunds match.
        const QString title = child<QGroupBox>(screen, "gbResult")->title();
        QString expected = QStringLiteral("统计结果 - 收据总数: %1    销售总额: %2")
                               .arg(receipts.count)
                               .arg(CentsText(receipts.cents - refunds.cents));
        if (refunds.count > 0)
            expected += QStringLiteral("    其中退费 %1 笔 共 %2 元")
                            .arg(refunds.count)
                            .arg(CentsText(refunds.cents));
        QVERIFY2(title.startsWith(expected), qPrintable(title + " / " + expected));
        QCOMPARE(title.contains(QStringLiteral("已作废退费 %1 笔").arg(voided.count)),
                 voided.count > 0);
        shoot(screen, QStringLiteral("refund-receipt-stat-%1").arg(QTest::currentDataTag()));

        // The chart draws the grid's rows: the refunds as negative points.
        chooseStyle(screen, 1);
        // The statistics are run again so the chart is drawn in the newly chosen style.
        child<QPushButton>(screen, "btnStat")->click();
        const auto& points = child<StatChartView>(screen, "dbcht1")->points();
        QCOMPARE(points.size(), grid->rowCount());
        qint64 charted = 0;
        for (const StatChartPoint& point : points)
            charted += AmountToCents(point.value);
        QCOMPARE(charted, receipts.cents - refunds.cents);
        // The style is set back to 0 before the screen is destroyed.
        chooseStyle(screen, 0);
        // DialogRecorder must have caught no message box during the whole run.
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }

    // A refund's row lists the lines it paid back, as negatives.
    void aClickedRefundListsItsLines() {
        TestAppFolder app;
        DialogRecorder dialogs;
        generateDocuments();
        TfrmStatReceipt screen;
        screen.show();
        // SJ0006 is an even multiple of 3 and counted, so it has two refunds.
        setConditions(screen, Conditions{{}, {}, "SJ0006"});
        child<QPushButton>(screen, "btnStat")->click();
        auto* sgMain = child<QTableView>(screen, "sgMain");
        const int refundNO = headingColumn(sgMain->model(), "退费编号");
        // Finds the first row that has a refund number; the check after the loop fails if there is
        // none.
        int row = 0;
        while (row < sgMain->model()->rowCount() &&
               sgMain->model()->data(sgMain->model()->index(row, refundNO)).toString().isEmpty())
            ++row;
        QVERIFY(row < sgMain->model()->rowCount());
        const QString number =
            sgMain->model()->data(sgMain->model()->index(row, refundNO)).toString();
        // Clicking column 1 of that row makes the screen fill sgDetail with the refund's lines.
        QTest::mouseClick(sgMain->viewport(), Qt::LeftButton, {},
                          sgMain->visualRect(sgMain->model()->index(row, 1)).center());
        const QAbstractItemModel* detail = child<QTableView>(screen, "sgDetail")->model();
        // The expected lines are joined by refund number; generateDocuments gives each refund
        // exactly one line.
        const Sum lines = databaseSum("select count(*) as n, sum(d.SubTotal) as total from "
                                      "tb_RefundDetail d, tb_Refund r where d.RefundID = r.ID "
                                      "and r.RefundNO = ?",
                                      {number});
        QCOMPARE(detail->rowCount(), int(lines.count));
        qint64 cents = 0;
        for (int r = 0; r < detail->rowCount(); ++r)
            cents += centsOfCell(detail, r, headingColumn(detail, "金额"));
        // The detail shows the paid-back amounts as negatives, so their sum is the database's sum
        // with the sign flipped.
        QCOMPARE(cents, -lines.cents);
        QCOMPARE(child<QGroupBox>(screen, "grpDetail")->title(),
                 QStringLiteral("退费明细 %1 - 明细总数: %2").arg(number).arg(lines.count));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Each course item, unit and price: the receipts' lines, the refunds' lines and the
    // difference, each the database's sum over that group.
    void salesStatisticsAreNetByCourseItem_data() { addConditionRows(); }
    void salesStatisticsAreNetByCourseItem() {
        QFETCH(Conditions, conditions);
        TestAppFolder app;
        DialogRecorder dialogs;
        generateDocuments();
        TfrmStatSale screen;
        screen.resize(1300, 760);
        screen.show();
        setConditions(screen, conditions);
        child<QPushButton>(screen, "btnStat")->click();
        const QAbstractItemModel* grid = child<QTableView>(screen, "sg1")->model();
        // The nine headings are fixed because the loop below reads columns 1, 2, 4, 5, 7 and 8 by
        // position.
        QCOMPARE(headings(grid), QStringList({"序号", "产品名称", "产品单位", "数量", "单价",
                                              "金额", "退费数量", "退费金额", "净额"}));
        QVariantList receiptBinds, refundBinds;
        const QString onReceipts = receiptWhere(conditions, receiptBinds, false);
        const QString onRefunds = receiptWhere(conditions, refundBinds, true);
        qint64 net = 0;
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QString product = grid->data(grid->index(row, 1)).toString();
            const QString unit = grid->data(grid->index(row, 2)).toString();
            // The price is read from its display text and bound as part of the group key, so
            // d.Price = ? matches only if the shown price converts back to the stored value.
            const double price = grid->data(grid->index(row, 4)).toString().toDouble();
            const QVariantList group{product, unit, price};
            // The replace qualifies only the receipt-number piece, because both tb_ReceiptDetail
            // and tb_ReceiptMain carry ReceiptNO; the date piece "ReceiptDate between" is left as
            // it is.
            const Sum sold = databaseSum(
                "select count(*) as n, sum(d.SubTotal) as total from tb_ReceiptDetail d, "
                "tb_ReceiptMain m where d.ReceiptNO = m.ReceiptNO and m.Voided = 0 and "
                "d.Product = ? and d.ProUnit = ? and d.Price = ?" +
                    QString(onReceipts).replace(" ReceiptNO =", " m.ReceiptNO ="),
                group + receiptBinds);
            // Refund lines of counted refunds in the same group, filtered with the refund-side
            // pieces.
            const Sum paidBack = databaseSum(
                "select count(*) as n, sum(d.SubTotal) as total from tb_RefundDetail d, "
                "tb_Refund r left join tb_ReceiptMain m on m.ID = r.ReceiptID where d.RefundID = "
                "r.ID and r.Voided = 0 and d.Product = ? and d.ProUnit = ? and d.Price = ?" +
                    onRefunds,
                group + refundBinds);
            const QString tag = product + '|' + unit;
            // A row with neither sold nor refunded lines in the database would be an invented
            // group.
            QVERIFY2(sold.count + paidBack.count > 0, qPrintable(tag));
            QVERIFY2(centsOfCell(grid, row, 5) == sold.cents, qPrintable(tag));
            QVERIFY2(centsOfCell(grid, row, 7) == paidBack.cents, qPrintable(tag));
            QVERIFY2(centsOfCell(grid, row, 8) == sold.cents - paidBack.cents, qPrintable(tag));
            net += sold.cents - paidBack.cents;
        }
        // Every group the database holds is a row.
        const Sum groups = databaseSum(
            "select count(*) as n, 0 as total from (select Product, ProUnit, Price from "
            "tb_ReceiptDetail d, tb_ReceiptMain m where d.ReceiptNO = m.ReceiptNO and m.Voided = "
            "0" +
                QString(onReceipts).replace(" ReceiptNO =", " m.ReceiptNO =") +
                " union select d.Product, d.ProUnit, d.Price from tb_RefundDetail d, tb_Refund r "
                "left join tb_ReceiptMain m on m.ID = r.ReceiptID where d.RefundID = r.ID and "
                "r.Voided = 0" +
                onRefunds + ") as g",
            receiptBinds + refundBinds);
        QCOMPARE(grid->rowCount(), int(groups.count));
        // The title's refund part counts all refunds under the conditions, not per group.
        const Sum refunds = refundSum(onRefunds, refundBinds);
        // For the sales screen, the title's count is the number of grid rows, that is of groups,
        // not of receipts.
        QString expected = QStringLiteral("统计结果 - 记录总数: %1    销售总额: %2")
                               .arg(grid->rowCount())
                               .arg(CentsText(net));
        if (refunds.count > 0)
            expected += QStringLiteral("    其中退费 %1 笔 共 %2 元")
                            .arg(refunds.count)
                            .arg(CentsText(refunds.cents));
        const QString title = child<QGroupBox>(screen, "gbResult")->title();
        QVERIFY2(title.startsWith(expected), qPrintable(title + " / " + expected));
        shoot(screen, QStringLiteral("refund-sale-stat-%1").arg(QTest::currentDataTag()));

        // Style 3 on this screen must chart one point per group whose values add up to the net.
        chooseStyle(screen, 3);
        child<QPushButton>(screen, "btnStat")->click();
        const auto& points = child<StatChartView>(screen, "dbcht1")->points();
        QCOMPARE(points.size(), grid->rowCount());
        qint64 charted = 0;
        for (const StatChartPoint& point : points)
            charted += AmountToCents(point.value);
        QCOMPARE(charted, net);
        chooseStyle(screen, 0);
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }

    // The exported grids carry the refunds' columns and rows.
    void exportsCarryTheRefunds() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QTemporaryDir out;
        generateDocuments();
        TfrmStatSale sales;
        sales.show();
        setConditions(sales, Conditions{});
        child<QPushButton>(sales, "btnStat")->click();
        const QString salesFile = QDir(out.path()).filePath("sales.html");
        // The recorder answers the save dialog with this queued path.
        dialogs.fileAnswers.enqueue(salesFile);
        child<QPushButton>(sales, "btnExportHtml")->click();
        // Checking the success message first ensures the file was written before it is read.
        QCOMPARE(dialogs.lastText(), QString("导出成功！"));
        QFile file(salesFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString salesHtml = QString::fromUtf8(file.readAll());
        for (const char* heading : {"<th>退费数量</th>", "<th>退费金额</th>", "<th>净额</th>"})
            QVERIFY2(salesHtml.contains(QString::fromUtf8(heading)), heading);

        TfrmStatReceipt receipts;
        receipts.show();
        setConditions(receipts, Conditions{});
        child<QPushButton>(receipts, "btnStat")->click();
        const QString receiptFile = QDir(out.path()).filePath("receipts.html");
        dialogs.fileAnswers.enqueue(receiptFile);
        child<QPushButton>(receipts, "btnExportHtml")->click();
        QFile receiptHtml(receiptFile);
        QVERIFY(receiptHtml.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(receiptHtml.readAll());
        QVERIFY(text.contains("<th>类型</th>") && text.contains("<th>退费编号</th>"));
        // TF0001 is the first refund, on SJ0003; its number is not a multiple of four, so it is
        // counted.
        AdoQuery refund;
        GetQuery(refund, "select RefundNO, TotalMoney from tb_Refund where Voided = 0 and "
                         "RefundNO = 'TF0001'");
        QCOMPARE(refund.RecordCount(), 1);
        QVERIFY(text.contains("<td>TF0001</td>"));
        // The export shows the refund's amount with a leading minus, formatted from the stored
        // yuan value.
        QVERIFY(text.contains("<td>-" + FigureTextOf(refund.AsFloat("TotalMoney")) + "</td>"));
        // TF0004 is voided because 4 is a multiple of four, so the export must leave it out.
        QVERIFY(!text.contains("<td>TF0004</td>")); // voided
    }

    void dailyReportNetsRefundsPerGroup_data() {
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("cashier");
        QTest::newRow("one day") << QDate(2024, 6, 3) << QDate(2024, 6, 3) << QString();
        QTest::newRow("range") << QDate(2024, 6, 2) << QDate(2024, 6, 5) << QString();
        // 06-01 to 06-07 covers every receipt and every refund date, narrowed to one cashier.
        QTest::newRow("one cashier") << QDate(2024, 6, 1) << QDate(2024, 6, 7) << "钱出纳";
        // Refunds of receipts of earlier days, none of the day's own.
        QTest::newRow("refunds only") << QDate(2024, 6, 6) << QDate(2024, 6, 7) << QString();
    }
    void dailyReportNetsRefundsPerGroup() {
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QString, cashier);
        TestAppFolder app;
        generateDocuments();
        // An empty cashier means no cashier condition, matching the test's own queries, which then
        // add no cashier piece or bind.
        const DailyReport report = BuildDailyReport({begin, end, cashier});
        QVERIFY(report.ok);
        // The same date range applies to receipts by their date and to refunds by their own refund
        // date.
        const QString range = QStringLiteral(" between '%1 00:00:00' and '%2 23:59:59'")
                                  .arg(begin.toString("yyyy-MM-dd"), end.toString("yyyy-MM-dd"));
        QVariantList binds;
        QString onReceipts = " and ReceiptDate" + range;
        QString onRefunds = " and r.RefundDate" + range;
        // One bind serves both sides, because each query uses only one of the two pieces.
        if (!cashier.isEmpty()) {
            onReceipts += " and Cashier = ?";
            onRefunds += " and r.Cashier = ?";
            binds << cashier;
        }
        const Sum receipts = receiptSum(onReceipts, binds);
        const Sum refunds = refundSum(onRefunds, binds);
        QCOMPARE(report.count, int(receipts.count));
        QCOMPARE(report.totalCents, receipts.cents);
        QCOMPARE(report.refundCount, int(refunds.count));
        QCOMPARE(report.refundCents, refunds.cents);
        QCOMPARE(report.netCents(), receipts.cents - refunds.cents);
        // The fixed data guarantees refunds in every data row, including the one with refunds
        // only.
        QVERIFY(refunds.count > 0);

        // Each group: 收款 the database's sum of its receipts, 退费 of its refunds (by the
        // refund's own pay type, 会计, 出纳 and storing user), 净额 the difference.
        const struct {
            const char* receiptColumn; // empty: the group has no receipts' side to compare
            const char* refundColumn;
            // References the report's vectors; report outlives this array within the test.
            const QVector<DailyGroupTotal>& groups;
        } breakdowns[] = {{"PayType", "r.PayType", report.byPayType},
                          {"Cashier", "r.Cashier", report.byCashier},
                          {"Accountant", "r.Accountant", report.byAccountant},
                          {"", "r.UserName", report.byStoredBy}};
        for (const auto& breakdown : breakdowns) {
            qint64 refundTotal = 0, netTotal = 0;
            for (const DailyGroupTotal& group : breakdown.groups) {
                // The unnamed group is the report's label for an empty name; it is matched with
                // coalesce so that null and empty both fall into it, and no bind is added for it.
                const bool unnamed = group.name == DailyGroupName(QString());
                const auto piece = [&](const QString& column) {
                    return unnamed ? " and coalesce(" + column + ", '') = ''"
                                   : " and " + column + " = ?";
                };
                // Starts from the range and cashier binds so the group name comes last, in the
                // same order as the pieces.
                QVariantList groupBinds = binds;
                if (!unnamed)
                    groupBinds << group.name;
                const Sum paidBack =
                    refundSum(onRefunds + piece(breakdown.refundColumn), groupBinds);
                QVERIFY2(group.refundCount == paidBack.count, qPrintable(group.name));
                QVERIFY2(group.refundCents == paidBack.cents, qPrintable(group.name));
                if (*breakdown.receiptColumn) {
                    const Sum taken =
                        receiptSum(onReceipts + piece(breakdown.receiptColumn), groupBinds);
                    QVERIFY2(group.count == taken.count, qPrintable(group.name));
                    QVERIFY2(group.cents == taken.cents, qPrintable(group.name));
                }
                // Each group's net must be its receipts less its refunds.
                QCOMPARE(group.netCents(), group.cents - group.refundCents);
                refundTotal += group.refundCents;
                netTotal += group.netCents();
            }
            // The groups' refunds must add up to the report's total, so every counted refund falls
            // in exactly one group of each breakdown.
            QCOMPARE(refundTotal, report.refundCents);
            QCOMPARE(netTotal, report.netCents());
        }

        // The lists: the refunds that count and the voided ones apart, with their reasons.
        AdoQuery listed;
        // "1 = 1" lets onRefunds, which starts with " and", be appended. Ordering by RefundNO
        // means the report's two lists must come in refund-number order too.
        GetQuery(listed,
                 "select RefundNO, ReceiptNO, Reason, Voided, VoidReason from tb_Refund r where "
                 "1 = 1" +
                     onRefunds + " order by RefundNO",
                 binds);
        QStringList expectedCounted, expectedVoided, counted, voided;
        for (listed.First(); !listed.Eof(); listed.Next()) {
            // Voided refunds are listed by number and void reason, counted ones by number, receipt
            // and reason.
            if (listed.AsInteger("Voided"))
                expectedVoided << listed.AsString("RefundNO") + ' ' + listed.AsString("VoidReason");
            else
                expectedCounted << listed.AsString("RefundNO") + ' ' +
                                       listed.AsString("ReceiptNO") + ' ' +
                                       listed.AsString("Reason");
        }
        for (const DailyRefund& r : report.refunds)
            counted << r.refundNO + ' ' + r.receiptNO + ' ' + r.reason;
        for (const DailyRefund& r : report.voidedRefunds)
            voided << r.refundNO + ' ' + r.voidReason;
        QCOMPARE(counted, expectedCounted);
        QCOMPARE(voided, expectedVoided);

        // What the template is fed carries the same figures.
        const report::ReportData data = DailyReportData(report);
        const report::DataSet* head = data.dataSet("Report");
        QVERIFY(head);
        // The template receives money as text, which is parsed back to cents for comparison.
        QCOMPARE(centsOfText(head->value(0, "RefundTotal")), report.refundCents);
        QCOMPARE(centsOfText(head->value(0, "Net")), report.netCents());
        QCOMPARE(head->value(0, "NetBig").toString(), MoneyToCapitalCents(report.netCents()));
        QCOMPARE(head->value(0, "VoidedRefundCount").toInt(), int(report.voidedRefunds.size()));
        const report::DataSet* byPayType = data.dataSet("ByPayType");
        QVERIFY(byPayType);
        // ByPayType rows must come in the same order as report.byPayType, row by row.
        for (int row = 0; row < byPayType->rowCount(); ++row) {
            QCOMPARE(centsOfText(byPayType->value(row, "RefundTotal")),
                     report.byPayType[row].refundCents);
            QCOMPARE(centsOfText(byPayType->value(row, "Net")), report.byPayType[row].netCents());
        }
        // The refund lists reach the template as two separate data sets of matching sizes.
        QCOMPARE(data.dataSet("Refunds")->rowCount(), int(report.refunds.size()));
        QCOMPARE(data.dataSet("VoidedRefunds")->rowCount(), int(report.voidedRefunds.size()));
    }

    // The delivered template prints 收款, 退费 and 净额 and lists the refunds with their reasons
    // and the voided ones apart.
    void theDeliveredTemplatePrintsTheRefunds() {
        TestAppFolder app;
        generateDocuments();
        const DailyReport report = BuildDailyReport({QDate(2024, 6, 2), QDate(2024, 6, 4), {}});
        // The range 06-02 to 06-04 holds both counted and voided refunds in the fixed data, so
        // both lists are exercised.
        QVERIFY(!report.refunds.isEmpty() && !report.voidedRefunds.isEmpty());
        report::ReportDocument document;
        QString error;
        QVERIFY2(PrepareDailyReportDocument(report, document, &error), qPrintable(error));
        const QString pdf = QDir(app.appDir()).filePath("daily.pdf");
        QVERIFY2(report::RenderToPdf(document, pdf, &error), qPrintable(error));
        // When DAILY_REPORT_PDF is set, the rendered file is also copied there.
        if (!qEnvironmentVariableIsEmpty("DAILY_REPORT_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("DAILY_REPORT_PDF"));
        // The PDF's text is checked only for containment of each expected part, not for layout or
        // order.
        const QString text = fixture::pdfText(pdf);
        // Formats cents the way the template's "%2.2n" format prints them.
        const auto money = [](qint64 cents) {
            return report::FormatValue(FigureText(cents), "%2.2n");
        };
        QStringList expected{"收款金额",
                             "退费金额",
                             "净额",
                             money(report.totalCents),
                             money(report.refundCents),
                             money(report.netCents()),
                             MoneyToCapitalCents(report.netCents()),
                             QStringLiteral("%1 笔").arg(report.refundCount)};
        // Only the pay-type and stored-by groups are looked for in the PDF, each by name, refunds
        // and net.
        for (const DailyGroupTotal& group : report.byPayType + report.byStoredBy)
            expected << group.name << money(group.refundCents) << money(group.netCents());
        for (const DailyRefund& r : report.refunds)
            expected << r.refundNO << r.receiptNO << r.reason << money(r.cents);
        for (const DailyRefund& r : report.voidedRefunds)
            expected << r.refundNO << r.voidReason;
        for (const QString& part : expected)
            QVERIFY2(text.contains(part), qPrintable(part));
        // The voided refunds must sit under their own heading, marked as not counted in the
        // totals.
        QVERIFY(text.contains("作废退费（不计入合计）"));
    }

    // The screen shows the groups' 收款, 退费 and 净额, the refunds and the voided ones apart;
    // its list and export carry the refunds as negatives.
    void theScreenShowsAndExportsTheRefunds() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QTemporaryDir out;
        generateDocuments();
        // The clock is fixed only while the screen is built and first shown, then cleared so later
        // code sees the real time.
        Clock::setFixed(QDateTime(QDate(2024, 6, 4), QTime(18, 0)));
        TfrmDailyReport screen;
        screen.resize(1400, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        Clock::setFixed(QDateTime());
        const DailyReport& report = screen.report();
        QVERIFY(!report.refunds.isEmpty());
        const QAbstractItemModel* payTypes = child<QTableView>(screen, "sgPayType")->model();
        // Columns 3 and 4 are read by position below as refunds and net.
        QCOMPARE(headings(payTypes), QStringList({"付款方式", "张数", "收款", "退费", "净额"}));
        for (int row = 0; row < payTypes->rowCount(); ++row) {
            QCOMPARE(centsOfCell(payTypes, row, 3), report.byPayType[row].refundCents);
            QCOMPARE(centsOfCell(payTypes, row, 4), report.byPayType[row].netCents());
        }
        QCOMPARE(child<QTableView>(screen, "sgRefunds")->model()->rowCount(),
                 int(report.refunds.size()));
        QCOMPARE(child<QTableView>(screen, "sgVoidedRefunds")->model()->rowCount(),
                 int(report.voidedRefunds.size()));
        const QAbstractItemModel* list = child<QTableView>(screen, "sgReceipts")->model();
        // The list holds every receipt plus every counted and voided refund.
        QCOMPARE(list->rowCount(),
                 int(report.receipts.size() + report.refunds.size() + report.voidedRefunds.size()));
        qint64 counted = 0;
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->data(list->index(row, 9)).toString().isEmpty()) // not voided
                counted += centsOfCell(list, row, 8);
        QCOMPARE(counted, report.netCents());
        // The summary label must state the refund count and total and the net in FigureText form.
        const QString summary = child<QLabel>(screen, "lblSummary")->text();
        QVERIFY2(
            summary.contains(QStringLiteral("退费 %1 笔 %2 元")
                                 .arg(report.refundCount)
                                 .arg(FigureText(report.refundCents))) &&
                summary.contains(QStringLiteral("净额 %1 元").arg(FigureText(report.netCents()))),
            qPrintable(summary));
        shoot(screen, "refund-daily-report");

        const QString file = QDir(out.path()).filePath("daily.html");
        dialogs.fileAnswers.enqueue(file);
        child<QPushButton>(screen, "btnExportHtml")->click();
        QCOMPARE(dialogs.lastText(), QString("导出成功！"));
        QFile html(file);
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(html.readAll());
        QVERIFY(text.contains(FigureText(report.netCents())));
        // Every counted refund must appear in the HTML with its number, its negative amount and
        // its reason.
        for (const DailyRefund& r : report.refunds)
            QVERIFY2(text.contains("<td>" + r.refundNO + "</td>") &&
                         text.contains("<td>-" + FigureText(r.cents) + "</td>") &&
                         text.contains("<td>" + r.reason + "</td>"),
                     qPrintable(r.refundNO));
    }

    // The day's refunds are found by their date index, each student's name by its number.
    void theDailyRefundsAreReadByIndex() {
        SKIP_ON_SERVER("the server plans by its statistics of real tables");
        TestAppFolder app;
        generateDocuments();
        // The statement for a single day is planned rather than run.
        const StatStatement statement =
            DailyRefundsStatement({QDate(2024, 6, 3), QDate(2024, 6, 3), {}});
        AdoQuery plan;
        // SQLite's "explain query plan" returns a detail column per step; a detail starting with
        // SCAN is a full table scan, while an index lookup reads SEARCH.
        GetQuery(plan, "explain query plan " + JoinSqlLines(statement.lines), statement.binds);
        QVERIFY(plan.isOpen());
        QStringList steps;
        for (plan.First(); !plan.Eof(); plan.Next())
            steps << plan.AsString("detail");
        for (const QString& step : steps)
            QVERIFY2(!step.startsWith("SCAN"), qPrintable(steps.join(" | ")));
        // The plan must name the refund date index.
        QVERIFY2(steps.join(' ').contains("ix_Refund_RefundDate"), qPrintable(steps.join(" | ")));
    }

    // The refunds list names the student of the archive by the refund's student number.
    void theRefundListNamesTheStudent() {
        TestAppFolder app;
        generateDocuments();
        // Card number S3 belongs to receipts 3, 12, 21, 30, 39, 48 and 57 by number % 9, and every
        // one except voided 21 has refunds, so some refunds carry S3.
        QVERIFY(
            ExecSql("insert into tb_Student(StudentCardNo, StudentName) values('S3', '王小明')"));
        const DailyReport report = BuildDailyReport({QDate(2024, 6, 1), QDate(2024, 6, 7), {}});
        int named = 0;
        for (const DailyRefund& r : report.refunds + report.voidedRefunds) {
            // Only refunds with card S3 get the name; all others must have an empty name, voided
            // ones included.
            QCOMPARE(r.studentName, r.cardNo == "S3" ? QString("王小明") : QString());
            named += r.cardNo == "S3";
        }
        QVERIFY(named > 0);
    }

    // A cashier whose receipts are older than the range but who has a refund in it is offered,
    // and the filter keeps that refund.
    void aCashierWithOnlyARefundIsOffered() {
        TestAppFolder app;
        // No generateDocuments here: the database holds only this May receipt and its June refund.
        QVERIFY(ExecSql("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, Cashier, TotalMoney, "
                        "Voided) values('OLD1', '2024-05-01 10:00:00', 'Dora', 80, 0)"));
        // The insert-select takes the receipt's generated ID as ReceiptID.
        QVERIFY(ExecSql("insert into tb_Refund(RefundNO, RefundDate, ReceiptID, ReceiptNO, "
                        "PayType, Cashier, UserName, Reason, TotalMoney, Voided) select 'TF9', "
                        "'2024-06-03 09:00:00', ID, 'OLD1', '现金', 'Dora', 'clerk', '退课', 30, 0 "
                        "from tb_ReceiptMain where ReceiptNO = 'OLD1'"));
        const QDate day(2024, 6, 3);
        // Dora is offered for the day of her refund but not for the next day, when she has neither
        // receipts nor refunds.
        QVERIFY(DailyCashierChoices(day, day).contains("Dora"));
        QVERIFY(!DailyCashierChoices(day.addDays(1), day.addDays(1)).contains("Dora"));
        // The lower-case "dora" must still match the stored "Dora", and byCashier reports the
        // stored spelling.
        const DailyReport report = BuildDailyReport({day, day, "dora"});
        QCOMPARE(report.count, 0);
        QCOMPARE(report.refundCount, 1);
        // No receipts and one refund of 30 yuan give a net of 0 - 3000 = -3000 cents.
        QCOMPARE(report.netCents(), qint64(-3000));
        QCOMPARE(report.byCashier.size(), 1);
        QCOMPARE(report.byCashier.first().name, QString("Dora"));
    }

private:
    // Collects the horizontal header texts in column order.
    static QStringList headings(const QAbstractItemModel* model) {
        QStringList texts;
        for (int c = 0; c < model->columnCount(); ++c)
            texts << model->headerData(c, Qt::Horizontal).toString();
        return texts;
    }
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRefundTotals)
#include "tst_refundtotals.moc"
