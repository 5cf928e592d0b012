// The receipt screen with 100,000 stored receipts: opening it, sorting the list by a column,
// storing one more receipt (the list is refilled) and painting the list scrolled to its end.
#include "TestSupport.h"
#include "receipts/ui/TfrmPrint.h"
#include "storage/ADOHelper.h"
#include "storage/IniHelper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextStream>
#include <QtTest>

namespace {
// Number of receipts seeded. The seed loop uses it, and so does the next running number written to
// the ini file (100,001, padded to "0100001").
constexpr int kReceipts = 100000;

// Everything is inserted in one transaction: two students, one course item, and then one main row
// plus one detail line per receipt. Receipt i is numbered i+1, zero-padded to seven digits (i=0
// gives "0000001"). Its date is 08:00 on the start day plus i×10 minutes (i=1 gives 08:10). Odd i
// belong to S1 and even i to S2. Totals run from 100 to 1096 (100 + i % 997).
void seed() {
    DbTransaction tx;
    tx.exec(" insert into tb_Student(StudentCardNo, StudentName) values('S1', '张小花'), "
            "('S2', '李大壮') ");
    tx.exec(" insert into tb_Product(Code, Name, Unit, Price, Remark) "
            "values('SX', '数学提高班', '期', 1500, '学费') ");
    const QDateTime start(QDate(2014, 1, 1), QTime(8, 0, 0));
    for (int i = 0; i < kReceipts; ++i) {
        const QString number = QStringLiteral("%1").arg(i + 1, 7, 10, QChar('0'));
        tx.exec(
            " insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, Accountant,"
            " Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) values(?,?,?,?,?,?,?,?,?,?) ",
            {number, start.addSecs(i * 600).toString("yyyy-MM-dd HH:mm:ss"), i % 2 ? "S1" : "S2",
             "现金", "赵会计", "钱复核", "孙出纳", 100 + i % 997, "壹佰元零角零分", "学费"});
        tx.exec(" insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, Price, Num,"
                " SubTotal, Remark) values(1,?,'数学提高班','期',100,1,100,'学费') ",
                {number});
    }
    // A single commit at the end keeps the 200,000 inserts from each being committed on its own.
    tx.commit();
    // The running number continues after the stored receipts.
    WriteIniString("Main", "ReceiptNOBeginNum",
                   QStringLiteral("%1").arg(kReceipts + 1, 7, 10, QChar('0')), kConfigIni);
}

// The timer is not reset here, so each step calls restart() before it measures.
double ms(QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv) {
    // The platform must be set before QApplication is built, so the screen renders without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    TestAppFolder folder;
    DialogRecorder dialogs;
    QElapsedTimer timer;
    timer.start();
    seed();
    out << "seeded " << kReceipts << " receipts: " << ms(timer) << " ms\n";

    TfrmPrint screen;
    screen.resize(1280, 860);
    timer.restart();
    screen.show();
    // If the window is never exposed, the bench exits with 1 before any figure is printed.
    if (!QTest::qWaitForWindowExposed(&screen))
        return 1;
    // The list is found by its object name. Its model's row count is the number of rows the
    // opening step filled.
    auto* list = screen.findChild<QTableView*>("sgList");
    out << "open the screen (show steps, list filled): " << ms(timer) << " ms, rows "
        << list->model()->rowCount() << "\n";

    timer.restart();
    // Changing the sort indicator starts the sort. processEvents lets the work it queues finish
    // before the time is read.
    list->horizontalHeader()->setSortIndicator(5, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    out << "sort by student name: " << ms(timer) << " ms\n";
    timer.restart();
    list->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder);
    QCoreApplication::processEvents();
    out << "sort by total: " << ms(timer) << " ms\n";

    timer.restart();
    // repaint() paints synchronously, so the painting at the last scroll position falls inside the
    // timing.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    list->viewport()->repaint();
    out << "scroll to the end and paint: " << ms(timer) << " ms\n";

    timer.restart();
    screen.LoadReceiptList();
    out << "refill the list (range change, after a delete): " << ms(timer) << " ms\n";

    // The form gets a complete one-line receipt for student S1: the item name, quantity 1, price,
    // subtotal and total of 1500.00.
    screen.findChild<QLineEdit*>("edtCardNo")->setText("S1");
    auto* grid = screen.findChild<QTableWidget*>("sgAdd");
    grid->item(0, 1)->setText("数学提高班");
    grid->item(0, 3)->setText("1");
    grid->item(0, 4)->setText("1500.00");
    grid->item(0, 5)->setText("1500.00");
    screen.findChild<QLineEdit*>("edtTotalMoney")->setText("1500.00");
    timer.restart();
    // The time covers the click's whole handling. The printed message count shows any dialogs the
    // store raised.
    screen.findChild<QPushButton*>("btnAdd")->click();
    out << "store one receipt and refill the list: " << ms(timer) << " ms, rows "
        << list->model()->rowCount() << ", messages " << dialogs.messages.size() << "\n";
    return 0;
}
