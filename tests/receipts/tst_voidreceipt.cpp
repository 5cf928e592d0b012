// Voiding a receipt: who may, what it keeps, what it refuses, and where it
// shows (list, statistics, printed pages, restored backups).
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "audit/AuditLog.h"
#include "maintenance/DatabaseMaintenance.h"
#include "receipts/Money.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/ReceiptStore.h"
#include "receipts/SearchFileHelper.h"
#include "receipts/ui/TfrmPrint.h"
#include "report/ReportRenderer.h"
#include "stats/StatResults.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DbEngine.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Inserts a school and a student with card S001 under the newest school ID; store() always uses
// that card, so each test calls this before storing receipts.
void addStudent() {
    QVERIFY(ExecSql(" insert into tb_School(Name) values('第一中学') "));
    QVERIFY(ExecSql(" insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, StudentName) "
                    " values((select max(ID) from tb_School), 2, 'S001', '张三') "));
}

// Stores a receipt of one line (quantity x price) under the number; its key.
ReceiptKey store(const QString& number, const QString& price, const QString& product = "钢琴课") {
    // Date, card, payment type and cashier are fixed, so only the number, price and product differ
    // between receipts.
    ReceiptDraft d;
    d.receiptNO = number;
    d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(10, 0));
    d.cardNo = "S001";
    d.payType = "现金";
    d.cashier = "出纳丙";
    // The line amount and the total are both the price passed through cents, e.g. "7.5" becomes
    // the figure text of 750 cents, so the total always equals the single line.
    const QString amount = FigureText(ParseMoney(price).cents);
    d.lines = {{product, "课时", "1", price, amount, "学费"}};
    d.totalMoney = amount;
    const StoreResult r = StoreNewReceipt(d);
    // A failed store yields a default-constructed key, which the later voids and compares then act
    // on.
    return r.stored ? ReceiptKey{r.id, r.receiptNO} : ReceiptKey{};
}

// Returns -1 when no row, or more than one row, has the number, so a deleted receipt is told apart
// from one that is not voided (0).
int voidedFlag(const QString& number) {
    AdoQuery q;
    GetQuery(q, "select Voided from tb_ReceiptMain where ReceiptNO = ?", QVariantList{number});
    return q.RecordCount() == 1 ? q.value(0, 0).toInt() : -1;
}

// Unlike voidedFlag, this does not check the row count and reads the first row as it comes.
QString voidReason(const QString& number) {
    AdoQuery q;
    GetQuery(q, "select VoidReason from tb_ReceiptMain where ReceiptNO = ?", QVariantList{number});
    return q.value(0, 0).toString();
}

// An empty condition set: the statistics run over every stored receipt.
StatConditionValues noConditions() {
    return {};
}

// Red pixels of the first page of the receipt printed with the first delivered template.
int redPixels(const QString& number, QImage* page = nullptr) {
    // Returns -1 when the document cannot be prepared, so callers check for >= 0 before comparing
    // counts.
    report::ReportDocument document;
    QString error;
    if (!PrepareReceiptDocument(number, TemplateNames().value(0), document, &error))
        return -1;
    const QImage image = report::RenderPageImage(document, 0, 60);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only strongly red pixels count: a high red channel with low green and blue.
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110)
                ++red;
        }
    // The page image is copied out only when the caller asks, for saving screenshots.
    if (page)
        *page = image;
    return red;
}

} // namespace

// Each test builds its own TestAppFolder and DialogRecorder, and cleanup clears the Session after
// every test so a role set in one test never carries into the next.
class TestVoidReceipt : public QObject {
    Q_OBJECT
private slots:
    // The whole case is skipped without the test server, and one application font is set for every
    // rendered page and screenshot.
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    }
    void cleanup() { Session::clear(); }

    // Whoever may change receipts may void them; only administrators undo a void.
    void rights_data() {
        // Each row gives a role and whether it may void and whether it may undo a void.
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("mayVoid");
        QTest::addColumn<bool>("mayUndo");
        QTest::newRow("administrator") << Permissions::kAdministrator << true << true;
        QTest::newRow("clerk") << Permissions::kOrdinaryUser << false << false;
        QTest::newRow("nobody logged in") << QString() << false << false;
    }
    void rights() {
        QFETCH(QString, role);
        QFETCH(bool, mayVoid);
        QFETCH(bool, mayUndo);
        // The right to void is required to be the same as the right to edit receipts.
        QCOMPARE(Permissions::CanVoidReceipt(role), Permissions::CanEditReceipt(role));
        QCOMPARE(Permissions::CanVoidReceipt(role), mayVoid);
        QCOMPARE(Permissions::CanUndoVoidReceipt(role), mayUndo);

        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey key = store("R1", "100");
        // The void is tried as the role under test; the refusal text is checked only when it is
        // refused.
        Session::set("someone", role);
        QCOMPARE(VoidReceipt(key, "开错了"), mayVoid);
        QCOMPARE(voidedFlag("R1"), mayVoid ? 1 : 0);
        if (!mayVoid)
            QCOMPARE(dialogs.lastText(), QString("作废收据需要管理员权限，请用管理员账号登录。"));
        // For roles that could not void, an administrator voids it here, so the undo below always
        // acts on a voided receipt.
        Session::set("admin", Permissions::kAdministrator);
        // Short-circuit: the administrator's void runs only when the role under test could not
        // void.
        QVERIFY(mayVoid || VoidReceipt(key, "开错了"));
        Session::set("someone", role);
        QCOMPARE(UndoVoidReceipt(key, "误操作"), mayUndo);
        QCOMPARE(voidedFlag("R1"), mayUndo ? 0 : 1);
    }

    void voidKeepsTheReceiptAndItsReason() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        Session::set("admin", Permissions::kAdministrator);
        const ReceiptKey key = store("R1", "100");
        // A null reason and a whitespace-only reason get the same refusal, and the flag stays 0.
        for (const QString& blank : {QString(), QString("  \t ")}) {
            QVERIFY(!VoidReceipt(key, blank));
            QCOMPARE(dialogs.lastText(), QString("请填写作废原因！"));
        }
        QCOMPARE(voidedFlag("R1"), 0);
        // The reason is stored trimmed: "  学生退费 " is stored as "学生退费".
        QVERIFY(VoidReceipt(key, "  学生退费 "));
        QCOMPARE(voidedFlag("R1"), 1);
        QCOMPARE(voidReason("R1"), QString("学生退费"));
        // A second void of a voided receipt is refused with its own message.
        QVERIFY(!VoidReceipt(key, "再来一次"));
        QCOMPARE(dialogs.lastText(), QString("收据（单号: R1）已经作废。"));
        // Number and lines stay; the list still shows it, with its status.
        ReceiptListModel model;
        // The voided receipt stays in the list as its one row, with the same key.
        QCOMPARE(model.load(ReceiptListRange::All), 1);
        QCOMPARE(model.keyAt(0), key);
        QCOMPARE(model.textAt(0, ReceiptListModel::ColStatus), QString("已作废"));
        QVERIFY(model.isVoidedAt(0));
        // Column 1 of a voided row carries a struck-through font and a foreground colour.
        QVERIFY(model.data(model.index(0, 1), Qt::FontRole).value<QFont>().strikeOut());
        QVERIFY(model.data(model.index(0, 1), Qt::ForegroundRole).isValid());
        QCOMPARE(ReadStoredReceipt(key)->draft.lines.size(), 1);

        // An undo needs a non-blank reason too.
        QVERIFY(!UndoVoidReceipt(key, " "));
        QCOMPARE(dialogs.lastText(), QString("请填写恢复原因！"));
        QVERIFY(UndoVoidReceipt(key, "退费取消"));
        QCOMPARE(voidedFlag("R1"), 0);
        // The undo reason replaces the void reason in VoidReason instead of clearing it.
        QCOMPARE(voidReason("R1"), QString("退费取消"));
        QVERIFY(!UndoVoidReceipt(key, "退费取消"));
        QCOMPARE(dialogs.lastText(), QString("收据（单号: R1）没有作废，无需恢复。"));
        model.load(ReceiptListRange::All);
        // After the undo the status text is empty and no font role is given.
        QCOMPARE(model.textAt(0, ReceiptListModel::ColStatus), QString());
        QVERIFY(!model.data(model.index(0, 1), Qt::FontRole).isValid());
    }

    void voidedReceiptCannotBeChanged() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        Session::set("admin", Permissions::kAdministrator);
        const ReceiptKey key = store("R1", "100");
        // Loaded before the void, to show that a draft already open cannot be stored once the
        // receipt is voided.
        const auto loaded = LoadReceiptForEditing(key); // loaded before the void
        QVERIFY(loaded);
        QVERIFY(VoidReceipt(key, "开错了"));
        const QString refusal = "收据（单号: R1）已作废，不能修改！\r\r"
                                "需要修改时请由管理员先恢复该收据。";
        // After the void both loading for editing and storing the old draft are refused with the
        // same text.
        QVERIFY(!LoadReceiptForEditing(key));
        QCOMPARE(dialogs.lastText(), refusal);
        ReceiptDraft changed = loaded->draft;
        changed.remark = "改过";
        QVERIFY(!StoreEditedReceipt(EditingReceipt{key}, changed).stored);
        QCOMPARE(dialogs.lastText(), refusal);
        const auto stored = ReadStoredReceipt(key); // same ID: not rewritten
        QVERIFY(stored && stored->voided);
        QCOMPARE(stored->draft.remark, QString());
        // Restored, it can be changed again.
        QVERIFY(UndoVoidReceipt(key, "开对了"));
        QVERIFY(StoreEditedReceipt(EditingReceipt{key}, changed).stored);
    }

    // The list's key (ID and number) no longer names a stored receipt: changed or deleted by
    // another desk meanwhile.
    void staleVoidIsRefused() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        Session::set("admin", Permissions::kAdministrator);
        const ReceiptKey first = store("R1", "100");
        const ReceiptKey second = store("R2", "50");
        // Storing this edit stands for another desk: afterwards the key taken before it no longer
        // names a stored receipt, as the refused void below shows.
        auto loaded = ReadStoredReceipt(first);
        loaded->draft.remark = "另一台电脑改过";
        QVERIFY(StoreEditedReceipt(EditingReceipt{first}, loaded->draft).stored);
        QVERIFY(!VoidReceipt(first, "开错了"));
        QCOMPARE(dialogs.lastText(), QString("收据（单号: R1）已被修改或删除，没有作废！\r\r"
                                             "请刷新收据列表后再试。"));
        QCOMPARE(voidedFlag("R1"), 0);
        // R2 is voided, then deleted; undoing it with the old key is refused with the "not
        // restored" message.
        QVERIFY(VoidReceipt(second, "开错了"));
        QVERIFY(DeleteSelectedReceipt(second));
        QVERIFY(!UndoVoidReceipt(second, "误删"));
        QVERIFY(dialogs.lastText().startsWith("收据（单号: R2）已被修改或删除，没有恢复！"));
    }

    // Voided receipts count in no total of either statistics; they are listed apart.
    void statisticsLeaveVoidedReceiptsOut() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        Session::set("admin", Permissions::kAdministrator);
        // Three receipts of 100, 40 and 7.5 with R2 voided, so every total expected is 100 + 7.5 =
        // 107.5.
        store("R1", "100", "钢琴课");
        const ReceiptKey voided = store("R2", "40", "钢琴课");
        store("R3", "7.5", "乐理");
        QVERIFY(VoidReceipt(voided, "重复开票"));

        AdoQuery receipts;
        QVERIFY(RunStatStatement(ReceiptStatStatementLines(noConditions()), receipts));
        QStringList numbers;
        double total = 0;
        for (receipts.First(); !receipts.Eof(); receipts.Next()) {
            numbers << receipts.AsString("ReceiptNO");
            total += receipts.AsFloat("TotalMoney");
        }
        // Sorted so the check does not depend on the statement's row order.
        numbers.sort();
        QCOMPARE(numbers, (QStringList{"R1", "R3"}));
        QCOMPARE(total, 107.5);

        AdoQuery sales;
        QVERIFY(RunStatStatement(SaleStatStatementLines(noConditions()), sales));
        double salesTotal = 0;
        for (sales.First(); !sales.Eof(); sales.Next()) {
            salesTotal += sales.AsFloat("SubTotal");
            // Only R1's piano line counts, since R2 with the same product is voided.
            if (sales.AsString("Product") == "钢琴课")
                QCOMPARE(sales.AsFloat("TotalNum"), 1.0);
        }
        QCOMPARE(salesTotal, 107.5);

        const VoidedReceipts apart = ReadVoidedReceipts(noConditions());
        QCOMPARE(apart.numbers, QStringList{"R2"});
        QCOMPARE(apart.reasons, QStringList{"重复开票"});
        QCOMPARE(VoidedReceiptsNote(apart), QString("    已作废 1 张（不计入合计）: R2"));
        QCOMPARE(VoidedReceiptsList(apart), QString("R2  作废原因: 重复开票"));
        // The conditions select the voided receipts too.
        StatConditionValues other;
        other.setTicked(StatCondition::ReceiptNO, true);
        other.receiptNO = "R1";
        QVERIFY(ReadVoidedReceipts(other).numbers.isEmpty());
        QCOMPARE(VoidedReceiptsNote(ReadVoidedReceipts(other)), QString());
        // The statistics raise no dialog at all.
        QVERIFY(dialogs.messages.isEmpty());
    }

    void voidedReceiptPrintsTheMark() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        Session::set("admin", Permissions::kAdministrator);
        const ReceiptKey key = store("R1", "100");
        // Red pixel count before voiding, as the template may already print red.
        const int before = redPixels("R1");
        QVERIFY(before >= 0);
        QVERIFY(VoidReceipt(key, "开错了"));
        QImage page;
        const int after = redPixels("R1", &page);
        // The voided print must add more than 2000 red pixels; the failure message shows both
        // counts.
        QVERIFY2(after > before + 2000, qPrintable(QString("%1 -> %2").arg(before).arg(after)));
        // Only when the environment variable is set are the page and a PDF saved for inspection.
        const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            page.save(QDir(dir).filePath("voided-receipt.png"));
            QString error;
            QVERIFY2(RenderReceiptToPdf("R1", TemplateNames().value(0),
                                        QDir(dir).filePath("voided-receipt.pdf"), &error),
                     qPrintable(error));
        }
    }

    // The receipt screen: the button and the menu void the selected receipt after asking for
    // the reason; the list shows it struck through.
    void screenVoidsTheSelectedReceipt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        Session::set("admin", Permissions::kAdministrator);
        store("0000001", "180");
        store("0000002", "960");
        store("0000003", "85.5");
        // The window is sized, shown and exposed before the splitter sizes are set and the list is
        // loaded.
        TfrmPrint screen;
        screen.resize(1440, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.findChild<QSplitter*>("splAddList")->setSizes({250, 450});
        screen.LoadReceiptList();
        auto* list = screen.findChild<QTableView*>("sgList");
        QVERIFY(list);
        // Row 1 is the second stored receipt.
        list->setCurrentIndex(list->model()->index(1, 1)); // 0000002
        // Only an empty answer is queued: the reason is asked again with the warning prefixed, and
        // that second question ends the void without storing.
        dialogs.textAnswers.enqueue(QString());            // no reason: asked again, saying so
        screen.findChild<QPushButton*>("btnVoidReceipt")->click();
        QCOMPARE(dialogs.textQuestions.size(), 2);
        QCOMPARE(dialogs.textQuestions.last(),
                 QString("请填写作废原因！\n作废收据 0000002 的原因（必填）:"));
        QCOMPARE(voidedFlag("0000002"), 0); // cancelled then
        dialogs.textQuestions.clear();
        dialogs.textAnswers.enqueue("学生退费");
        screen.findChild<QPushButton*>("btnVoidReceipt")->click();
        QCOMPARE(voidedFlag("0000002"), 1);
        // With an answer given, the reason is asked exactly once.
        QCOMPARE(dialogs.textQuestions, QStringList{"作废收据 0000002 的原因（必填）:"});
        QCOMPARE(list->model()
                     ->index(list->currentIndex().row(), ReceiptListModel::ColStatus)
                     .data()
                     .toString(),
                 QString("已作废"));
        // The selection moves off so the screenshot shows the voided row as drawn unselected.
        list->setCurrentIndex(list->model()->index(0, 1)); // the voided row drawn unselected
        QTest::qWait(20);
        const QString dir = qEnvironmentVariable("RECEIPT_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(screen.grab().save(QDir(dir).filePath("receipt-list-voided.png")));
        }
        // A clerk may not undo; the menu's "恢复收据" undoes it for an administrator.
        list->setCurrentIndex(list->model()->index(1, 1));
        auto* undo = screen.findChild<QAction*>("miUndoVoidReceipt");
        QVERIFY(undo);
        // A clerk's undo is refused with the UndoVoidReceipt refusal text and the flag stays 1.
        Session::set("clerk", Permissions::kOrdinaryUser);
        undo->trigger();
        QCOMPARE(dialogs.lastText(), Permissions::RefusalText(Permissions::Right::UndoVoidReceipt));
        QCOMPARE(voidedFlag("0000002"), 1);
        Session::set("admin", Permissions::kAdministrator);
        // The administrator's undo asks for a reason, answered from the queue.
        dialogs.textAnswers.enqueue("误操作");
        undo->trigger();
        QCOMPARE(voidedFlag("0000002"), 0);
    }

    // A backup taken before receipts could be voided, counted their prints and kept an audit
    // trail restores, with every receipt not voided and the log table in place.
    void backupWithoutVoidColumnsRestores() {
        // Skipped unless the engine uses a local file, since the backup is changed with SQLite
        // directly.
        TestAppFolder app; // chooses the engine
        if (!DbEngine::usesLocalFile())
            QSKIP("restoring a local database file");
        DialogRecorder dialogs;
        addStudent();
        Session::set("admin", Permissions::kAdministrator);
        store("R1", "100");
        const QString old = app.appDir() + "/old.bak";
        // The database holding R1 is copied, then the void and print-count columns and the audit
        // table are dropped to build an older backup.
        QVERIFY(QFile::copy(AppPaths::databaseFile(), old));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(old).constData(), &db), SQLITE_OK);
        for (const char* sql :
             {"alter table tb_ReceiptMain drop column VoidReason",
              "alter table tb_ReceiptMain drop column Voided",
              "alter table tb_ReceiptMain drop column PrintCount", "drop table tb_AuditLog"})
            QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        // R2 exists only in the current database, so after the restore the list must hold just R1.
        store("R2", "50");

        QString why;
        // After replacing the file, the list loads and R1 reads as not voided, so the dropped
        // columns are back.
        QVERIFY2(ReplaceDatabaseFile(old, &why), qPrintable(why));
        ReceiptListModel model;
        QCOMPARE(model.load(ReceiptListRange::All), 1);
        QCOMPARE(voidedFlag("R1"), 0);
        // Voiding after the restore works and leaves at least one audit row, so the audit table is
        // back as well.
        QVERIFY(VoidReceipt(model.keyAt(0), "开错了"));
        QCOMPARE(voidedFlag("R1"), 1);
        AuditLog::Filter all;
        AdoQuery log;
        QVERIFY(AuditLog::Query(all, log));
        QVERIFY(log.RecordCount() >= 1);
    }
};

QTEST_MAIN(TestVoidReceipt)
#include "tst_voidreceipt.moc"
