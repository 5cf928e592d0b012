// The receipt screen forgives a clerk's slips: work not yet stored is asked about before the
// window, the tab, Ctrl+N or the eraser would lose it; a loaded receipt is not stored again as
// a new one by accident; the store and print keys wait for an input method's pre-edit text;
// Enter on an empty course item moves on without picking; the student box says 无匹配; a
// void needs its reason; commands an administrator alone may use are disabled for others.
// The screen runs inside the main window, as in the program, driven by key and mouse events.
// With RECEIPT_SCREENSHOT_DIR set, some steps leave a PNG of the screen.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/TfrmMain.h"
#include "receipts/Money.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptStore.h"
#include "receipts/ui/TfrmPrint.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"
#include "storage/ui/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
enum { ColItem = 1, ColUnit = 2, ColQuantity = 3, ColPrice = 4, ColAmount = 5, ColRemark = 6 };
using Choice = DialogHandler::Choice;

void exec(const QString& sql) {
    QVERIFY2(ExecSql(sql), qPrintable(sql));
}

void seedMasterData() {
    exec(" insert into tb_School(ID, Name) values(1, '实验中学') ");
    exec(" insert into tb_Major(ID, Name) values(1, '钢琴') ");
    exec(" insert into tb_Teacher(ID, Name) values(1, '王老师') ");
    const char* students[][2] = {{"S001", "张小花"}, {"S002", "李大壮"}, {"S010", "王五"}};
    for (const auto& student : students)
        exec(
            QStringLiteral(" insert into tb_Student(SchoolID, MajorID, TeacherID, StudyTimeID, Sex,"
                           " StudentCardNo, StudentName, Phone, QQ, IDcard, Addr)"
                           " values(1, 1, 1, 1, '女', '%1', '%2', '', '', '', '') ")
                .arg(QString::fromUtf8(student[0]), QString::fromUtf8(student[1])));
    exec(" insert into tb_Product(Code, Name, Unit, Price, Remark) values"
         " ('SX', '数学提高班', '期', 1500, ''), ('YW', '语文辅导', '课时', 12.5, '教材费'),"
         " ('YY', '英语口语', '期', 800, '') ");
}

int countRows(const QString& sql) {
    AdoQuery query;
    GetQuery(query, sql);
    return query.RecordCount();
}

QString firstValue(const QString& sql) {
    const auto values = GetFirstColumnList(sql);
    return values && !values->isEmpty() ? values->first() : QString();
}

void storeReceipt(const QString& receiptNO, const QString& cardNo, const QDateTime& when,
                  const QString& price) {
    ReceiptDraft draft;
    draft.receiptNO = receiptNO;
    draft.receiptDate = when;
    draft.cardNo = cardNo;
    draft.payType = QStringLiteral("现金");
    draft.totalMoney = price;
    draft.totalMoneyBig = MoneyToCapital(price.toDouble());
    draft.lines = {{QStringLiteral("语文辅导"), QStringLiteral("课时"), QStringLiteral("1"), price,
                    price, QString()}};
    QVERIFY(StoreNewReceipt(draft).stored);
}

// Runs `step` on the modal dialog that `open` shows, then lets `open` return (a dialog that
// a failed step left open is closed).
void onModalDialog(const std::function<void()>& open, const std::function<void(QWidget*)>& step) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        step(dialog);
        ran = true;
        if (dialog && dialog->isVisible())
            dialog->close();
    });
    open();
    QVERIFY(ran);
}
} // namespace

class TestTfrmPrintSlips : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAppFolder> app_;
    std::unique_ptr<DialogRecorder> dialogs_;
    std::unique_ptr<TfrmMain> main_;
    TfrmPrint* screen_ = nullptr;
    int shot_ = 0;

    template <typename T> T* w(const char* name) {
        T* widget = screen_->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QTableWidget* grid() { return w<QTableWidget>("sgAdd"); }
    QTableView* picker() { return w<QTableView>("sgSelectProduct"); }
    QTableView* list() { return w<QTableView>("sgList"); }
    QTabBar* tabs() { return main_->findChild<QTabBar*>("chrmtbsMain"); }
    QString cell(int row, int column) {
        const QTableWidgetItem* item = grid()->item(row, column);
        return item ? item->text() : QString();
    }
    QString listCell(int row, int column) {
        return list()->model()->index(row, column).data().toString();
    }

    // The receipt screen on its page of the main window, as the quick button opens it; the
    // user logged in with that role (none: nobody logged in).
    void openScreen(const QString& role = QString()) {
        main_ = std::make_unique<TfrmMain>(); // nobody logged in yet
        logIn(role);
        main_->resize(1440, 900);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        main_->OpenFormInTab(ScreenKind::Print);
        screen_ = qobject_cast<TfrmPrint*>(main_->ScreenInSlot(ScreenKind::Print));
        QVERIFY(screen_ && screen_->isVisible());
        QCoreApplication::processEvents();
    }

    // What a successful login leaves: the session, then the main window passing it on.
    void logIn(const QString& role) {
        if (role.isEmpty())
            Session::clear();
        else
            Session::set(role == Permissions::kAdministrator ? "admin" : "clerk", role);
        main_->RefreshUserPanel();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, modifiers);
        QCoreApplication::processEvents();
    }
    void type(const QString& text) {
        for (const QChar ch : text) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (ch.unicode() < 0x80)
                QTest::keyClick(focus, char(ch.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
            QCoreApplication::processEvents();
        }
    }
    void clickCell(int row, int column) {
        const QRect rect = grid()->visualRect(grid()->model()->index(row, column));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::processEvents();
    }
    void clickIn(QWidget* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QCoreApplication::processEvents();
    }
    QString focusName() {
        for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
            if (!widget->objectName().isEmpty() && widget->objectName() != "qt_scrollarea_viewport")
                return widget->objectName();
        return {};
    }
    void selectListRow(int row) { list()->setCurrentIndex(list()->model()->index(row, 1)); }
    void doubleClickListRow(int row) {
        selectListRow(row);
        const QRect rect = list()->visualRect(list()->model()->index(row, 1));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::processEvents();
    }

    // Student S001 by its number and line 1 语文辅导 by its code, from the keyboard.
    void composeReceipt() {
        clickIn(w<QLineEdit>("edtCardNo"));
        type("S001");
        press(Qt::Key_Return); // on to line 1's course item
        type("yw");
        press(Qt::Key_Return);
        QCOMPARE(cell(0, ColItem), QString("语文辅导"));
        QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("12.50"));
    }

    void screenshot(const char* step) {
        const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        main_->grab().save(QDir(dir).filePath(
            QStringLiteral("slips-%1-%2.png").arg(++shot_, 2, 10, QChar(u'0')).arg(step)));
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
    }
    void cleanup() {
        main_.reset();
        screen_ = nullptr;
        dialogs_.reset();
        app_.reset();
        Session::clear();
        Clock::setFixed({});
    }

    // Every way out of a composed receipt asks 存储 / 放弃 / 取消 first: 取消 stays with the
    // receipt, 放弃 goes on without storing, 存储 goes on once the receipt is stored and stays
    // when storing is refused. An empty editor never asks.
    void leavingAComposedReceiptAsksFirst_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("content"); // empty, whole, no student
        QTest::addColumn<int>("answer");      // Choice; -1: no question expected
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<int>("stored");
        for (const char* route : {"window", "tab", "ctrl+n", "eraser"}) {
            const QByteArray r(route);
            QTest::newRow(r + " empty") << QString(route) << "empty" << -1 << true << 0;
            QTest::newRow(r + " cancel")
                << QString(route) << "whole" << int(Choice::Cancel) << false << 0;
            QTest::newRow(r + " discard")
                << QString(route) << "whole" << int(Choice::No) << true << 0;
            QTest::newRow(r + " store")
                << QString(route) << "whole" << int(Choice::Yes) << true << 1;
            QTest::newRow(r + " store refused")
                << QString(route) << "no student" << int(Choice::Yes) << false << 0;
        }
    }
    void leavingAComposedReceiptAsksFirst() {
        QFETCH(QString, route);
        QFETCH(QString, content);
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        QFETCH(int, stored);
        openScreen();
        if (content == "whole") {
            composeReceipt();
        } else if (content == "no student") {
            clickCell(0, ColItem);
            type("sx");
            press(Qt::Key_Return);
        }
        if (answer >= 0)
            dialogs_->choiceAnswers.enqueue(Choice(answer));

        if (route == "window") {
            main_->close(); // what the window's × sends
        } else if (route == "tab") {
            QWidget* close = tabs()->tabButton(0, QTabBar::RightSide);
            QVERIFY(close);
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (route == "ctrl+n") {
            grid()->setFocus();
            press(Qt::Key_N, Qt::ControlModifier);
        } else {
            QTest::mouseClick(w<QToolButton>("imgClean"), Qt::LeftButton);
        }
        QCoreApplication::processEvents();

        QCOMPARE(dialogs_->confirmations.size(), answer >= 0 ? 1 : 0);
        if (answer >= 0)
            QVERIFY2(dialogs_->confirmations[0].contains(content == "whole" ? "张小花" : "未选"),
                     qPrintable(dialogs_->confirmations[0]));
        QVERIFY(dialogs_->choiceAnswers.isEmpty());
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), stored);
        if (route == "window")
            QCOMPARE(main_->isVisible(), !goesOn);
        else if (route == "tab")
            QCOMPARE(tabs()->count(), goesOn ? 0 : 1);
        if (!goesOn) { // the clerk's receipt is still there
            QCOMPARE(cell(0, ColItem), content == "whole" ? QString("语文辅导") : "数学提高班");
        } else if (route == "ctrl+n" || route == "eraser" || stored || answer == int(Choice::No)) {
            QCOMPARE(cell(0, ColItem), QString());
            QCOMPARE(w<QLineEdit>("edtCardNo")->text(), QString());
        }
        if (content == "no student")
            QCOMPARE(dialogs_->lastText(), QString("学生编号不正确！"));
    }

    // 切换用户 asks about a composed receipt before anyone logs out: 取消 keeps the user and
    // the receipt and shows no login window, 放弃 clears it before the next user logs in.
    void switchingUserAsksAboutAComposedReceipt() {
        struct CountingLogin : QDialog {
            int execs = 0;
            int exec() override { return ++execs, QDialog::Rejected; }
        } login;
        openScreen(Permissions::kAdministrator);
        main_->setLoginWindow(&login);
        composeReceipt();
        auto* switchUser = main_->findChild<QToolButton*>("btnSwitchUser");
        QVERIFY(switchUser);

        dialogs_->choiceAnswers.enqueue(Choice::Cancel);
        QTest::mouseClick(switchUser, Qt::LeftButton);
        QCOMPARE(dialogs_->confirmations.size(), 1);
        QCOMPARE(login.execs, 0);
        QCOMPARE(Session::userName(), QString("admin"));
        QCOMPARE(cell(0, ColItem), QString("语文辅导"));

        dialogs_->choiceAnswers.enqueue(Choice::No);
        QTest::mouseClick(switchUser, Qt::LeftButton);
        QCOMPARE(login.execs, 1);
        QCOMPARE(cell(0, ColItem), QString());
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 0);
        main_->setLoginWindow(nullptr);
    }

    // The real question names its answers 存储 / 放弃 / 取消; 取消 (and Esc) keep the receipt.
    void theQuestionsAnswersSayWhatTheyDo() {
        openScreen();
        composeReceipt();
        QtDialogs real;
        Dialogs::install(&real);
        QStringList buttons;
        onModalDialog([this] { QTest::mouseClick(w<QToolButton>("imgClean"), Qt::LeftButton); },
                      [&](QWidget* dialog) {
                          auto* box = qobject_cast<QMessageBox*>(dialog);
                          QVERIFY(box);
                          for (QAbstractButton* button : box->buttons())
                              buttons << button->text();
                          QVERIFY(box->text().contains("还没有存储"));
                          const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
                          if (!dir.isEmpty())
                              box->grab().save(QDir(dir).filePath("slips-question-box.png"));
                          QTest::keyClick(box, Qt::Key_Escape);
                      });
        Dialogs::install(dialogs_.get());
        buttons.sort();
        QStringList expected{"存储", "放弃", "取消"};
        expected.sort();
        QCOMPARE(buttons, expected);
        QCOMPARE(cell(0, ColItem), QString("语文辅导"));
    }

    // A loaded receipt asks only once it was changed; 存储 then changes it (修改收据), it does
    // not add a second receipt.
    void aChangedLoadedReceiptAsksToBeStoredAgain() {
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        openScreen(Permissions::kAdministrator);
        doubleClickListRow(0);
        QCOMPARE(w<QLabel>("lblReceiptNO")->text(), QString("0000001"));
        QTest::mouseClick(w<QToolButton>("imgClean"), Qt::LeftButton); // unchanged: no question
        QVERIFY(dialogs_->confirmations.isEmpty());
        QCOMPARE(cell(0, ColItem), QString());

        doubleClickListRow(0);
        grid()->setCurrentCell(0, ColQuantity);
        grid()->setFocus();
        type("3"); // the quantity editor stays open
        dialogs_->choiceAnswers.enqueue(Choice::Yes);
        press(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(dialogs_->confirmations.size(), 1);
        QVERIFY(dialogs_->confirmations[0].contains("收据 0000001 的修改还没有存储"));
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 1);
        QCOMPARE(firstValue(" select Num from tb_ReceiptDetail ").toDouble(), 3.0);
        QCOMPARE(cell(0, ColItem), QString());
    }

    // 添加收据 on a loaded receipt asks: a copy dated now under a new number, the change of the
    // loaded one, or nothing.
    void addingALoadedReceiptAsksCopyOrChange_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("copy") << int(Choice::Yes);
        QTest::newRow("change") << int(Choice::No);
        QTest::newRow("cancel") << int(Choice::Cancel);
    }
    void addingALoadedReceiptAsksCopyOrChange() {
        QFETCH(int, answer);
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        WriteIniString("Main", "ReceiptNOBeginNum", "0000002", kConfigIni);
        const QDateTime now(QDate(2026, 12, 13), QTime(19, 46, 0));
        Clock::setFixed(now);
        openScreen(Permissions::kAdministrator);
        doubleClickListRow(0);
        clickCell(1, ColItem);
        type("yy");
        press(Qt::Key_Return);
        dialogs_->choiceAnswers.enqueue(Choice(answer));
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QCOMPARE(dialogs_->confirmations.size(), 1);
        QVERIFY(dialogs_->confirmations[0].contains("0000001"));
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));

        const QString loadedDate =
            firstValue(" select ReceiptDate from tb_ReceiptMain where ReceiptNO='0000001' ");
        if (answer == int(Choice::Yes)) {
            QCOMPARE(countRows(" select * from tb_ReceiptMain "), 2);
            QCOMPARE(loadedDate, QString("2015-07-03 14:05:09"));
            QCOMPARE(countRows(" select * from tb_ReceiptDetail where ReceiptNO='0000001' "), 1);
            QCOMPARE(
                firstValue(" select ReceiptDate from tb_ReceiptMain where ReceiptNO='0000002'"),
                QString("2026-12-13 19:46:00"));
            QCOMPARE(countRows(" select * from tb_ReceiptDetail where ReceiptNO='0000002' "), 2);
            QVERIFY(!w<QPushButton>("btnEdit")->isEnabled());
        } else if (answer == int(Choice::No)) {
            QCOMPARE(countRows(" select * from tb_ReceiptMain "), 1);
            QCOMPARE(loadedDate, QString("2015-07-03 14:05:09"));
            QCOMPARE(countRows(" select * from tb_ReceiptDetail where ReceiptNO='0000001' "), 2);
        } else {
            QCOMPARE(countRows(" select * from tb_ReceiptMain "), 1);
            QCOMPARE(countRows(" select * from tb_ReceiptDetail "), 1);
            QCOMPARE(w<QLabel>("lblReceiptNO")->text(), QString("0000001"));
            QCOMPARE(cell(1, ColItem), QString("英语口语"));
        }
    }

    // The copy of a loaded receipt takes a new number even when the loaded receipt is gone
    // meanwhile (deleted on another desk): its number was printed and is not given again.
    void aCopyOfADeletedLoadedReceiptTakesANewNumber() {
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        WriteIniString("Main", "ReceiptNOBeginNum", "0000002", kConfigIni);
        openScreen(Permissions::kAdministrator);
        doubleClickListRow(0);
        QCOMPARE(w<QLabel>("lblReceiptNO")->text(), QString("0000001"));
        QVERIFY(ExecSql(" delete from tb_ReceiptDetail where ReceiptNO = '0000001' "));
        QVERIFY(ExecSql(" delete from tb_ReceiptMain where ReceiptNO = '0000001' "));
        dialogs_->choiceAnswers.enqueue(Choice::Yes);
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QCOMPARE(countRows(" select * from tb_ReceiptMain where ReceiptNO = '0000001' "), 0);
        QCOMPARE(countRows(" select * from tb_ReceiptMain where ReceiptNO = '0000002' "), 1);
    }

    // While an input method shows pre-edit text in a box or a cell editor, the store, print
    // and clear keys do nothing but say so on the message line; once the text is committed
    // the same key acts on it.
    void keysWaitForTheInputMethod_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {{"F9", Qt::Key_F9, Qt::NoModifier},
                    {"Ctrl+S", Qt::Key_S, Qt::ControlModifier},
                    {"Ctrl+P", Qt::Key_P, Qt::ControlModifier},
                    {"Ctrl+N", Qt::Key_N, Qt::ControlModifier}};
        // A clerk types straight into a line remark cell not yet being edited: the grid keeps
        // the focus while that first composition goes on and passes it to the cell's editor.
        for (const char* box : {"remark box", "line remark cell", "line remark cell typed into"})
            for (const auto& key : keys)
                QTest::newRow(QByteArray(box) + " " + key.name)
                    << QString(box) << int(key.key) << int(key.modifiers);
    }
    void keysWaitForTheInputMethod() {
        QFETCH(QString, box);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        openScreen();
        composeReceipt();
        if (box == "remark box") {
            clickIn(w<QComboBox>("cbRemarkMain")->lineEdit());
            w<QComboBox>("cbRemarkMain")->lineEdit()->clear();
        } else if (box == "line remark cell typed into") {
            grid()->setCurrentCell(0, ColRemark);
            grid()->setFocus();
        } else {
            grid()->setCurrentCell(0, ColRemark);
            grid()->setFocus();
            press(Qt::Key_F2);
            QVERIFY(QApplication::focusWidget() != grid());
            QWidget* focus = QApplication::focusWidget();
            auto* editor = qobject_cast<QComboBox*>(focus);
            if (!editor)
                editor = qobject_cast<QComboBox*>(focus->parentWidget());
            QVERIFY(editor);
            editor->lineEdit()->clear();
        }
        QWidget* composing = QApplication::focusWidget();
        QVERIFY(composing);
        QInputMethodEvent preedit(QStringLiteral("jiao cai"), {});
        QApplication::sendEvent(composing, &preedit);
        if (box == "line remark cell typed into")
            QCOMPARE(QApplication::focusWidget(), grid()); // the editor shows it, unfocused

        const QString pdf = QDir(app_->appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        QTest::keyClick(composing, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents();
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 0);
        QVERIFY(dialogs_->confirmations.isEmpty());
        QCOMPARE(cell(0, ColItem), QString("语文辅导"));
        QVERIFY(!QFile::exists(pdf));
        const QString hint = w<QLabel>("lblMsg")->text();
        QVERIFY2(hint.contains("jiao cai") && hint.contains("未确认"), qPrintable(hint));
        screenshot("preedit-refused");

        // The input method commits the chosen characters; the same key now acts on them.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("教材费"));
        QApplication::sendEvent(composing, &commit);
        dialogs_->choiceAnswers.enqueue(Choice::Yes);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents();
        report::SetPrintRedirect({});
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
        QCOMPARE(countRows(" select * from tb_ReceiptMain "), 1);
        const QString column =
            box == "remark box" ? "Remark from tb_ReceiptMain" : "Remark from tb_ReceiptDetail";
        QCOMPARE(firstValue(" select " + column), QString("教材费"));
        QCOMPARE(QFile::exists(pdf), key == Qt::Key_P);
        QCOMPARE(dialogs_->confirmations.size(), key == Qt::Key_N ? 1 : 0);
    }

    // Enter on an empty line's course item moves on to 付款方式 whether the picker was opened
    // by a click or closed with Esc; an unfiltered picker gives nothing nobody picked. The
    // arrows and a typed code still pick.
    void enterOnAnEmptyCourseItemMovesOn_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("item"); // what line 2 holds afterwards
        QTest::newRow("clicked") << "clicked"
                                 << "";
        QTest::newRow("clicked, Esc") << "esc"
                                      << "";
        QTest::newRow("typed, erased") << "erased"
                                       << "";
        QTest::newRow("clicked, Down") << "down"
                                       << "语文辅导";
        QTest::newRow("typed code") << "typed"
                                    << "英语口语";
    }
    void enterOnAnEmptyCourseItemMovesOn() {
        QFETCH(QString, way);
        QFETCH(QString, item);
        openScreen();
        composeReceipt();
        clickCell(1, ColItem);
        QVERIFY(picker()->isVisible());
        QCOMPARE(picker()->model()->rowCount(), 3); // every course item, newest first
        if (way == "esc") {
            press(Qt::Key_Escape);
            QVERIFY(!picker()->isVisible());
        } else if (way == "erased") {
            type("y");
            press(Qt::Key_Backspace);
        } else if (way == "down") {
            press(Qt::Key_F2); // the cell's editor; the picker stays
            QVERIFY(picker()->isVisible());
            press(Qt::Key_Down);
        } else if (way == "typed") {
            type("yy");
        }
        press(Qt::Key_Return);
        QCOMPARE(cell(1, ColItem), item);
        QVERIFY(!picker()->isVisible());
        if (item.isEmpty()) {
            QCOMPARE(focusName(), QString("cbPayType"));
            QCOMPARE(w<QLineEdit>("edtTotalMoney")->text(), QString("12.50"));
        } else {
            QCOMPARE(grid()->currentColumn(), int(ColQuantity));
        }
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
    }

    // A course item already on a line is not replaced by Enter after a click on its cell: the
    // quantity changed by the clerk stays.
    void enterOnAFilledCourseItemKeepsTheLine() {
        openScreen();
        composeReceipt();
        grid()->setCurrentCell(0, ColQuantity);
        grid()->setFocus();
        type("4");
        press(Qt::Key_Tab);
        QCOMPARE(cell(0, ColAmount), QString("50.00"));
        clickCell(0, ColItem);
        QVERIFY(picker()->isVisible());
        press(Qt::Key_Return);
        QCOMPARE(cell(0, ColItem), QString("语文辅导"));
        QCOMPARE(cell(0, ColQuantity), QString("4"));
        QCOMPARE(grid()->currentColumn(), int(ColQuantity));
    }

    // A student number or name that matches nobody shows 无匹配 in its box, as the course-item
    // picker does; a match or an empty box takes it away.
    void studentBoxSaysNoMatch() {
        openScreen();
        auto* cardNo = w<QLineEdit>("edtCardNo");
        auto* name = w<QLineEdit>("edtStuName");
        auto* noMatch = w<QLabel>("lblStudentNoMatch");
        clickIn(cardNo);
        type("S0");
        QVERIFY(!noMatch->isVisible()); // candidates listed
        type("9");
        QVERIFY(noMatch->isVisible());
        QCOMPARE(noMatch->parentWidget(), cardNo);
        QCOMPARE(noMatch->text(), QString("无匹配"));
        QVERIFY(cardNo->rect().contains(noMatch->geometry()));
        screenshot("student-no-match");
        press(Qt::Key_Backspace);
        type("01");
        QVERIFY(!noMatch->isVisible());
        QCOMPARE(w<QLabel>("lblCardNo")->text(), QString("S001"));

        clickIn(name);
        name->selectAll();
        type("无名氏");
        QVERIFY(noMatch->isVisible());
        QCOMPARE(noMatch->parentWidget(), name);
        name->selectAll();
        press(Qt::Key_Backspace);
        QVERIFY(!noMatch->isVisible());
    }

    // The reason dialog stays open on an empty reason, its box marked and a hint shown; a
    // receipt already voided is named at once, before any reason is asked.
    void voidNeedsAReasonAndNamesAVoidedReceipt() {
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        openScreen(Permissions::kAdministrator);
        selectListRow(0);
        QtDialogs real;
        Dialogs::install(&real);
        onModalDialog(
            [this] { QTest::mouseClick(w<QPushButton>("btnVoidReceipt"), Qt::LeftButton); },
            [&](QWidget* dialog) {
                auto* reason = dialog->findChild<QLineEdit*>("edtRequiredText");
                auto* hint = dialog->findChild<QLabel*>("lblRequiredHint");
                auto* ok = dialog->findChild<QPushButton*>("btnRequiredOk");
                QVERIFY(reason && hint && ok);
                QVERIFY(!hint->isVisible());
                QTest::mouseClick(ok, Qt::LeftButton);
                QVERIFY(dialog->isVisible());
                QVERIFY(hint->isVisible());
                QCOMPARE(hint->text(), QString("请填写作废原因！"));
                QVERIFY(reason->property("missing").toBool());
                QCOMPARE(dialog->focusWidget(), reason);
                QTest::keyClicks(reason, "   ");
                QTest::mouseClick(ok, Qt::LeftButton);
                QVERIFY(dialog->isVisible()); // blanks are no reason
                const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
                if (!dir.isEmpty())
                    dialog->grab().save(QDir(dir).filePath("slips-void-reason.png"));
                for (const QChar ch : QString("重复收费"))
                    QTest::sendKeyEvent(QTest::Click, reason, Qt::Key_unknown, QString(ch),
                                        Qt::NoModifier);
                QVERIFY(!reason->property("missing").toBool());
                QTest::mouseClick(ok, Qt::LeftButton);
            });
        Dialogs::install(dialogs_.get());
        QCOMPARE(firstValue(" select VoidReason from tb_ReceiptMain "), QString("重复收费"));
        QCOMPARE(listCell(0, ReceiptListModel::ColStatus), QString("已作废"));

        selectListRow(0);
        QTest::mouseClick(w<QPushButton>("btnVoidReceipt"), Qt::LeftButton);
        QVERIFY(dialogs_->textQuestions.isEmpty());
        QCOMPARE(dialogs_->lastText(), QString("收据（单号: 0000001）已经作废。"));
    }

    // For a clerk or nobody, the commands an administrator alone may use are disabled and say
    // which right they need; a refusal that still happens (a double click on the list) names
    // the action; once an administrator is logged in they are enabled.
    void administratorCommandsAreDisabledForOthers_data() {
        QTest::addColumn<QString>("role");
        QTest::newRow("clerk") << Permissions::kOrdinaryUser;
        QTest::newRow("nobody") << QString();
    }
    void administratorCommandsAreDisabledForOthers() {
        QFETCH(QString, role);
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        openScreen(role);
        selectListRow(0);
        auto* voidButton = w<QPushButton>("btnVoidReceipt");
        QVERIFY(!voidButton->isEnabled());
        QVERIFY(voidButton->toolTip().contains("需要管理员权限"));
        QVERIFY(voidButton->toolTip().contains("作废收据"));
        QVERIFY(!w<QPushButton>("btnEdit")->isEnabled());
        QVERIFY(w<QPushButton>("btnEdit")->toolTip().contains("需要管理员权限"));
        const char* adminOnly[] = {"miEditReceipt", "miDeleteReceipt", "miVoidReceipt",
                                   "miDeleteAllReceipts"};
        for (const char* name : adminOnly) {
            QAction* action = w<QAction>(name);
            QVERIFY2(!action->isEnabled(), name);
            QVERIFY2(action->toolTip().contains("需要管理员权限"), name);
        }
        QVERIFY(w<QAction>("miPrintReceipt")->isEnabled()); // printing is everyone's
        QMenu* menu = w<QMenu>("pmList");
        QVERIFY(menu->toolTipsVisible());

        QTest::mouseClick(voidButton, Qt::LeftButton); // a disabled button does nothing
        QVERIFY(dialogs_->messages.isEmpty());
        doubleClickListRow(0);
        QCOMPARE(dialogs_->messages.size(), 1);
        QVERIFY(dialogs_->lastText().contains("修改收据"));
        QVERIFY(dialogs_->lastText().contains("管理员"));
        QCOMPARE(w<QLineEdit>("edtCardNo")->text(), QString());

        // An administrator logs in: the main window passes the session on to its screens.
        logIn(Permissions::kAdministrator);
        QVERIFY(voidButton->isEnabled());
        for (const char* name : adminOnly)
            QVERIFY2(w<QAction>(name)->isEnabled(), name);
        QVERIFY(!voidButton->toolTip().contains("需要管理员权限"));
    }

    // A receipt an administrator loaded is not changed by a clerk who logs in after: 修改收据
    // is disabled, and the change offered by 添加收据 is refused naming the right.
    void aReceiptLoadedBeforeAClerksLoginStaysUnchanged() {
        storeReceipt("0000001", "S001", QDateTime(QDate(2015, 7, 3), QTime(14, 5, 9)), "12.5");
        openScreen(Permissions::kAdministrator);
        doubleClickListRow(0);
        QVERIFY(w<QPushButton>("btnEdit")->isEnabled());
        logIn(Permissions::kOrdinaryUser);
        QVERIFY(!w<QPushButton>("btnEdit")->isEnabled());
        clickCell(1, ColItem);
        type("yy");
        press(Qt::Key_Return);
        dialogs_->choiceAnswers.enqueue(Choice::No); // 修改收据
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QCOMPARE(dialogs_->lastText(), Permissions::RefusalText(Permissions::Right::EditReceipt));
        QCOMPARE(countRows(" select * from tb_ReceiptDetail "), 1);
        QCOMPARE(cell(1, ColItem), QString("英语口语")); // the typing stays
    }
};

QTEST_MAIN(TestTfrmPrintSlips)
#include "tst_tfrmprint_slips.moc"
