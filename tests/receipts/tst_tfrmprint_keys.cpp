// The receipt screen from the keyboard alone: a whole receipt by key events only, the tab
// order, Enter moving on, the course-item picker and the student candidates driven by keys,
// the shortcut keys, and the receipt's date and time.
// With RECEIPT_SCREENSHOT_DIR set, the receipt script leaves a PNG of the screen at each step.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptStore.h"
#include "receipts/ui/TfrmPrint.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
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
enum { ColItem = 1, ColUnit = 2, ColQuantity = 3, ColPrice = 4, ColAmount = 5, ColRemark = 6 };

void exec(const QString& sql) {
    QVERIFY2(ExecSql(sql), qPrintable(sql));
}

void addStudent(const QString& cardNo, const QString& name) {
    exec(QStringLiteral(" insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex,"
                        " StudentCardNo, StudentName, Phone, QQ, IDcard, Addr)"
                        " values(1, 1, 1, 1, '女', '%1', '%2', '', '', '', '') ")
             .arg(cardNo, name));
}

void addProduct(const QString& code, const QString& name, const QString& unit,
                const QString& price) {
    exec(QStringLiteral(" insert into tb_Product(Code, Name, Unit, Price, Remark)"
                        " values('%1', '%2', '%3', %4, '') ")
             .arg(code, name, unit, price));
}

// Thirty students (two named 杨…), a dozen course items (two whose code holds "SX").
void seedMasterData() {
    exec(" insert into tb_School(ID, Name) values(1, '实验中学') ");
    exec(" insert into tb_Major(ID, Name) values(1, '钢琴') ");
    exec(" insert into tb_Teacher(ID, Name) values(1, '王老师') ");
    for (int i = 1; i <= 28; ++i)
        addStudent(QStringLiteral("S%1").arg(i, 3, 10, QChar(u'0')),
                   QStringLiteral("学生%1").arg(i));
    addStudent("S101", "杨帆");
    addStudent("S102", "杨一鸣");
    const char* items[][4] = {
        {"YW", "语文辅导", "课时", "12.5"}, {"YY", "英语口语", "期", "800"},
        {"SX", "数学提高班", "期", "1500"}, {"SXJC", "数学基础班", "期", "1200"},
        {"WL", "物理实验", "课时", "90"},   {"HX", "化学实验", "课时", "95"},
        {"MS", "美术素描", "期", "600"},    {"GQ", "钢琴一对一", "课时", "300"},
        {"WD", "舞蹈形体", "期", "700"},    {"SF", "书法练习", "期", "400"},
        {"BC", "少儿编程", "期", "1800"},   {"WQ", "围棋入门", "期", "500"},
    };
    for (const auto& item : items)
        addProduct(item[0], QString::fromUtf8(item[1]), QString::fromUtf8(item[2]), item[3]);
}

// The stored date and time of the receipt of a student, as the store reads it back.
QString storedDate(const QString& cardNo) {
    AdoQuery query;
    GetQuery(query, " select ReceiptDate from tb_ReceiptMain where CardNo=? ",
             QVariantList{cardNo});
    if (query.RecordCount() != 1)
        return {};
    query.First();
    return query.AsString("ReceiptDate");
}

QString firstValue(const QString& sql) {
    const auto values = GetFirstColumnList(sql);
    return values && !values->isEmpty() ? values->first() : QString();
}
} // namespace

class TestTfrmPrintKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAppFolder> app_;
    std::unique_ptr<DialogRecorder> dialogs_;
    std::unique_ptr<TfrmPrint> screen_;
    int keystrokes_ = 0;
    int shot_ = 0;

    template <typename T> T* w(const char* name) {
        T* widget = screen_->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QTableWidget* grid() { return w<QTableWidget>("sgAdd"); }
    QTableView* picker() { return w<QTableView>("sgSelectProduct"); }
    QTableWidget* candidates() { return w<QTableWidget>("lstStudents"); }
    QString cell(int row, int column) {
        const QTableWidgetItem* item = grid()->item(row, column);
        return item ? item->text() : QString();
    }

    void openScreen() {
        screen_ = std::make_unique<TfrmPrint>();
        screen_->resize(1280, 900);
        screen_->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
        screen_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen_.get()));
    }

    // One key as the clerk presses it: to whatever has the focus. Counted.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        ++keystrokes_;
        QTest::keyClick(focus, key, modifiers);
        QCoreApplication::processEvents(); // queued moves (after an editor closes) land
    }
    // Typed text: one key per character (a Chinese character counts as one key here).
    void type(const QString& text) {
        for (const QChar ch : text) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            ++keystrokes_;
            if (ch.unicode() < 0x80)
                QTest::keyClick(focus, char(ch.unicode()));
            else // what an input method hands over for one character
                QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
            QCoreApplication::processEvents();
        }
    }

    // The widget holding the focus, named by its stop (an editor in the grid counts as the grid).
    QString focusName() {
        for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
            if (!widget->objectName().isEmpty() && widget->objectName() != "qt_scrollarea_viewport")
                return widget->objectName();
        return {};
    }
    bool focusIsIn(QWidget* widget) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == widget || widget->isAncestorOf(focus));
    }

    void screenshot(const char* step) {
        const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        screen_->grab().save(QDir(dir).filePath(
            QStringLiteral("%1-%2.png").arg(++shot_, 2, 10, QChar(u'0')).arg(step)));
    }

private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void init() {
        app_ = std::make_unique<TestAppFolder>();
        dialogs_ = std::make_unique<DialogRecorder>();
        Session::clear();
        seedMasterData();
        WriteIniString("Main", "ReceiptNOPreCustom", "", kConfigIni);
        WriteIniString("Main", "ReceiptNOPreDate", "0", kConfigIni);
        WriteIniString("Main", "ReceiptNOBeginNum", "0000001", kConfigIni);
        keystrokes_ = 0;
    }
    void cleanup() {
        screen_.reset();
        dialogs_.reset();
        app_.reset();
        Session::clear();
        Clock::setFixed({});
    }

    // Student by part of a name, three course items through the picker, one quantity changed,
    // the pay type, storing, and the focus back in 学生编号: key events only.
    void wholeReceiptFromTheKeyboard() {
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0)));
        openScreen();
        QVERIFY(focusIsIn(w<QLineEdit>("edtCardNo")));
        screenshot("open");

        type("杨"); // part of a name, typed into 学生编号
        QVERIFY(candidates()->isVisible());
        QCOMPARE(candidates()->rowCount(), 2);
        // Names beginning with the text, in the order of the names.
        QCOMPARE(candidates()->item(0, 0)->text(), QString("S102"));
        QCOMPARE(candidates()->item(0, 1)->text(), QString("杨一鸣"));
        QCOMPARE(candidates()->item(0, 2)->text(), QString("实验中学"));
        QCOMPARE(candidates()->item(1, 1)->text(), QString("杨帆"));
        screenshot("student-candidates");
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        press(Qt::Key_Return); // takes 杨一鸣 and moves on to line 1 课程项目
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("S102"));
        QCOMPARE(w<QLineEdit>("edtStuName")->text(), QString("杨一鸣"));
        QVERIFY(!candidates()->isVisible());
        QVERIFY(focusIsIn(grid()));
        QCOMPARE(grid()->currentRow(), 0);
        QCOMPARE(grid()->currentColumn(), int(ColItem));
        screenshot("line1-item");

        // Line 1: 语文辅导, quantity 3, price kept.
        type("yw");
        QVERIFY(picker()->isVisible());
        QCOMPARE(picker()->model()->index(0, 2).data().toString(), QString("语文辅导"));
        const QRect line1 = grid()->visualRect(grid()->model()->index(0, ColItem));
        const int line1Bottom = grid()->viewport()->mapTo(screen_.get(), line1.bottomLeft()).y();
        QVERIFY(picker()->y() >= line1Bottom); // right below the line, never over it
        screenshot("line1-picker");
        press(Qt::Key_Return);
        QCOMPARE(cell(0, ColItem), QString("语文辅导"));
        QCOMPARE(grid()->currentColumn(), int(ColQuantity));
        QVERIFY(!picker()->isVisible());
        screenshot("line1-quantity");
        type("3");
        press(Qt::Key_Return); // a changed quantity goes on to the price
        QCOMPARE(grid()->currentColumn(), int(ColPrice));
        QCOMPARE(cell(0, ColAmount), QString("37.50"));
        press(Qt::Key_Return); // the price goes on to the next line
        QCOMPARE(grid()->currentRow(), 1);
        QCOMPARE(grid()->currentColumn(), int(ColItem));

        // Line 2: 英语口语; quantity left at 1 goes straight on to line 3.
        type("yy");
        press(Qt::Key_Return);
        QCOMPARE(grid()->currentColumn(), int(ColQuantity));
        press(Qt::Key_Return);
        QCOMPARE(grid()->currentRow(), 2);
        QCOMPARE(grid()->currentColumn(), int(ColItem));

        // Line 3: "sx" finds two items, the one whose code is SX first; Down takes the second.
        type("sx");
        QCOMPARE(picker()->model()->rowCount(), 2);
        press(Qt::Key_Down);
        QCOMPARE(picker()->currentIndex().row(), 1);
        QCOMPARE(cell(2, ColItem), QString("sx")); // the typing stays in its line
        screenshot("line3-picker-down");
        press(Qt::Key_Return);
        QCOMPARE(cell(2, ColItem), QString("数学基础班"));
        press(Qt::Key_Return);
        QCOMPARE(grid()->currentRow(), 3);

        // An empty line: Enter goes on to 付款方式; Down chooses the next pay type.
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QString("cbPayType"));
        press(Qt::Key_Down);
        QCOMPARE(w<QComboBox>("cbPayType")->currentText(), QString("微信"));
        screenshot("pay-type");
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("2037.50"));

        press(Qt::Key_F9);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QVERIFY(focusIsIn(w<QLineEdit>("edtCardNo")));
        QCOMPARE(w<QLineEdit>("edtStuName")->text(), QString());
        QCOMPARE(cell(0, ColItem), QString());
        QCOMPARE(w<QLineEdit>("edtReceiptNO")->text(), QString("0000002"));
        screenshot("stored");

        AdoQuery header;
        GetQuery(header, " select * from tb_ReceiptMain ");
        QCOMPARE(header.RecordCount(), 1);
        header.First();
        QCOMPARE(header.AsString("ReceiptNO"), QString("0000001"));
        QCOMPARE(header.AsString("CardNo"), QString("S102"));
        QCOMPARE(header.AsString("PayType"), QString("微信"));
        QCOMPARE(header.AsFloat("TotalMoney"), 2037.5);
        QCOMPARE(header.AsString("ReceiptDate"), QString("2026-12-13 09:30:00"));
        AdoQuery lines;
        GetQuery(lines, " select [index], Product, Num, Price, SubTotal from tb_ReceiptDetail "
                        " order by [index] ");
        QStringList stored;
        for (lines.First(); !lines.Eof(); lines.Next())
            stored << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(lines.AsString("index"), lines.AsString("Product"))
                          .arg(lines.AsFloat("Num"))
                          .arg(lines.AsFloat("Price"))
                          .arg(lines.AsFloat("SubTotal"));
        QCOMPARE(stored, (QStringList{"1 语文辅导 3 12.5 37.5", "2 英语口语 1 800 800",
                                      "3 数学基础班 1 1200 1200"}));

        qInfo("keystrokes for the whole receipt: %d", keystrokes_);
        QVERIFY2(keystrokes_ <= 30, qPrintable(QString::number(keystrokes_)));
    }

    // One tab order over the boxes a clerk fills; read-only boxes, icon buttons and a disabled
    // button are passed by; the date and time are one stop each; the grids trap nobody.
    void tabOrderVisitsTheBoxesAClerkFills() {
        openScreen();
        const QStringList forward{
            "edtStuName",   "deReceiptDate",   "tpReceiptTime", "sgAdd",
            "cbPayType",    "cbAccountant",    "cbRecheck",     "cbCashier",
            "cbRemarkMain", "btnAdd",          "edtListSearch", "cbListFilter",
            "cbTemplate",   "btnPrintReceipt", "sgList",        "edtCardNo"};
        QStringList seen;
        for (int i = 0; i < forward.size(); ++i) {
            press(Qt::Key_Tab);
            seen << focusName();
            if (seen.last() == "sgList" || seen.last() == "deReceiptDate")
                screenshot(qPrintable(seen.last() + "-focus"));
        }
        QCOMPARE(seen, forward);
        seen.clear();
        for (int i = 0; i < forward.size(); ++i) {
            press(Qt::Key_Backtab, Qt::ShiftModifier);
            seen << focusName();
        }
        QStringList backward = forward;
        std::reverse(backward.begin(), backward.end());
        backward.removeFirst();
        backward << "edtCardNo";
        QCOMPARE(seen, backward);

        // With two lines filled, Tab walks their cells (not the line number or the amount)
        // and leaves after the last one; Shift+Tab leaves before line 1; Ctrl+Tab always.
        grid()->item(0, ColItem)->setText("语文辅导");
        grid()->item(1, ColItem)->setText("英语口语");
        w<QTimeEdit>("tpReceiptTime")->setFocus();
        press(Qt::Key_Tab);
        QCOMPARE(grid()->currentColumn(), int(ColItem));
        QStringList cells;
        for (int i = 0; i < 10; ++i) {
            press(Qt::Key_Tab);
            cells << (focusIsIn(grid()) ? QStringLiteral("%1,%2")
                                              .arg(grid()->currentRow())
                                              .arg(grid()->currentColumn())
                                        : focusName());
        }
        QCOMPARE(cells, (QStringList{"0,2", "0,3", "0,4", "0,6", "1,1", "1,2", "1,3", "1,4", "1,6",
                                     "cbPayType"}));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid()->currentRow(), 1);
        QCOMPARE(grid()->currentColumn(), int(ColRemark));
        grid()->setCurrentCell(0, ColUnit);
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(grid()->currentColumn(), int(ColItem));
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focusName(), QString("tpReceiptTime"));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focusName(), QString("cbPayType"));
        // An open editor: Tab commits it and moves on.
        grid()->setCurrentCell(0, ColQuantity);
        grid()->setFocus();
        press(Qt::Key_5);
        QVERIFY(QApplication::focusWidget() != grid());
        press(Qt::Key_Tab);
        QCOMPARE(cell(0, ColQuantity), QString("5"));
        QCOMPARE(grid()->currentColumn(), int(ColPrice));
        QCOMPARE(QApplication::focusWidget(), grid());
        // The unit drop-down too, and Shift+Tab goes back.
        grid()->setCurrentCell(1, ColUnit);
        press(Qt::Key_F2);
        QVERIFY(QApplication::focusWidget() != grid());
        type("期");
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(cell(1, ColUnit), QString("期"));
        QCOMPARE(grid()->currentRow(), 1);
        QCOMPARE(grid()->currentColumn(), int(ColItem));
        QCOMPARE(QApplication::focusWidget(), grid());
    }

    // While a course item is typed: the arrows move the picker's highlight, Esc closes it and
    // gives the cell back its text; the picker is gone when the quantity is edited; a pick by
    // click while the editor is open is what the line keeps.
    void pickerFollowsTheKeys() {
        openScreen();
        grid()->item(4, ColItem)->setText("英语口语");
        grid()->setCurrentCell(4, ColItem);
        grid()->setFocus();
        type("s");
        QVERIFY(picker()->isVisible());
        const int rows = picker()->model()->rowCount();
        QVERIFY(rows >= 3);
        press(Qt::Key_Up); // stays on the first row
        QCOMPARE(picker()->currentIndex().row(), 0);
        for (int i = 0; i < rows + 2; ++i)
            press(Qt::Key_Down);
        QCOMPARE(picker()->currentIndex().row(), rows - 1); // and on the last
        QCOMPARE(grid()->currentRow(), 4);
        press(Qt::Key_Escape);
        QVERIFY(!picker()->isVisible());
        QCOMPARE(cell(4, ColItem), QString("英语口语"));
        QCOMPARE(QApplication::focusWidget(), grid());
        QVERIFY(dialogs_->messages.isEmpty());

        type("wq");
        QVERIFY(picker()->isVisible());
        press(Qt::Key_Right); // the cursor moves inside the editor; the picker stays
        QVERIFY(picker()->isVisible());
        const QRect first = picker()->visualRect(picker()->model()->index(0, 2));
        QTest::mouseClick(picker()->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(cell(4, ColItem), QString("围棋入门"));
        press(Qt::Key_Return);
        QCOMPARE(cell(4, ColItem), QString("围棋入门"));
        QCOMPARE(grid()->currentColumn(), int(ColQuantity));
        QVERIFY(dialogs_->messages.isEmpty());

        // The picker belongs to its course-item cell.
        grid()->setCurrentCell(5, ColItem);
        type("y");
        QVERIFY(picker()->isVisible());
        press(Qt::Key_Escape);
        grid()->setCurrentCell(5, ColItem);
        QTest::keyClick(grid(), Qt::Key_Right); // a key released in column 1 opens it
        grid()->setCurrentCell(5, ColItem);
        QTest::keyRelease(grid(), Qt::Key_Left);
        QVERIFY(picker()->isVisible());
        grid()->setCurrentCell(5, ColQuantity);
        QVERIFY(!picker()->isVisible());
    }

    // Part of a number or name lists the candidates (number, name, school); a text that
    // matches nobody empties the other box too; Esc closes the list; Enter with a found
    // student moves on, without one it stays.
    void studentCandidatesFromTheKeyboard() {
        openScreen();
        auto* cardNo = w<QLineEdit>("edtCardNo");
        auto* name = w<QLineEdit>("edtStuName");
        type("S00");
        QVERIFY(candidates()->isVisible());
        QCOMPARE(candidates()->rowCount(), 8); // a short list
        QCOMPARE(candidates()->item(0, 0)->text(), QString("S001"));
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("0"));
        press(Qt::Key_Escape);
        QVERIFY(!candidates()->isVisible());
        press(Qt::Key_Return); // nobody found: stays
        QVERIFY(focusIsIn(cardNo));
        type("5");
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("S005"));
        QCOMPARE(name->text(), QString("学生5"));
        QVERIFY(!candidates()->isVisible()); // the one exact match needs no list

        // An unmatched name clears the number as well as the details.
        press(Qt::Key_Tab);
        press(Qt::Key_End);
        type("x");
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("0"));
        QCOMPARE(cardNo->text(), QString());
        QCOMPARE(w<QLineEdit>("edtSchool")->text(), QString());

        // An exact name found among longer ones comes first and Enter takes it.
        name->clear();
        type("学生1");
        QVERIFY(candidates()->isVisible());
        QCOMPARE(candidates()->item(0, 1)->text(), QString("学生1"));
        QCOMPARE(candidates()->item(1, 1)->text(), QString("学生10"));
        press(Qt::Key_Return);
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("S001"));
        QVERIFY(focusIsIn(grid()));
    }

    // The shortcut keys are shown on the buttons' tooltips and do what they say.
    void shortcutKeys() {
        Session::set("admin", Permissions::kAdministrator);
        openScreen();
        QVERIFY(w<QPushButton>("btnAdd")->toolTip().contains("F9"));
        QVERIFY(w<QPushButton>("btnAdd")->toolTip().contains("Ctrl+S"));
        QVERIFY(w<QPushButton>("btnAdd")->toolTip().contains("Ctrl+P"));
        QVERIFY(w<QToolButton>("imgClean")->toolTip().contains("Ctrl+N"));
        QVERIFY(w<QToolButton>("imgPreviewReceipt")->toolTip().contains("F5"));

        // Ctrl+N asks about the receipt typed so far; 放弃 clears the editor and puts the focus
        // in 学生编号.
        w<QLineEdit>("edtCardNo")->setText("S001");
        grid()->item(0, ColItem)->setText("语文辅导");
        grid()->setFocus();
        dialogs_->choiceAnswers.enqueue(DialogHandler::Choice::No);
        press(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(dialogs_->confirmations.size(), 1);
        QCOMPARE(w<QLineEdit>("edtCardNo")->text(), QString());
        QCOMPARE(cell(0, ColItem), QString());
        QVERIFY(focusIsIn(w<QLineEdit>("edtCardNo")));

        // Ctrl+S stores from an open editor (its text is taken first); Enter on the button too.
        type("S002");
        press(Qt::Key_Return);
        type("wq");
        press(Qt::Key_Return);
        type("2"); // the quantity editor is still open
        press(Qt::Key_S, Qt::ControlModifier);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QCOMPARE(firstValue(" select Num from tb_ReceiptDetail ").toDouble(), 2.0);
        QVERIFY(focusIsIn(w<QLineEdit>("edtCardNo")));

        // F5 previews the selected receipt; Ctrl+P stores and prints the stored receipt.
        QStringList previewed;
        report::SetPreviewRunner([&previewed](report::ReportPreviewDialog& dialog) {
            const report::DataSet* main = dialog.document().dataOf(0).dataSet("Main");
            previewed << (main && main->rowCount() ? main->value(0, "ReceiptNO").toString()
                                                   : QString());
        });
        press(Qt::Key_F5);
        report::SetPreviewRunner({});
        QCOMPARE(previewed, QStringList{"0000001"});

        type("S001");
        press(Qt::Key_Return);
        type("yy");
        press(Qt::Key_Return);
        const QString pdf = QDir(app_->appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        press(Qt::Key_P, Qt::ControlModifier);
        report::SetPrintRedirect({});
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QCOMPARE(firstValue(" select CardNo from tb_ReceiptMain where ReceiptNO='0000002' "),
                 QString("S001"));
        QProcess text;
        text.start("pdftotext", {pdf, "-"});
        QVERIFY(text.waitForFinished());
        QVERIFY(QString::fromUtf8(text.readAllStandardOutput()).contains("0000002"));

        // Enter on a focused 添加收据 stores, like a click.
        type("S003");
        press(Qt::Key_Return);
        type("sf");
        press(Qt::Key_Return);
        w<QPushButton>("btnAdd")->setFocus();
        screenshot("button-focus");
        press(Qt::Key_Return);
        QCOMPARE(firstValue(" select CardNo from tb_ReceiptMain where ReceiptNO='0000003' "),
                 QString("S003"));
    }

    // The date and time boxes show the moment the screen opened or was cleared; a receipt
    // whose boxes the clerk left alone takes the moment it is stored (after midnight: the new
    // day); a date or time the clerk set is kept.
    void receiptTakesTheTimeItIsStored() {
        Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(23, 59, 50)));
        openScreen();
        QCOMPARE(w<QDateEdit>("deReceiptDate")->date(), QDate(2026, 12, 12));
        QCOMPARE(w<QTimeEdit>("tpReceiptTime")->time(), QTime(23, 59, 50));
        auto fillReceipt = [this](const char* cardNo) {
            w<QLineEdit>("edtCardNo")->setText(cardNo);
            grid()->setCurrentCell(0, ColItem);
            grid()->setFocus();
            type("yw");
            press(Qt::Key_Return);
        };
        fillReceipt("S001");
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(0, 0, 10)));
        press(Qt::Key_F9);
        QCOMPARE(storedDate("S001"), QString("2026-12-13 00:00:10"));
        QCOMPARE(w<QDateEdit>("deReceiptDate")->date(), QDate(2026, 12, 13)); // cleared: now

        fillReceipt("S002");
        w<QDateEdit>("deReceiptDate")->setFocus();
        press(Qt::Key_Down); // the clerk steps the date back (year section)
        QCOMPARE(w<QDateEdit>("deReceiptDate")->date(), QDate(2025, 12, 13));
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0)));
        press(Qt::Key_F9);
        QCOMPARE(storedDate("S002"), QString("2025-12-13 08:00:00"));

        fillReceipt("S003");
        w<QTimeEdit>("tpReceiptTime")->setTime(QTime(7, 15, 0));
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0)));
        press(Qt::Key_F9);
        QCOMPARE(storedDate("S003"), QString("2026-12-14 07:15:00"));
    }

    // Long receipt numbers show whole in the list; the line editors are as tall as their row.
    void listAndEditorsFitTheirText() {
        WriteIniString("Main", "ReceiptNOPreCustom", "SJ", kConfigIni);
        WriteIniString("Main", "ReceiptNOPreDate", "-1", kConfigIni);
        Clock::setFixed(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
        openScreen();
        w<QLineEdit>("edtCardNo")->setText("S001");
        grid()->setCurrentCell(0, ColItem);
        grid()->setFocus();
        type("yw");
        press(Qt::Key_Return);
        press(Qt::Key_F9);
        auto* list = w<QTableView>("sgList");
        const QString number =
            list->model()->index(0, ReceiptListModel::ColReceiptNO).data().toString();
        QCOMPARE(number, QString("SJ2612120000001"));
        QVERIFY(list->columnWidth(ReceiptListModel::ColReceiptNO) >
                list->fontMetrics().horizontalAdvance(number) + 8);

        const int cellHeight = grid()->visualRect(grid()->model()->index(0, ColUnit)).height();
        QVERIFY(cellHeight >= grid()->rowHeight(0) - 1); // the row less its grid line
        for (int column : {ColUnit, ColQuantity}) {
            grid()->setCurrentCell(0, column);
            grid()->setFocus();
            QTest::keyClick(grid(), Qt::Key_F2);
            QWidget* editor = QApplication::focusWidget();
            QVERIFY(editor && editor != grid());
            while (editor->parentWidget() != grid()->viewport())
                editor = editor->parentWidget();
            screenshot(column == ColUnit ? "unit-editor" : "quantity-editor");
            QCOMPARE(editor->height(), cellHeight);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
    }
};

QTEST_MAIN(TestTfrmPrintKeys)
#include "tst_tfrmprint_keys.moc"
