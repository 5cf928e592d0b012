// Widget tests of the receipt screen: the whole road of a receipt through the editor and the
// list, loading and storing again, role refusals, deleting, the picker and the number box.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/TfrmMain.h"
#include "receipts/Money.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptStore.h"
#include "receipts/ui/TfrmPrint.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/FieldLengths.h"
#include "storage/IniHelper.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// Column indexes of the line grid sgAdd. Column 0 holds the line number, and ColAmount is
// computed; both are read-only, as showStepsFillTheScreen checks.
enum { ColItem = 1, ColUnit = 2, ColQuantity = 3, ColPrice = 4, ColAmount = 5, ColRemark = 6 };

// Runs setup SQL; a failure prints the statement and returns from this helper only, while the test
// is marked failed.
void exec(const QString& sql) {
    QVERIFY2(ExecSql(sql), qPrintable(sql));
}

// Two students, three course items (newest: 数学提高班), one name per picker list.
void seedMasterData() {
    // ID 1 ties both students to the one school, major and teacher; the students differ in
    // StudyTimeID, card number and contact fields.
    exec(" insert into tb_School(ID, Name) values(1, '实验中学') ");
    exec(" insert into tb_Major(ID, Name) values(1, '钢琴') ");
    exec(" insert into tb_Teacher(ID, Name) values(1, '王老师') ");
    exec(" insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, StudentCardNo,"
         " StudentName, Phone, QQ, IDcard, Addr) values(1, 1, 1, 1, '女', 'S001', '张小花',"
         " '13800000001', '10001', '', '和平路1号') ");
    exec(" insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex, StudentCardNo,"
         " StudentName, Phone, QQ, IDcard, Addr) values(1, 1, 1, 2, '男', 'S002', '李大壮',"
         " '13800000002', '10002', '', '建设路8号') ");
    // The picker lists newest first, so the last insert, SX 数学提高班, becomes row 0, where
    // pickFirstItem lands.
    exec(" insert into tb_Product(Code, Name, Unit, Price, Remark)"
         " values('YW', '语文辅导', '课时', 12.5, '教材费') ");
    exec(" insert into tb_Product(Code, Name, Unit, Price, Remark)"
         " values('YY', '英语口语', '期', 800, '') ");
    exec(" insert into tb_Product(Code, Name, Unit, Price, Remark)"
         " values('SX', '数学提高班', '期', 1500, '学费') ");
    // One name in each of these lists, so the screen's combo boxes start on it.
    exec(" insert into tb_Accountant(Name) values('赵会计') ");
    exec(" insert into tb_Recheck(Name) values('钱复核') ");
    exec(" insert into tb_Cashier(Name) values('孙出纳') ");
}

// With an empty custom prefix and ReceiptNOPreDate "0", the number shown is the begin number
// alone, 0000001 after init.
void writeRule(const QString& beginNum) {
    WriteIniString("Main", "ReceiptNOPreCustom", "", kConfigIni);
    WriteIniString("Main", "ReceiptNOPreDate", "0", kConfigIni);
    WriteIniString("Main", "ReceiptNOBeginNum", beginNum, kConfigIni);
}

// A receipt stored directly through the core, as an earlier session would have left it.
void storeReceipt(const QString& number, const QString& cardNo, const QDateTime& when,
                  const QString& price, const QString& quantity = "1") {
    // Builds a draft as the screen would store it: one line of 语文辅导 whose amount is quantity times
    // price in cents. For example, quantity "2" and price "12.5" give 2500 cents, shown as
    // "25.00".
    ReceiptDraft draft;
    draft.receiptNO = number;
    draft.receiptDate = when;
    draft.cardNo = cardNo;
    draft.payType = "现金";
    const QString amount = FigureText(MultiplyMoney(quantity, price).cents);
    draft.totalMoney = amount;
    // The capital is derived from that same amount, so the stored figures agree with each other.
    draft.totalMoneyBig = MoneyToCapital(amount.toDouble());
    draft.remark = "学费";
    draft.lines = {{"语文辅导", "课时", quantity, price, amount, "教材费"}};
    // Storing through the core advances the running number just as the screen does: two stores
    // from 0000001 leave GetReceiptNOBeginNum at 0000003.
    QVERIFY(StoreNewReceipt(draft).stored);
}

// Number of rows the query returns, read through the program's own query helper.
int countRows(const QString& sql) {
    AdoQuery query;
    GetQuery(query, sql);
    return query.RecordCount();
}

// First value of the first column, or an empty string when the query fails or returns no row.
QString firstValue(const QString& sql) {
    const auto values = GetFirstColumnList(sql);
    return values && !values->isEmpty() ? values->first() : QString();
}
} // namespace

// Drives a real TfrmPrint with mouse and key events. init gives every test a fresh folder,
// recorder, session and seed data, and each test opens its own screen.
class TestTfrmPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAppFolder> app_;
    // Held by pointer so init can make a new one for every test and cleanup can destroy them in a
    // set order.
    std::unique_ptr<DialogRecorder> dialogs_;
    std::unique_ptr<TfrmPrint> screen_;

    // Finds a child of the screen by object name; a missing name stops the whole run with qFatal
    // naming it, rather than failing later on a null pointer.
    template <typename T> T* w(const char* name) {
        T* widget = screen_->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QTableWidget* grid() { return w<QTableWidget>("sgAdd"); }
    QTableView* picker() { return w<QTableView>("sgSelectProduct"); }
    QTableView* list() { return w<QTableView>("sgList"); }
    // Text of a grid cell, or an empty string for a cell that has no item.
    QString cell(int row, int column) {
        const QTableWidgetItem* item = grid()->item(row, column);
        return item ? item->text() : QString();
    }
    QString listCell(int row, int column) {
        return list()->model()->index(row, column).data().toString();
    }
    // Menu entries are QActions found under the screen by object name, like the widgets.
    QAction* action(const char* name) { return w<QAction>(name); }

    // Opens the screen the way the main window does: its show steps run once.
    void openScreen() {
        // Key clicks and focus checks need an active window, hence the waits for exposure and
        // activation before any input is sent.
        screen_ = std::make_unique<TfrmPrint>();
        screen_->resize(1280, 900);
        screen_->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
        screen_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen_.get()));
    }

    // Clicks the centre of the cell in the viewport, so the grid's own mouse handling runs,
    // including the handling that opens the picker.
    void clickCell(int row, int column) {
        const QRect rect = grid()->visualRect(grid()->model()->index(row, column));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Types into a line cell the way the clerk does: the first key opens the cell's editor,
    // the following keys go to that editor; Backspaces first empty the cell.
    QWidget* typeIntoCell(int row, int column, const QString& text, int backspaces = 0) {
        // F2 opens the current cell's editor, and the widget holding focus afterwards is that
        // editor. Null comes back when focus stayed on the grid, as for a read-only cell.
        grid()->setCurrentCell(row, column);
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        if (!editor || editor == grid())
            return nullptr;
        // Each round presses End then Backspace, taking one character off the end; 7 rounds empty
        // a price of "1500.00".
        for (int i = 0; i < backspaces; ++i)
            QTest::keyClick(editor, Qt::Key_End), QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        return editor;
    }
    // Tab commits the editor; processEvents then lets handlers queued by the commit run before the
    // next check.
    void finishEditing(QWidget* editor) {
        if (editor)
            QTest::keyClick(editor, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }

    // A click on the line's course item and a click on the picker's first row.
    void pickFirstItem(int row) {
        // Column 2 of the picker holds the name (column 1 holds the code), and row 0 is the newest
        // item, 数学提高班.
        clickCell(row, ColItem);
        const QRect first = picker()->visualRect(picker()->model()->index(0, 2));
        QTest::mouseClick(picker()->viewport(), Qt::LeftButton, {}, first.center());
    }

    // Column 1 of the list holds the receipt number.
    void selectListRow(int row) { list()->setCurrentIndex(list()->model()->index(row, 1)); }
    // A single click before the double click gives the view the same press sequence a real double
    // click makes.
    void doubleClickListRow(int row) {
        selectListRow(row);
        const QRect rect = list()->visualRect(list()->model()->index(row, 1));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    // Every test starts with nobody logged in, the seeded lists, and the numbering rule at
    // 0000001.
    void init() {
        app_ = std::make_unique<TestAppFolder>();
        dialogs_ = std::make_unique<DialogRecorder>();
        Session::clear();
        seedMasterData();
        writeRule("0000001");
    }
    // The screen is destroyed first, before the recorder and the folder it was opened with.
    void cleanup() {
        screen_.reset();
        dialogs_.reset();
        app_.reset();
        Session::clear();
    }

    void showStepsFillTheScreen() {
        // X2's card number matches no student; the list shows only receipts of known students, so
        // it holds one row.
        exec(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney)"
             " values('X1', '2015-07-03 14:05:09', 'S001', 10) ");
        exec(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney)"
             " values('X2', '2015-07-04 09:00:00', 'nobody', 20) ");
        openScreen();
        QCOMPARE(screen_->windowTitle(), QString("打印收据"));
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->text(), QString("0000001"));
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->toolTip(),
                 QString("单击: 获取最新收据编号\n双击: 重新设置收据编号"));
        QCOMPARE(w<QComboBox>("cbPayType")->currentText(), QString("现金"));
        QCOMPARE(w<QComboBox>("cbAccountant")->currentText(), QString("赵会计"));
        QCOMPARE(w<QComboBox>("cbRecheck")->currentText(), QString("钱复核"));
        QCOMPARE(w<QComboBox>("cbCashier")->currentText(), QString("孙出纳"));
        QCOMPARE(w<QComboBox>("cbRemarkMain")->currentText(), QString("学费"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("0.00"));
        QCOMPARE(w<QLineEdit>("edtTotalMoneyBig")->text(), QString("零元零角零分"));
        QVERIFY(w<QPushButton>("btnAdd")->isEnabled());
        QVERIFY(!w<QPushButton>("btnEdit")->isEnabled());
        // "0" in these two labels means no student found and no receipt loaded.
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("0"));
        QCOMPARE(w<QLabel>("lblReceiptNO")->text(), QString("0"));
        QCOMPARE(w<QDateEdit>("deReceiptDate")->date(), Clock::now().date());

        // Line grid: captions, widths, line numbers, fixed row height.
        const QStringList captions{"序号", "课程项目", "单位", "数量", "单价", "金额", "明细备注"};
        // Expected column widths in pixels, in caption order.
        const QList<int> widths{45, 350, 130, 130, 130, 130, 200};
        // 40 fixed lines, numbered 1 to 40 in column 0.
        QCOMPARE(grid()->rowCount(), 40);
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(grid()->horizontalHeaderItem(c)->text(), captions[c]);
            QCOMPARE(grid()->columnWidth(c), widths[c]);
        }
        QCOMPARE(cell(0, 0), QString("1"));
        QCOMPARE(cell(39, 0), QString("40"));
        QCOMPARE(grid()->rowHeight(5), 22);
        QVERIFY(!(grid()->item(0, ColAmount)->flags() & Qt::ItemIsEditable));
        QVERIFY(!(grid()->item(0, 0)->flags() & Qt::ItemIsEditable));
        QCOMPARE(grid()->currentRow(), 0);
        QCOMPARE(grid()->currentColumn(), int(ColQuantity));

        // List: only receipts of a known student, newest first, with the count caption.
        QTRY_COMPARE(w<QGroupBox>("gbList")->title(), QString("【收据列表】 总数: 1"));
        QCOMPARE(list()->model()->rowCount(), 1);
        QCOMPARE(listCell(0, 1), QString("X1"));
        QCOMPARE(listCell(0, 3), QString("10.00"));
        QCOMPARE(list()->model()->headerData(1, Qt::Horizontal).toString(), QString("收据单号"));
        QCOMPARE(list()->columnWidth(2), 150);
        const QStringList ranges{"全部单据", "当天单据", "当月单据", "最近一个月单据"};
        auto* filter = w<QComboBox>("cbListFilter");
        for (int i = 0; i < ranges.size(); ++i)
            QCOMPARE(filter->itemText(i), ranges[i]);
        QCOMPARE(w<QComboBox>("cbTemplate")->count() > 0, true);
        QVERIFY(!picker()->isVisible());
        QVERIFY(dialogs_->messages.isEmpty());
    }

    // Student number typed, two course items picked (Enter and click), quantity and price
    // typed, pickers chosen, "添加收据": listed at the top, next number shown, editor empty.
    void roadOfAReceipt() {
        openScreen();
        auto* cardNo = w<QLineEdit>("edtCardNo");
        cardNo->setFocus();
        // The student is looked up at each key. "S00" matches no card number, so nothing is
        // filled; the fourth key completes S001 and fills every field.
        QTest::keyClicks(cardNo, "S00");
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("0"));
        QCOMPARE(w<QLineEdit>("edtSchool")->text(), QString());
        QTest::keyClicks(cardNo, "1");
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("S001"));
        QCOMPARE(w<QLineEdit>("edtStuName")->text(), QString("张小花"));
        QCOMPARE(w<QLineEdit>("edtSchool")->text(), QString("实验中学"));
        QCOMPARE(w<QLineEdit>("edtMajor")->text(), QString("钢琴"));
        QCOMPARE(w<QLineEdit>("edtTeacher")->text(), QString("王老师"));
        QCOMPARE(w<QLineEdit>("edtStudyTime")->text(), QString("周一至周五 白天"));
        QCOMPARE(w<QLineEdit>("edtPhone")->text(), QString("13800000001"));
        QCOMPARE(w<QLineEdit>("edtQQ")->text(), QString("10001"));
        QCOMPARE(w<QLineEdit>("edtAddr")->text(), QString("和平路1号"));

        // Line 1: a click on the empty course-item cell lists every item, newest first;
        // typing searches code and name; Enter takes the pick (line 1 too), remark untouched.
        clickCell(0, ColItem);
        QVERIFY(picker()->isVisible());
        // With the cell empty, all three items are listed.
        QCOMPARE(picker()->model()->rowCount(), 3);
        QCOMPARE(picker()->model()->index(0, 2).data().toString(), QString("数学提高班"));
        // The picker sits 55 pixels from the screen's left edge; pickerOpensAndClosesByTheRules
        // checks the same position.
        QCOMPARE(picker()->x(), 55);
        // Lower-case "yw" finds code YW, so the code search here ignores case.
        QWidget* editor = typeIntoCell(0, ColItem, "yw");
        QVERIFY(editor);
        QCOMPARE(picker()->model()->rowCount(), 1);
        QCOMPARE(picker()->model()->index(0, 1).data().toString(), QString("YW"));
        // The remark is set before Enter to show that the Enter pick keeps a remark already in the
        // line.
        grid()->item(0, ColRemark)->setText("自带备注");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(cell(0, ColItem), QString("语文辅导"));
        QCOMPARE(cell(0, ColUnit), QString("课时"));
        // The pick fills quantity 1 and the price as a figure, so the amount is 1 × 12.50.
        QCOMPARE(cell(0, ColQuantity), QString("1"));
        QCOMPARE(cell(0, ColPrice), QString("12.50"));
        QCOMPARE(cell(0, ColAmount), QString("12.50"));
        QCOMPARE(cell(0, ColRemark), QString("自带备注"));
        QVERIFY(!picker()->isVisible());
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("12.50"));

        // Line 3 (line 2 stays empty): pick by a click on the picker, remark copied.
        clickCell(2, ColItem);
        // Row 0 is the newest item, so this click picks 数学提高班 at 1500.
        QVERIFY(picker()->isVisible());
        const QRect newest = picker()->visualRect(picker()->model()->index(0, 2));
        QTest::mouseClick(picker()->viewport(), Qt::LeftButton, {}, newest.center());
        QCOMPARE(cell(2, ColItem), QString("数学提高班"));
        // Amount 1 × 1500. The line's empty remark takes the item's 学费, and the total becomes
        // 12.50 + 1500.00 = 1512.50.
        QCOMPARE(cell(2, ColAmount), QString("1500.00"));
        QCOMPARE(cell(2, ColRemark), QString("学费"));
        QVERIFY(!picker()->isVisible());
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("1512.50"));

        // Quantity and price typed key by key: the amount and the total follow every key.
        // A key typed on a cell replaces its text, as in a spreadsheet.
        grid()->setCurrentCell(0, ColQuantity);
        grid()->setFocus();
        // The key 3 opens the editor with "3" in place of "1": 3 × 12.50 = 37.50, and the total is
        // 37.50 + 1500.00 = 1537.50.
        QTest::keyClick(grid(), Qt::Key_3);
        editor = QApplication::focusWidget();
        QVERIFY(editor && editor != grid());
        QCOMPARE(cell(0, ColQuantity), QString("3"));
        QCOMPARE(cell(0, ColAmount), QString("37.50"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("1537.50"));
        finishEditing(editor);
        // Seven Backspaces empty "1500.00", each one recomputing the amount; then the minus is
        // typed.
        editor = typeIntoCell(2, ColPrice, "-", 7);
        // Every key recomputed the amount while the price was erased (last from "1");
        // a lone minus then changes nothing.
        QCOMPARE(cell(2, ColAmount), QString("1.00"));
        QTest::keyClicks(editor, "2");
        // "-2" × 1 = -2.00, so a negative price is taken as typed.
        QCOMPARE(cell(2, ColAmount), QString("-2.00"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, "a0.5"); // the letter is refused by the number editor
        // The letter is dropped, leaving "0.5", so the amount is 1 × 0.5 = 0.50.
        QCOMPARE(cell(2, ColPrice), QString("0.5"));
        QCOMPARE(cell(2, ColAmount), QString("0.50"));
        finishEditing(editor);
        // 37.50 + 0.50 = 38.00, with its capital in the box below.
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("38.00"));
        QCOMPARE(w<QLineEdit>("edtTotalMoneyBig")->text(), QString("叁拾捌元零角零分"));

        w<QComboBox>("cbPayType")->setCurrentIndex(1);
        w<QComboBox>("cbRemarkMain")->setEditText("春季班");
        QCOMPARE(w<QComboBox>("cbPayType")->currentText(), QString("微信"));

        // Stores the receipt through the add button.
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QTRY_COMPARE(w<QGroupBox>("gbList")->title(), QString("【收据列表】 总数: 1"));
        // The new receipt is row 0 of the list and the current row.
        QCOMPARE(listCell(0, 1), QString("0000001"));
        QCOMPARE(listCell(0, 3), QString("38.00"));
        QCOMPARE(listCell(0, 5), QString("张小花"));
        QCOMPARE(listCell(0, 6), QString("微信"));
        QCOMPARE(listCell(0, 10), QString("春季班"));
        QCOMPARE(list()->currentIndex().row(), 0);
        // Storing advances the number both on screen and in the INI rule.
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->text(), QString("0000002"));
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000002"));

        // The editor empties for the next receipt, except for the pay type.
        QCOMPARE(w<QLineEdit>("edtCardNo")->text(), QString());
        QCOMPARE(w<QLineEdit>("edtStuName")->text(), QString());
        QCOMPARE(w<QLineEdit>("edtSchool")->text(), QString());
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("0"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("0.00"));
        QCOMPARE(w<QLineEdit>("edtTotalMoneyBig")->text(), QString("零元零角零分"));
        QCOMPARE(w<QComboBox>("cbRemarkMain")->currentText(), QString());
        QCOMPARE(w<QComboBox>("cbPayType")->currentText(), QString("微信")); // keeps its choice
        for (int row = 0; row < 40; ++row)
            for (int column = ColItem; column <= ColRemark; ++column)
                QCOMPARE(cell(row, column), QString());
        QCOMPARE(grid()->currentRow(), 0);
        QCOMPARE(grid()->currentColumn(), int(ColQuantity));

        // Stored: lines 1 and 3 of the grid as lines 1 and 2, with their digit columns.
        QCOMPARE(countRows(" select * from tb_ReceiptDetail where ReceiptNO='0000001' "), 2);
        QCOMPARE(firstValue(" select Product from tb_ReceiptDetail where [index]=2 "),
                 QString("数学提高班"));
        QCOMPARE(firstValue(" select Remark from tb_ReceiptDetail where [index]=1 "),
                 QString("自带备注"));
        QCOMPARE(firstValue(" select TotalMoneyBig from tb_ReceiptMain "),
                 QString("叁拾捌元零角零分"));
    }

    void refusalsKeepTheClerksInput() {
        openScreen();
        auto* cardNo = w<QLineEdit>("edtCardNo");
        // No lines: the zero-total box, nothing stored.
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        // The zero-total refusal is an Error that names the total.
        QCOMPARE(dialogs_->lastText(), QString("总金额不能为: 0.00\r\r无收据内容可保存！"));
        QCOMPARE(dialogs_->messages.last().kind, DialogHandler::Kind::Error);

        // A name that matches nobody.
        w<QLineEdit>("edtStuName")->setText("无此人");
        pickFirstItem(0);
        QCOMPARE(cell(0, ColItem), QString("数学提高班"));
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QCOMPARE(dialogs_->lastText(), QString("学生编号不正确！"));

        // Quantity emptied after the amount was computed: refused naming the line.
        cardNo->setText("S002");
        pickFirstItem(1);
        // One Backspace clears "1"; the amount keeps its last value of 1500.00 while the quantity
        // is empty.
        QWidget* editor = typeIntoCell(1, ColQuantity, "", 1);
        finishEditing(editor);
        QCOMPARE(cell(1, ColQuantity), QString());
        QCOMPARE(cell(1, ColAmount), QString("1500.00"));
        dialogs_->clear();
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QCOMPARE(dialogs_->messages.size(), 1);
        QVERIFY2(dialogs_->lastText().contains("第 2 行"), qPrintable(dialogs_->lastText()));
        // Nothing is stored, and the clerk's input is kept.
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 0);
        QCOMPARE(cell(1, ColItem), QString("数学提高班"));
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("S002"));

        // An amount of 10^12 yuan is refused at the key: the price keeps its last text.
        editor = typeIntoCell(1, ColQuantity, "1");
        finishEditing(editor);
        dialogs_->clear();
        // Seven Backspaces empty "1500.00", and eleven nines give 99999999999, an amount of
        // 99999999999.00 with no message.
        editor = typeIntoCell(1, ColPrice, "99999999999", 7);
        QCOMPARE(cell(1, ColPrice), QString("99999999999"));
        QCOMPARE(cell(1, ColAmount), QString("99999999999.00"));
        QVERIFY(dialogs_->messages.isEmpty());
        // A twelfth nine would make the amount 999999999999. The key check refuses it with the
        // too-large message, and the key is dropped from both the cell and the editor.
        QTest::keyClicks(editor, "9");
        QCOMPARE(dialogs_->messages.size(), 1);
        QCOMPARE(dialogs_->lastText(), AmountTooLargeMessage());
        QCOMPARE(cell(1, ColPrice), QString("99999999999"));
        QCOMPARE(qobject_cast<QLineEdit*>(editor)->text(), QString("99999999999"));
        finishEditing(editor);
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("100000001499.00"));
        // A quantity of 10 makes the total reach 10^12: its second key is refused.
        dialogs_->clear();
        editor = typeIntoCell(1, ColQuantity, "10", 1);
        QCOMPARE(dialogs_->messages.size(), 1);
        QCOMPARE(dialogs_->lastText(), AmountTooLargeMessage());
        QCOMPARE(cell(1, ColQuantity), QString("1"));
        finishEditing(editor);
        QCOMPARE(cell(1, ColAmount), QString("99999999999.00"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("100000001499.00"));
    }

    // A text pasted into the course-item cell is cut to what a course item's name holds, so the
    // picker's search runs without a database error; the search boxes are limited alike.
    void boxesTakeNoMoreThanTheColumnsHold() {
        openScreen();
        clickCell(0, ColItem);
        auto* editor = qobject_cast<QLineEdit*>(typeIntoCell(0, ColItem, ""));
        QVERIFY(editor);
        // 64 Ki copies of one character on the clipboard, far more than the column holds.
        QGuiApplication::clipboard()->setText(QString(64 * 1024, QChar(u'语')));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        // The editor keeps only FieldLength::Text characters of the paste.
        QCOMPARE(editor->text(), QString(FieldLength::Text, QChar(u'语')));
        QVERIFY(picker()->isVisible());
        // The cut text names no item: the picker shows no rows, and no database error is reported.
        QCOMPARE(picker()->model()->rowCount(), 0);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        finishEditing(editor);
        // Left unpicked, the text is refused at its line (it names no course item).
        QTRY_COMPARE(dialogs_->messages.size(), 1);
        QVERIFY(dialogs_->lastText().contains("不在课程项目列表中"));
        QCOMPARE(cell(0, ColItem), QString());
        // The student boxes and the remark box share the same length limit.
        QCOMPARE(w<QLineEdit>("edtCardNo")->maxLength(), FieldLength::Text);
        QCOMPARE(w<QLineEdit>("edtStuName")->maxLength(), FieldLength::Text);
        QCOMPARE(w<QComboBox>("cbRemarkMain")->lineEdit()->maxLength(), FieldLength::Text);
    }

    void failedStoreKeepsInputAndNumber() {
        SKIP_ON_SERVER("an SQLite trigger makes the store fail");
        openScreen();
        w<QLineEdit>("edtCardNo")->setText("S001");
        pickFirstItem(0);
        // The database refuses the lines: the header written before them goes back too.
        ExecSql(" create trigger failLines before insert on tb_ReceiptDetail"
                " begin select raise(abort, 'disk full'); end ");
        QVERIFY(dialogs_->messages.isEmpty());
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QVERIFY(!dialogs_->messages.isEmpty());
        QVERIFY(dialogs_->lastText().contains("disk full"));
        ExecSql(" drop trigger failLines ");
        // The header row is gone as well, and neither the list nor the running number moved: the
        // header written before the lines was undone.
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 0);
        QCOMPARE(list()->model()->rowCount(), 0);
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000001"));
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->text(), QString("0000001"));
        // The clerk's input is all still on screen, ready to be stored again.
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("S001"));
        QCOMPARE(cell(0, ColItem), QString("数学提高班"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("1500.00"));
        // The same input stores once the database is whole again.
        dialogs_->clear();
        // The same input against a working database is stored as 0000001; the failed try consumed
        // no number.
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QVERIFY(dialogs_->messages.isEmpty());
        QCOMPARE(listCell(0, 1), QString("0000001"));
    }

    void administratorLoadsChangesAndStoresAgain() {
        // Quantity 2 × 12.5 = 25.00, the total the loaded receipt must show.
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5", "2");
        storeReceipt("0000002", "S002", QDateTime(QDate(2015, 7, 4), QTime(9, 0, 0)), "800");
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000003"));
        // Loading a stored receipt into the editor needs administrator rights.
        Session::set("admin", Permissions::kAdministrator);
        openScreen();
        // The list is newest first, so 0000001 is row 1.
        QCOMPARE(listCell(0, 1), QString("0000002"));

        doubleClickListRow(1);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QVERIFY(w<QPushButton>("btnEdit")->isEnabled());
        QCOMPARE(w<QLabel>("lblReceiptNO")->text(), QString("0000001"));
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->text(), QString("0000001"));
        QCOMPARE(w<QDateEdit>("deReceiptDate")->date(), QDate(2015, 7, 3));
        QCOMPARE(w<QTimeEdit>("tpReceiptTime")->time(), QTime(14, 5, 9));
        QCOMPARE(w<QLineEdit>("edtCardNo")->text(), QString("S001"));
        QCOMPARE(w<QLineEdit>("edtStuName")->text(), QString("张小花"));
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("S001"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("25.00"));
        QCOMPARE(w<QComboBox>("cbRemarkMain")->currentText(), QString("学费"));
        QCOMPARE(cell(0, ColItem), QString("语文辅导"));
        QCOMPARE(cell(0, ColQuantity), QString("2"));
        QCOMPARE(cell(0, ColPrice), QString("12.50"));
        QCOMPARE(cell(0, ColAmount), QString("25.00"));
        QCOMPARE(cell(0, ColRemark), QString("教材费"));

        // One Backspace replaces 2 with 4: 4 × 12.50 = 50.00.
        QWidget* editor = typeIntoCell(0, ColQuantity, "4", 1);
        finishEditing(editor);
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("50.00"));
        w<QComboBox>("cbRemarkMain")->setEditText("补课");
        // Stores the loaded receipt again under its own number.
        QTest::mouseClick(w<QPushButton>("btnEdit"), Qt::LeftButton);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));

        // Rewritten under its own number, at the top, the running number untouched.
        QCOMPARE(list()->model()->rowCount(), 2);
        // The changed receipt moves to row 0 under the same number, and the list keeps two rows.
        QCOMPARE(listCell(0, 1), QString("0000001"));
        QCOMPARE(listCell(0, 3), QString("50.00"));
        QCOMPARE(listCell(0, 10), QString("补课"));
        // Rewriting consumes no number: the rule stays at 0000003, which the box shows.
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000003"));
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->text(), QString("0000003"));
        QVERIFY(!w<QPushButton>("btnEdit")->isEnabled());
        QCOMPARE(w<QLabel>("lblReceiptNO")->text(), QString("0"));
        QCOMPARE(cell(0, ColItem), QString());
        // The old detail line was replaced, not added to: one line, with quantity 4.
        QCOMPARE(countRows(" select * from tb_ReceiptDetail where ReceiptNO='0000001' "), 1);
        QCOMPARE(firstValue(" select Num from tb_ReceiptDetail where ReceiptNO='0000001' "),
                 QString("4"));
    }

    // Names stored on a receipt that have left their lists since come back as stored and are
    // stored again unchanged; names still listed are simply selected.
    void loadedReceiptKeepsNamesNoLongerListed() {
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        // 支票 and 离职会计 appear in no list, 钱复核 does, and the cashier is empty.
        exec(" update tb_ReceiptMain set PayType='支票', Accountant='离职会计', Recheck='钱复核',"
             " Cashier='' where ReceiptNO='0000001' ");
        Session::set("admin", Permissions::kAdministrator);
        openScreen();
        const int accountants = w<QComboBox>("cbAccountant")->count();

        doubleClickListRow(0);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QCOMPARE(w<QComboBox>("cbPayType")->currentText(), QString("支票"));
        QCOMPARE(w<QComboBox>("cbAccountant")->currentText(), QString("离职会计"));
        // The unlisted name is added to the combo box for this receipt only.
        QCOMPARE(w<QComboBox>("cbAccountant")->count(), accountants + 1);
        QCOMPARE(w<QComboBox>("cbRecheck")->currentText(), QString("钱复核"));
        // A listed name is selected, not added, so the box still has one entry.
        QCOMPARE(w<QComboBox>("cbRecheck")->count(), 1);
        // An empty stored name selects nothing.
        QCOMPARE(w<QComboBox>("cbCashier")->currentIndex(), -1);

        // Stores the values back unchanged.
        QTest::mouseClick(w<QPushButton>("btnEdit"), Qt::LeftButton);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QCOMPARE(firstValue(" select PayType from tb_ReceiptMain "), QString("支票"));
        QCOMPARE(firstValue(" select Accountant from tb_ReceiptMain "), QString("离职会计"));
        QCOMPARE(firstValue(" select Recheck from tb_ReceiptMain "), QString("钱复核"));
        // The empty cashier is stored empty again.
        QCOMPARE(firstValue(" select Cashier from tb_ReceiptMain "), QString());

        // The names leave the lists with the receipt: the next receipt starts from the lists.
        QCOMPARE(w<QComboBox>("cbAccountant")->count(), accountants);
        QCOMPARE(w<QComboBox>("cbAccountant")->currentIndex(), 0);
        QCOMPARE(w<QComboBox>("cbPayType")->currentText(), QString("现金"));
        QCOMPARE(w<QComboBox>("cbRecheck")->currentText(), QString("钱复核"));

        // Loading it again and clearing the editor drops them the same way.
        doubleClickListRow(0);
        QCOMPARE(w<QComboBox>("cbAccountant")->currentText(), QString("离职会计"));
        QTest::mouseClick(w<QToolButton>("imgClean"), Qt::LeftButton);
        QCOMPARE(w<QComboBox>("cbAccountant")->count(), accountants);
        QCOMPARE(w<QComboBox>("cbPayType")->findText("支票"), -1);
    }

    // "修改收据" after the editor was cleared, or after the loaded receipt was deleted, is
    // refused with a message and changes nothing.
    void storingAgainWithoutALoadedReceiptIsRefused() {
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        storeReceipt("0000002", "S002", QDateTime(QDate(2015, 7, 4), QTime(9, 0, 0)), "800");
        Session::set("admin", Permissions::kAdministrator);
        openScreen();

        // Loads 0000001 and then clears the editor with the clean button.
        doubleClickListRow(1);
        QTest::mouseClick(w<QToolButton>("imgClean"), Qt::LeftButton);
        QCOMPARE(w<QLabel>("lblReceiptNO")->text(), QString("0"));
        QVERIFY(w<QPushButton>("btnEdit")->isEnabled()); // clearing leaves the button as it was
        // New typed input with no receipt loaded.
        w<QLineEdit>("edtCardNo")->setText("S002");
        pickFirstItem(0);
        QTest::mouseClick(w<QPushButton>("btnEdit"), Qt::LeftButton);
        QCOMPARE(dialogs_->messages.size(), 1);
        // Refused, and both stored receipts are still there.
        QVERIFY(dialogs_->lastText().contains("没有正在修改的收据"));
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 2);
        QCOMPARE(cell(0, ColItem), QString("数学提高班")); // the input stays

        dialogs_->clear();
        dialogs_->choiceAnswers.enqueue(DialogHandler::Choice::No); // the typed receipt: 放弃
        doubleClickListRow(1);                                      // 0000001 loaded again
        // Loading over typed input asks exactly once.
        QCOMPARE(dialogs_->confirmations.size(), 1);
        QCOMPARE(w<QLabel>("lblReceiptNO")->text(), QString("0000001"));
        selectListRow(1);
        // Deletes 0000001, the loaded receipt in row 1; the list drops to one row.
        action("miDeleteReceipt")->trigger();
        QCOMPARE(list()->model()->rowCount(), 1);
        // Storing again now finds that the loaded receipt is gone.
        QTest::mouseClick(w<QPushButton>("btnEdit"), Qt::LeftButton);
        QCOMPARE(dialogs_->messages.size(), 1);
        QVERIFY(dialogs_->lastText().contains("已不存在"));
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 1);
        // Only 0000002 remains; the deleted receipt was not created again.
        QCOMPARE(firstValue(" select ReceiptNO from tb_ReceiptMain "), QString("0000002"));
    }

    // A refusal names the action and says an administrator may take it.
    void ordinaryUserIsRefusedNamingTheAction() {
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        Session::set("clerk", Permissions::kOrdinaryUser);
        openScreen();
        const QString numberBefore = w<QLineEdit>("edtReceiptNO")->text();
        using Permissions::Right;

        // Loading is refused with a Hint, and the editor and number box are untouched.
        doubleClickListRow(0);
        QCOMPARE(dialogs_->messages.size(), 1);
        QCOMPARE(dialogs_->messages.last().kind, DialogHandler::Kind::Hint);
        QCOMPARE(dialogs_->lastText(), QString("修改收据需要管理员权限，请用管理员账号登录。"));
        QVERIFY(!w<QPushButton>("btnEdit")->isEnabled());
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->text(), numberBefore);
        QCOMPARE(w<QLineEdit>("edtCardNo")->text(), QString());
        QCOMPARE(cell(0, ColItem), QString());

        // The menu's entries are disabled; the commands behind them refuse by name too.
        const struct {
            // Each menu entry, the command behind it, and the right its refusal names.
            const char* entry;
            void (TfrmPrint::*command)();
            Right right;
        } commands[] = {
            {"miEditReceipt", &TfrmPrint::EditSelectedReceipt, Right::EditReceipt},
            {"miDeleteReceipt", &TfrmPrint::DeleteSelectedReceipt, Right::DeleteReceipt},
            {"miVoidReceipt", &TfrmPrint::VoidSelectedReceipt, Right::VoidReceipt},
            {"miDeleteAllReceipts", &TfrmPrint::DeleteAllReceipts, Right::DeleteAllReceipts}};
        // The entry is disabled, but the command is called directly through its member pointer to
        // prove it refuses on its own, before asking for any confirmation or text.
        for (const auto& command : commands) {
            QVERIFY2(!action(command.entry)->isEnabled(), command.entry);
            dialogs_->clear();
            selectListRow(0);
            (screen_.get()->*command.command)();
            QCOMPARE(dialogs_->lastText(), Permissions::RefusalText(command.right));
            QVERIFY(dialogs_->confirmations.isEmpty());
            QVERIFY(dialogs_->textQuestions.isEmpty());
        }
        // Nothing was deleted, voided or removed from the list.
        QCOMPARE(list()->model()->rowCount(), 1);
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 1);

        Session::clear(); // nobody logged in is refused the same way
        dialogs_->clear();
        doubleClickListRow(0);
        QCOMPARE(dialogs_->lastText(), Permissions::RefusalText(Right::EditReceipt));
    }

    // Deleting all deletes what the list shows under its range, after one question; deleting
    // one receipt asks first too.
    void deletingAsksFirst() {
        // The clock is fixed, so "today" is 2015-03-15 for the range filter.
        const QDateTime now(QDate(2015, 3, 15), QTime(10, 0, 0));
        Clock::setFixed(now);
        storeReceipt("A1", "S001", now.addDays(-1), "10");
        // A2 at the day's first second and A3 at its last are both today, and A1 yesterday is not,
        // so the 当天单据 range holds 2.
        storeReceipt("A2", "S001", QDateTime(now.date(), QTime(0, 0, 0)), "20");
        storeReceipt("A3", "S002", QDateTime(now.date(), QTime(23, 59, 59)), "30");
        Session::set("admin", Permissions::kAdministrator);
        openScreen();
        auto* filter = w<QComboBox>("cbListFilter");
        filter->setCurrentIndex(1); // 当天单据
        // The chosen range is saved to the INI as soon as it is chosen.
        QCOMPARE(ReadIniInteger("Main", "ReceiptListFilter", -1, kConfigIni), 1);
        QCOMPARE(list()->model()->rowCount(), 2);
        QCOMPARE(w<QGroupBox>("gbList")->title(), QString("【收据列表】 总数: 2"));

        // 否 first: nothing is deleted and the list keeps both rows.
        dialogs_->confirmAnswers.enqueue(false);
        action("miDeleteAllReceipts")->trigger();
        QCOMPARE(
            dialogs_->confirmations,
            QStringList{"将删除全部收据，删除后不能恢复！\r\r选【是】继续删除，选【否】取消操作"});
        QCOMPARE(list()->model()->rowCount(), 2);
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 3);

        dialogs_->confirmAnswers.enqueue(true);
        // 是 deletes only the two listed receipts; A1 stays, with its one detail line.
        action("miDeleteAllReceipts")->trigger();
        QCOMPARE(dialogs_->confirmations.size(), 2);
        QCOMPARE(list()->model()->rowCount(), 0);
        QCOMPARE(w<QGroupBox>("gbList")->title(), QString("【收据列表】 总数: 0"));
        QCOMPARE(firstValue(" select ReceiptNO from tb_ReceiptMain "), QString("A1"));
        QCOMPARE(countRows(" select * from tb_ReceiptDetail "), 1);

        // With all receipts shown, A1 is the only row left.
        filter->setCurrentIndex(0);
        QCOMPARE(list()->model()->rowCount(), 1);
        // Deleting one receipt asks first, naming it; 否 keeps it.
        selectListRow(0);
        dialogs_->confirmAnswers.enqueue(false);
        action("miDeleteReceipt")->trigger();
        QCOMPARE(dialogs_->confirmations.size(), 3);
        QCOMPARE(
            dialogs_->confirmations.last(),
            QString("即将删除收据 A1，删除后不能恢复！\r\r选【是】执行删除，选【否】取消操作"));
        QCOMPARE(list()->model()->rowCount(), 1);
        dialogs_->confirmAnswers.enqueue(true);
        action("miDeleteReceipt")->trigger();
        QCOMPARE(dialogs_->confirmations.size(), 4);
        QCOMPARE(list()->model()->rowCount(), 0);
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 0);
    }

    // Storing, changing, voiding and deleting change the list's rows in place: the rows read so
    // far stay read (no second page appears), and every row equals what a fresh list shows.
    void listChangesInPlace() {
        // Inserts P1 to P450 in one statement with a recursive CTE, totals equal to i. Every third
        // receipt goes to S002 and the rest to S001, all with the same time, so all 450 are
        // listed.
        exec(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney, Remark)"
             " with recursive n(i) as (select 1 union all select i + 1 from n where i < 450)"
             " select 'P' || i, '2015-07-03 14:05:09', case when i % 3 = 0 then 'S002' else"
             " 'S001' end, i, 'r' || i from n ");
        Session::set("admin", Permissions::kAdministrator);
        openScreen();
        QTRY_COMPARE(w<QGroupBox>("gbList")->title(), QString("【收据列表】 总数: 450"));
        // The list reads a page at a time, so fewer than 450 rows are loaded.
        const int read = list()->model()->rowCount();
        QVERIFY(read < 450); // a page, not the table
        // Builds a fresh model of all receipts, fetches until it has as many rows as the screen's
        // list, and compares cell by cell. It returns the first difference, or an empty string
        // when every cell agrees.
        const auto sameAsFreshList = [this] {
            ReceiptListModel fresh;
            fresh.load(ReceiptListRange::All);
            while (fresh.rowCount() < list()->model()->rowCount() && fresh.canFetchMore({}))
                fresh.fetchMore({});
            for (int r = 0; r < list()->model()->rowCount(); ++r)
                for (int c = 0; c < ReceiptListModel::ColumnCount; ++c)
                    if (listCell(r, c) != fresh.textAt(r, c))
                        return QString("row %1 column %2: %3 against %4")
                            .arg(r)
                            .arg(c)
                            .arg(listCell(r, c), fresh.textAt(r, c));
            return QString();
        };

        QWidget* editor = typeIntoCell(0, ColQuantity, "1");
        finishEditing(editor);
        editor = typeIntoCell(0, ColPrice, "12");
        finishEditing(editor);
        QTest::keyClicks(w<QLineEdit>("edtCardNo"), "S001");
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        // The new receipt is inserted at row 0 without fetching another page: read + 1 rows.
        QCOMPARE(list()->model()->rowCount(), read + 1);
        QCOMPARE(list()->currentIndex().row(), 0);
        QCOMPARE(listCell(0, 3), QString("12.00"));
        QCOMPARE(listCell(0, 0), QString("1"));
        // The count caption counts the whole table, now 451.
        QTRY_COMPARE(w<QGroupBox>("gbList")->title(), QString("【收据列表】 总数: 451"));
        QCOMPARE(sameAsFreshList(), QString());

        // Voided in place; changed: stored anew at the top; deleted: gone.
        selectListRow(5);
        const QString fifth = listCell(5, 1);
        // Queued as the answer to the text question the void command asks.
        dialogs_->textAnswers.enqueue("重复收费");
        action("miVoidReceipt")->trigger();
        // The voided row stays in place, with only its status column changed.
        QCOMPARE(listCell(5, 1), fifth);
        QCOMPARE(listCell(5, ReceiptListModel::ColStatus), QString("已作废"));
        // Loads row 3; its number is read so it can be found after the store.
        doubleClickListRow(3);
        const QString third = listCell(3, 1);
        QTest::mouseClick(w<QPushButton>("btnEdit"), Qt::LeftButton);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        // The stored change moves that receipt to row 0, and the row count stays the same.
        QCOMPARE(listCell(0, 1), third);
        QCOMPARE(list()->model()->rowCount(), read + 1);
        selectListRow(2);
        const QString second = listCell(2, 1);
        dialogs_->confirmAnswers.enqueue(true);
        action("miDeleteReceipt")->trigger();
        // Deleting removes one row, back to read, and row 2 now holds another receipt.
        QCOMPARE(list()->model()->rowCount(), read);
        QVERIFY(listCell(2, 1) != second);
        QTRY_COMPARE(w<QGroupBox>("gbList")->title(), QString("【收据列表】 总数: 450"));
        QCOMPARE(sameAsFreshList(), QString());
        // The table holds 450: the 451 less the one deleted.
        QCOMPARE(firstValue(" select count(*) from tb_ReceiptMain "), QString("450"));
    }

    void listFilterIsRememberedAndSortingKeptAfterReload() {
        // Index 2 is 当月单据 in the filter list.
        WriteIniInteger("Main", "ReceiptListFilter", 2, kConfigIni);
        const QDateTime now(QDate(2015, 3, 15), QTime(10, 0, 0));
        Clock::setFixed(now);
        // B1, a month back, falls outside; B2, three days before, and B3, a day after, are both in
        // March. That gives two rows, with B3 first as the newest.
        storeReceipt("B1", "S001", now.addMonths(-1), "10");
        storeReceipt("B2", "S002", now.addDays(-3), "30");
        storeReceipt("B3", "S001", now.addDays(1), "20");
        openScreen();
        QCOMPARE(w<QComboBox>("cbListFilter")->currentIndex(), 2);
        QCOMPARE(list()->model()->rowCount(), 2);
        QCOMPARE(listCell(0, 1), QString("B3"));
        // Sorting by a column caption; the order survives a reload.
        list()->horizontalHeader()->setSortIndicator(3, Qt::DescendingOrder);
        QCOMPARE(listCell(0, 1), QString("B2"));
        // All receipts under the same descending order: B2 30, B3 20, B1 10.
        w<QComboBox>("cbListFilter")->setCurrentIndex(0);
        QCOMPARE(list()->model()->rowCount(), 3);
        QCOMPARE(listCell(0, 1), QString("B2"));
        QCOMPARE(listCell(1, 1), QString("B3"));
        // The new range choice is saved as well.
        QCOMPARE(ReadIniInteger("Main", "ReceiptListFilter", -1, kConfigIni), 0);
    }

    void pickerOpensAndClosesByTheRules() {
        // (Each click goes to a cell that is not the current one: a click on the current cell
        // opens its editor.)
        openScreen();
        clickCell(4, ColItem);
        QVERIFY(picker()->isVisible());
        // The first position is kept to show that the picker moves down with a lower line.
        const int top = picker()->y();
        clickCell(4, ColQuantity); // any other column hides it
        QVERIFY(!picker()->isVisible());

        clickCell(5, ColItem);
        QVERIFY(picker()->isVisible());
        QVERIFY(picker()->y() > top); // it follows the clicked line
        const QRect clicked = grid()->visualRect(grid()->model()->index(5, ColItem));
        const QPoint below = grid()->viewport()->mapTo(screen_.get(), clicked.bottomLeft());
        QVERIFY(picker()->y() >= below.y()); // and leaves the line itself in sight
        QCOMPARE(picker()->x(), 55);
        // Esc on the grid hides the picker.
        QTest::keyClick(grid(), Qt::Key_Escape);
        QVERIFY(!picker()->isVisible());

        // Enter outside the course-item column hides the picker and takes nothing.
        clickCell(6, ColItem);
        grid()->setCurrentCell(6, ColUnit);
        QTest::keyClick(grid(), Qt::Key_Return);
        QVERIFY(!picker()->isVisible());
        QCOMPARE(cell(6, ColItem), QString());

        // A search that finds nothing says "无匹配"; Enter keeps the clerk in the cell, and a
        // text left unpicked is refused at its line (not dropped silently when storing).
        QWidget* editor = typeIntoCell(7, ColItem, "zz");
        QVERIFY(picker()->isVisible());
        QCOMPARE(picker()->model()->rowCount(), 0);
        QVERIFY(picker()->findChild<QLabel*>("lblNoMatch")->isVisible());
        // Enter with nothing found keeps the editor focused and the picker open.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), editor);
        QVERIFY(picker()->isVisible());
        QVERIFY(dialogs_->messages.isEmpty());
        QTest::keyClick(editor, Qt::Key_Tab);
        QTRY_COMPARE(dialogs_->messages.size(), 1);
        QVERIFY2(dialogs_->lastText().contains("第 8 行") && dialogs_->lastText().contains("zz"),
                 qPrintable(dialogs_->lastText()));
        QCOMPARE(cell(7, ColItem), QString());
        QCOMPARE(grid()->currentRow(), 7);
        QVERIFY(!picker()->isVisible());
        dialogs_->clear();

        // Esc in the picker closes it; a click on its caption row hides it too.
        clickCell(8, ColItem);
        // Esc sent to the picker itself closes it.
        QTest::keyClick(picker(), Qt::Key_Escape);
        QVERIFY(!picker()->isVisible());
        clickCell(9, ColItem);
        const QHeaderView* captions = picker()->horizontalHeader();
        // A click on the name column's caption hides the picker without picking anything.
        QTest::mouseClick(captions->viewport(), Qt::LeftButton, {},
                          QPoint(captions->sectionViewportPosition(2) + 5, 5));
        QVERIFY(!picker()->isVisible());
        QCOMPARE(cell(9, ColItem), QString());

        // Clearing lines from the grid's menu.
        pickFirstItem(0);
        pickFirstItem(1);
        QCOMPARE(cell(1, ColItem), QString("数学提高班"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("3000.00"));
        grid()->setCurrentCell(0, ColPrice);
        // Clears the current line, row 0, even though the cursor is on its price, which leaves
        // 1500.00.
        action("miClearLine")->trigger();
        QCOMPARE(cell(0, ColItem), QString());
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("1500.00"));
        // Clears every line, and the totals return to zero.
        action("miClearAllLines")->trigger();
        QCOMPARE(cell(1, ColAmount), QString());
        QCOMPARE(cell(7, ColItem), QString());
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("0.00"));
        QCOMPARE(w<QLineEdit>("edtTotalMoneyBig")->text(), QString("零元零角零分"));
    }

    // The unit and remark drop-downs are read afresh each time their editor opens.
    void dropDownsShowNamesAddedMeanwhile() {
        openScreen();
        // Inserted after the screen opened, so only a fresh read can show them.
        exec(" insert into tb_ProductUnit(Name) values('小时') ");
        exec(" insert into tb_Remark(Name) values('押金') ");
        for (const auto& [column, name] : {std::pair{int(ColUnit), QString("小时")},
                                           std::pair{int(ColRemark), QString("押金")}}) {
            grid()->setCurrentCell(0, column);
            grid()->setFocus();
            QTest::keyClick(grid(), Qt::Key_F2);
            // The cell editor is a combo box, and the focused widget may be its line edit, hence
            // the parent is tried first.
            auto* box = qobject_cast<QComboBox*>(QApplication::focusWidget()->parentWidget());
            if (!box)
                box = qobject_cast<QComboBox*>(QApplication::focusWidget());
            QVERIFY(box);
            QVERIFY(box->findText(name) >= 0);
            box->setEditText(name);
            // Tab commits the chosen name into the cell.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(cell(0, column), name);
        }
    }

    void otherScreensRefillPickersAndSetTheNumber() {
        openScreen();
        // The screen is used through its ReceiptScreenHooks base, the way other screens reach it.
        ReceiptScreenHooks* hooks = screen_.get();
        exec(" insert into tb_PayType(Name) values('支票') ");
        exec(" insert into tb_Cashier(Name) values('周出纳') ");
        // The table name chooses which combo box rereads its list.
        hooks->RefreshPicker("tb_PayType");
        hooks->RefreshPicker("tb_Cashier");
        QVERIFY(w<QComboBox>("cbPayType")->findText("支票") >= 0);
        QVERIFY(w<QComboBox>("cbCashier")->findText("周出纳") >= 0);
        hooks->SetReceiptNumber("NO123");
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->text(), QString("NO123"));
        // The refresh images reread their lists too.
        exec(" insert into tb_Remark(Name) values('暑期班') ");
        // The refresh button rereads the remark list and selects its first entry.
        QTest::mouseClick(w<QToolButton>("imgRefreshRemarkMain"), Qt::LeftButton);
        QVERIFY(w<QComboBox>("cbRemarkMain")->findText("暑期班") >= 0);
        QCOMPARE(w<QComboBox>("cbRemarkMain")->currentIndex(), 0);
    }

    // Print and preview, from the buttons and from the list menu, take the selected receipt
    // and the chosen template; the template box lists the folder and keeps its choice.
    void printCommandsUseTheSelectedReceiptAndTemplate() {
        storeReceipt("P0000007", "S002", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "800");
        storeReceipt("P0000008", "S001", QDateTime(QDate(2015, 7, 4), QTime(9, 0, 0)), "12.5");
        // The saved template index 4 is restored when the screen opens.
        WriteIniInteger("Main", "ReceiptTemplateIndex", 4, kConfigIni);
        Session::set("clerk", Permissions::kOrdinaryUser); // printing is open to every user
        openScreen();
        auto* templates = w<QComboBox>("cbTemplate");
        QCOMPARE(templates->count(), 7);
        QCOMPARE(templates->currentIndex(), 4);
        for (const char* name : {"三等分（固定行数）", "A4纸张（自适应行数）", "三等分无明细"})
            QVERIFY(templates->findText(QString::fromUtf8(name)) >= 0);
        templates->setCurrentIndex(0);
        // setCurrentIndex alone does not emit activated; emitting it by hand runs the handler that
        // saves the choice to the INI.
        templates->activated(0);
        QCOMPARE(ReadIniInteger("Main", "ReceiptTemplateIndex", -1, kConfigIni), 0);

        QStringList previewed;
        // Records the receipt number of the data shown in each preview, or an empty string when
        // Main has no row.
        report::SetPreviewRunner([&previewed](report::ReportPreviewDialog& dialog) {
            const report::DataSet* main = dialog.document().dataOf(0).dataSet("Main");
            previewed << (main && main->rowCount() ? main->value(0, "ReceiptNO").toString()
                                                   : QString());
        });
        // Row 1 is the older P0000007 and row 0 is P0000008, since the list is newest first; the
        // button and the menu entry each preview the selected one.
        selectListRow(1);
        QTest::mouseClick(w<QToolButton>("imgPreviewReceipt"), Qt::LeftButton);
        selectListRow(0);
        action("miPreviewReceipt")->trigger();
        report::SetPreviewRunner({});
        QCOMPARE(previewed, (QStringList{"P0000007", "P0000008"}));

        const QString pdf = QDir(app_->appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        selectListRow(1);
        QTest::mouseClick(w<QPushButton>("btnPrintReceipt"), Qt::LeftButton);
        report::SetPrintRedirect({});
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QProcess text;
        // pdftotext writes the text of the PDF to standard output ("-"), which is searched for the
        // printed number.
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished());
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains("P0000007"));
        // The two stores moved the number from 0000001 to 0000003; printing moved it no further.
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000003")); // printing consumes no number
    }

    void numberBoxClickAndDoubleClick() {
        openScreen();
        auto* box = w<QLineEdit>("edtReceiptNO");
        // Custom prefix A and date prefix "-1", with the clock fixed at 2015-01-01.
        WriteIniString("Main", "ReceiptNOPreCustom", "A", kConfigIni);
        WriteIniString("Main", "ReceiptNOPreDate", "-1", kConfigIni);
        Clock::setFixed(QDateTime(QDate(2015, 1, 1), QTime(0, 0, 1)));
        QTest::mouseClick(box, Qt::LeftButton);
        // A, then 150101 for the date, then the begin number 0000001.
        QCOMPARE(box->text(), QString("A1501010000001"));
        // Clicking only shows the next number; the rule is left unchanged.
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000001")); // fetching consumes nothing

        // Double click: the rule form of the main window's slot, as a window of its own.
        TfrmMain host;
        QTest::mouseDClick(box, Qt::LeftButton);
        // The rule form lives in the main window's ReceiptNO slot and is shown here as a window of
        // its own.
        QWidget* rule = host.ScreenInSlot(ScreenKind::ReceiptNO);
        QVERIFY(rule);
        QVERIFY(rule->isVisible());
        QVERIFY(rule->isWindow());
        QCOMPARE(rule->windowTitle(), QString("收据编号"));
        QCOMPARE(rule->windowModality(), Qt::NonModal); // the receipt editor stays usable
        rule->hide();
        QTest::mouseDClick(box, Qt::LeftButton); // the same form again
        QVERIFY(rule->isVisible());
        // The second double click shows the same widget, not a new one.
        QCOMPARE(host.ScreenInSlot(ScreenKind::ReceiptNO), rule);
    }
};

// QTEST_MAIN supplies main(), which creates the QApplication the widget tests need and runs the
// private slots of TestTfrmPrint.
QTEST_MAIN(TestTfrmPrint)
#include "tst_tfrmprint.moc"
