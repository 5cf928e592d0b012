// Refunds against stored receipts: what a line may still give back, storing and voiding
// refunds, the receipt they stand on, refund numbers, and two desks (or a killed one) refunding
// the same line.
#include "../tools/ReceiptWriterProcess.h"
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptStore.h"
#include "receipts/RefundStore.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

namespace {

constexpr int kWaitMs = 60000;

// Inserts one school and one student with card number S001; storeReceipt puts that card number on
// every receipt, and the partial-refund test reads the student's name back through ReadRefundable.
void addStudent() {
    QVERIFY(ExecSql(" insert into tb_School(Name) values('第一中学') "));
    QVERIFY(ExecSql(" insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, StudentName) "
                    " values((select max(ID) from tb_School), 2, 'S001', '张三') "));
}

// The amount is taken from MultiplyMoney rather than typed in, so each line's amount matches
// quantity times price exactly as the receipt screen works it out; for example "5" and "60" give
// 30000 cents.
ReceiptLine receiptLine(const QString& product, const QString& quantity, const QString& price) {
    return {product, "课时", quantity, price, FigureText(MultiplyMoney(quantity, price).cents),
            "学费"};
}

// Three lines: 英语 5 × 60 = 300, 数学 2 × 100 = 200, 钢琴 1 × 150 = 150.
ReceiptKey storeReceipt(const QString& number,
                        const QVector<ReceiptLine>& lines = {receiptLine("英语", "5", "60"),
                                                             receiptLine("数学", "2", "100"),
                                                             receiptLine("钢琴", "1", "150")}) {
    // The card number, accountant and cashier set here come back on the refund header, which
    // copies them from the receipt it stands on.
    ReceiptDraft d;
    d.receiptNO = number;
    d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(10, 0));
    d.cardNo = "S001";
    d.payType = "微信";
    d.accountant = "会计甲";
    d.cashier = "出纳丙";
    // The header total is summed from the line amounts so it always agrees with them; for the
    // default lines that is 30000 + 20000 + 15000 = 65000 cents.
    qint64 total = 0;
    for (const ReceiptLine& l : lines)
        total += ParseMoney(l.amount).cents;
    d.lines = lines;
    d.totalMoney = FigureText(total);
    const StoreResult r = StoreNewReceipt(d);
    // A failed store yields a default key, which callers catch with isValid().
    return r.stored ? ReceiptKey{r.id, r.receiptNO} : ReceiptKey{};
}

RefundLineRequest byQuantity(int line, const QString& quantity) {
    RefundLineRequest r;
    r.lineIndex = line;
    r.by = RefundLineRequest::By::Quantity;
    r.quantityHundredths = ParseMoney(quantity).cents;
    return r;
}

// Parses the amount to cents, so "180.01" becomes 18001.
RefundLineRequest byAmount(int line, const QString& amount) {
    RefundLineRequest r;
    r.lineIndex = line;
    r.by = RefundLineRequest::By::Amount;
    r.amountCents = ParseMoney(amount).cents;
    return r;
}

// The payment type 现金 and the default reason are what the header checks in the partial-refund test
// expect.
RefundRequest request(const ReceiptKey& receipt, const QVector<RefundLineRequest>& lines,
                      const QString& reason = "学生退课") {
    return {receipt, lines, "现金", reason};
}

// Returns the first column of the first row, or -1 when the query does not open, so a broken query
// can never pass as a count of zero.
int count(const QString& sql, const QVariantList& binds = {}) {
    AdoQuery q;
    GetQuery(q, sql, binds);
    return q.isOpen() ? q.value(0, 0).toInt() : -1;
}

int refundCount() {
    return count("select count(*) from tb_Refund");
}

// The refundable cents of each line, in line order.
QList<qint64> refundable(const ReceiptKey& key) {
    const RefundableRead read = ReadRefundable(key);
    QList<qint64> cents;
    if (read.receipt)
        for (const RefundableLine& line : read.receipt->lines)
            cents << line.refundableCents();
    return cents;
}

// Takes the newest matching log row by ID. "no row" makes a missing log entry fail the callers'
// contains checks and shows up as readable text in the failure message.
QString lastLogDetail(const QString& action, const QString& target) {
    AdoQuery q;
    GetQuery(q, "select Detail from tb_AuditLog where Action = ? and Target = ? order by ID desc",
             QVariantList{action, target});
    return q.RecordCount() > 0 ? q.value(0, 0).toString() : QString("no row");
}

// Writes the rule directly. SaveRefundNumberRule, by contrast, can refuse a rule with Overlaps or
// NumberTaken, as the rule tests show.
void setRefundRule(const QString& preCustom, bool preDate, const QString& beginNum) {
    QVERIFY(WriteRefundNumberRule({preCustom, preDate, beginNum}));
}

// Run before every test, because storing and voiding refunds need the administrator role (see
// onlyWhoMayVoidReceiptsMayRefund).
void loginAsAdministrator() {
    Session::set("admin", Permissions::kAdministrator);
    AuditLog::SetUserName("admin");
}

// Starts refund_writer from the test binary's folder with the app folder, the receipt's id and
// number, a refund count and cents per refund. The kill test passes a count of 0 and still expects
// the writer to be running when killed, since it checks for a crash exit.
void startRefundWriter(QProcess& process, const QString& appDir, const ReceiptKey& key, int count,
                       qint64 cents) {
    process.setProgram(QCoreApplication::applicationDirPath() + "/refund_writer");
    process.setArguments({appDir, QString::number(key.id), key.receiptNO, QString::number(count),
                          QString::number(cents)});
    process.start();
}

// Every refund has its lines and their sum is its total; no line lacks its header; no number is
// held twice, by refunds or by a refund and a receipt.
QStringList refundFaults() {
    // Each check collects the values its query returns; an empty list means the stored refunds are
    // consistent.
    QStringList faults;
    // Reports at most the first ten offending values of a check, so a large failure stays
    // readable.
    const auto report = [&faults](const QString& what, const QString& sql) {
        const QStringList found = firstColumn(sql);
        if (!found.isEmpty())
            faults << what + found.mid(0, 10).join(u' ');
    };
    // The 0.005 tolerance allows for TotalMoney being read back as a decimal figure. coalesce
    // makes a refund with no lines count as a sum of 0, so it is reported whenever its total is
    // not zero.
    report("refunds whose total is not their lines' sum: ",
           "select r.RefundNO from tb_Refund r where abs(r.TotalMoney - coalesce((select "
           "sum(d.SubTotal) from tb_RefundDetail d where d.RefundID = r.ID), 0)) > 0.005");
    report("lines without their refund: ",
           "select d.ID from tb_RefundDetail d where not exists "
           "(select 1 from tb_Refund r where r.ID = d.RefundID)");
    // A refund with no 退费 log row under its number breaks the rule that the refund and its log row
    // are stored together.
    report("refunds without their log row: ",
           "select r.RefundNO from tb_Refund r where not exists (select 1 from tb_AuditLog a "
           "where a.Action = '退费' and a.Target = r.RefundNO)");
    report("refund numbers held by receipts: ",
           "select r.RefundNO from tb_Refund r, tb_ReceiptMain m where m.ReceiptNO = r.RefundNO");
    return faults;
}

} // namespace

// Each test opens its own TestAppFolder and DialogRecorder. Tests that expect TF0001 as their
// first refund number rely on starting with no refunds stored. Dialog texts are read back from the
// recorder instead of being shown.
class TestRefundStore : public QObject {
    Q_OBJECT
private slots:
    // The whole case is skipped when no test server is available.
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        keepTemporaryFoldersInMemory();
    }
    void init() { loginAsAdministrator(); }
    // Clears the role and audit user, so a role set inside one test (the clerk in the permission
    // test) cannot carry over to the next.
    void cleanup() {
        Session::clear();
        AuditLog::SetUserName(QString());
    }

    void partialRefundStoresTheLineAmounts() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey receipt = storeReceipt("0000012");
        QVERIFY(receipt.isValid());

        // Two lessons of 英语 at 60 each: 2 × 6000 = 12000 cents.
        const RefundResult r = StoreRefund(request(receipt, {byQuantity(1, "2")}));
        QVERIFY2(r.stored, qPrintable(dialogs.lastText()));
        QVERIFY(dialogs.messages.isEmpty());
        // TF0001 is the first number under the refund rule these tests start from.
        QCOMPARE(r.refundNO, QString("TF0001"));
        QCOMPARE(r.totalCents, 12000);

        AdoQuery header;
        GetQuery(header,
                 "select RefundNO, ReceiptID, ReceiptNO, CardNo, PayType, Accountant, Cashier, "
                 "UserName, Reason, TotalMoney, TotalMoneyBig, Voided, RefundDate from tb_Refund");
        QCOMPARE(header.RecordCount(), 1);
        QCOMPARE(header.value(0, 0).toString(), QString("TF0001"));
        QCOMPARE(header.value(0, 1).toLongLong(), receipt.id);
        QCOMPARE(header.value(0, 2).toString(), QString("0000012"));
        QCOMPARE(header.value(0, 3).toString(), QString("S001"));
        QCOMPARE(header.value(0, 4).toString(), QString("现金"));
        QCOMPARE(header.value(0, 5).toString(), QString("会计甲"));
        QCOMPARE(header.value(0, 6).toString(), QString("出纳丙"));
        QCOMPARE(header.value(0, 7).toString(), QString("admin"));
        QCOMPARE(header.value(0, 8).toString(), QString("学生退课"));
        // TotalMoney is read back as 120.0 yuan, and TotalMoneyBig must equal the capital-letter
        // form of the same 12000 cents.
        QCOMPARE(header.value(0, 9).toDouble(), 120.0);
        QCOMPARE(header.value(0, 10).toString(), MoneyToCapitalCents(12000));
        QCOMPARE(header.value(0, 11).toInt(), 0);
        // RefundDate must parse as text in the yyyy-MM-dd HH:mm:ss form.
        QVERIFY(QDateTime::fromString(header.value(0, 12).toString(), "yyyy-MM-dd HH:mm:ss")
                    .isValid());

        const std::optional<StoredRefund> stored = ReadStoredRefund(r.key());
        QVERIFY(stored);
        QCOMPARE(stored->lines.size(), 1);
        QCOMPARE(stored->lines[0].lineIndex, 1);
        QCOMPARE(stored->lines[0].product, QString("英语"));
        QCOMPARE(stored->lines[0].priceCents, 6000);
        // The quantity is kept in hundredths: 200 means 2.00 lessons.
        QCOMPARE(stored->lines[0].quantityHundredths, std::optional<qint64>(200));
        QCOMPARE(stored->lines[0].amountCents, 12000);

        // Only the refunded line gives back less; the others are untouched.
        const RefundableRead read = ReadRefundable(receipt);
        QVERIFY(read.receipt);
        QCOMPARE(read.receipt->studentName, QString("张三"));
        QCOMPARE(read.receipt->lines[0].paidCents, 30000);
        QCOMPARE(read.receipt->lines[0].refundedCents, 12000);
        // Only the first line changes: 30000 − 12000 = 18000 cents, while lines two and three keep
        // their full 20000 and 15000.
        QCOMPARE(refundable(receipt), (QList<qint64>{18000, 20000, 15000}));
        QCOMPARE(StandingRefundsOf(receipt.id), QStringList{"TF0001"});

        // An amount refunded instead of a quantity keeps no quantity.
        const RefundResult second = StoreRefund(request(receipt, {byAmount(3, "50")}));
        QVERIFY(second.stored);
        QCOMPARE(second.refundNO, QString("TF0002"));
        QCOMPARE(ReadStoredRefund(second.key())->lines[0].quantityHundredths, std::nullopt);
        QCOMPARE(refundable(receipt), (QList<qint64>{18000, 20000, 10000}));

        // The log detail has to name the receipt, the line and product, the quantity, the amount
        // and the reason.
        const QString detail = lastLogDetail(RefundAudit::kRefund, "TF0001");
        for (const char* part : {"收据 0000012", "第 1 行（英语）", "数量 2.00", "120.00",
                                 "学生退课"})
            QVERIFY2(detail.contains(QString::fromUtf8(part)), qPrintable(detail));
        QCOMPARE(refundFaults(), QStringList());
    }

    void refundBeyondWhatRemainsIsRefusedWhole() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey receipt = storeReceipt("0000012");
        QVERIFY(StoreRefund(request(receipt, {byQuantity(1, "2")})).stored);

        // One line too many refuses the whole request: the good line is not stored either.
        const RefundResult refused =
            StoreRefund(request(receipt, {byAmount(2, "10"), byAmount(1, "180.01")}));
        QVERIFY(!refused.stored);
        const QString expected = "第 1 行（英语）最多还可退 180.00 元，退费没有保存！";
        QCOMPARE(refused.refusal, expected);
        QCOMPARE(dialogs.lastText(), expected);
        QCOMPARE(refundCount(), 1);
        QCOMPARE(refundable(receipt), (QList<qint64>{18000, 20000, 15000}));
        // A refused request uses up no refund number, so the next one is still TF0002.
        QCOMPARE(GetNewRefundNO(), QString("TF0002"));

        // By quantity: 4 more lessons of 60 are 240, more than is left.
        QVERIFY(!StoreRefund(request(receipt, {byQuantity(1, "4")})).stored);
        QCOMPARE(dialogs.lastText(), expected);

        // Exactly what is left passes, then nothing is left.
        QVERIFY(StoreRefund(request(receipt, {byAmount(1, "180")})).stored);
        QVERIFY(!StoreRefund(request(receipt, {byAmount(1, "0.01")})).stored);
        QCOMPARE(dialogs.lastText(), QString("第 1 行（英语）最多还可退 0.00 元，退费没有保存！"));
        // Only TF0001 and the 180.00 refund are stored; the three refused requests left no rows.
        QCOMPARE(refundCount(), 2);
    }

    void voidingARefundMakesItRefundableAgain() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey receipt = storeReceipt("0000012");
        const RefundResult r = StoreRefund(request(receipt, {byAmount(1, "300")}));
        QVERIFY(r.stored);
        // Refunding the whole 300 leaves 0 on the first line.
        QCOMPARE(refundable(receipt).value(0), 0);

        // A reason of only blanks counts as none. The accepted reason is stored trimmed, as the
        // voidReason check below shows.
        QVERIFY(!VoidRefund(r.key(), "  "));
        QCOMPARE(dialogs.lastText(), QString("请填写作废原因！"));
        QVERIFY(VoidRefund(r.key(), " 退错了 "));
        // Voiding gives the line back its full 30000 cents, and the refund no longer counts as
        // standing.
        QCOMPARE(refundable(receipt).value(0), 30000);
        QCOMPARE(StandingRefundsOf(receipt.id), QStringList());
        const std::optional<StoredRefund> voided = ReadStoredRefund(r.key());
        QVERIFY(voided && voided->voided);
        QCOMPARE(voided->voidReason, QString("退错了"));
        QCOMPARE(voided->lines.size(), 1); // it keeps its number and lines
        QCOMPARE(RefundsOfReceipt(receipt.id).size(), 1);
        const QString detail = lastLogDetail(RefundAudit::kVoidRefund, r.refundNO);
        QVERIFY2(detail.contains("收据 0000012") && detail.contains("300.00") &&
                     detail.contains("退错了"),
                 qPrintable(detail));

        // A refund already voided cannot be voided again.
        QVERIFY(!VoidRefund(r.key(), "再作废"));
        QCOMPARE(dialogs.lastText(), QString("退费单（单号: TF0001）已经作废。"));
        // The key is checked by id as well as number: a wrong id with the right number is refused
        // as no longer existing.
        QVERIFY(!VoidRefund({r.id + 100, r.refundNO}, "别的"));
        QVERIFY(dialogs.lastText().startsWith("退费单（单号: TF0001）已不存在"));

        // The whole line may be refunded again, under a new number.
        const RefundResult again = StoreRefund(request(receipt, {byAmount(1, "300")}));
        QVERIFY(again.stored);
        QCOMPARE(again.refundNO, QString("TF0002"));
    }

    void receiptWithStandingRefundsCannotBeVoidedChangedOrDeleted() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey receipt = storeReceipt("0000012");
        const ReceiptKey other = storeReceipt("0000013");
        const RefundResult first = StoreRefund(request(receipt, {byAmount(1, "10")}));
        const RefundResult second = StoreRefund(request(receipt, {byAmount(2, "10")}));
        QVERIFY(first.stored && second.stored);

        // The standing refunds are named in the message, joined by 、, in number order.
        const auto refusal = [](const QString& action, const QString& refunds) {
            return QString("收据 0000012 已有退费 %1，不能%2；请先作废这些退费").arg(refunds, action);
        };
        QVERIFY(!VoidReceipt(receipt, "收错了"));
        QCOMPARE(dialogs.lastText(), refusal("作废", "TF0001、TF0002"));
        const std::optional<LoadedReceipt> loaded = ReadStoredReceipt(receipt);
        QVERIFY(loaded);
        ReceiptDraft changed = loaded->draft;
        changed.remark = "改过";
        QVERIFY(!StoreEditedReceipt(EditingReceipt{receipt}, changed).stored);
        QCOMPARE(dialogs.lastText(), refusal("修改", "TF0001、TF0002"));
        QVERIFY(!DeleteSelectedReceipt(receipt));
        QCOMPARE(dialogs.lastText(), refusal("删除", "TF0001、TF0002"));
        // A batch delete that includes a receipt with standing refunds is refused as a whole: the
        // other receipt is kept as well.
        QVERIFY(!DeleteReceipts({other, receipt}, true));
        QCOMPARE(dialogs.lastText(), refusal("删除", "TF0001、TF0002"));
        // Both receipts still stand unvoided, with their 3 + 3 = 6 detail lines.
        QCOMPARE(count("select count(*) from tb_ReceiptMain where Voided = 0"), 2);
        QCOMPARE(count("select count(*) from tb_ReceiptDetail"), 6);

        // Only the refunds still standing are named; once none stands the receipt is free.
        QVERIFY(VoidRefund(first.key(), "退错了"));
        QVERIFY(!VoidReceipt(receipt, "收错了"));
        QCOMPARE(dialogs.lastText(), refusal("作废", "TF0002"));
        QVERIFY(VoidRefund(second.key(), "退错了"));
        QVERIFY(VoidReceipt(receipt, "收错了"));

        // A voided receipt takes no refund.
        QVERIFY(!StoreRefund(request(receipt, {byAmount(1, "10")})).stored);
        QCOMPARE(dialogs.lastText(), QString("收据（单号: 0000012）已作废，不能退费。"));
        // ReadRefundable gives the same refusal text as StoreRefund, so the voided receipt can be
        // turned away before any refund is asked for.
        QCOMPARE(ReadRefundable(receipt).refusal, dialogs.lastText());
    }

    void requestRefusals_data() {
        // kind selects which part of the otherwise valid request requestRefusals breaks, and text
        // is the refusal expected for it.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("no line") << 0 << "没有选择要退费的行，退费没有保存！";
        QTest::newRow("line not on the receipt") << 1
                                                 << "收据（单号: 0000012）没有第 4 行，退费没有保存！";
        QTest::newRow("line twice") << 2 << "第 2 行（数学）选了两次，退费没有保存！";
        QTest::newRow("zero amount") << 3 << "第 2 行（数学）的退费金额必须大于 0，退费没有保存！";
        QTest::newRow("negative amount")
            << 4 << "第 2 行（数学）的退费金额必须大于 0，退费没有保存！";
        QTest::newRow("zero quantity")
            << 5 << "第 2 行（数学）的退费数量必须大于 0，退费没有保存！";
        QTest::newRow("no reason") << 6 << "请填写退费原因！";
        // "退课" is two characters, so the NUL put after them is the third character of the reason.
        QTest::newRow("NUL in the reason")
            << 7 << "【退费原因】中第 3 个字符是空字符 (U+0000)，退费没有保存！\r请删去这个字符后再试。";
        QTest::newRow("receipt gone")
            << 8 << "收据（单号: 0000012）已不存在，可能已被修改或删除，不能退费。\r\r请刷新收据列表后再试。";
    }
    void requestRefusals() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        ReceiptKey receipt = storeReceipt("0000012");
        RefundRequest asked = request(receipt, {byAmount(2, "10")});
        switch (kind) {
        case 0: asked.lines.clear(); break;
        case 1: asked.lines = {byAmount(4, "10")}; break;
        case 2: asked.lines = {byAmount(2, "10"), byQuantity(2, "1")}; break;
        case 3: asked.lines = {byAmount(2, "0")}; break;
        case 4: asked.lines = {byAmount(2, "-5")}; break;
        case 5: asked.lines = {byQuantity(2, "0")}; break;
        case 6: asked.reason = " \t"; break;
        case 7: asked.reason = QString("退课") + QChar(0) + "了"; break;
        // Moving the id away from the stored receipt leaves the key pointing at no receipt.
        case 8: asked.receipt.id += 1000; break;
        }
        const RefundResult r = StoreRefund(asked);
        QVERIFY(!r.stored);
        QCOMPARE(dialogs.lastText(), text);
        QCOMPARE(r.refusal, text);
        // Kinds 0 to 5 concern the lines, which RefundRequestRefusal can check against the read
        // receipt. Reason and missing-receipt refusals are only checked by StoreRefund.
        if (kind < 6) { // the dialog's own check before storing says the same
            const RefundableRead read = ReadRefundable(receipt);
            QVERIFY(read.receipt);
            QCOMPARE(RefundRequestRefusal(*read.receipt, asked), text);
        }
        QCOMPARE(refundCount(), 0);
        // A refused request consumes no number, so TF0001 is still next.
        QCOMPARE(GetNewRefundNO(), QString("TF0001"));
    }

    // Lines brought in without their line number are told apart by their order.
    void linesWithoutNumbersAreRefundedApart() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        // Rows inserted by plain SQL with no line-number column, so the store can only tell the
        // two lines apart by the order they were inserted in.
        QVERIFY(ExecSql(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, CardNo, TotalMoney) "
                        " values('IMP1', '2024-03-15 10:00:00', 'S001', 300) "));
        QVERIFY(ExecSql(" insert into tb_ReceiptDetail(ReceiptNO, Product, Price, Num, SubTotal) "
                        " values('IMP1', '英语', 100, 1, 100), ('IMP1', '数学', 200, 1, 200) "));
        AdoQuery id;
        GetQuery(id, "select ID from tb_ReceiptMain where ReceiptNO = 'IMP1'");
        const ReceiptKey receipt{id.value(0, 0).toLongLong(), "IMP1"};
        QVERIFY(StoreRefund(request(receipt, {byAmount(1, "100")})).stored);
        QCOMPARE(refundable(receipt), (QList<qint64>{0, 20000}));
        QVERIFY(!StoreRefund(request(receipt, {byAmount(2, "200.01")})).stored);
        QCOMPARE(dialogs.lastText(), QString("第 2 行（数学）最多还可退 200.00 元，退费没有保存！"));
    }

    void onlyWhoMayVoidReceiptsMayRefund() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey receipt = storeReceipt("0000012");
        const RefundResult stored = StoreRefund(request(receipt, {byAmount(1, "10")}));
        QVERIFY(stored.stored);
        // Both an ordinary user and an empty role are refused, each time with exactly two hint
        // dialogs, one for the refund and one for the void.
        for (const QString& role : {Permissions::kOrdinaryUser, QString()}) {
            Session::set("clerk", role);
            dialogs.clear();
            QVERIFY(!StoreRefund(request(receipt, {byAmount(1, "10")})).stored);
            QVERIFY(!VoidRefund(stored.key(), "退错了"));
            QCOMPARE(dialogs.messages.size(), 2);
            QCOMPARE(dialogs.messages[0].kind, DialogHandler::Kind::Hint);
            QCOMPARE(dialogs.messages[0].text, QString("退费需要管理员权限，请用管理员账号登录。"));
            QCOMPARE(dialogs.messages[1].kind, DialogHandler::Kind::Hint);
            QCOMPARE(dialogs.messages[1].text,
                     QString("作废退费需要管理员权限，请用管理员账号登录。"));
        }
        // Neither role changed anything: only TF0001 remains and it still stands.
        QCOMPARE(refundCount(), 1);
        QCOMPARE(StandingRefundsOf(receipt.id), QStringList{"TF0001"});
    }

    void quantityTimesPriceRoundsToCents_data() {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("whole") << "2" << "60" << qint64(12000);
        // 1.5 × 33.33 = 49.995, so the half cent rounds up to 50.00, which is 5000 cents.
        QTest::newRow("half a cent rounds up") << "1.5" << "33.33" << qint64(5000);
        // 0.33 × 10.01 = 3.3033, so it rounds down to 3.30, which is 330 cents.
        QTest::newRow("below half a cent rounds down") << "0.33" << "10.01" << qint64(330);
        // 1000 × 999999999.99 = 999999999990 yuan, which is 99999999999000 cents and still fits in
        // qint64.
        QTest::newRow("large") << "1000" << "999999999.99" << qint64(99999999999000);
    }
    void quantityTimesPriceRoundsToCents() {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(qint64, cents);
        // Only the price matters for a refund by quantity, so the line is left otherwise empty.
        RefundableLine line;
        line.priceCents = ParseMoney(price).cents;
        QCOMPARE(RefundCentsOf(line, byQuantity(1, quantity)), cents);
        // The receipt screen's own figure for the same line.
        QCOMPARE(MultiplyMoney(quantity, price).cents, cents);
    }

    void refundNumbersSkipReceiptNumbersAndFollowTheRule() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey receipt = storeReceipt("0000012");
        // Receipts numbered by hand with the refund rule's next numbers: one still stored, one
        // deleted since (a number a receipt had).
        QVERIFY(storeReceipt("tf0001").isValid());
        const ReceiptKey deleted = storeReceipt("TF0002");
        QVERIFY(DeleteReceipts({deleted}));
        const QString nextReceipt = GetNewReceiptNO();
        RefundResult r = StoreRefund(request(receipt, {byAmount(1, "1")}));
        QCOMPARE(r.refundNO, QString("TF0003"));
        QCOMPARE(GetNewRefundNO(), QString("TF0004"));
        // The next running number is kept in a counter table when the test runs against the
        // server, and in the INI file otherwise.
        if (TestEngine::usesServer()) {
            AdoQuery q;
            GetQuery(q, "select RunningNumber from tb_ReceiptNOCounter where Prefix = 'TF'");
            QCOMPARE(q.value(0, 0).toString(), QString("0004"));
        } else {
            QCOMPARE(ReadIniString("Main", "RefundNOBeginNum", "", kConfigIni), QString("0004"));
        }
        // The receipt rule's running number is left alone.
        QCOMPARE(GetNewReceiptNO(), nextReceipt);

        // With the date switched on, the number is the prefix, then the date as yyMMdd, then the
        // start number: R- + 261214 + 07 gives R-26121407.
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        setRefundRule("R-", true, "07");
        r = StoreRefund(request(receipt, {byAmount(1, "1")}));
        // The clock is unfixed before the comparison, so a failing QCOMPARE cannot leave it fixed
        // for later tests.
        Clock::setFixed(QDateTime());
        QCOMPARE(r.refundNO, QString("R-26121407"));
    }

    // A long run of held numbers (refunds written by another tool, a start number set back)
    // is passed over as a short one is.
    void aLongRunOfHeldRefundNumbersIsPassedOver() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey receipt = storeReceipt("0000012");
        // Refunds TF0001 to TF0040 inserted directly with no lines or log rows. arg pads n to four
        // digits, so 7 becomes TF0007. refundFaults is therefore not called in this test.
        for (int n = 1; n <= 40; ++n)
            QVERIFY(ExecSql(QString(" insert into tb_Refund(RefundNO, ReceiptID, ReceiptNO, TotalMoney) "
                                    " values('TF%1', %2, '0000012', 0) ")
                                .arg(n, 4, 10, QChar('0'))
                                .arg(receipt.id)));
        const RefundResult r = StoreRefund(request(receipt, {byAmount(1, "1")}));
        QCOMPARE(r.refundNO, QString("TF0041"));
        QCOMPARE(GetNewRefundNO(), QString("TF0042"));
    }

    void refundRuleSave_data() {
        QTest::addColumn<QString>("receiptPrefix");
        QTest::addColumn<QString>("refundPrefix");
        QTest::addColumn<bool>("overlaps");
        // With both prefixes empty the two rules would produce the same numbers, so this case
        // counts as an overlap.
        QTest::newRow("both empty") << "" << "" << true;
        QTest::newRow("same, other letter case") << "tf" << "TF" << true;
        QTest::newRow("refund prefix is the receipt's and digits") << "A" << "A26" << true;
        QTest::newRow("receipt prefix is the refund's and digits") << "TF1" << "TF" << true;
        QTest::newRow("digits only against none") << "" << "9" << true;
        QTest::newRow("letters apart") << "T" << "TF" << false;
        QTest::newRow("none and TF") << "" << "TF" << false;
        QTest::newRow("different") << "A" << "B" << false;
    }
    void refundRuleSave() {
        QFETCH(QString, receiptPrefix);
        QFETCH(QString, refundPrefix);
        QFETCH(bool, overlaps);
        TestAppFolder app;
        DialogRecorder dialogs;
        // The receipt rule is written directly so that only the refund rule's save is under test.
        QVERIFY(WriteReceiptNumberRule({receiptPrefix, false, "0000001"}));
        QString problem;
        const RuleSave saved = SaveRefundNumberRule({refundPrefix, false, "0001"}, &problem);
        QCOMPARE(saved, overlaps ? RuleSave::Overlaps : RuleSave::Saved);
        // After a refused save the stored refund prefix stays TF.
        QCOMPARE(ReadRefundNumberRuleFromSettings().preCustom,
                 overlaps ? QString("TF") : refundPrefix);
        // The receipt rule is held to the same: it may not come to overlap the refund rule.
        if (!overlaps) {
            // The check also runs the other way: a receipt rule taking over a refund rule's prefix
            // is refused.
            QCOMPARE(SaveReceiptNumberRule({refundPrefix, false, "0000001"}, &problem),
                     RuleSave::Overlaps);
            QVERIFY2(problem.contains("会生成相同的编号"), qPrintable(problem));
        }
    }

    void refundRuleWhoseNextNumberIsHeldIsRefused() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        const ReceiptKey receipt = storeReceipt("0000012");
        // After TF0001 is stored, the rule's start number moves on to 0002, as the old rule in the
        // log detail shows.
        QVERIFY(StoreRefund(request(receipt, {byAmount(1, "1")})).stored);
        QString problem;
        // Setting the start back to 0001 would make the next number TF0001, which is already held,
        // so the save is refused.
        QCOMPARE(SaveRefundNumberRule({"TF", false, "0001"}, &problem), RuleSave::NumberTaken);
        QVERIFY2(problem.startsWith("下一张退费单的编号 TF0001 已被退费单 TF0001"),
                 qPrintable(problem));
        QCOMPARE(SaveRefundNumberRule({"TF", false, "0005"}, &problem), RuleSave::Saved);
        QCOMPARE(GetNewRefundNO(), QString("TF0005"));
        const QString detail = lastLogDetail(AuditLog::kMasterDataChange, "退费单编号规则");
        QCOMPARE(detail, QString("旧规则: 自定义前缀 TF，日期前缀 关，起始数 0002\n"
                                 "新规则: 自定义前缀 TF，日期前缀 关，起始数 0005"));
    }

    // Two desks refund the same line at once, over and over: together they never give back more
    // than the line paid, and every refund that was acknowledged is stored whole.
    void twoDesksNeverRefundMoreThanALinePaid() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        // One line of 1 × 20 = 2000 cents. Each writer tries 15 refunds of 100 cents, so only 20
        // of the 30 attempts fit.
        const ReceiptKey receipt = storeReceipt("0000012", {receiptLine("英语", "1", "20")});
        QVERIFY(receipt.isValid());
        QProcess first, second;
        startRefundWriter(first, app.appDir(), receipt, 15, 100);
        startRefundWriter(second, app.appDir(), receipt, 15, 100);
        for (QProcess* writer : {&first, &second}) {
            QVERIFY(writer->waitForFinished(kWaitMs));
            QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                     qPrintable(writerFailure(*writer)));
        }
        // Each writer reports a number for each refund it stored and "refused" for each one turned
        // away: 30 reports in all, 10 of them refused.
        QStringList numbers = acknowledgedNumbers(first) + acknowledgedNumbers(second);
        QCOMPARE(numbers.size(), 30);
        QCOMPARE(numbers.count("refused"), 10);
        numbers.removeAll("refused");
        numbers.sort();
        QStringList stored = firstColumn("select RefundNO from tb_Refund");
        stored.sort();
        // The stored numbers must be exactly the acknowledged ones: 20 distinct numbers, the line
        // fully refunded, and no consistency faults.
        QCOMPARE(stored, numbers);
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()).size(), 20);
        QCOMPARE(refundable(receipt), QList<qint64>{0});
        QCOMPARE(refundFaults(), QStringList());
    }

    // A desk killed while it stores refunds leaves each refund whole or not at all, with its log
    // row, and its running number never behind a stored refund.
    void killedDeskLeavesRefundsWholeOrAbsent() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent();
        // One line of 100000 yuan, i.e. 10000000 cents, so the one-cent refunds can never run out
        // of room.
        const ReceiptKey receipt = storeReceipt("0000012", {receiptLine("英语", "1", "100000")});
        // A fixed seed makes the kill delays the same on every run.
        QRandomGenerator random(20261214);
        QSet<QString> acknowledged;
        for (int cycle = 1; cycle <= 12; ++cycle) {
            QProcess writer;
            startRefundWriter(writer, app.appDir(), receipt, 0, 1);
            // Waiting for the first output makes sure the writer has started before a kill lands 0
            // to 149 ms later.
            QVERIFY2(writer.waitForReadyRead(kWaitMs), qPrintable(writerFailure(writer)));
            QThread::msleep(random.bounded(150));
            writer.kill();
            QVERIFY(writer.waitForFinished(kWaitMs));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            const QStringList numbers = acknowledgedNumbers(writer);
            acknowledged.unite(QSet<QString>(numbers.begin(), numbers.end()));
        }
        QCOMPARE(refundFaults(), QStringList());
        const QStringList storedList = firstColumn("select RefundNO from tb_Refund");
        const QSet<QString> stored(storedList.begin(), storedList.end());
        // Every acknowledged refund must be stored. A refund stored just before the kill may still
        // be missing from the acknowledgements.
        QVERIFY((acknowledged - stored).isEmpty());
        // Each writer refund has exactly one line, so the detail rows must equal the stored
        // refunds, showing that no refund was left half written.
        QCOMPARE(count("select count(*) from tb_RefundDetail"), stored.size());
        // Refunding goes on with the next free number.
        const RefundResult next = StoreRefund(request(receipt, {byAmount(1, "1")}));
        QVERIFY2(next.stored, qPrintable(dialogs.lastText()));
        QVERIFY(!stored.contains(next.refundNO));
        // The killed desk refunded a cent each time, the last refund one yuan.
        const qint64 killedRefunds = count("select count(*) from tb_Refund") - 1;
        QCOMPARE(refundable(receipt), QList<qint64>{10000000 - killedRefunds - 100});
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestRefundStore)
#include "tst_refundstore.moc"
