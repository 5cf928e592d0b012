// The receipt editor's 缴费记录: the chosen student's account opened from the receipt screen.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "masterdata/ui/TfrmStudentAccount.h"
#include "receipts/ReceiptStore.h"
#include "receipts/ui/TfrmPrint.h"
#include "storage/ADOHelper.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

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
    return r.stored ? ReceiptKey{r.id, r.receiptNO} : ReceiptKey{};
}

} // namespace

class TestTfrmRefund : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    }
    void init() { Session::set("admin", Permissions::kAdministrator); }
    void cleanup() { Session::clear(); }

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
        QVERIFY(!account->isEnabled());
        auto* cardNo = screen.findChild<QLineEdit*>("edtCardNo");
        QTest::mouseClick(cardNo, Qt::LeftButton);
        QTest::keyClicks(cardNo, "S001");
        QTRY_VERIFY(account->isEnabled());
        QTest::mouseClick(account, Qt::LeftButton);
        auto* window = screen.findChild<TfrmStudentAccount*>();
        QVERIFY(window);
        QVERIFY(window->isWindow());
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->cardNo(), QString("S001"));
        window->close();
        dialogs.choiceAnswers.enqueue(DialogHandler::Choice::No); // drop the chosen student
        QTest::keyClick(cardNo, Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!account->isEnabled());
    }
};

QTEST_MAIN(TestTfrmRefund)
#include "tst_tfrmrefund.moc"
