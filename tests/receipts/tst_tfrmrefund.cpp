// The refund dialog driven by keys and clicks: a partial refund by quantity, refusals that keep
// what was typed, and who may open it from the receipt screen; refund rows of the receipt list
// voided there; the chosen student's 缴费记录 opened from the receipt editor.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "masterdata/ui/TfrmStudentAccount.h"
#include "receipts/Money.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptStore.h"
#include "receipts/RefundStore.h"
#include "receipts/ui/TfrmPrint.h"
#include "receipts/ui/TfrmRefund.h"
#include "storage/ADOHelper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Inserts one school and the student S001 张三 under it, so a receipt stored for card S001 resolves
// to a student and the dialog can show "S001 张三"; the school is found again by max(ID), which is
// the row just inserted.
void addStudent() {
    QVERIFY(ExecSql(" insert into tb_School(Name) values('第一中学') "));
    QVERIFY(ExecSql(" insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, StudentName) "
                    " values((select max(ID) from tb_School), 2, 'S001', '张三') "));
}

// A receipt of three lines: 5 × 120, 1 × 300 and 2 × 45 (990.00 in all).
ReceiptKey storeThreeLines(const QString& number) {
    ReceiptDraft d;
    d.receiptNO = number;
    d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(10, 0));
    d.cardNo = QStringLiteral("S001");
    d.payType = QStringLiteral("现金");
    d.cashier = QStringLiteral("出纳丙");
    d.lines = {{"钢琴课", "课时", "5", "120", "600.00", ""},
               {"舞蹈课", "期", "1", "300", "300.00", ""},
               {"教材费", "本", "2", "45", "90.00", ""}};
    d.totalMoney = QStringLiteral("990.00");
    const StoreResult r = StoreNewReceipt(d);
    // A failed store yields a default key, so callers can catch it with isValid() rather than go
    // on with a key that points nowhere.
    return r.stored ? ReceiptKey{r.id, r.receiptNO} : ReceiptKey{};
}

// Another desk's refund of an amount on one line.
void refundElsewhere(const ReceiptKey& key, int lineIndex, qint64 cents) {
    RefundRequest request;
    request.receipt = key;
    request.lines = {{lineIndex, RefundLineRequest::By::Amount, 0, cents}};
    request.payType = QStringLiteral("现金");
    request.reason = QStringLiteral("另一台收费台");
    QVERIFY(StoreRefund(request).stored);
}

// Reads the receipt's own Voided column, so a check can show that voiding a refund leaves the
// receipt's flag untouched.
int voidedFlagOfReceipt(const ReceiptKey& key) {
    AdoQuery q;
    GetQuery(q, QStringLiteral("select Voided from tb_ReceiptMain where ID = ?"),
             QVariantList{key.id});
    return q.value(0, 0).toInt();
}

// Counts every row of tb_Refund with no filter, voided refunds included; a refusal is proved by
// this count staying as it was.
int refundCount() {
    AdoQuery q;
    GetQuery(q, QStringLiteral("select count(*) from tb_Refund"));
    return q.value(0, 0).toInt();
}

// Text as an input method commits it (the reason is typed in Chinese).
void commitText(QWidget* box, const QString& text) {
    // Sends only a commit string, as an input method does when composition ends, so the Chinese
    // reason lands at the cursor; callers click the box first so it has focus, and an empty string
    // leaves the box as it was.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

void typeInto(QLineEdit* box, const QString& text) {
    // Clicks for focus, then select-all plus Backspace clears earlier text, and the text goes in
    // key by key so the dialog reacts per edit as it would to a clerk; typing "2" into
    // edtQuantity1 gives 2 × 120 = 240.00 in edtAmount1.
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

void saveShot(QWidget* widget, const QString& name) {
    // Screenshots are taken only when RECEIPT_SCREENSHOT_DIR is set; otherwise the helper returns
    // at once and no check is made.
    const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(widget->grab().save(QDir(dir).filePath(name)));
}

// The dialog on a receipt read as the screen reads it.
std::unique_ptr<TfrmRefund> openDialog(const ReceiptKey& key) {
    // The receipt is read with ReadRefundable, as the receipt screen reads it, so the dialog
    // starts from the same paid and refunded figures; a missing receipt or a window never exposed
    // gives null, which callers check with QVERIFY.
    const RefundableRead read = ReadRefundable(key);
    if (!read.receipt)
        return nullptr;
    auto dialog = std::make_unique<TfrmRefund>(*read.receipt);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get()))
        return nullptr;
    return dialog;
}

// Looks a widget up by object name and stops the whole run with qFatal, printing the name, rather
// than hand back null to a check that would crash.
template <typename T> T* part(QWidget* dialog, const QString& name) {
    T* widget = dialog->findChild<T*>(name);
    if (!widget)
        qFatal("no widget %s", qPrintable(name));
    return widget;
}

// Rows of sgLines count from 0 while the edit and check box names count from 1: row 0 is the line
// of chkPick1 and edtQuantity1.
QString cell(QWidget* dialog, int row, int column) {
    return part<QTableWidget>(dialog, "sgLines")->item(row, column)->text();
}

// Runs `step` on the modal dialog that `open` shows (closing it should the step leave it).
void onModalDialog(const std::function<void()>& open, const std::function<void(QWidget*)>& step) {
    // open() blocks in the modal dialog's own event loop, so the step is queued beforehand with a
    // zero timer and runs inside that loop; the QTRY waits up to 30 s for the modal widget to
    // appear.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 30000);
        // QPointer goes null if the step's clicks close and delete the dialog, so the later close
        // is skipped instead of touching a dead widget.
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        step(dialog);
        ran = true;
        if (dialog && dialog->isVisible())
            dialog->close();
    });
    // If the queued step fails or never runs, ran stays false and this QVERIFY fails once open()
    // returns.
    open();
    QVERIFY(ran);
}

} // namespace

class TestTfrmRefund : public QObject {
    Q_OBJECT
private slots:
    // Every case needs the test server, so without it the whole class is skipped; one application
    // font is set before any widget is built.
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    }
    // Each case starts logged in as an administrator, since refunds need that permission; cleanup
    // clears the session so no login carries into the next case.
    void init() { Session::set("admin", Permissions::kAdministrator); }
    void cleanup() { Session::clear(); }

    // Two of five lessons of the first line: 240.00 back, by quantity, the other lines
    // untouched; the receipt then shows what is left.
    void partialRefundByQuantity() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey key = storeThreeLines("0000001");
        QVERIFY(key.isValid());
        auto dialog = openDialog(key);
        QVERIFY(dialog);
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtReceiptNO")->text(), QString("0000001"));
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtStudent")->text(), QString("S001 张三"));
        QCOMPARE(cell(dialog.get(), 0, TfrmRefund::ColRefundable), QString("600.00"));

        typeInto(part<QLineEdit>(dialog.get(), "edtQuantity1"), "2");
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtAmount1")->text(), QString("240.00"));
        QVERIFY(part<QCheckBox>(dialog.get(), "chkPick1")->isChecked());
        QVERIFY(!part<QCheckBox>(dialog.get(), "chkPick2")->isChecked());
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtTotalMoney")->text(), QString("240.00"));
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtTotalMoneyBig")->text(),
                 MoneyToCapitalCents(24000));
        QTest::mouseClick(part<QLineEdit>(dialog.get(), "edtReason"), Qt::LeftButton);
        commitText(part<QLineEdit>(dialog.get(), "edtReason"), "学生退课");
        saveShot(dialog.get(), "refund-dialog.png");
        // Return in the reason box must neither store nor close, so the dialog stays visible and
        // tb_Refund stays empty.
        QTest::keyClick(part<QLineEdit>(dialog.get(), "edtReason"), Qt::Key_Return);
        QVERIFY(dialog->isVisible()); // Enter in a box stores nothing
        QCOMPARE(refundCount(), 0);

        // After storing, the dialog asks whether to print; the answer is queued before the click
        // because the question comes up during it.
        dialogs.choiceAnswers.enqueue(DialogHandler::Choice::Cancel); // no print now
        QTest::mouseClick(part<QPushButton>(dialog.get(), "btnOk"), Qt::LeftButton);
        // result() is the QDialog outcome, while Result() carries the stored refund's number, key
        // and total.
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        const RefundResult result = dialog->Result();
        QVERIFY(result.stored);
        QCOMPARE(result.totalCents, 24000);
        // The last confirmation must name the new refund's number; on failure all confirmations
        // are printed, joined by '|'.
        QVERIFY2(dialogs.confirmations.last().contains(result.refundNO),
                 qPrintable(dialogs.confirmations.join('|')));

        const std::optional<StoredRefund> stored = ReadStoredRefund(result.key());
        QVERIFY(stored);
        QCOMPARE(stored->receipt, key);
        QCOMPARE(stored->reason, QString("学生退课"));
        QCOMPARE(stored->payType, QString("现金"));
        QCOMPARE(stored->totalCents, 24000);
        QCOMPARE(stored->lines.size(), 1);
        // Line index 1 is the receipt's first line; the quantity is kept in hundredths, so 200
        // means 2 lessons, and the amount in cents, so 24000 is 240.00.
        QCOMPARE(stored->lines[0].lineIndex, 1);
        QCOMPARE(stored->lines[0].quantityHundredths, std::optional<qint64>(200));
        QCOMPARE(stored->lines[0].amountCents, 24000);

        auto again = openDialog(key);
        QVERIFY(again);
        const QStringList firstLine{cell(again.get(), 0, TfrmRefund::ColPaid),
                                    cell(again.get(), 0, TfrmRefund::ColRefunded),
                                    cell(again.get(), 0, TfrmRefund::ColRefundable)};
        QCOMPARE(firstLine, (QStringList{"600.00", "240.00", "360.00"}));
        QCOMPARE(cell(again.get(), 1, TfrmRefund::ColRefunded), QString("0.00"));
    }

    // 预览 in the offer after storing shows the refund's voucher; a preview counts no print.
    void storedRefundOffersItsVoucher() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey key = storeThreeLines("0000001");
        auto dialog = openDialog(key);
        QVERIFY(dialog);
        QTest::mouseClick(part<QCheckBox>(dialog.get(), "chkPick2"), Qt::LeftButton);
        QLineEdit* reason = part<QLineEdit>(dialog.get(), "edtReason");
        QTest::mouseClick(reason, Qt::LeftButton);
        commitText(reason, "课程取消");
        // Answering No to the print offer takes the 预览 path, whose modal preview is caught by
        // onModalDialog; the refund is still stored, and its printCount stays 0.
        dialogs.choiceAnswers.enqueue(DialogHandler::Choice::No); // 预览
        QString shown;
        onModalDialog(
            [&] { QTest::mouseClick(part<QPushButton>(dialog.get(), "btnOk"), Qt::LeftButton); },
            [&](QWidget* preview) { shown = preview->windowTitle(); });
        QVERIFY2(shown == QString("打印预览"), qPrintable(dialogs.lastText()));
        QVERIFY(dialog->Result().stored);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(ReadStoredRefund(dialog->Result().key())->printCount, 0);
    }

    // A line amount typed instead of a quantity empties the quantity; ticking a line alone
    // offers all it may still give back.
    void amountAndTickFillTheLine() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey key = storeThreeLines("0000001");
        refundElsewhere(key, 3, 4000);
        auto dialog = openDialog(key);
        QVERIFY(dialog);
        QLineEdit* quantity = part<QLineEdit>(dialog.get(), "edtQuantity1");
        // Quantity 3 is typed first, so the amount typed after it must empty the quantity; the
        // amount 100.5 is then counted as 100.50.
        typeInto(quantity, "3");
        typeInto(part<QLineEdit>(dialog.get(), "edtAmount1"), "100.5");
        QCOMPARE(quantity->text(), QString());
        QTest::mouseClick(part<QCheckBox>(dialog.get(), "chkPick2"), Qt::LeftButton);
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtQuantity2")->text(), QString("1"));
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtAmount2")->text(), QString("300.00"));
        // Line 3 had 40.00 back already: the 50.00 left is offered as an amount.
        QTest::mouseClick(part<QCheckBox>(dialog.get(), "chkPick3"), Qt::LeftButton);
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtQuantity3")->text(), QString());
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtAmount3")->text(), QString("50.00"));
        // 100.50 + 300.00 + 50.00 = 450.50, which TotalCents gives as 45050.
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtTotalMoney")->text(), QString("450.50"));
        QCOMPARE(dialog->TotalCents(), 45050);
        // Unticking drops the line and its figures.
        QTest::mouseClick(part<QCheckBox>(dialog.get(), "chkPick2"), Qt::LeftButton);
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtAmount2")->text(), QString());
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtTotalMoney")->text(), QString("150.50"));
        QCOMPARE(dialog->Request().lines.size(), 2);
    }

    // More than a line has left is refused by the dialog's own check and, when another desk
    // refunded after the dialog opened, by the store; both keep what the clerk typed.
    void refundBeyondWhatIsLeft() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey key = storeThreeLines("0000001");
        auto dialog = openDialog(key);
        QVERIFY(dialog);
        // This refund is stored after the dialog has read the receipt, so the dialog still
        // believes 600.00 is left and only the store can see the clash.
        refundElsewhere(key, 1, 24000); // 360.00 left on line 1 from now on
        const QString refusal =
            QStringLiteral("第 1 行（钢琴课）最多还可退 360.00 元，退费没有保存！");

        // 4 × 120 = 480.00 passes the dialog's stale check but exceeds the 360.00 the store now
        // knows; after the refusal the grid shows the fresh 240.00 refunded and 360.00 refundable,
        // while the typed quantity and reason stay.
        typeInto(part<QLineEdit>(dialog.get(), "edtQuantity1"), "4"); // 480.00: the store refuses
        QTest::mouseClick(part<QLineEdit>(dialog.get(), "edtReason"), Qt::LeftButton);
        commitText(part<QLineEdit>(dialog.get(), "edtReason"), "课程取消");
        QTest::mouseClick(part<QPushButton>(dialog.get(), "btnOk"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QVERIFY2(dialogs.lastText().contains(refusal), qPrintable(dialogs.lastText()));
        // Only the other desk's refund exists, so the refused one left no row.
        QCOMPARE(refundCount(), 1);
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtQuantity1")->text(), QString("4"));
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtReason")->text(), QString("课程取消"));
        QCOMPARE(cell(dialog.get(), 0, TfrmRefund::ColRefunded), QString("240.00"));
        QCOMPARE(cell(dialog.get(), 0, TfrmRefund::ColRefundable), QString("360.00"));

        // Clearing the recorder makes lastText and messages.last refer to this attempt alone.
        dialogs.clear();
        // 360.01 is one cent over the refreshed 360.00, so the dialog's own check refuses it with
        // the store's wording, as an Error message.
        typeInto(part<QLineEdit>(dialog.get(), "edtAmount1"), "360.01"); // the dialog refuses
        QTest::mouseClick(part<QPushButton>(dialog.get(), "btnOk"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialogs.lastText(), refusal);
        QCOMPARE(dialogs.messages.last().kind, DialogHandler::Kind::Error);
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtAmount1")->text(), QString("360.01"));
        QVERIFY(part<QCheckBox>(dialog.get(), "chkPick1")->isChecked());

        // Exactly 360.00 is allowed: it stores 36000 cents and makes the second row of tb_Refund.
        typeInto(part<QLineEdit>(dialog.get(), "edtAmount1"), "360");
        dialogs.choiceAnswers.enqueue(DialogHandler::Choice::Cancel);
        QTest::mouseClick(part<QPushButton>(dialog.get(), "btnOk"), Qt::LeftButton);
        QVERIFY(dialog->Result().stored);
        QCOMPARE(dialog->Result().totalCents, 36000);
        QCOMPARE(refundCount(), 2);
    }

    // What the dialog refuses before storing, with the box that needs mending focused.
    void refusedRequests_data() {
        // Each row gives the check box to tick (empty for none), the reason to commit, the
        // expected refusal and whether the reason box must end up focused.
        QTest::addColumn<QString>("tick"); // the check box ticked, empty for none
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("reasonFocused");
        QTest::newRow("no reason") << "chkPick2"
                                   << ""
                                   << "请填写退费原因！" << true;
        // A reason of spaces only is refused the same way as an empty one.
        QTest::newRow("blank reason") << "chkPick2"
                                      << "   "
                                      << "请填写退费原因！" << true;
        // With a reason but no ticked line, the refusal concerns the lines, and focus is not
        // checked.
        QTest::newRow("no line") << ""
                                 << "学生退课"
                                 << "没有选择要退费的行，退费没有保存！" << false;
    }
    void refusedRequests() {
        QFETCH(QString, tick);
        QFETCH(QString, reason);
        QFETCH(QString, refusal);
        QFETCH(bool, reasonFocused);
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey key = storeThreeLines("0000001");
        auto dialog = openDialog(key);
        QVERIFY(dialog);
        if (!tick.isEmpty())
            QTest::mouseClick(part<QCheckBox>(dialog.get(), tick), Qt::LeftButton);
        QLineEdit* reasonBox = part<QLineEdit>(dialog.get(), "edtReason");
        QTest::mouseClick(reasonBox, Qt::LeftButton);
        commitText(reasonBox, reason);
        QTest::mouseClick(part<QPushButton>(dialog.get(), "btnOk"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        // Exactly one message: a single refusal per click, with nothing stored and the typed
        // reason left in place.
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.lastText(), refusal);
        QCOMPARE(refundCount(), 0);
        QCOMPARE(reasonBox->text(), reason);
        if (reasonFocused)
            QTRY_VERIFY(reasonBox->hasFocus());
        QCOMPARE(part<QLineEdit>(dialog.get(), "edtTotalMoney")->text(),
                 QString(tick.isEmpty() ? "0.00" : "300.00"));
    }

    // A clerk sees 退费 disabled with the reason, and Ctrl+R opens nothing for him; an
    // administrator's Ctrl+R on the selected receipt opens the dialog, and the refund stored
    // there joins the list. A voided receipt is refused at once.
    void screenOpensTheDialogForWhoMayRefund() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey first = storeThreeLines("0000001");
        const ReceiptKey second = storeThreeLines("0000002");
        // The second receipt is voided before the screen opens, so the screen lists it as voided
        // from the start.
        QVERIFY(VoidReceipt(second, "开错了"));
        // A clerk is logged in before TfrmPrint is built, so the screen starts with refunds
        // disabled.
        Session::set("clerk", Permissions::kOrdinaryUser);
        TfrmPrint screen;
        screen.resize(1440, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.findChild<QSplitter*>("splAddList")->setSizes({250, 450});
        auto* list = screen.findChild<QTableView*>("sgList");
        auto* model = qobject_cast<ReceiptListModel*>(list->model());
        auto* button = screen.findChild<QPushButton*>("btnRefund");
        QVERIFY(button && model);
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->toolTip(), QString("退费需要管理员权限"));
        QVERIFY(!screen.findChild<QAction*>("miRefund")->isEnabled());
        // rowOf maps a receipt ID to its row in the list; column 1 is chosen so the row becomes
        // current.
        list->setCurrentIndex(model->index(model->rowOf(first.id), 1));
        list->setFocus();
        // For a clerk, Ctrl+R only shows the permission message, and no modal dialog is left open.
        QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(dialogs.lastText(), QString("退费需要管理员权限，请用管理员账号登录。"));
        QVERIFY(!QApplication::activeModalWidget());

        // Changing the login while the screen is open enables the button without rebuilding the
        // screen.
        Session::set("admin", Permissions::kAdministrator); // the screen follows the login
        QVERIFY(button->isEnabled());
        list->setCurrentIndex(model->index(model->rowOf(second.id), 1));
        QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier);
        // A voided receipt is refused by its number before any dialog opens.
        QCOMPARE(dialogs.lastText(), QString("收据（单号: 0000002）已作废，不能退费。"));

        list->setCurrentIndex(model->index(model->rowOf(first.id), 1));
        dialogs.choiceAnswers.enqueue(DialogHandler::Choice::Cancel);
        onModalDialog([&] { QTest::keyClick(list, Qt::Key_R, Qt::ControlModifier); },
                      [&](QWidget* dialog) {
                          QVERIFY(qobject_cast<TfrmRefund*>(dialog));
                          QCOMPARE(part<QLineEdit>(dialog, "edtReceiptNO")->text(),
                                   QString("0000001"));
                          QTest::mouseClick(part<QCheckBox>(dialog, "chkPick3"), Qt::LeftButton);
                          QLineEdit* reason = part<QLineEdit>(dialog, "edtReason");
                          QTest::mouseClick(reason, Qt::LeftButton);
                          commitText(reason, "教材未领");
                          QTest::mouseClick(part<QPushButton>(dialog, "btnOk"), Qt::LeftButton);
                      });
        QCOMPARE(refundCount(), 1);
        AdoQuery q;
        GetQuery(q, QStringLiteral("select ID, RefundNO from tb_Refund"));
        // rowOfRefund maps a refund ID to its list row; the new refund must appear there as a 退费
        // row.
        const int row = model->rowOfRefund(q.value(0, 0).toLongLong());
        QVERIFY(row >= 0);
        QVERIFY(model->isRefundAt(row));
        QCOMPARE(model->textAt(row, ReceiptListModel::ColKind), QString("退费"));
        saveShot(&screen, "receipt-list-refund.png");
    }

    // 作废 on a refund row voids the refund (asking its reason), which gives its amount back to
    // what the receipt may refund; a second 作废 is refused by name.
    void listVoidsARefundRow() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey key = storeThreeLines("0000001");
        refundElsewhere(key, 2, 30000);
        TfrmPrint screen;
        screen.resize(1440, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* list = screen.findChild<QTableView*>("sgList");
        auto* model = qobject_cast<ReceiptListModel*>(list->model());
        AdoQuery q;
        GetQuery(q, QStringLiteral("select ID, RefundNO from tb_Refund"));
        const qint64 refundId = q.value(0, 0).toLongLong();
        const QString refundNO = q.value(0, 1).toString();
        const int row = model->rowOfRefund(refundId);
        QVERIFY(row >= 0);
        auto* voidButton = screen.findChild<QPushButton*>("btnVoidReceipt");
        // The void button's caption follows the selected row: 作废收据 on a receipt and 作废退费 on a
        // refund.
        QCOMPARE(voidButton->text(), QString("作废收据"));
        list->setCurrentIndex(model->index(row, 1));
        QCOMPARE(voidButton->text(), QString("作废退费"));
        QCOMPARE(ReadRefundable(key).receipt->refundableCents(), 69000);

        // The reason is queued before the click; the prompt, recorded in textQuestions, names the
        // refund number.
        dialogs.textAnswers.enqueue("退错了");
        screen.findChild<QPushButton*>("btnVoidReceipt")->click();
        QCOMPARE(dialogs.textQuestions,
                 QStringList{QString("作废退费单 %1 的原因（必填）:").arg(refundNO)});
        const std::optional<StoredRefund> voided = ReadStoredRefund({refundId, refundNO});
        QVERIFY(voided && voided->voided);
        QCOMPARE(voided->voidReason, QString("退错了"));
        // The voided refund's 300.00 returns, so the full 99000 is refundable again.
        QCOMPARE(ReadRefundable(key).receipt->refundableCents(), 99000);
        QCOMPARE(model->textAt(model->rowOfRefund(refundId), ReceiptListModel::ColStatus),
                 QString("已作废"));
        // Voiding a refund leaves the receipt's own Voided flag at 0.
        QVERIFY(voidedFlagOfReceipt(key) == 0); // the receipt itself stays as it was

        // A second void on the same refund is refused with a message naming its number.
        screen.findChild<QPushButton*>("btnVoidReceipt")->click();
        QCOMPARE(dialogs.lastText(), QString("退费单（单号: %1）已经作废。").arg(refundNO));
    }

    // 缴费记录 waits for a chosen student and opens that student's account.
    void studentAccountFromTheEditor() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        storeThreeLines("0000001");
        TfrmPrint screen;
        screen.resize(1440, 760);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto* account = screen.findChild<QPushButton*>("btnStudentAccount");
        QVERIFY(account);
        // 缴费记录 stays disabled until a student is chosen in the editor.
        QVERIFY(!account->isEnabled());
        auto* cardNo = screen.findChild<QLineEdit*>("edtCardNo");
        QTest::mouseClick(cardNo, Qt::LeftButton);
        QTest::keyClicks(cardNo, "S001");
        // Enabling is polled, since choosing the student by card number may finish through the
        // event loop.
        QTRY_VERIFY(account->isEnabled());
        QTest::mouseClick(account, Qt::LeftButton);
        // The account window is a child of the screen, found by its type, yet it shows as a
        // top-level window.
        auto* window = screen.findChild<TfrmStudentAccount*>();
        QVERIFY(window);
        QVERIFY(window->isWindow());
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->cardNo(), QString("S001"));
        window->close();
        // Ctrl+N asks a choice; No drops the chosen student, so the button is disabled again.
        dialogs.choiceAnswers.enqueue(DialogHandler::Choice::No); // drop the chosen student
        QTest::keyClick(cardNo, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!account->isEnabled());
    }
};

// QTEST_MAIN builds the QApplication that the widgets and modal event loops need.
QTEST_MAIN(TestTfrmRefund)
#include "tst_tfrmrefund.moc"
