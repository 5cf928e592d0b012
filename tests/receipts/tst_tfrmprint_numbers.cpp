// The receipt screen's number box beside other desks (or a second copy of the program on the
// same local file) and over midnight: the number a receipt is stored under is the one told.
#include "../tools/ReceiptWriterProcess.h"
#include "TestSupport.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ui/TfrmPrint.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {
constexpr int kWriterTimeoutMs = 60000;

void exec(const QString& sql) {
    QVERIFY2(ExecSql(sql), qPrintable(sql));
}

// The receipt writer's student (S001) and the clerk's, with one course item.
void seedMasterData() {
    exec(" insert into tb_School(ID, Name) values(1, '实验中学') ");
    exec(" insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, StudentName)"
         " values(1, 1, 'S001', '张小花') ");
    exec(" insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, StudentName)"
         " values(1, 1, 'S002', '李大壮') ");
    exec(" insert into tb_Product(Code, Name, Unit, Price, Remark)"
         " values('SX', '数学提高班', '期', 1500, '学费') ");
}

void writeRule(bool preDate, const QString& beginNum) {
    WriteIniString("Main", "ReceiptNOPreCustom", "", kConfigIni);
    WriteIniString("Main", "ReceiptNOPreDate", preDate ? "-1" : "0", kConfigIni);
    WriteIniString("Main", "ReceiptNOBeginNum", beginNum, kConfigIni);
}

QString counterOf(const QString& prefix) {
    AdoQuery q;
    GetQuery(q, "select RunningNumber from tb_ReceiptNOCounter where Prefix = ?",
             QVariantList{prefix});
    return q.RecordCount() == 1 ? q.value(0, 0).toString() : QString("none");
}
} // namespace

class TestTfrmPrintNumbers : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAppFolder> app_;
    std::unique_ptr<DialogRecorder> dialogs_;
    std::unique_ptr<TfrmPrint> screen_;

    template <typename T> T* w(const char* name) {
        T* widget = screen_->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QString box() { return w<QLineEdit>("edtReceiptNO")->text(); }
    QString message() { return w<QLabel>("lblMsg")->text(); }
    QString selectedNumber() {
        QTableView* list = w<QTableView>("sgList");
        return list->model()->index(list->currentIndex().row(), 1).data().toString();
    }

    void openScreen() {
        screen_ = std::make_unique<TfrmPrint>();
        screen_->resize(1280, 900);
        screen_->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen_.get()));
    }

    // A receipt for the second student with one course item, stored by a click on 添加收据.
    void composeAndStore() {
        w<QLineEdit>("edtCardNo")->setText("S002");
        auto* grid = w<QTableWidget>("sgAdd");
        auto* picker = w<QTableView>("sgSelectProduct");
        const QRect item = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, item.center());
        const QRect first = picker->visualRect(picker->model()->index(0, 2));
        QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseClick(w<QPushButton>("btnAdd"), Qt::LeftButton);
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->lastText()));
    }

    // Another desk (or a second copy on the same local file) stores `count` receipts.
    void otherDeskStores(int count) {
        QProcess writer;
        startReceiptWriter(writer, app_->appDir(), count);
        QVERIFY(writer.waitForFinished(kWriterTimeoutMs));
        QVERIFY2(writer.exitCode() == 0, qPrintable(writerFailure(writer)));
    }

    // The message-line timer's tick, as a second passing would give it.
    void tick() {
        QVERIFY(QMetaObject::invokeMethod(w<QTimer>("tmrAutoHideMsg"), "timeout"));
    }

private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        keepTemporaryFoldersInMemory();
    }
    void init() {
        app_ = std::make_unique<TestAppFolder>();
        dialogs_ = std::make_unique<DialogRecorder>();
        seedMasterData();
    }
    void cleanup() {
        screen_.reset();
        dialogs_.reset();
        app_.reset();
        Clock::setFixed({});
    }

    // The box shows 0000002; another desk stores it first. The clerk's receipt is stored as
    // 0000003, the message line says so and the list selects it.
    void numberTakenByAnotherDeskIsTold() {
        writeRule(false, "0000001");
        otherDeskStores(1);
        openScreen();
        QCOMPARE(box(), QString("0000002"));
        otherDeskStores(1);
        composeAndStore();
        QCOMPARE(message(), QString("提示: 收据已保存为 0000003（0000002 已被其他收费台使用）"));
        QTRY_COMPARE(selectedNumber(), QString("0000003"));
        QCOMPARE(box(), QString("0000004"));
        if (const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR"); !dir.isEmpty())
            screen_->grab().save(dir + "/number_taken_message.png");
        // Stored under the number the box showed: nothing to tell.
        for (int second = 0; second < 5; ++second)
            tick();
        QCOMPARE(message(), QString("提示:"));
        composeAndStore();
        QTRY_COMPARE(selectedNumber(), QString("0000004"));
        QCOMPARE(message(), QString("提示:"));
    }

    // A screen open over midnight, date prefix on: the box follows the new day at the next
    // tick; a store before that tick takes the new day's number and says so.
    void screenOpenOverMidnight() {
        writeRule(true, "0001");
        const bool server = TestEngine::usesServer();
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 58)));
        openScreen();
        QCOMPARE(box(), QString("2612130001"));
        composeAndStore();
        QCOMPARE(selectedNumber(), QString("2612130001"));
        QCOMPARE(box(), QString("2612130002"));

        // Stored before the box noticed the new day.
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1)));
        composeAndStore();
        const QString first = server ? "2612140001" : "2612140002";
        QCOMPARE(selectedNumber(), first);
        QCOMPARE(message(),
                 QString("提示: 收据已保存为 %1（已到新的一天，编号改用今天的日期）").arg(first));
        QCOMPARE(box(), server ? QString("2612140002") : QString("2612140003"));
        if (server) {
            QCOMPARE(counterOf("261213"), QString("0002"));
            QCOMPARE(counterOf("261214"), QString("0002"));
        }

        // The next midnight passes while the screen waits: the box follows at the next tick.
        Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 1)));
        tick();
        QCOMPARE(box(), server ? QString("2612150001") : QString("2612150003"));
        composeAndStore();
        QCOMPARE(selectedNumber(), server ? QString("2612150001") : QString("2612150003"));
    }
};

QTEST_MAIN(TestTfrmPrintNumbers)
#include "tst_tfrmprint_numbers.moc"
