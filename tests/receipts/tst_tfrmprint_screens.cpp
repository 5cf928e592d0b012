// Pictures of the receipt screen for a look by eye: a filled receipt and a listed set of
// receipts. Written to $RECEIPT_SCREENSHOT_DIR when it is set; otherwise only rendered.
#include "TestSupport.h"
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"
#include "receipts/ui/ReceiptGridTotals.h"
#include "receipts/ui/TfrmPrint.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {
// Fills the master tables the screen looks up: two schools, majors and teachers, one accountant,
// rechecker and cashier, two students and four course items.
void seed() {
    const char* statements[] = {
        " insert into tb_School(ID, Name) values(1, '实验中学'), (2, '第二小学') ",
        " insert into tb_Major(ID, Name) values(1, '钢琴'), (2, '少儿美术') ",
        " insert into tb_Teacher(ID, Name) values(1, '王老师'), (2, '陈老师') ",
        " insert into tb_Accountant(Name) values('赵会计') ",
        " insert into tb_Recheck(Name) values('钱复核') ",
        " insert into tb_Cashier(Name) values('孙出纳') ",
        " insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, StudentCardNo,"
        " StudentName, Phone, QQ, Addr) values(1, 1, 1, 3, '女', 'S20150012', '张小花',"
        " '13800000001', 'xiaohua_88', '和平区和平路1号3栋502') ",
        " insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, StudentCardNo,"
        " StudentName, Phone, QQ, Addr) values(2, 2, 2, 2, '男', 'S20150013', '李大壮',"
        " '13800000002', '10002', '建设路8号') ",
        " insert into tb_Product(Code, Name, Unit, Price, Remark) values"
        " ('GQ', '钢琴一对一（45分钟）', '课时', 180, '学费'),"
        " ('YL', '乐理基础', '期', 960, '学费'),"
        " ('JC', '钢琴教材（全套）', '套', 85.5, '教材费'),"
        " ('BM', '报名费', '次', 50, '报名费') ",
    };
    // QVERIFY2 returns from this helper on the first statement that fails, so the statements after
    // it are not run.
    for (const char* sql : statements)
        QVERIFY2(ExecSql(QString::fromUtf8(sql)), sql);
}

void storeListed(int count) {
    const QStringList students{"S20150012", "S20150013"};
    const QStringList payTypes{"现金", "微信", "支付宝", "银行卡"};
    const QStringList items{"钢琴一对一（45分钟）", "乐理基础", "钢琴教材（全套）"};
    const QStringList prices{"180", "960", "85.5"};
    QDateTime when(QDate(2015, 7, 1), QTime(9, 12, 30));
    for (int i = 0; i < count; ++i) {
        ReceiptDraft draft;
        // Receipt numbers are the 1-based index zero-padded to seven digits: i = 0 gives 0000001,
        // i = 11 gives 0000012.
        draft.receiptNO = QStringLiteral("%1").arg(i + 1, 7, 10, QChar('0'));
        // Steps of 7907 seconds spread the receipts over two days: i = 1 is 11:24:17 on 1 July,
        // and i = 11 (86977 s later) is 09:22:07 on 2 July, all before the fixed clock of 3 July.
        draft.receiptDate = when.addSecs(i * 7907);
        // Students alternate, pay types cycle every four receipts, and item, price and quantity
        // cycle every three.
        draft.cardNo = students[i % 2];
        draft.payType = payTypes[i % 4];
        draft.accountant = "赵会计";
        draft.recheck = "钱复核";
        draft.cashier = "孙出纳";
        const QString quantity = QString::number(i % 3 + 1);
        // The amount is the product of quantity and price: for i = 1 that is 2 × 960.
        const QString amount = FigureText(MultiplyMoney(quantity, prices[i % 3]).cents);
        draft.totalMoney = amount;
        draft.totalMoneyBig = MoneyToCapital(amount.toDouble());
        draft.remark = i % 2 ? "学费" : "暑期班";
        // Each receipt holds a single line, always with unit 课时 and remark 学费, whatever the item.
        draft.lines = {{items[i % 3], "课时", quantity, prices[i % 3], amount, "学费"}};
        QVERIFY(StoreNewReceipt(draft).stored);
    }
}

// The grab is checked in every run, so the screen is rendered even when no folder is set; the
// folder is created first if missing.
void save(QWidget* widget, const QString& name) {
    const QPixmap picture = widget->grab();
    QVERIFY(!picture.isNull());
    const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(picture.save(QDir(dir).filePath(name)));
    }
}
} // namespace

class TestTfrmPrintScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        // A font with Chinese glyphs keeps the captured pictures readable.
        QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    }

    void filledReceiptAndList() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Fixed after every listed receipt's date, so the new receipt is dated 2015-07-03
        // 14:05:09.
        Clock::setFixed(QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)));
        seed();
        storeListed(12);
        TfrmPrint screen;
        screen.resize(1280, 860);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        screen.findChild<QLineEdit*>("edtCardNo")->setText("S20150012");
        auto* grid = screen.findChild<QTableWidget*>("sgAdd");
        const QStringList lines[] = {{"钢琴一对一（45分钟）", "课时", "12", "180.00", "学费"},
                                     {"乐理基础", "期", "1", "960.00", "学费"},
                                     {"钢琴教材（全套）", "套", "1", "85.50", "教材费"}};
        int row = 0;
        // Each pass fills columns 1 to 4 and the remark in column 6, leaving the amount column to
        // CalcReceiptTotal.
        for (const QStringList& line : lines) {
            for (int column = 1; column <= 4; ++column)
                grid->item(row, column)->setText(line[column - 1]);
            grid->item(row, 6)->setText(line[4]);
            // Puts the current cell on this line's quantity before the total is recomputed.
            grid->setCurrentCell(row, 3);
            CalcReceiptTotal(grid, screen.findChild<QLineEdit*>("edtTotalMoney"));
            ++row;
        }
        screen.findChild<QComboBox*>("cbPayType")->setCurrentIndex(1);
        screen.findChild<QComboBox*>("cbRemarkMain")->setEditText("2015年暑期钢琴班");
        // Moves to the fourth, still empty line, so the filled three stay unselected in the
        // picture.
        grid->setCurrentCell(3, 1);
        // 12 × 180 + 960 + 85.50 = 3205.50.
        QCOMPARE(screen.findChild<QLineEdit*>("edtTotalMoney")->text(), QString("3205.50"));
        save(&screen, "tfrmprint_filled.png");

        // The course-item picker open over line 4.
        const QRect cell = grid->visualRect(grid->model()->index(3, 1));
        // A click on the empty fourth line's course item opens the picker.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(screen.findChild<QTableView*>("sgSelectProduct")->isVisible());
        save(&screen, "tfrmprint_picker.png");
        // Esc closes the picker before the list picture is taken.
        QTest::keyClick(grid, Qt::Key_Escape);

        // More room for the list, as the clerk drags the splitter when looking for receipts.
        screen.findChild<QSplitter*>("splAddList")->setSizes({330, 520});
        // Selects the third listed receipt so the list picture shows a highlighted row.
        screen.findChild<QTableView*>("sgList")->selectRow(2);
        save(&screen, "tfrmprint_list.png");
    }
};

QTEST_MAIN(TestTfrmPrintScreens)
#include "tst_tfrmprint_screens.moc"
