/*
 * Tests the form that edits the receipt and refund numbering rules: the texts of its controls
 * before a rule is loaded, a preview that follows each change, and what a save writes to
 * Config.ini and the audit log. It also covers refusals (a start number already stored, a refund
 * prefix that collides with the receipt prefix, settings that cannot be written) and how the form
 * is shown: as one free-standing window or as a page of the main window. FakeHost registers itself
 * as the ScreenHost for its lifetime and records the screens asked to open; its FakeReceiptScreen
 * records each number a save hands it. Most tests fix Clock to 2015-12-31, so the date prefix
 * reads 151231.
 */
#include "TestSupport.h"

#include <QDialog> // TfrmMain.h needs it complete

#include "app/ui/ScreenRegistry.h"
#include "app/ui/TfrmMain.h"
#include "audit/AuditLog.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ui/TfrmReceiptNO.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Stands in for the receipt screen: it ignores picker refreshes and keeps every number it is
// handed, in order, so a test can check exactly what each save sent.
class FakeReceiptScreen : public QWidget, public ReceiptScreenHooks {
public:
    void RefreshPicker(const QString&) override {}
    void SetReceiptNumber(const QString& receiptNO) override { numbers << receiptNO; }
    QStringList numbers;
};

// Becomes the ScreenHost instance when built and clears it when destroyed, so the host must be
// declared before the form whose calls it should catch.
class FakeHost : public ScreenHost {
public:
    FakeHost() { ScreenHost::setInstance(this); }
    ~FakeHost() override { ScreenHost::setInstance(nullptr); }
    void OpenFormInTab(ScreenKind kind) override { opened << kind; }
    // The print screen is created only on its first request, so a test can use a null print to
    // prove no save tried to hand a number over. The ReceiptNO slot returns whatever ruleForm a
    // test sets; other kinds give null.
    QWidget* ScreenInSlot(ScreenKind kind) override {
        if (kind == ScreenKind::Print) {
            if (!print)
                print = std::make_unique<FakeReceiptScreen>();
            return print.get();
        }
        return kind == ScreenKind::ReceiptNO ? ruleForm : nullptr;
    }
    std::unique_ptr<FakeReceiptScreen> print;
    QWidget* ruleForm = nullptr;
    QList<ScreenKind> opened;
};

// qFatal ends the whole run instead of failing one test, since every later step would use the
// missing control.
template <typename T> T* child(QWidget* form, const char* name) {
    T* w = form->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("missing control %s", name);
    return w;
}

// Writes the three keys of the receipt rule straight to Config.ini; "0" is the date prefix off,
// and a save writes "-1" for on.
void writeRule(const QString& custom, const QString& preDate, const QString& begin) {
    WriteIniString("Main", "ReceiptNOPreCustom", custom, kConfigIni);
    WriteIniString("Main", "ReceiptNOPreDate", preDate, kConfigIni);
    WriteIniString("Main", "ReceiptNOBeginNum", begin, kConfigIni);
}

// Stores a bare receipt row (number, date, student number, a total of 80) straight into
// tb_ReceiptMain, so a start number can collide with it.
void addReceipt(const QString& no, const QString& date, const QString& cardNo) {
    QVERIFY(ExecSql(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney) "
                    " values(?,?,?,?) ",
                    {no, date, cardNo, 80.0}));
}

// Reads at most 100 master-data-change entries from the first page (no start key), enough to check
// whether a save logged one change or none.
QVector<AuditLog::Entry> ruleLogRows() {
    AuditLog::Filter filter;
    filter.action = AuditLog::kMasterDataChange;
    QVector<AuditLog::Entry> rows;
    AuditLog::ReadPage(filter, std::nullopt, 100, rows);
    return rows;
}

} // namespace

class TestReceiptNOForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    // Built without a TestAppFolder and before any rule is read, the preview shows its built-in
    // text A0000001.
    void controlsBeforeARuleIsLoaded() {
        TfrmReceiptNO form;
        QCOMPARE(child<QLabel>(&form, "lbl1")->text(), QString("注意: 收据编号不允许出现重复！"));
        QCOMPARE(child<QLabel>(&form, "lblPreview")->text(), QString("A0000001"));
        QCOMPARE(child<QLabel>(&form, "lblMsg")->text(), QString("提示:"));
        QCOMPARE(child<QPushButton>(&form, "btnSave")->text(), QString("保存"));
        QCOMPARE(child<QCheckBox>(&form, "chkNOPreCustom")->text(), QString("自定义前缀:"));
        QCOMPARE(child<QCheckBox>(&form, "chkNOPreDate")->text(), QString("加日期前缀:"));
        QVERIFY(child<QLineEdit>(&form, "edtNOPreDate")->isReadOnly());
        QCOMPARE(form.windowTitle(), QString("收据编号"));
        QVERIFY(ScreenRegistry::has(ScreenKind::ReceiptNO));
    }

    // Trace: the rule loads with both prefixes off, so the preview is just 0000001. " B" is
    // trimmed to B, and a trailing space changes nothing. The date puts 151231 between the prefix
    // and the running number. Backspace drops the last digit (0000001 becomes 000000), and turning
    // the custom prefix off removes the B.
    void previewFollowsEveryChange() {
        TestAppFolder app;
        writeRule("", "0", "0000001");
        Clock::setFixed(QDateTime(QDate(2015, 12, 31), QTime(9, 0)));
        TfrmReceiptNO form;
        form.show();
        auto* chkCustom = child<QCheckBox>(&form, "chkNOPreCustom");
        auto* edtCustom = child<QLineEdit>(&form, "edtNOPreCustom");
        auto* chkDate = child<QCheckBox>(&form, "chkNOPreDate");
        auto* edtDate = child<QLineEdit>(&form, "edtNOPreDate");
        auto* edtBegin = child<QLineEdit>(&form, "edtBeginNum");
        auto* preview = child<QLabel>(&form, "lblPreview");
        QVERIFY(!chkCustom->isChecked());
        QVERIFY(!edtCustom->isEnabled());
        QCOMPARE(edtCustom->text(), QString());
        QCOMPARE(edtDate->text(), QString("151231"));
        QVERIFY(!edtDate->isEnabled());
        QCOMPARE(preview->text(), QString("0000001"));

        QTest::mouseClick(chkCustom, Qt::LeftButton);
        QVERIFY(edtCustom->isEnabled());
        QTest::keyClicks(edtCustom, " B");
        QCOMPARE(preview->text(), QString("B0000001"));
        QTest::keyClicks(edtCustom, " ");
        QCOMPARE(preview->text(), QString("B0000001"));
        QTest::mouseClick(chkDate, Qt::LeftButton);
        QCOMPARE(preview->text(), QString("B1512310000001"));
        QTest::keyClick(edtBegin, Qt::Key_Backspace);
        QCOMPARE(preview->text(), QString("B151231000000"));
        QTest::mouseClick(chkCustom, Qt::LeftButton);
        QCOMPARE(preview->text(), QString("151231000000"));
    }

    // The running number keeps digits only: "1a-2.b 3" becomes 123. In a fresh folder both
    // prefixes are off, so the preview is the running number alone.
    void runningNumberTakesDigitsOnly() {
        TestAppFolder app;
        TfrmReceiptNO form;
        form.show();
        auto* edtBegin = child<QLineEdit>(&form, "edtBeginNum");
        edtBegin->clear();
        QTest::keyClicks(edtBegin, "1a-2.b 3");
        QCOMPARE(edtBegin->text(), QString("123"));
        QTest::keyClick(edtBegin, Qt::Key_Backspace);
        QCOMPARE(edtBegin->text(), QString("12"));
        QCOMPARE(child<QLabel>(&form, "lblPreview")->text(), QString("12"));
    }

    // Save trims " B " to B, stores the date flag as -1 and the begin number as typed, and hands
    // the receipt screen B + 151231 + 0000010 through the host.
    void saveWritesTheRuleAndFillsTheReceiptScreen() {
        TestAppFolder app;
        DialogRecorder dialogs;
        FakeHost host;
        writeRule("", "0", "0000001");
        Clock::setFixed(QDateTime(QDate(2015, 12, 31), QTime(9, 0)));
        TfrmReceiptNO form;
        form.show();
        QTest::mouseClick(child<QCheckBox>(&form, "chkNOPreCustom"), Qt::LeftButton);
        QTest::keyClicks(child<QLineEdit>(&form, "edtNOPreCustom"), " B ");
        QTest::mouseClick(child<QCheckBox>(&form, "chkNOPreDate"), Qt::LeftButton);
        auto* edtBegin = child<QLineEdit>(&form, "edtBeginNum");
        edtBegin->setText("0000010");
        QTest::mouseClick(child<QPushButton>(&form, "btnSave"), Qt::LeftButton);

        QCOMPARE(ReadIniString("Main", "ReceiptNOPreCustom", "?", kConfigIni), QString("B"));
        QCOMPARE(ReadIniString("Main", "ReceiptNOPreDate", "?", kConfigIni), QString("-1"));
        QCOMPARE(ReadIniString("Main", "ReceiptNOBeginNum", "?", kConfigIni), QString("0000010"));
        QVERIFY(host.print);
        QCOMPARE(host.print->numbers, QStringList{"B1512310000010"});
        QCOMPARE(child<QLabel>(&form, "lblMsg")->text(), QString("提示: 保存成功！"));
        QVERIFY(dialogs.messages.isEmpty());
        // A successful save only sets the message line; it shows no dialog.
        QVERIFY(form.isVisible()); // the form stays open

        // Custom prefix off stores it empty; the next showing has the box off and empty.
        QTest::mouseClick(child<QCheckBox>(&form, "chkNOPreCustom"), Qt::LeftButton);
        // With the custom box unchecked the prefix is stored empty, and the receipt screen
        // receives the number without B.
        QTest::mouseClick(child<QPushButton>(&form, "btnSave"), Qt::LeftButton);
        QCOMPARE(ReadIniString("Main", "ReceiptNOPreCustom", "?", kConfigIni), QString(""));
        QCOMPARE(host.print->numbers.last(), QString("1512310000010"));
        form.hide();
        // Changing the window flags hides the widget, so the show after it is a fresh showing that
        // reads the rule again.
        form.setWindowFlags(Qt::Window);
        form.show();
        QVERIFY(!child<QCheckBox>(&form, "chkNOPreCustom")->isChecked());
        QCOMPARE(child<QLineEdit>(&form, "edtNOPreCustom")->text(), QString());
    }

    // The refund rule's group: its own preview and 保存, logged apart; a prefix that could form
    // receipt numbers is refused and nothing of it is written.
    void refundRuleGroupSavesTheRefundRule() {
        // The refund rule starts at TF0001. Typing "0x05" keeps 005 and the date gives
        // TF151231005. A1 is refused because receipt numbers with prefix A could begin with it, so
        // the stored prefix stays TF. TK saves, changes only the refund rule, sends nothing to the
        // receipt screen and logs one entry under its own target.
        TestAppFolder app;
        DialogRecorder dialogs;
        FakeHost host;
        writeRule("A", "0", "0000001");
        Clock::setFixed(QDateTime(QDate(2015, 12, 31), QTime(9, 0)));
        TfrmReceiptNO form;
        form.show();
        auto* custom = child<QLineEdit>(&form, "edtRefundNOPreCustom");
        auto* begin = child<QLineEdit>(&form, "edtRefundBeginNum");
        auto* preview = child<QLabel>(&form, "lblRefundPreview");
        QCOMPARE(preview->text(), QString("TF0001"));
        QTest::mouseClick(child<QCheckBox>(&form, "chkRefundNOPreDate"), Qt::LeftButton);
        begin->selectAll();
        QTest::keyClicks(begin, "0x05"); // the letter is dropped
        QCOMPARE(preview->text(), QString("TF151231005"));

        custom->selectAll();
        QTest::keyClicks(custom, "A1");
        QTest::mouseClick(child<QPushButton>(&form, "btnSaveRefund"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(&form, "lblMsg")->text(),
                 QString("提示: 两个编号规则的前缀会生成相同的编号，没有保存！"));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().contains("会生成相同的编号"));
        QCOMPARE(ReadRefundNumberRuleFromSettings().preCustom, QString("TF"));

        custom->selectAll();
        QTest::keyClicks(custom, "TK");
        QTest::mouseClick(child<QPushButton>(&form, "btnSaveRefund"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(&form, "lblMsg")->text(), QString("提示: 退费单编号规则保存成功！"));
        QCOMPARE(GetNewRefundNO(), QString("TK151231005"));
        QCOMPARE(GetNewReceiptNO(), QString("A0000001")); // the receipt rule is left alone
        QVERIFY(!host.print); // nor is the receipt screen's number
        const QVector<AuditLog::Entry> rows = ruleLogRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].target, QString("退费单编号规则"));
        Clock::setFixed({});
    }

    // A start number whose next receipt number is already stored is refused, naming that
    // receipt; nothing is written and nothing logged. A usable one is saved and logged.
    void aStartNumberAlreadyUsedIsRefused_data() {
        // Each row gives the stored receipt number, whether the date prefix is clicked on, the
        // start number typed, and whether saving is refused.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("dateOn");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<bool>("refused");
        // The next number would be A0000005, or A1512310000003 with today's date. It is refused
        // even when the stored one differs only in letter case. A number from another day
        // (151230), a different width (A000005) or the next number free (0000006) is accepted.
        QTest::newRow("same number") << "A0000005" << false << "0000005" << true;
        QTest::newRow("letter case differs") << "a0000005" << false << "0000005" << true;
        QTest::newRow("with today's date") << "A1512310000003" << true << "0000003" << true;
        QTest::newRow("another day's date") << "A1512300000003" << true << "0000003" << false;
        QTest::newRow("other width") << "A000005" << false << "0000005" << false;
        QTest::newRow("next one free") << "A0000005" << false << "0000006" << false;
    }
    void aStartNumberAlreadyUsedIsRefused() {
        QFETCH(QString, stored);
        QFETCH(bool, dateOn);
        QFETCH(QString, begin);
        QFETCH(bool, refused);
        TestAppFolder app;
        DialogRecorder dialogs;
        FakeHost host;
        Clock::setFixed(QDateTime(QDate(2015, 12, 31), QTime(9, 0)));
        writeRule("A", "0", "0000001");
        QVERIFY(ExecSql(" insert into tb_Student(StudentCardNo, StudentName) values(?,?) ",
                        {"S108", "张小明"}));
        // The receipt's date and student name are set so the refusal can be checked to name that
        // receipt's number, date and student.
        addReceipt(stored, "2015-12-01 10:20:30", "S108");

        TfrmReceiptNO form;
        form.show();
        if (dateOn)
            QTest::mouseClick(child<QCheckBox>(&form, "chkNOPreDate"), Qt::LeftButton);
        auto* edtBegin = child<QLineEdit>(&form, "edtBeginNum");
        edtBegin->selectAll();
        QTest::keyClicks(edtBegin, begin);
        QTest::mouseClick(child<QPushButton>(&form, "btnSave"), Qt::LeftButton);

        // Refused: both keys keep their old values, exactly one 错误 dialog appears, no number
        // reaches the receipt screen and nothing is logged.
        if (refused) {
            QCOMPARE(ReadIniString("Main", "ReceiptNOBeginNum", "?", kConfigIni),
                     QString("0000001"));
            QCOMPARE(ReadIniString("Main", "ReceiptNOPreDate", "?", kConfigIni), QString("0"));
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(dialogs.messages[0].caption, QString("错误"));
            const QString text = dialogs.messages[0].text;
            QVERIFY2(text.contains(stored) && text.contains("2015-12-01 10:20:30") &&
                         text.contains("张小明") && text.contains("没有保存"),
                     qPrintable(text));
            QCOMPARE(child<QLabel>(&form, "lblMsg")->text(),
                     QString("提示: 起始数已被使用，没有保存！"));
            QVERIFY(!host.print); // the receipt screen got no number
            QVERIFY(ruleLogRows().isEmpty());
        } else {
            QCOMPARE(ReadIniString("Main", "ReceiptNOBeginNum", "?", kConfigIni), begin);
            QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
            QCOMPARE(child<QLabel>(&form, "lblMsg")->text(), QString("提示: 保存成功！"));
            const QVector<AuditLog::Entry> rows = ruleLogRows();
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].target, QString("收据编号规则"));
            QCOMPARE(rows[0].detail,
                     QString("旧规则: 自定义前缀 A，日期前缀 关，起始数 0000001\n"
                             "新规则: 自定义前缀 A，日期前缀 %1，起始数 %2")
                         .arg(dateOn ? "开" : "关", begin));
        }
        Clock::setFixed(QDateTime());
    }

    // Settings that cannot be written (Config.ini is a folder in their place): the form says
    // the rule was not saved, the next number is not the typed one, and no change is logged.
    void aRuleThatCannotBeWrittenIsNotReportedSaved() {
        // Only runs when settings are read from the local file, since the server reads them
        // elsewhere.
        if (TestEngine::usesServer())
            QSKIP("the server's settings are read from Config.ini");
        TestAppFolder app;
        DialogRecorder dialogs;
        FakeHost host;
        const QString ini = ResolveIniFileName(kConfigIni);
        // A folder put at Config.ini's path makes the write fail. The form must then show 保存失败 and
        // one error dialog, and must neither hand out nor log the typed number.
        QFile::remove(ini);
        QVERIFY(QDir().mkpath(ini));

        TfrmReceiptNO form;
        form.show();
        auto* edtBegin = child<QLineEdit>(&form, "edtBeginNum");
        edtBegin->selectAll();
        QTest::keyClicks(edtBegin, "0000007");
        QTest::mouseClick(child<QPushButton>(&form, "btnSave"), Qt::LeftButton);

        QCOMPARE(child<QLabel>(&form, "lblMsg")->text(), QString("提示: 保存失败！"));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QVERIFY(dialogs.messages[0].text.contains("没有保存"));
        QVERIFY(ReadReceiptNumberRule().beginNum != "0000007");
        QVERIFY(!host.print);
        QVERIFY(ruleLogRows().isEmpty());
    }

    // Saving the rule as it stands changes nothing and logs nothing.
    void savingAnUnchangedRuleLogsNothing() {
        // Saving with every field as loaded still reports success but adds no log entry.
        TestAppFolder app;
        DialogRecorder dialogs;
        writeRule("A", "0", "0000009");
        TfrmReceiptNO form;
        form.show();
        QTest::mouseClick(child<QPushButton>(&form, "btnSave"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(&form, "lblMsg")->text(), QString("提示: 保存成功！"));
        QVERIFY(ruleLogRows().isEmpty());
    }

    // Called directly without a FakeHost, so no screen is filled. The empty start number is still
    // saved and reported as a success, with one 提示 dialog warning that it is empty.
    void savingAnEmptyRunningNumberWarns() {
        TestAppFolder app;
        DialogRecorder dialogs;
        TfrmReceiptNO form;
        form.show();
        child<QLineEdit>(&form, "edtBeginNum")->clear();
        form.btnSaveClick(); // no host: nothing else to fill
        QCOMPARE(ReadIniString("Main", "ReceiptNOBeginNum", "?", kConfigIni), QString(""));
        QCOMPARE(child<QLabel>(&form, "lblMsg")->text(), QString("提示: 保存成功！"));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("提示"));
        QVERIFY(dialogs.messages[0].text.startsWith("收据编号的起始数为空"));
    }

    // ShowReceiptNOForm gives back the same modeless window each time and reads the rule again on
    // every showing: hidden, the rule changed to 0000042, then shown, the preview follows. The
    // test owns the form and deletes it.
    void oneModelessFormReloadedOnEveryShowing() {
        TestAppFolder app;
        writeRule("C", "0", "0000007");
        TfrmReceiptNO* form = TfrmReceiptNO::ShowReceiptNOForm();
        QVERIFY(form);
        QVERIFY(form->isWindow() && form->isVisible());
        QVERIFY(!form->isModal());
        QCOMPARE(child<QLabel>(form, "lblPreview")->text(), QString("C0000007"));
        QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        form->grab().save(QDir::temp().filePath("tfrmreceiptno.png"));
        form->hide();
        writeRule("C", "0", "0000042");
        QCOMPARE(TfrmReceiptNO::ShowReceiptNOForm(), form);
        QCOMPARE(child<QLabel>(form, "lblPreview")->text(), QString("C0000042"));
        delete form;
    }

    // With the real main window as host, the form it shows is the one held in the ReceiptNO slot.
    // Once the navigation opens it as a tab it stops being a window, and later calls keep it as
    // that page.
    void withTheMainWindow() {
        TestAppFolder app;
        DialogRecorder dialogs;
        TfrmMain main;
        // The receipt screen's double click: the slot's form, free-standing over the main window.
        TfrmReceiptNO* form = TfrmReceiptNO::ShowReceiptNOForm();
        QVERIFY(form);
        QCOMPARE(main.ScreenInSlot(ScreenKind::ReceiptNO), form);
        QVERIFY(form->isWindow() && form->isVisible());
        QCOMPARE(TfrmReceiptNO::ShowReceiptNOForm(), form);
        // Opened from the navigation it becomes a page; a double click then shows that page.
        main.OpenFormInTab(ScreenKind::ReceiptNO);
        QVERIFY(!form->isWindow());
        QCOMPARE(TfrmReceiptNO::ShowReceiptNOForm(), form);
        QVERIFY(!form->isWindow());
        // It fills its page, its rule at the top, as when the navigation opened it first.
        main.resize(1200, 800);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QWidget* page = form->parentWidget();
        // On a shown main window the form fills its page, and its first checkbox sits within 120
        // pixels of the page's top.
        QCOMPARE(form->geometry(), page->rect());
        QVERIFY(child<QCheckBox>(form, "chkNOPreCustom")->mapTo(page, QPoint(0, 0)).y() < 120);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A form that already has a parent in the work area is not shown as a window:
    // ShowReceiptNOForm asks the host, exactly once, to open the ReceiptNO tab and returns that
    // same form.
    void aPageOfTheWorkAreaIsBroughtToFront() {
        TestAppFolder app;
        FakeHost host;
        QWidget workArea;
        auto* form = new TfrmReceiptNO(&workArea);
        host.ruleForm = form;
        QCOMPARE(TfrmReceiptNO::ShowReceiptNOForm(), form);
        QCOMPARE(host.opened, QList<ScreenKind>{ScreenKind::ReceiptNO});
    }
};

QTEST_MAIN(TestReceiptNOForm)
#include "tst_receiptnoform.moc"
