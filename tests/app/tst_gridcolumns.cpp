// The grids of the master-data and statistics screens size their columns to what they show:
// after a fill no text of a column is wider than the column, and no column grows past reason.
#include "TestSupport.h"
#include "app/ScreenKinds.h"
#include "app/ui/ScreenRegistry.h"
#include "storage/ADOHelper.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

const QString kLongName = QStringLiteral("少儿钢琴一对一精品课程（含教材费与考级辅导）");
const QString kLongSchool = QStringLiteral("北京市海淀区中关村第二实验小学（南校区）");
const QString kLongRemark = QStringLiteral("春季班报名优惠，另赠练习册两本及乐理课一节");
const QString kReceiptNO = QStringLiteral("SJ2612120000000123");

void seedMasterData() {
    QVERIFY(ExecSql("insert into tb_Product(Code, Name, Unit, Price, Remark) values (?,?,?,?,?)",
                    {"GQ-YDY-JP-2026", kLongName, "课时（45分钟）", 1234567.89, kLongRemark}));
    QVERIFY(ExecSql(
        "insert into tb_User(UserName, RealName, PWD, Power, Status) "
        "values (?,?,?,?,?)",
        {"caiwu_zhangsan_2026", "欧阳娜娜（财务部出纳兼前台收银）", "", "普通用户", "有效"}));
    QVERIFY(ExecSql("insert into tb_School(Name) values (?)", QVariantList{kLongSchool}));
}

void seedReceipts() {
    QVERIFY(
        ExecSql("insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, PayType, Accountant, "
                "Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark) values (?,?,?,?,?,?,?,?,?,?)",
                {kReceiptNO, "2026-12-12 23:59:59", "S1", "银行转账（工商银行）", "张三", "李四",
                 "欧阳娜娜", 9876543.21, "", kLongRemark}));
    QVERIFY(ExecSql(
        "insert into tb_ReceiptDetail([index], ReceiptNO, Product, ProUnit, Price, "
        "Num, SubTotal, Remark) values (?,?,?,?,?,?,?,?)",
        {1, kReceiptNO, kLongName, "课时（45分钟）", 1234567.89, 8, 9876543.12, kLongRemark}));
}

// The statistics screens show their result once every condition is unticked and 统计 pressed.
void runStatistics(QWidget& screen) {
    for (QCheckBox* box : screen.findChildren<QCheckBox*>())
        if (box->objectName().startsWith("chk") && box->isChecked())
            box->click();
    screen.findChild<QPushButton*>("btnStat")->click();
}

} // namespace

class TestGridColumns : public QObject {
    Q_OBJECT

private slots:
    void columnsHoldTheirTexts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<bool>("statistics");
        QTest::newRow("课程项目") << int(ScreenKind::Product) << "sgList" << QList<int>{2, 3, 4, 5}
                                  << false;
        QTest::newRow("登录用户") << int(ScreenKind::User) << "sgList" << QList<int>{0, 2, 3}
                                  << false;
        QTest::newRow("学校信息") << int(ScreenKind::School) << "sgList" << QList<int>{0, 2}
                                  << false;
        QTest::newRow("收据统计") << int(ScreenKind::StatReceipt) << "sgMain"
                                  << QList<int>{1, 2, 3, 7, 8} << true;
        QTest::newRow("销量统计") << int(ScreenKind::StatSale) << "sg1" << QList<int>{1, 2, 5}
                                  << true;
    }

    void columnsHoldTheirTexts() {
        QFETCH(int, kind);
        QFETCH(QString, grid);
        QFETCH(QList<int>, columns);
        QFETCH(bool, statistics);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedMasterData();
        seedReceipts();
        std::unique_ptr<QWidget> screen(ScreenRegistry::create(ScreenKind(kind)));
        QVERIFY(screen);
        screen->resize(1100, 600);
        screen->show();
        if (statistics)
            runStatistics(*screen);
        QCoreApplication::processEvents(); // a grid filled cell by cell is fitted afterwards
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));

        auto* view = screen->findChild<QTableView*>(grid);
        QVERIFY(view);
        const QAbstractItemModel* model = view->model();
        QVERIFY(model->rowCount() > 0);
        const QFontMetrics metrics(view->font());
        constexpr int kCellMargins = 6; // the text's room inside the cell borders
        constexpr int kSlack = 40;      // beyond that a column is wider than it has reason to be
        for (int c : columns) {
            const QString caption = model->headerData(c, Qt::Horizontal).toString();
            int widest = view->horizontalHeader()->sectionSizeHint(c); // caption and sort arrow
            for (int r = 0; r < model->rowCount(); ++r) {
                const QString text = model->index(r, c).data().toString();
                const int textWidth = metrics.horizontalAdvance(text) + kCellMargins;
                QVERIFY2(textWidth <= view->columnWidth(c), qPrintable(caption + ": " + text));
                widest = qMax(widest, textWidth);
            }
            // The last column takes the grid's spare width.
            if (c < model->columnCount() - 1)
                QVERIFY2(view->columnWidth(c) <= widest + kSlack, qPrintable(caption));
        }
        // A look by eye, when SCREENSHOT_DIR names a folder.
        if (const QString dir = qEnvironmentVariable("SCREENSHOT_DIR"); !dir.isEmpty())
            screen->grab().save(QDir(dir).filePath(QString("grid-%1.png").arg(kind)));
    }
};

QTEST_MAIN(TestGridColumns)
#include "tst_gridcolumns.moc"
