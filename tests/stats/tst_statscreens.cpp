/*
 * Drives the receipt and sales statistics screens as a user would, against a test database, with
 * Clock fixed where dates matter and dialogs captured by DialogRecorder. Each test makes a
 * TestAppFolder and a DialogRecorder and inserts receipts and detail lines with the helpers. It
 * then finds controls by object name, ticks boxes, picks styles and clicks the statistics button.
 * Finally it reads back grid models, group-box captions, the no-result label, the chart view and
 * the ini settings. Ticked states and the display style are written to the ini file and read when
 * a screen first shows, so the tests' order of screens and clicks matters.
 */
#include "TestSupport.h"
#include "app/ui/ScreenRegistry.h"
#include "stats/StatTableModel.h"
#include "stats/ui/StatChartView.h"
#include "stats/ui/TfrmStatReceipt.h"
#include "stats/ui/TfrmStatSale.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QAbstractSeries>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXYSeries>
#include <QtTest>

namespace {

// QVERIFY can only return from a void function, so a missing control aborts the whole run with
// qFatal instead.
template <typename T> T* child(QWidget& screen, const char* name) {
    T* widget = screen.findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// The accountant, recheck and card fields are fixed, and the remark is "备注 " plus the number. A
// failing QVERIFY here only returns from the helper, so the calling test goes on.
void addReceipt(const QString& no, const QString& date, double total,
                const QString& payType = "现金", const QString& cashier = "王五") {
    QVERIFY(
        ExecSql(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, Accountant, "
                " Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) values(?,?,?,?,?,?,?,?,?,?)",
                {no, date, "S1", payType, "张三", "李四", cashier, total, "", "备注 " + no}));
}

// SubTotal is computed here as price times quantity, for example 10 * 2 = 20.
void addLine(const QString& no, int index, const QString& product, const QString& unit,
             double price, double num) {
    QVERIFY(ExecSql(
        " insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, Price, Num, "
        " SubTotal, Remark) values(?,?,?,?,?,?,?,?)",
        {index, no, product, unit, price, num, price * num, "行" + QString::number(index)}));
}

// Inserts the same three names into each of the three name tables, nine rows in all. The names are
// fixed literals put into the statement with arg.
void addNames() {
    for (const char* table : {"tb_Accountant", "tb_Recheck", "tb_Cashier"})
        for (const char* name : {"张三", "李四", "王五"})
            QVERIFY(ExecSql(QString(" insert into %1(Name) values('%2') ").arg(table, name)));
}

// Unticks every condition box that is ticked, as the user would.
void untickAll(QWidget& screen) {
    // click() rather than setChecked(), so the screens' click handling runs as for a user:
    // enabling the editors and writing the ini file.
    for (const char* name : {"chkReceiptDate", "chkReceiptNO", "chkPayType", "chkAccountant",
                             "chkRecheck", "chkCashier"}) {
        auto* box = child<QCheckBox>(screen, name);
        if (box->isChecked())
            box->click();
    }
}

// setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the signal
// is emitted here by hand.
void chooseStyle(QWidget& screen, int position) {
    auto* style = child<QComboBox>(screen, "cbShowStyle");
    style->setCurrentIndex(position);
    emit style->activated(position);
}

// Display texts of one column in the model's row order.
QStringList column(const QAbstractItemModel* model, int c) {
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->data(model->index(r, c)).toString();
    return texts;
}

QStringList headings(const QAbstractItemModel* model) {
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->headerData(c, Qt::Horizontal).toString();
    return texts;
}

// Screenshots for a look by eye, when STAT_SCREENSHOT_DIR names a folder.
void grabTo(QWidget& screen, const QString& name) {
    // The test does nothing unless the variable is set.
    const QString dir = qEnvironmentVariable("STAT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Waits so the chart has laid itself out before the grab.
    QTest::qWait(200); // let the chart lay itself out
    screen.grab().save(QDir(dir).filePath(name + ".png"));
}

} // namespace

class TestStatScreens : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests.
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void registered() {
        for (ScreenKind kind : {ScreenKind::StatReceipt, ScreenKind::StatSale}) {
            QVERIFY(ScreenRegistry::has(kind));
            std::unique_ptr<QWidget> screen(ScreenRegistry::create(kind));
            // Each created screen carries the class name that ScreenClassName gives for its kind.
            QCOMPARE(screen->objectName(), ScreenClassName(kind));
        }
    }

    // The pickers of the condition panel start where the first date box starts.
    void conditionPickersAlignWithTheDateBox() {
        TestAppFolder app;
        DialogRecorder dialogs;
        for (ScreenKind kind : {ScreenKind::StatReceipt, ScreenKind::StatSale}) {
            std::unique_ptr<QWidget> screen(ScreenRegistry::create(kind));
            screen->resize(1280, 720);
            screen->show();
            QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
            auto* panel = screen->findChild<QWidget*>("gbCondition");
            // Positions are compared in the panel's own coordinates, so the check does not depend
            // on where the panel sits.
            const int dateX = screen->findChild<QWidget*>("deBegein")->mapTo(panel, QPoint()).x();
            for (const char* picker : {"cbPayType", "cbRecheck"})
                QCOMPARE(screen->findChild<QWidget*>(picker)->mapTo(panel, QPoint()).x(), dateX);
        }
    }

    // A fresh settings file: every box ticked, dates from today, the pickers filled.
    void showStepsOnFreshSettings() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addNames();
        addReceipt("R1", "2015-03-20 10:00:00", 100);
        // The date is fixed at 2015-03-31, so the default period is known: 2015-02-28, one month
        // back on the last day of February, up to today.
        Clock::setFixed(QDateTime(QDate(2015, 3, 31), QTime(9, 30)));
        TfrmStatReceipt screen;
        screen.resize(1200, 700);
        screen.show();
        QCOMPARE(child<QDateEdit>(screen, "deBegein")->date(), QDate(2015, 2, 28));
        QCOMPARE(child<QDateEdit>(screen, "deEnd")->date(), QDate(2015, 3, 31));
        // The caption is padded with spaces, which leave room for the date boxes placed over it.
        QCOMPARE(child<QCheckBox>(screen, "chkReceiptDate")->text(),
                 QString("开单日期:                       至"));
        for (const char* name : {"chkReceiptDate", "chkReceiptNO", "chkPayType", "chkAccountant",
                                 "chkRecheck", "chkCashier"})
            QVERIFY2(child<QCheckBox>(screen, name)->isChecked(), name);
        for (const char* name : {"deBegein", "deEnd", "edtReceiptNO", "cbPayType", "cbAccountant",
                                 "cbRecheck", "cbCashier"})
            QVERIFY2(child<QWidget>(screen, name)->isEnabled(), name);
        QCOMPARE(child<QComboBox>(screen, "cbPayType")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>(screen, "cbPayType")->count(), 5);
        // cbCashier holds exactly the three names that addNames inserted.
        QCOMPARE(child<QComboBox>(screen, "cbCashier")->count(), 3);
        QCOMPARE(child<QComboBox>(screen, "cbShowStyle")->currentText(), QString("数值显示"));
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(), QString("统计结果"));
        QCOMPARE(child<QGroupBox>(screen, "gbMain")->title(), QString("收据信息"));
        QCOMPARE(child<QGroupBox>(screen, "grpDetail")->title(), QString("收据明细"));
        QCOMPARE(child<QGroupBox>(screen, "gbCondition")->title(), QString("统计条件"));
        auto* sgMain = child<QTableView>(screen, "sgMain");
        QCOMPARE(headings(sgMain->model()),
                 QStringList({"序号", "收据编号", "开单日期", "付款方式", "会计", "复核", "出纳",
                              "总金额", "收据备注", "类型", "退费编号"}));
        // Column 3 is the pay type column.
        QCOMPARE(sgMain->columnWidth(3), 250);
        QCOMPARE(headings(child<QTableView>(screen, "sgDetail")->model()),
                 QStringList(
                     {"序号", "收据编号", "产品名称", "单位", "数量", "单价", "金额", "明细备注"}));
        // The table style is the default: the chart is hidden and has no title before any chart
        // run.
        QVERIFY(child<StatChartView>(screen, "dbcht1")->isHidden());
        QVERIFY(!sgMain->isHidden());
        QVERIFY(child<StatChartView>(screen, "dbcht1")->chart()->title().isEmpty());

        // The receipt number box is ticked and empty: nothing matches.
        child<QPushButton>(screen, "btnStat")->click();
        // R1 is within the period, but the empty receipt number box excludes it.
        QCOMPARE(sgMain->model()->rowCount(), 0);
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(),
                 QString("统计结果 - 收据总数: 0    销售总额: 0.00"));
        // An empty result raises no dialog.
        QVERIFY(dialogs.messages.isEmpty());
        grabTo(screen, "receipt-fresh");
    }

    // A search that finds nothing says which ticked conditions left nothing, counted for the
    // period; a search that finds something shows no such line.
    void emptySearchNamesTheConditionsThatLeftNothing() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addNames();
        Clock::setFixed(QDateTime(QDate(2015, 3, 31), QTime(9, 30)));
        addReceipt("R1", "2015-03-20 10:00:00", 100, "微信", "张三");
        addReceipt("R2", "2015-03-21 10:00:00", 50, "支付宝", "王五");
        addReceipt("R3", "2015-03-22 10:00:00", 30, "微信", "王五");
        // R0 lies before the default period (2015-02-28 to 2015-03-31), so the period counts below
        // are 3, not 4.
        addReceipt("R0", "2015-01-02 10:00:00", 10, "现金", "张三"); // before the period
        TfrmStatReceipt screen;
        screen.resize(1200, 700);
        screen.show();
        auto* hint = child<QLabel>(screen, "lblNoResult");
        QVERIFY(hint->isHidden());
        auto* stat = child<QPushButton>(screen, "btnStat");
        QTest::mouseClick(stat, Qt::LeftButton); // every condition ticked, as on a fresh file
        QVERIFY(!hint->isHidden());
        // Only conditions that alone match nothing in the period are named. These are the empty
        // number, the first pay type 现金 and the first recheck name 张三. Accountant 张三 and cashier
        // 张三 each match some receipt, so they are left out.
        QCOMPARE(
            hint->text(),
            QString("没有找到收据：收据编号 = （空） 时没有收据（该期间有 3 张收据是其他编号）；"
                    "付款方式 = 现金 时没有收据（该期间有 3 张收据以其他方式付款）；"
                    "复核 = 张三 时没有收据（该期间有 3 张收据由其他复核经手）"));
        grabTo(screen, "receipt-empty-explained");

        // Unticks the number, recheck and accountant conditions, leaving the date, pay type and
        // cashier ticked.
        for (const char* name : {"chkReceiptNO", "chkRecheck", "chkAccountant"})
            QTest::mouseClick(child<QCheckBox>(screen, name), Qt::LeftButton);
        auto* payType = child<QComboBox>(screen, "cbPayType");
        payType->setCurrentText("微信");
        child<QComboBox>(screen, "cbCashier")->setCurrentText("张三");
        QTest::mouseClick(stat, Qt::LeftButton);
        // R1 is the only 微信 receipt whose cashier is 张三.
        QCOMPARE(child<QTableView>(screen, "sgMain")->model()->rowCount(), 1);
        QVERIFY(hint->isHidden());

        // 支付宝 matches R2 and cashier 张三 matches R1, but no receipt matches both, so the hint names
        // the pair.
        payType->setCurrentText("支付宝"); // each alone keeps receipts, together none
        QTest::mouseClick(stat, Qt::LeftButton);
        QCOMPARE(hint->text(), QString("没有找到收据：该期间有 3 张收据，但没有一张同时满足 "
                                       "付款方式 = 支付宝、出纳 = 张三"));

        // January 2014 holds no receipts, so the date condition is named on its own.
        child<QDateEdit>(screen, "deBegein")->setDate(QDate(2014, 1, 1));
        child<QDateEdit>(screen, "deEnd")->setDate(QDate(2014, 1, 31));
        QTest::mouseClick(stat, Qt::LeftButton);
        QCOMPARE(hint->text(),
                 QString("没有找到收据：开单日期 2014-01-01 至 2014-01-31 之间没有收据"));

        // With the date unticked, the count covers all four receipts, R0 included.
        child<QCheckBox>(screen, "chkReceiptDate")->click(); // its caption holds the date box
        chooseStyle(screen, 1); // a chart that shows nothing is explained the same way
        QTest::mouseClick(stat, Qt::LeftButton);
        QCOMPARE(hint->text(), QString("没有找到收据：共有 4 张收据，但没有一张同时满足 "
                                       "付款方式 = 支付宝、出纳 = 张三"));

        // The sales statistics explain an empty result alike; receipts that match but have
        // no lines are named as such.
        TfrmStatSale sales;
        sales.show();
        // The remembered style is now a chart, so the table is chosen again. The sales screen
        // picked up the ticked states written above: date unticked, pay type and cashier ticked.
        chooseStyle(sales, 0);
        auto* salesHint = child<QLabel>(sales, "lblNoResult");
        // No receipt at all is paid by 银行卡.
        child<QComboBox>(sales, "cbPayType")->setCurrentText("银行卡");
        QTest::mouseClick(child<QPushButton>(sales, "btnStat"), Qt::LeftButton);
        QCOMPARE(salesHint->text(), QString("没有找到销售记录：付款方式 = 银行卡 时没有收据"
                                            "（共有 4 张收据以其他方式付款）"));
        child<QComboBox>(sales, "cbPayType")->setCurrentText("现金");
        QTest::mouseClick(child<QPushButton>(sales, "btnStat"), Qt::LeftButton);
        // R0 is the one 现金 receipt with cashier 张三, and it has no lines yet.
        QCOMPARE(salesHint->text(), QString("没有找到销售记录：符合条件的 1 张收据没有明细行"));
        addLine("R0", 1, "数学", "课时", 10, 1);
        QTest::mouseClick(child<QPushButton>(sales, "btnStat"), Qt::LeftButton);
        QVERIFY(salesHint->isHidden());
        QVERIFY(dialogs.messages.isEmpty());
        // An invalid QDateTime is passed to setFixed once the test is done.
        Clock::setFixed(QDateTime());
    }

    // The ticked states are written at each click and shared by the two screens.
    void conditionsSharedBetweenScreens() {
        TestAppFolder app;
        DialogRecorder dialogs;
        TfrmStatReceipt receipts;
        receipts.show();
        child<QCheckBox>(receipts, "chkReceiptNO")->click();
        QVERIFY(!child<QLineEdit>(receipts, "edtReceiptNO")->isEnabled());
        // The click writes "0" for an unticked box at once.
        QCOMPARE(ReadIniString("Main", "StatReceiptNO", "?", kConfigIni), QString("0"));
        child<QCheckBox>(receipts, "chkReceiptDate")->click();
        QVERIFY(!child<QDateEdit>(receipts, "deBegein")->isEnabled());
        QVERIFY(!child<QDateEdit>(receipts, "deEnd")->isEnabled());

        TfrmStatSale sales;
        sales.show();
        // The new sales screen reads the states the receipts screen wrote.
        QVERIFY(!child<QCheckBox>(sales, "chkReceiptNO")->isChecked());
        QVERIFY(!child<QLineEdit>(sales, "edtReceiptNO")->isEnabled());
        QVERIFY(!child<QCheckBox>(sales, "chkReceiptDate")->isChecked());
        QVERIFY(!child<QDateEdit>(sales, "deEnd")->isEnabled());
        QVERIFY(child<QCheckBox>(sales, "chkCashier")->isChecked());

        child<QCheckBox>(sales, "chkCashier")->click();
        child<QCheckBox>(sales, "chkReceiptNO")->click();
        // The first screen read the ini only when it first showed, so its box stays ticked.
        QVERIFY(child<QCheckBox>(receipts, "chkCashier")->isChecked()); // read at first show only
        TfrmStatReceipt later;
        later.show();
        // A new screen reads the states the sales screen wrote.
        QVERIFY(!child<QCheckBox>(later, "chkCashier")->isChecked());
        QVERIFY(!child<QComboBox>(later, "cbCashier")->isEnabled());
        QVERIFY(child<QCheckBox>(later, "chkReceiptNO")->isChecked());
        QVERIFY(child<QLineEdit>(later, "edtReceiptNO")->isEnabled());
    }

    // Amounts are rounded before they are totalled; the shown amounts add up to the caption.
    void receiptTotalsFromRoundedAmounts() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Each 0.004 is rounded to 0.00 before totalling. Summing the raw values would give 0.008,
        // which rounds to 0.01.
        addReceipt("R1", "2015-05-01 09:00:00", 0.004);
        addReceipt("R2", "2015-05-01 10:00:00", 0.004);
        TfrmStatReceipt screen;
        screen.show();
        untickAll(screen);
        child<QPushButton>(screen, "btnStat")->click();
        const QAbstractItemModel* grid = child<QTableView>(screen, "sgMain")->model();
        QCOMPARE(column(grid, 7), QStringList({"0.00", "0.00"}));
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(),
                 QString("统计结果 - 收据总数: 2    销售总额: 0.00"));
        addReceipt("R3", "2015-05-02 10:00:00", 1.005);
        addReceipt("R4", "2015-05-02 11:00:00", 1234.5);
        child<QPushButton>(screen, "btnStat")->click();
        // 1.005 is stored as a double slightly below 1.005, so the shown "1.01" is not a plain
        // two-decimal format of it. The total is 0 + 0 + 1.01 + 1234.50 = 1235.51.
        QCOMPARE(column(grid, 7), QStringList({"0.00", "0.00", "1.01", "1234.50"}));
        // Running numbers follow the result order, earliest date first.
        QCOMPARE(column(grid, 0), QStringList({"1", "2", "3", "4"}));
        QCOMPARE(column(grid, 2).first(), QString("2015-05-01 09:00:00"));
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(),
                 QString("统计结果 - 收据总数: 4    销售总额: 1235.51"));
    }

    void receiptConditionsSelect() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addNames();
        // The date is fixed at 2015-05-01 08:00, which sets the default period's dates.
        Clock::setFixed(QDateTime(QDate(2015, 5, 1), QTime(8, 0)));
        addReceipt("R1", "2015-04-01 00:00:00", 10, "现金", "王五");
        addReceipt("R2", "2015-05-01 23:59:59", 20, "微信", "王五");
        addReceipt("R3", "2015-03-31 23:59:59", 40, "现金", "王五");
        addReceipt("O'1", "2015-04-15 12:00:00", 80, "现金", "张三");
        TfrmStatReceipt screen;
        screen.show();
        untickAll(screen);
        // Ticks the date again, with the default period. R3, dated 2015-03-31 23:59:59, falls
        // outside it, and R1 at 2015-04-01 00:00:00 falls inside.
        child<QCheckBox>(screen, "chkReceiptDate")->click();
        // R2 is 微信 and so is excluded by pay type.
        child<QCheckBox>(screen, "chkPayType")->click(); // 现金, the first name
        child<QPushButton>(screen, "btnStat")->click();
        const QAbstractItemModel* grid = child<QTableView>(screen, "sgMain")->model();
        QCOMPARE(column(grid, 1), QStringList({"R1", "O'1"}));
        child<QCheckBox>(screen, "chkCashier")->click();
        // The cashier 王五 keeps R1 and drops O'1, whose cashier is 张三.
        child<QComboBox>(screen, "cbCashier")->setCurrentText("王五");
        child<QPushButton>(screen, "btnStat")->click();
        QCOMPARE(column(grid, 1), QStringList({"R1"}));
        untickAll(screen);
        child<QCheckBox>(screen, "chkReceiptNO")->click();
        // Surrounding spaces and letter case do not matter, and the apostrophe is matched as text.
        child<QLineEdit>(screen, "edtReceiptNO")->setText("  o'1 ");
        child<QPushButton>(screen, "btnStat")->click();
        QCOMPARE(column(grid, 1), QStringList({"O'1"}));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A clicked receipt lists its lines below; a new run keeps them until the next click.
    void clickedReceiptListsItsLines() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addReceipt("A'1", "2015-05-01 09:00:00", 30);
        addLine("A'1", 1, "钢琴课", "课时", 10, 2);
        addLine("A'1", 2, "教材", "本", 10, 1);
        addReceipt("B2", "2015-05-01 10:00:00", 5);
        addLine("B2", 1, "报名费", "次", 5, 1);
        TfrmStatReceipt screen;
        screen.show();
        untickAll(screen);
        child<QPushButton>(screen, "btnStat")->click();
        auto* sgMain = child<QTableView>(screen, "sgMain");
        const QAbstractItemModel* detail = child<QTableView>(screen, "sgDetail")->model();
        // A click in the date column of the first row selects the receipt A'1.
        QTest::mouseClick(sgMain->viewport(), Qt::LeftButton, {},
                          sgMain->visualRect(sgMain->model()->index(0, 2)).center());
        QCOMPARE(detail->rowCount(), 2);
        QCOMPARE(column(detail, 2), QStringList({"钢琴课", "教材"}));
        // Quantities show without decimals, while prices and amounts show two; 10 * 2 gives
        // "20.00".
        QCOMPARE(column(detail, 4), QStringList({"2", "1"}));
        QCOMPARE(column(detail, 5), QStringList({"10.00", "10.00"}));
        QCOMPARE(column(detail, 6), QStringList({"20.00", "10.00"}));
        QCOMPARE(column(detail, 7), QStringList({"行1", "行2"}));
        QCOMPARE(child<QGroupBox>(screen, "grpDetail")->title(), QString("收据明细 - 明细总数: 2"));

        child<QPushButton>(screen, "btnStat")->click();
        // A new run keeps the lines listed until the next click.
        QCOMPARE(detail->rowCount(), 2);

        // Sorted by amount, the clicked row is still the right receipt.
        sgMain->sortByColumn(7, Qt::AscendingOrder);
        // Ascending by amount, B2 (5) comes before A'1 (30). The running numbers move with their
        // rows, giving "2", "1".
        QCOMPARE(column(sgMain->model(), 1), QStringList({"B2", "A'1"}));
        QCOMPARE(column(sgMain->model(), 0), QStringList({"2", "1"}));
        // A click on the top sorted row lists B2's line, so the clicked row maps through the sort.
        QTest::mouseClick(sgMain->viewport(), Qt::LeftButton, {},
                          sgMain->visualRect(sgMain->model()->index(0, 1)).center());
        QCOMPARE(column(detail, 2), QStringList({"报名费"}));
        QCOMPARE(child<QGroupBox>(screen, "grpDetail")->title(), QString("收据明细 - 明细总数: 1"));
        // A new run shows the result's own order again.
        child<QPushButton>(screen, "btnStat")->click();
        // The new run drops the sort.
        QCOMPARE(column(sgMain->model(), 1), QStringList({"A'1", "B2"}));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Lines are grouped by course item, unit and price.
    void salesGrouping() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Each receipt has a 钢琴课 line in 课时 at 100 × 1, and the three fold into one row of
        // quantity 3 and amount 300.00.
        for (const char* no : {"R1", "R2", "R3"}) {
            addReceipt(no, "2015-05-01 09:00:00", 0);
            addLine(no, 1, "钢琴课", "课时", 100, 1);
        }
        addLine("R1", 2, "钢琴课", "课时", 80, 2);  // another price
        addLine("R2", 2, "钢琴课", "期", 100, 1.5); // another unit
        addLine("R3", 2, "教材", "本", 0.004, 1);
        addLine("R3", 3, "教材", "本", 0.004, 1);
        TfrmStatSale screen;
        screen.show();
        QCOMPARE(headings(child<QTableView>(screen, "sg1")->model()),
                 QStringList({"序号", "产品名称", "产品单位", "数量", "单价", "金额", "退费数量",
                              "退费金额", "净额"}));
        untickAll(screen);
        child<QPushButton>(screen, "btnStat")->click();
        const QAbstractItemModel* sg1 = child<QTableView>(screen, "sg1")->model();
        // The four groups are 钢琴课 at 100 and at 80 in 课时, 钢琴课 in 期, and 教材.
        QCOMPARE(sg1->rowCount(), 4);
        QStringList rows;
        for (int r = 0; r < sg1->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < 6; ++c)
                cells << sg1->data(sg1->index(r, c)).toString();
            rows << cells.join('|');
        }
        // Sorted because the order of the groups is not checked.
        rows.sort();
        // The two 教材 lines at 0.004 give a group amount of 0.008, shown "0.01", while the price
        // shows "0.00".
        QCOMPARE(rows, QStringList({"教材|本|2|0.00|0.01", "钢琴课|期|1.5|100.00|150.00",
                                    "钢琴课|课时|2|80.00|160.00", "钢琴课|课时|3|100.00|300.00"}));
        // Sums the shown amounts in cents: 1 + 15000 + 16000 + 30000 = 61001, which matches the
        // caption's 610.01.
        qint64 sum = 0;
        for (const QString& amount : column(sg1, 5))
            sum += qRound64(amount.toDouble() * 100);
        QCOMPARE(sum, qint64(61001));
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(),
                 QString("统计结果 - 记录总数: 4    销售总额: 610.01"));

        // Three receipts selling the same item at the same price: one row.
        child<QCheckBox>(screen, "chkReceiptNO")->click();
        // Only R3's lines are left: 钢琴课 at 100 × 1 and 教材. The total is 100.00 + 0.01 = 100.01.
        child<QLineEdit>(screen, "edtReceiptNO")->setText("R3");
        child<QPushButton>(screen, "btnStat")->click();
        QCOMPARE(sg1->rowCount(), 2);
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(),
                 QString("统计结果 - 记录总数: 2    销售总额: 100.01"));
    }

    // Choosing a style is remembered, sets the export buttons and changes the view at the next run.
    void displayStylesAndCharts() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addReceipt("R1", "2015-05-01 09:00:00", 100);
        // R1 and R2 share a date, so two points get the same label.
        addReceipt("R2", "2015-05-01 09:00:00", 250.5); // the same label twice
        addReceipt("R3", "2015-05-02 09:00:00", 80);
        TfrmStatReceipt screen;
        screen.resize(1100, 700);
        screen.show();
        untickAll(screen);
        child<QPushButton>(screen, "btnStat")->click();
        const QString tableCaption = child<QGroupBox>(screen, "gbResult")->title();
        auto* sgMain = child<QTableView>(screen, "sgMain");
        auto* chart = child<StatChartView>(screen, "dbcht1");
        const QList<QPushButton*> exports{child<QPushButton>(screen, "btnExportExcel"),
                                          child<QPushButton>(screen, "btnExportDoc"),
                                          child<QPushButton>(screen, "btnExportHtml")};
        grabTo(screen, "receipt-table");

        // Position 2 is the pie. A chart style disables the export buttons and is written to the
        // ini at once, but the view changes only at the next run.
        chooseStyle(screen, 2);
        QCOMPARE(ReadIniInteger("Main", "StatShowStyle", -1, kConfigIni), 2);
        for (QPushButton* button : exports)
            QVERIFY(!button->isEnabled());
        QVERIFY(!sgMain->isHidden()); // the view follows at the next run
        QVERIFY(chart->isHidden());

        child<QPushButton>(screen, "btnStat")->click();
        QVERIFY(sgMain->isHidden());
        QVERIFY(!chart->isHidden());
        QCOMPARE(chart->series()->type(), QAbstractSeries::SeriesTypePie);
        QCOMPARE(chart->chart()->title(), QString("收据统计"));
        QCOMPARE(chart->seriesTitle(), QString("收据统计"));
        auto* pie = static_cast<QPieSeries*>(chart->series());
        QCOMPARE(pie->count(), 3);
        // Slice labels are amounts with two decimals: 250.5 gives "250.50".
        QCOMPARE(pie->slices().at(1)->label(), QString("250.50"));
        QVERIFY(pie->slices().at(0)->color() != pie->slices().at(1)->color());
        // A chart run leaves the caption as the table run set it.
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(), tableCaption);
        grabTo(screen, "receipt-pie");

        const struct {
            int position;
            QAbstractSeries::SeriesType type;
            const char* shot;
        } kinds[] = {{1, QAbstractSeries::SeriesTypeStackedBar, "receipt-bar"},
                     {3, QAbstractSeries::SeriesTypeLine, "receipt-line"},
                     {4, QAbstractSeries::SeriesTypeArea, "receipt-area"},
                     {5, QAbstractSeries::SeriesTypeScatter, "receipt-point"}};
        // The other chart positions and their series types. Points carry the date text as label
        // and the raw amount as value.
        for (const auto& kind : kinds) {
            chooseStyle(screen, kind.position);
            child<QPushButton>(screen, "btnStat")->click();
            QCOMPARE(chart->series()->type(), kind.type);
            // The two receipts with the same date remain separate points.
            QCOMPARE(chart->points().size(), 3);
            QCOMPARE(chart->points().at(1).label, QString("2015-05-01 09:00:00"));
            QCOMPARE(chart->points().at(1).value, 250.5);
            grabTo(screen, kind.shot);
        }
        // After the loop the last style chosen is the scatter, position 5.
        auto* scatter = static_cast<QXYSeries*>(chart->series());
        QCOMPARE(scatter->count(), 3);
        // Each point's colour comes from pointColor for its index.
        QCOMPARE(scatter->pointConfiguration(2)
                     .value(QXYSeries::PointConfiguration::Color)
                     .value<QColor>(),
                 StatChartView::pointColor(2));
        QVERIFY(StatChartView::pointColor(0) != StatChartView::pointColor(1));

        // Back to the table style, the exports are enabled at once, while the view waits for the
        // next run.
        chooseStyle(screen, 0);
        for (QPushButton* button : exports)
            QVERIFY(button->isEnabled());
        QVERIFY(sgMain->isHidden()); // still the chart until the next run
        child<QPushButton>(screen, "btnStat")->click();
        QVERIFY(!sgMain->isHidden());
        QVERIFY(chart->isHidden());
        chooseStyle(screen, 1);
        child<QPushButton>(screen, "btnStat")->click();
        QCOMPARE(chart->series()->type(), QAbstractSeries::SeriesTypeStackedBar);
        auto* bars = static_cast<QStackedBarSeries*>(chart->series());
        QCOMPARE(bars->count(), 3); // one set, one colour per point
        QVERIFY(dialogs.messages.isEmpty());

        // The other screen and a later start come up with the remembered style, buttons enabled.
        TfrmStatSale sales;
        sales.show();
        // The last style chosen, the bar at position 1, was remembered for the other screen.
        QCOMPARE(child<QComboBox>(sales, "cbShowStyle")->currentIndex(), 1);
        QCOMPARE(ReadIniInteger("Main", "StatShowStyle", -1, kConfigIni), 1);
        for (const char* name : {"btnExportExcel", "btnExportDoc", "btnExportHtml"})
            QVERIFY(child<QPushButton>(sales, name)->isEnabled());
    }

    void emptyResultGivesEmptyChart() {
        TestAppFolder app;
        DialogRecorder dialogs;
        TfrmStatSale screen;
        screen.show();
        // The database is empty and every condition is unticked.
        untickAll(screen);
        chooseStyle(screen, 3);
        child<QPushButton>(screen, "btnStat")->click();
        auto* chart = child<StatChartView>(screen, "dbcht1");
        QVERIFY(!chart->isHidden());
        QCOMPARE(chart->points().size(), 0);
        QCOMPARE(static_cast<QXYSeries*>(chart->series())->count(), 0);
        QCOMPARE(chart->chart()->title(), QString("销量统计"));
        // A chart run leaves the plain caption without figures; the table run below shows zeros.
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(), QString("统计结果"));
        chooseStyle(screen, 0);
        child<QPushButton>(screen, "btnStat")->click();
        QCOMPARE(child<QTableView>(screen, "sg1")->model()->rowCount(), 0);
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(),
                 QString("统计结果 - 记录总数: 0    销售总额: 0.00"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void salesCharts() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const char* products[] = {"钢琴课", "小提琴课", "美术课", "书法课", "舞蹈课", "教材费"};
        for (int i = 0; i < 6; ++i) {
            const QString no = QString("R%1").arg(i);
            addReceipt(no, "2015-05-01 09:00:00", 0);
            // Six distinct products priced at 50 + 40 * i, with quantity 1 + i % 3; for i = 5 that
            // is 250 × 3.
            addLine(no, 1, products[i], "课时", 50 + 40 * i, 1 + i % 3);
        }
        TfrmStatSale screen;
        screen.resize(1100, 650);
        screen.show();
        untickAll(screen);
        child<QPushButton>(screen, "btnStat")->click();
        grabTo(screen, "sale-table");
        // Index 0 is unused, since the loop starts at position 1.
        const char* shots[] = {"", "sale-bar", "sale-pie", "sale-line", "sale-area", "sale-point"};
        auto* chart = child<StatChartView>(screen, "dbcht1");
        for (int position = 1; position <= 5; ++position) {
            chooseStyle(screen, position);
            child<QPushButton>(screen, "btnStat")->click();
            QCOMPARE(chart->points().size(), 6);
            QStringList labels;
            for (const StatChartPoint& point : chart->points())
                labels << point.label;
            // Chart labels are the product names in the grid's row order.
            QCOMPARE(labels, column(child<QTableView>(screen, "sg1")->model(), 1));
            grabTo(screen, shots[position]);
        }
    }

    void refreshPictureSelectsFirstName() {
        TestAppFolder app;
        DialogRecorder dialogs;
        TfrmStatReceipt screen;
        screen.show();
        auto* payType = child<QComboBox>(screen, "cbPayType");
        // Index 3 is chosen before the refresh; the refresh resets it to 0.
        payType->setCurrentIndex(3);
        QVERIFY(ExecSql(" insert into tb_PayType(Name) values('信用卡') "));
        QCOMPARE(child<QToolButton>(screen, "imgRefreshPayType")->toolTip(),
                 QString("刷新付款方式列表"));
        child<QToolButton>(screen, "imgRefreshPayType")->click();
        // One more name than before the insert.
        QCOMPARE(payType->count(), 6);
        QCOMPARE(payType->currentIndex(), 0);
        auto* cashier = child<QComboBox>(screen, "cbCashier");
        QVERIFY(ExecSql(" insert into tb_Cashier(Name) values('赵六') "));
        child<QToolButton>(screen, "imgRefreshCashier")->click();
        // This test inserted no other cashiers, so 赵六 is the first and only name.
        QCOMPARE(cashier->currentText(), QString("赵六"));
    }

    void enterRunsTheStatistics() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addReceipt("R1", "2015-05-01 09:00:00", 1);
        TfrmStatReceipt screen;
        screen.show();
        untickAll(screen);
        child<QCheckBox>(screen, "chkReceiptNO")->click();
        auto* number = child<QLineEdit>(screen, "edtReceiptNO");
        number->setText("R1");
        // Return in the number box runs the statistics like the button does.
        QTest::keyClick(number, Qt::Key_Return);
        QCOMPARE(child<QTableView>(screen, "sgMain")->model()->rowCount(), 1);
    }

    // A run lets the shown result go before it reads the next one (a second run never holds
    // two). A rejected statement is reported once; the grid it emptied stays empty and the
    // caption names no figures; the chart likewise.
    void rejectedStatementLeavesTheResultEmpty() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addReceipt("R1", "2015-05-01 09:00:00", 1);
        addReceipt("R2", "2015-05-02 09:00:00", 2);
        TfrmStatReceipt screen;
        screen.show();
        untickAll(screen);
        child<QPushButton>(screen, "btnStat")->click();
        QVERIFY(child<QGroupBox>(screen, "gbResult")->title().contains("收据总数: 2"));
        chooseStyle(screen, 1);
        child<QPushButton>(screen, "btnStat")->click();
        auto* chart = child<StatChartView>(screen, "dbcht1");
        QCOMPARE(chart->points().size(), 2);

        // With the table renamed, the next statement fails; the result of the rename itself is not
        // checked.
        ExecSql(" alter table tb_ReceiptMain rename to tb_Gone ");
        child<QPushButton>(screen, "btnStat")->click();
        // One dialog per failed run, opening with the name of the failing function.
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().startsWith("函数名：GetQuery"));
        QVERIFY(chart->points().isEmpty());
        // A chart run leaves the grid's table for the exports.
        QCOMPARE(child<QTableView>(screen, "sgMain")->model()->rowCount(), 2);

        chooseStyle(screen, 0);
        child<QPushButton>(screen, "btnStat")->click();
        QCOMPARE(dialogs.messages.size(), 2);
        // A failed table run empties the grid and leaves the caption without figures.
        QCOMPARE(child<QTableView>(screen, "sgMain")->model()->rowCount(), 0);
        QCOMPARE(child<QGroupBox>(screen, "gbResult")->title(), QString("统计结果"));

        // With the table named back, the next run recovers.
        ExecSql(" alter table tb_Gone rename to tb_ReceiptMain ");
        child<QPushButton>(screen, "btnStat")->click();
        QCOMPARE(child<QTableView>(screen, "sgMain")->model()->rowCount(), 2);
        QVERIFY(child<QGroupBox>(screen, "gbResult")->title().contains("收据总数: 2"));
    }

    void exportProposesNameAndReportsOnlyWhenWritten() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QTemporaryDir out;
        addReceipt("<R&1>", "2015-05-01 09:00:00", 12.5);
        Clock::setFixed(QDateTime(QDate(2016, 3, 9), QTime(10, 0)));
        TfrmStatSale sales;
        sales.show();
        // No file answer is queued, so the dialog comes back as cancelled. The proposed name is
        // the screen title with the fixed date and no suffix.
        child<QPushButton>(sales, "btnExportHtml")->click(); // the queue is empty: cancelled
        QCOMPARE(dialogs.fileDialogs.size(), 1);
        QVERIFY2(dialogs.fileDialogs.first().endsWith("/销量统计(统计时间2016年03月09日)"),
                 qPrintable(dialogs.fileDialogs.first()));
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(QDir(out.path()).isEmpty());

        Clock::setFixed(QDateTime(QDate(2015, 5, 1), QTime(10, 0)));
        TfrmStatReceipt screen;
        screen.show();
        untickAll(screen);
        child<QPushButton>(screen, "btnStat")->click();

        // Before a file is chosen nothing happens; an empty name is a cancel too.
        dialogs.fileAnswers.enqueue("   ");
        // A name of only spaces counts as a cancel.
        child<QPushButton>(screen, "btnExportDoc")->click();
        QVERIFY(dialogs.messages.isEmpty());

        // A name without extension gets the default one.
        dialogs.fileAnswers.enqueue(QDir(out.path()).filePath("收据统计(统计时间2015年05月01日)"));
        // The name has no extension, so "html" is added.
        child<QPushButton>(screen, "btnExportHtml")->click();
        QVERIFY2(dialogs.fileDialogs.last().endsWith("/收据统计(统计时间2015年05月01日)"),
                 qPrintable(dialogs.fileDialogs.last()));
        const QString html = QDir(out.path()).filePath("收据统计(统计时间2015年05月01日).html");
        QVERIFY(QFileInfo::exists(html));
        // Exactly one message, of kind Done, for the written file.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.last().kind, DialogHandler::Kind::Done);
        QCOMPARE(dialogs.lastText(), QString("导出成功！"));
        QFile file(html);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains("<th>收据编号</th>"));
        // The receipt number is escaped, and the amount 12.5 is written as "12.50".
        QVERIFY(text.contains("<td>&lt;R&amp;1&gt;</td>"));
        QVERIFY(text.contains("<td>12.50</td>"));

        // The grid is written whatever view shows: after a chart run it still holds its table.
        chooseStyle(screen, 1);
        // A chart run, after which the table style is chosen again before exporting.
        child<QPushButton>(screen, "btnStat")->click();
        chooseStyle(screen, 0);
        // The name already ends in ".xlsx", so it is used as given.
        dialogs.fileAnswers.enqueue(QDir(out.path()).filePath("again.xlsx"));
        child<QPushButton>(screen, "btnExportExcel")->click();
        QCOMPARE(dialogs.lastText(), QString("导出成功！"));
        QVERIFY(QFileInfo(QDir(out.path()).filePath("again.xlsx")).size() > 0);

        // A file that cannot be written: the reason, no success, nothing left behind.
        dialogs.clear();
        // The folder "missing" does not exist.
        const QString bad = QDir(out.path()).filePath("missing/x.docx");
        dialogs.fileAnswers.enqueue(bad);
        child<QPushButton>(screen, "btnExportDoc")->click();
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages.first().kind, DialogHandler::Kind::Error);
        QVERIFY(dialogs.lastText().startsWith("导出失败！"));
        QVERIFY(dialogs.lastText().contains(QDir::toNativeSeparators(bad)));
        // The export does not create the missing folder.
        QVERIFY(!QFileInfo::exists(QDir(out.path()).filePath("missing")));
        // Only the html and xlsx files written above are in the folder.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
};

// QTEST_MAIN makes the application object the widgets need.
QTEST_MAIN(TestStatScreens)
#include "tst_statscreens.moc"
