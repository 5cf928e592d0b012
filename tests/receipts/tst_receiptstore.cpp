/*
 * Tests storing, listing, editing and deleting receipts in the database, together with the student
 * and course-item lookups the receipt editor uses. Helpers build a ReceiptDraft padded to 40 line
 * slots from a few lines, insert a school and a student, and count rows. Each slot works in a
 * fresh TestAppFolder, and a DialogRecorder captures message boxes and confirmation questions, so
 * a test can check both the database and what the clerk would see. cleanup clears the Session
 * after every slot. Several slots pin Clock so receipt dates, day ranges and date prefixes are
 * fixed. Some expectations differ between the server engine and the local file, chosen through
 * TestEngine::usesServer.
 */
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "receipts/Money.h"
#include "receipts/ProductSearch.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptStore.h"
#include "receipts/StudentLookup.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/IniHelper.h"

#include <QtTest>

namespace {

// The same refusal text is expected both for a draft without lines and for one whose total box is
// empty.
const QString kEmptyRefusal = QStringLiteral("总金额不能为: 0.00\r\r无收据内容可保存！");
const QString kNoStudent = QStringLiteral("学生编号不正确！");

// Each call inserts a new school and links the student to the newest school, with study-time ID 2.
// Card number and name are bound parameters, so names with quotes such as O'Brien go in unchanged.
void addStudent(const QString& cardNo, const QString& name) {
    QVERIFY(ExecSql(" insert into tb_School(Name) values('第一中学') "));
    QVERIFY(
        ExecSql(" insert into tb_Student(SchoolID, StudyTimeID, StudentCardNo, StudentName, "
                " Phone, QQ, Addr) values((select max(ID) from tb_School), 2, ?, ?, '13800000000', "
                " '12345', '南京路1号') ",
                {cardNo, name}));
}

// The amount comes from MultiplyMoney. When the product cannot be formed, the amount is left
// empty, like an editor line with no amount.
ReceiptLine line(const QString& product, const QString& quantity, const QString& price) {
    const MoneyValue amount = MultiplyMoney(quantity, price);
    return {product,
            QStringLiteral("课时"),
            quantity,
            price,
            amount.ok() ? FigureText(amount.cents) : QString(),
            QStringLiteral("学费")};
}

// Sums the parsed cents of every line and formats the sum. For example, 2 x 50 and 1 x 30 give
// 10000 + 3000 = 13000 cents, shown as "130.00".
QString totalOf(const QVector<ReceiptLine>& lines) {
    qint64 sum = 0;
    for (const ReceiptLine& l : lines)
        sum += ParseMoney(l.amount).cents;
    return FigureText(sum);
}

// Pads the lines to 40 slots, so tests can set d.lines[2] and similar slots directly. The total
// and its capital text come only from the given lines, so a test that changes a line afterwards
// must set the totals itself. The remark's apostrophe checks quoting on store and read.
ReceiptDraft draft(const QString& receiptNO, const QVector<ReceiptLine>& lines,
                   const QString& cardNo = "S001") {
    ReceiptDraft d;
    d.receiptNO = receiptNO;
    d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9));
    d.cardNo = cardNo;
    d.payType = "现金";
    d.accountant = "会计甲";
    d.recheck = "复核乙";
    d.cashier = "出纳丙";
    d.lines = lines;
    d.lines.resize(40);
    d.totalMoney = totalOf(lines);
    d.totalMoneyBig = MoneyToCapitalCents(ParseMoney(d.totalMoney).cents);
    d.remark = "O'Neil 的收据";
    return d;
}

// Reads row 0, column 0 of the query result as an int, which suits count(*) selects.
int count(const QString& sql, const QVariantList& binds = {}) {
    AdoQuery q;
    GetQuery(q, sql, binds);
    return q.value(0, 0).toInt();
}

int receiptCount() {
    return count("select count(*) from tb_ReceiptMain");
}
int lineCount() {
    return count("select count(*) from tb_ReceiptDetail");
}

// A failed load returns {"failed"} so that list comparisons fail visibly. Otherwise it returns the
// receipt numbers in the model's row order.
QStringList listedNumbers(ReceiptListRange range) {
    ReceiptListModel model;
    if (model.load(range) < 0)
        return {"failed"};
    QStringList numbers;
    for (int r = 0; r < model.rowCount(); ++r)
        numbers << model.textAt(r, ReceiptListModel::ColReceiptNO);
    return numbers;
}

// As the rule form sets it: on the server it becomes the running number of the current rule.
void setRunningNumber(const QString& text) {
    // Only beginNum changes; the prefix and date flag stay as read, so the write goes to the same
    // rule.
    ReceiptNumberRule rule = ReadReceiptNumberRuleFromSettings();
    rule.beginNum = text;
    QVERIFY(WriteReceiptNumberRule(rule));
}

// Returns "none" when the prefix has no counter row, which no running-number text can equal.
QString counterOf(const QString& prefix) {
    AdoQuery q;
    GetQuery(q, "select RunningNumber from tb_ReceiptNOCounter where Prefix = ?",
             QVariantList{prefix});
    return q.RecordCount() == 1 ? q.value(0, 0).toString() : QString("none");
}

// Stores a one-line receipt dated at the moment; the number it was stored under.
QString storeAt(const QString& number, const QDateTime& when, const QString& cardNo = "S001") {
    // The receipt always has one line of 1 x 100. The date is replaced by when, which lets tests
    // place receipts at the edges of a day or a month. An empty string means the receipt was not
    // stored.
    ReceiptDraft d = draft(number, {line("钢琴课", "1", "100")}, cardNo);
    d.receiptDate = when;
    const StoreResult r = StoreNewReceipt(d);
    return r.stored ? r.receiptNO : QString();
}

} // namespace

class TestReceiptStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    // Runs after every slot, so a role set with Session::set does not carry into the next slot.
    void cleanup() { Session::clear(); }

    // kind picks the change refusals() makes to a valid two-line draft. Line numbers in the
    // messages count from 1: kind 3 empties lines[1] and expects "第 2 行", and kind 4 breaks
    // lines[2] and expects "第 3 行". In kind 6 the NUL is the 2nd character of lines[1]'s product.
    // In kind 7, U+D800 follows two characters, so it is the 3rd.
    void refusals_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("no lines") << 0 << kEmptyRefusal;
        QTest::newRow("empty total box") << 1 << kEmptyRefusal;
        QTest::newRow("no student") << 2 << kNoStudent;
        QTest::newRow("quantity cleared after the amount")
            << 3
            << QStringLiteral("第 2 行已有金额，但数量或单价为空或不是数字，无法保存收据！\r\r"
                              "请填写该行的数量和单价，或清空该行。");
        QTest::newRow("price no number")
            << 4
            << QStringLiteral("第 3 行已有金额，但数量或单价为空或不是数字，无法保存收据！\r\r"
                              "请填写该行的数量和单价，或清空该行。");
        QTest::newRow("total of 10^12") << 5 << AmountTooLargeMessage();
        QTest::newRow("NUL in a line's course item")
            << 6
            << QStringLiteral("第 2 行中第 2 个字符是空字符 (U+0000)，无法保存收据！\r"
                              "请删去这个字符后再试。");
        QTest::newRow("lone surrogate in the remark")
            << 7
            << QStringLiteral("【备注】中第 3 个字符是不成对的代理字符 (U+D800)，无法保存收据！\r"
                              "请删去这个字符后再试。");
    }
    // Each refusal must match ReceiptRefusal's text, show exactly one error dialog, write no
    // header or line, leave the running number at 0000001 and keep the draft's number in
    // boxReceiptNO.
    void refusals() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        // The base draft is 2 x 50 plus 1 x 30, a total of 130.00. Only student S001 exists, so
        // card number "0" in kind 2 finds no student.
        ReceiptDraft d = draft("A0000001", {line("钢琴课", "2", "50"), line("教材", "1", "30")});
        switch (kind) {
        case 0:
            d = draft("A0000001", {});
            break;
        case 1:
            d = draft("A0000001", {});
            d.totalMoney = "";
            break;
        case 2:
            d.cardNo = "0";
            break;
        case 3:
            d.lines[1].quantity = "";
            break;
        case 4:
            // The line first gets a real amount of 5.00. Only then is the price replaced with ".",
            // leaving an amount next to a price that is not a number.
            d.lines[2] = line("资料", "1", "5");
            d.lines[2].price = ".";
            break;
        case 5:
            d.totalMoney = "1000000000000.00";
            break;
        case 6:
            d.lines[1].product = QStringLiteral("教") + QChar(0) + QStringLiteral("材");
            break;
        case 7:
            d.remark = QStringLiteral("学费") + QChar(0xD800);
            break;
        }
        QCOMPARE(ReceiptRefusal(d), std::optional<QString>(text));
        const StoreResult r = StoreNewReceipt(d);
        QVERIFY(!r.stored);
        QCOMPARE(r.boxReceiptNO, QString("A0000001"));
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("错误"));
        QCOMPARE(dialogs.messages[0].text, text);
        QCOMPARE(receiptCount(), 0);
        QCOMPARE(lineCount(), 0);
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000001"));
    }

    // The editor's texts are read once into the typed receipt the stores take.
    void parsesTheDraftOnce() {
        // Spaces around the number, card number, product and price are trimmed. The line amounts
        // 1256 and -300 cents sum to 956, matching the typed total "9.56". The cleared capital
        // text is rebuilt from totalCents. The zero-amount line in slot 2 is dropped, so two lines
        // remain.
        ReceiptDraft d = draft(" A0000007 ", {line(" 钢琴课 ", "1.005", " 12.5 ")}, " S001 ");
        d.lines[2] = line("书法", "2", "0"); // zero amount: not stored
        // A negative quantity is kept: -1 x 3 gives -100 hundredths and -300 cents. Its remark is
        // trimmed too.
        d.lines[3] = line("教材", "-1", "3");
        d.lines[3].remark = " 退 ";
        d.totalMoney = "9.56";
        d.totalMoneyBig.clear();
        const ParsedReceipt parsed = ParseReceipt(d);
        QVERIFY2(parsed.receipt, qPrintable(parsed.refusal));
        const Receipt& r = *parsed.receipt;
        QCOMPARE(r.receiptNO, QString("A0000007"));
        QCOMPARE(r.cardNo, QString("S001"));
        QCOMPARE(r.receiptDate, QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9)));
        QCOMPARE(r.totalCents, qint64(956));
        QCOMPARE(r.totalMoneyBig, MoneyToCapitalCents(956));
        QCOMPARE(r.remark, QString("O'Neil 的收据"));
        QCOMPARE(r.lines.size(), 2);
        QCOMPARE(r.lines[0].product, QString("钢琴课"));
        QCOMPARE(r.lines[0].quantityHundredths, qint64(101)); // 1.005 rounds half away from zero
        QCOMPARE(r.lines[0].priceCents, qint64(1250));
        QCOMPARE(r.lines[0].amountCents, qint64(1256)); // 1.005 x 12.5 = 12.5625
        QCOMPARE(r.lines[1].quantityHundredths, qint64(-100));
        QCOMPARE(r.lines[1].amountCents, qint64(-300));
        QCOMPARE(r.lines[1].remark, QString("退"));
        QVERIFY(parsed.refusal.isEmpty());

        // An amount with an empty quantity makes ParseReceipt refuse, with the same text
        // ReceiptRefusal gives for the same draft.
        d.lines[1] = ReceiptLine{"课", "课时", "", "3", "3.00", ""};
        const ParsedReceipt refused = ParseReceipt(d);
        QVERIFY(!refused.receipt);
        QCOMPARE(std::optional<QString>(refused.refusal), ReceiptRefusal(d));
        QVERIFY(refused.refusal.startsWith("第 2 行已有金额"));
    }

    // A refund line of 1 x -20 gives a total of "-20.00". Only a zero total is refused, so a
    // negative one passes.
    void negativeTotalPasses() {
        ReceiptDraft d = draft("A1", {line("退费", "1", "-20")});
        QCOMPARE(d.totalMoney, QString("-20.00"));
        QVERIFY(!ReceiptRefusal(d));
    }

    // The filled slots are 0, 2, 3, 4 and 5. Only three lines have a non-zero amount: 37.50 + 0.50
    // + 1234567.89 = 1234605.89.
    void storesHeaderAndLinesSkippingEmptyOnes() {
        TestAppFolder app;
        DialogRecorder dialogs;
        WriteIniString("Main", "ReceiptNOPreCustom", "A", kConfigIni);
        addStudent("S001", "张三");
        ReceiptDraft d = draft("A0000001", {});
        d.lines[0] = line("钢琴课", "3", "12.5");       // 37.50
        d.lines[2] = line("教材", "1", "0.5");          // 0.50
        d.lines[3] = line("考级费", "1", "1234567.89"); // every digit column
        d.lines[4] = line("赠品", "1", "0");            // zero amount: not stored
        d.lines[5].product = "只有名称";                // no amount: not stored
        d.totalMoney = "1234605.89";
        d.totalMoneyBig = MoneyToCapitalCents(123460589);
        const StoreResult r = StoreNewReceipt(d);
        QVERIFY(r.stored);
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(r.receiptNO, QString("A0000001"));
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000002"));
        // The receipt keeps its box number, the running number advances by one, and the box offers
        // the next number.
        QCOMPARE(r.boxReceiptNO, QString("A0000002"));

        AdoQuery h;
        GetQuery(h, "select * from tb_ReceiptMain");
        QCOMPARE(h.RecordCount(), 1);
        QCOMPARE(h.AsInteger("ID"), r.id);
        QCOMPARE(h.AsString("ReceiptDate"), QString("2024-03-15 14:05:09"));
        QCOMPARE(h.AsString("CardNo"), QString("S001"));
        QCOMPARE(h.AsString("Recheck"), QString("复核乙"));
        QCOMPARE(h.AsFloat("TotalMoney"), 1234605.89);
        QCOMPARE(h.AsString("TotalMoneyBig"), MoneyToCapitalCents(123460589));
        QCOMPARE(h.AsString("Remark"), QString("O'Neil 的收据"));

        AdoQuery l;
        GetQuery(l, "select * from tb_ReceiptDetail order by ID");
        QCOMPARE(l.RecordCount(), 3);
        const QStringList products{"钢琴课", "教材", "考级费"};
        const QList<double> amounts{37.5, 0.5, 1234567.89};
        const QList<QStringList> digits{{"", "", "", "", "", "￥", "3", "7", "5", "0"},
                                        {"", "", "", "", "", "", "￥", "0", "5", "0"},
                                        {"", "1", "2", "3", "4", "5", "6", "7", "8", "9"}};
        // Stored lines are indexed 1 to 3 even though slot 1 was empty. Each amount is split into
        // the digit columns Money9 to Money1, right-aligned, with ￥ just before the leading digit.
        // For example, 37.50 puts ￥ in Money5 and 3, 7, 5, 0 in Money4 to Money1. 1234567.89 fills
        // all nine columns and leaves no room for ￥. Index 0 of each digits row is never read.
        for (int i = 0; i < 3; ++i, l.Next()) {
            QCOMPARE(l.AsInteger("index"), i + 1);
            QCOMPARE(l.AsString("ReceiptNO"), QString("A0000001"));
            QCOMPARE(l.AsString("Product"), products[i]);
            QCOMPARE(l.AsFloat("SubTotal"), amounts[i]);
            QCOMPARE(l.AsString("ProUnit"), QString("课时"));
            QCOMPARE(l.AsString("Remark"), QString("学费"));
            for (int m = 9; m >= 1; --m)
                QCOMPARE(l.AsString(QString("Money%1").arg(m)), digits[i][10 - m]);
        }
        l.First();
        // Num and Price are checked on the first line only, after returning to it with First.
        QCOMPARE(l.AsFloat("Num"), 3.0);
        QCOMPARE(l.AsFloat("Price"), 12.5);
        QCOMPARE(listedNumbers(ReceiptListRange::All), QStringList{"A0000001"});
    }

    // The copy "a0000001" equals the taken A0000001 apart from letter case, so it is stored under
    // the rule's next number, A0000003, and the running number moves to 0000004. After the running
    // number is set back to 0000001, a box holding the taken A0000002 is stored as A0000004, the
    // first free number past those taken.
    void takenNumbersAreSkipped() {
        TestAppFolder app;
        DialogRecorder dialogs;
        WriteIniString("Main", "ReceiptNOPreCustom", "A", kConfigIni);
        addStudent("S001", "张三");
        QCOMPARE(storeAt("A0000001", Clock::now()), QString("A0000001"));
        QCOMPARE(storeAt("A0000002", Clock::now()), QString("A0000002"));
        // A copy of a loaded receipt ("添加收据" with its number in the box, letter case aside)
        // goes under the rule's next number.
        QCOMPARE(storeAt("a0000001", Clock::now()), QString("A0000003"));
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000004"));
        // The running number set back: the rule's numbers are taken up to 0000003.
        setRunningNumber("0000001");
        const StoreResult r = StoreNewReceipt(draft("A0000002", {line("课", "1", "1")}));
        QVERIFY(r.stored);
        QCOMPARE(r.receiptNO, QString("A0000004"));
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000005"));
        QCOMPARE(r.boxReceiptNO, QString("A0000005"));
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(receiptCount(), 4);
        QCOMPARE(count("select count(distinct ReceiptNO) from tb_ReceiptMain"), 4);
    }

    void runningNumberFarBehindJumpsPastTakenNumbers() {
        TestAppFolder app;
        DialogRecorder dialogs;
        WriteIniString("Main", "ReceiptNOPreCustom", "A", kConfigIni);
        addStudent("S001", "张三");
        // Inserts 2000 headers numbered a0000001 to a0002000, in lower case and zero-padded to
        // seven digits by substr. For i = 2000, '000000' || i is ten characters long, so substr
        // starts at 4 and gives 0002000.
        QVERIFY(ExecSql("with recursive n(i) as (select 1 union all select i + 1 from n "
                        "where i < 2000) insert into tb_ReceiptMain(ReceiptNO, CardNo) "
                        "select 'a' || substr('000000' || i, length('000000' || i) - 6, 7), 'S001' "
                        "from n"));
        setRunningNumber("0000001");
        // The box is empty and the running number 0000001 is taken in every case up to 2000, so
        // the store steps past all of them to A0002001 without a dialog.
        const StoreResult r = StoreNewReceipt(draft("", {line("课", "1", "1")}));
        QVERIFY(r.stored);
        QCOMPARE(r.receiptNO, QString("A0002001"));
        QCOMPARE(GetReceiptNOBeginNum(), QString("0002002"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void takenNumberWithBrokenRuleIsRefused() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        // Stored with an empty prefix, so the later rule's prefix matches this receipt's.
        QCOMPARE(storeAt("0000001", Clock::now()), QString("0000001"));
        setRunningNumber("");
        WriteIniString("Main", "ReceiptNOPreCustom", "", kConfigIni);
        // With the number taken and an empty running number, no replacement can be formed. The
        // refusal cites the empty running number, and only the first receipt stays stored.
        QCOMPARE(storeAt("0000001", Clock::now()), QString("")); // the rule gives "" -> taken
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].text.contains("为空"));
        QCOMPARE(receiptCount(), 1);
    }

    void runningNumberThatCannotAdvance() {
        TestAppFolder app;
        DialogRecorder dialogs;
        WriteIniString("Main", "ReceiptNOPreCustom", "A", kConfigIni);
        addStudent("S001", "张三");
        // The running number is at the limit. Storing works, but the increment after it fails.
        setRunningNumber("2147483647");
        const StoreResult r = StoreNewReceipt(draft("A2147483647", {line("课", "1", "1")}));
        QVERIFY(r.stored); // the receipt stays stored
        QCOMPARE(dialogs.messages.size(), 1);
        // The store is reported first, then the increment problem, in one dialog. The running
        // number stays at 2147483647, so the box still offers A2147483647.
        QVERIFY(dialogs.messages[0].text.startsWith("收据已保存，收据单号: A2147483647。\r\r"));
        QVERIFY(dialogs.messages[0].text.contains("最大值"));
        QCOMPARE(GetReceiptNOBeginNum(), QString("2147483647"));
        // The next receipt would need a number past the limit: refused, nothing stored.
        dialogs.clear();
        // That number is now taken and the running number cannot reach a next one, so the store is
        // refused.
        QVERIFY(!StoreNewReceipt(draft(r.boxReceiptNO, {line("课", "1", "1")})).stored);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(
            dialogs.messages[0].text.startsWith("收据编号“A2147483647”已被使用，收据没有保存！"));
        QCOMPARE(receiptCount(), 1);
    }

    void failedWriteStoresNothing() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        // With the detail table gone, every line insert fails. ExecSql reports false here because
        // the statement changes no row, not because it failed.
        QVERIFY(!ExecSql("drop table tb_ReceiptDetail")); // no row changed
        QVERIFY(dialogs.messages.isEmpty());
        const StoreResult r = StoreNewReceipt(draft("A0000001", {line("课", "1", "10")}));
        QVERIFY(!r.stored);
        // The box keeps the draft's number and the running number stays at 0000001: a failed store
        // uses up no number.
        QCOMPARE(r.boxReceiptNO, QString("A0000001"));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].text.startsWith("保存收据失败，收据没有保存！"));
        QCOMPARE(receiptCount(), 0); // the header went with the failed lines
        QCOMPARE(GetReceiptNOBeginNum(), QString("0000001"));
    }

    // On the server the running number of each rule lives in the database: a desk whose own
    // settings file holds another running number still continues where the server is, and a
    // rule without a row starts from the desk's settings file.
    void serverKeepsTheRunningNumberOfEachRule() {
        // Worked sequence: the ini holds 0041 and there is no counter row, so the first number is
        // A0041. Storing it creates the counter at 0042 and leaves the ini at 0041. Later number
        // choices follow the counter, not the ini.
        if (!TestEngine::usesServer())
            QSKIP("the server only: the local file keeps its running number in Config.ini");
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
        WriteIniString("Main", "ReceiptNOPreCustom", "A", kConfigIni);
        WriteIniString("Main", "ReceiptNOBeginNum", "0041", kConfigIni); // moved up at 41
        QCOMPARE(counterOf("A"), QString("none"));
        QCOMPARE(GetNewReceiptNO(), QString("A0041"));
        StoreResult r = StoreNewReceipt(draft(GetNewReceiptNO(), {line("课", "1", "1")}));
        QCOMPARE(r.receiptNO, QString("A0041"));
        QCOMPARE(counterOf("A"), QString("0042"));
        QCOMPARE(r.boxReceiptNO, QString("A0042"));
        QCOMPARE(ReadIniString("Main", "ReceiptNOBeginNum", "", kConfigIni), QString("0041"));

        // Another desk with its own settings file: its box and its rule form show the server's.
        WriteIniString("Main", "ReceiptNOBeginNum", "0001", kConfigIni);
        QCOMPARE(GetNewReceiptNO(), QString("A0042"));
        QCOMPARE(ReadReceiptNumberRule().beginNum, QString("0042"));
        // A box filled before the other desk stored: that number is taken, the next is used.
        r = StoreNewReceipt(draft("A0041", {line("课", "1", "1")}));
        QCOMPARE(r.receiptNO, QString("A0042"));
        QCOMPARE(counterOf("A"), QString("0043"));

        // A failed store takes no number.
        QVERIFY(!ExecSql("drop table tb_ReceiptDetail"));
        QVERIFY(!StoreNewReceipt(draft(GetNewReceiptNO(), {line("课", "1", "1")})).stored);
        QCOMPARE(counterOf("A"), QString("0043"));
        dialogs.clear();

        // The rule form sets the running number of the current rule.
        QVERIFY(WriteReceiptNumberRule({"A", false, "0100"}));
        QCOMPARE(counterOf("A"), QString("0100"));
        QCOMPARE(GetNewReceiptNO(), QString("A0100"));
        // A new rule (the date prefix on) starts from the settings file's running number.
        QVERIFY(WriteReceiptNumberRule({"A", true, "0007"}));
        QCOMPARE(counterOf("A240315"), QString("0007"));
        QCOMPARE(counterOf("A"), QString("0100"));
        // The next day also has no counter row, so A240316 starts at 0007 too. Incrementing moves
        // only that day's row, to 0008.
        Clock::setFixed(QDateTime(QDate(2024, 3, 16), QTime(9, 0)));
        QCOMPARE(GetNewReceiptNO(), QString("A2403160007"));
        QVERIFY(IncReceiptNOBeginNum());
        QCOMPARE(counterOf("A240316"), QString("0008"));
        QCOMPARE(counterOf("A240315"), QString("0007"));
    }

    // A box filled before midnight holds yesterday's number: the first receipt after midnight
    // gets the new day's date. On the server the new day's counter starts at the rule's start
    // number (today's 0001 is not skipped, yesterday's counter stays); the local running number
    // is one sequence for all days.
    void aDeskOpenOverMidnightNumbersWithTheNewDay() {
        // Worked sequence: the rule is prefix A with the date on, starting at 0001. At 23:59:58,
        // A2612130001 is stored and the box offers A2612130002.
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(23, 59, 58)));
        QVERIFY(WriteReceiptNumberRule({"A", true, "0001"}));
        StoreResult r = StoreNewReceipt(draft(GetNewReceiptNO(), {line("课", "1", "1")}));
        QCOMPARE(r.receiptNO, QString("A2612130001"));
        QCOMPARE(r.numberNote, QString());
        const QString boxBeforeMidnight = r.boxReceiptNO;
        QCOMPARE(boxBeforeMidnight, QString("A2612130002"));

        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(0, 0, 1)));
        // Stored one second after midnight with yesterday's box. The server counter for A261214
        // starts at the rule's 0001. The local running number simply continues from 0002.
        r = StoreNewReceipt(draft(boxBeforeMidnight, {line("课", "1", "1")}));
        const bool server = TestEngine::usesServer();
        const QString firstOfTheDay = server ? "A2612140001" : "A2612140002";
        QCOMPARE(r.receiptNO, firstOfTheDay);
        QCOMPARE(r.numberNote,
                 QString("收据已保存为 %1（已到新的一天，编号改用今天的日期）").arg(firstOfTheDay));
        QCOMPARE(r.boxReceiptNO, server ? QString("A2612140002") : QString("A2612140003"));
        // Yesterday's box number was never stored under either engine.
        QVERIFY(!StoredReceiptWithNumber(boxBeforeMidnight));
        if (server) {
            // Yesterday's counter stays at 0002, and today's has moved past the 0001 it used.
            QCOMPARE(counterOf("A261213"), QString("0002"));
            QCOMPARE(counterOf("A261214"), QString("0002"));
        } else {
            QCOMPARE(GetReceiptNOBeginNum(), QString("0003"));
        }
        // The box refilled after midnight is used as it is.
        r = StoreNewReceipt(draft(r.boxReceiptNO, {line("课", "1", "1")}));
        QCOMPARE(r.receiptNO, server ? QString("A2612140002") : QString("A2612140003"));
        QCOMPARE(r.numberNote, QString());
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
        Clock::setFixed({});
    }

    // The box's number stored meanwhile (by another desk or copy): the receipt takes the next
    // free number and the result says so, naming both.
    void numberTakenMeanwhileIsNamed() {
        // The first store uses the box's 0000002. The second store of the same box is given
        // 0000003, and numberNote names both numbers instead of showing a dialog.
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        setRunningNumber("0000002");
        const QString box = GetNewReceiptNO();
        QCOMPARE(StoreNewReceipt(draft(box, {line("课", "1", "1")})).receiptNO, box);
        const StoreResult r = StoreNewReceipt(draft(box, {line("课", "1", "2")}));
        QCOMPARE(r.receiptNO, QString("0000003"));
        QCOMPARE(r.numberNote, QString("收据已保存为 0000003（0000002 已被其他收费台使用）"));
        QCOMPARE(r.boxReceiptNO, QString("0000004"));
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }

    // A receipt changed or deleted (by another desk) after the list was loaded is not deleted
    // from that list: the ID the list knew is no longer stored.
    void deletingAReceiptChangedMeanwhileIsRefused() {
        // An administrator is needed for the edit and the deletes. Editing A0000002 stores it anew
        // under a new ID, so the ID in the stale list no longer matches any stored receipt.
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        Session::set("admin", Permissions::kAdministrator);
        QCOMPARE(storeAt("A0000001", Clock::now()), QString("A0000001"));
        QCOMPARE(storeAt("A0000002", Clock::now()), QString("A0000002"));
        ReceiptListModel stale;
        stale.load(ReceiptListRange::All);
        const ReceiptKey changed = stale.keyAt(0); // A0000002
        auto loaded = ReadStoredReceipt(changed);
        QVERIFY(loaded);
        loaded->draft.remark = "改过";
        QVERIFY(StoreEditedReceipt(EditingReceipt{changed}, loaded->draft).stored);

        const QString refusal = "收据（单号: A0000002）已被修改或删除，没有删除任何收据！\r\r"
                                "请刷新收据列表后再试。";
        QVERIFY(!DeleteSelectedReceipt(changed));
        QCOMPARE(dialogs.lastText(), refusal);
        // Deleting all that the stale list showed leaves the receipt changed since: stored anew,
        // it is not one the clerk saw listed.
        QCOMPARE(stale.allKeys().size(), 1);
        // Deleting all removes A0000001 only; the re-stored A0000002 and its one line remain.
        QVERIFY(DeleteAllListedReceipts(stale.allKeys()));
        QCOMPARE(listedNumbers(ReceiptListRange::All), QStringList{"A0000002"});
        QCOMPARE(lineCount(), 1);

        ReceiptListModel fresh;
        fresh.load(ReceiptListRange::All);
        QVERIFY(DeleteSelectedReceipt(fresh.keyAt(0)));
        // A second delete of the same key gets the same refusal as a receipt changed meanwhile.
        QVERIFY(!DeleteSelectedReceipt(fresh.keyAt(0))); // deleted already
        QCOMPARE(dialogs.lastText(), refusal);
        QCOMPARE(receiptCount(), 0);
        QCOMPARE(lineCount(), 0);
    }

    // The clock is pinned to noon on 2024-03-15, and the receipts sit on the edges of days and
    // months.
    void listRanges() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(12, 0, 0)));
        const QList<QPair<QString, QDateTime>> receipts{
            {"feb28", QDateTime(QDate(2024, 2, 28), QTime(23, 59, 59))},
            {"feb29", QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0))},
            {"mar15start", QDateTime(QDate(2024, 3, 15), QTime(0, 0, 0))},
            {"mar15end", QDateTime(QDate(2024, 3, 15), QTime(23, 59, 59))},
            {"mar16", QDateTime(QDate(2024, 3, 16), QTime(0, 0, 0))},
            {"mar30", QDateTime(QDate(2024, 3, 30), QTime(23, 59, 59))},
            {"mar31", QDateTime(QDate(2024, 3, 31), QTime(0, 0, 0))},
            {"apr1", QDateTime(QDate(2024, 4, 1), QTime(0, 0, 0))},
        };
        for (const auto& [number, when] : receipts)
            QCOMPARE(storeAt(number, when), number);
        // Card S999 has no student, so this receipt is stored but left out of every list below.
        QCOMPARE(storeAt("nostudent", Clock::now(), "S999"), QString("nostudent"));

        // All lists newest first. Today covers 00:00:00 to 23:59:59 of the clock's day. ThisMonth
        // covers March up to mar31. RecentMonth, on 2024-03-15, starts at 2024-02-29 00:00:00 and
        // excludes 2024-03-31 00:00:00.
        QCOMPARE(listedNumbers(ReceiptListRange::All),
                 (QStringList{"apr1", "mar31", "mar30", "mar16", "mar15end", "mar15start", "feb29",
                              "feb28"}));
        QCOMPARE(listedNumbers(ReceiptListRange::Today), (QStringList{"mar15end", "mar15start"}));
        QCOMPARE(listedNumbers(ReceiptListRange::ThisMonth),
                 (QStringList{"mar31", "mar30", "mar16", "mar15end", "mar15start"}));
        QCOMPARE(listedNumbers(ReceiptListRange::RecentMonth),
                 (QStringList{"mar30", "mar16", "mar15end", "mar15start", "feb29"}));
        // Just before midnight and at midnight.
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(23, 59, 59)));
        QCOMPARE(listedNumbers(ReceiptListRange::Today), (QStringList{"mar15end", "mar15start"}));
        Clock::setFixed(QDateTime(QDate(2024, 3, 16), QTime(0, 0, 0)));
        QCOMPARE(listedNumbers(ReceiptListRange::Today), QStringList{"mar16"});

        // The range is the SQL condition appended to the list query, with both day ends as literal
        // text. All adds no condition.
        QCOMPARE(ReceiptRangeLine(ReceiptListRange::Today, Clock::now()),
                 QString(" and (ReceiptDate between '2024-03-16 00:00:00' and "
                         "'2024-03-16 23:59:59')"));
        QVERIFY(ReceiptRangeLine(ReceiptListRange::All, Clock::now()).isEmpty());
        QVERIFY(dialogs.messages.isEmpty());
    }

    void listFilterIsRemembered() {
        TestAppFolder app;
        QCOMPARE(ReadReceiptListFilter(), ReceiptListRange::All);
        // The filter is stored as its index: RecentMonth is 3. An index outside the four ranges,
        // such as 9, reads back as All. The names follow the same index order.
        QVERIFY(WriteReceiptListFilter(ReceiptListRange::RecentMonth));
        QCOMPARE(ReadIniInteger("Main", "ReceiptListFilter", 0, kConfigIni), 3);
        QCOMPARE(ReadReceiptListFilter(), ReceiptListRange::RecentMonth);
        WriteIniInteger("Main", "ReceiptListFilter", 9, kConfigIni);
        QCOMPARE(ReadReceiptListFilter(), ReceiptListRange::All);
        QCOMPARE(ReceiptListRangeNames(),
                 (QStringList{"全部单据", "当天单据", "当月单据", "最近一个月单据"}));
        QCOMPARE(ReceiptListCaption(12), QString("【收据列表】 总数: 12"));
    }

    // Three receipts are stored, and the middle one, A0000002, is 2.5 x 40 + 1 x 9.9 = 109.90.
    void editRewritesTheReceiptAndLeavesTheRunningNumber() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        Session::set("admin", Permissions::kAdministrator);
        QCOMPARE(storeAt("A0000001", Clock::now()), QString("A0000001"));
        ReceiptDraft first =
            draft("A0000002", {line("钢琴课", "2.5", "40"), line("教材", "1", "9.9")});
        QVERIFY(StoreNewReceipt(first).stored);
        QCOMPARE(storeAt("A0000003", Clock::now()), QString("A0000003"));
        // running is taken after all three stores, so it is the value the edit must leave alone.
        const QString running = GetReceiptNOBeginNum();

        ReceiptListModel model;
        QCOMPARE(model.load(ReceiptListRange::All), 3);
        const ReceiptKey key = model.keyAt(1);
        QCOMPARE(key.receiptNO, QString("A0000002"));
        auto loaded = LoadReceiptForEditing(key);
        QVERIFY(loaded);
        QCOMPARE(loaded->draft.receiptDate, first.receiptDate);
        QCOMPARE(loaded->draft.totalMoney, QString("109.90"));
        QCOMPARE(loaded->draft.totalMoneyBig, MoneyToCapitalCents(10990));
        QCOMPARE(loaded->draft.cardNo, QString("S001"));
        QCOMPARE(loaded->draft.cashier, QString("出纳丙"));
        QCOMPARE(loaded->draft.lines.size(), 2);
        QCOMPARE(loaded->draft.lines[0].quantity, QString("2.5"));
        // Loaded money is shown with two decimals ("40.00"), while the quantity keeps its own form
        // ("2.5").
        QCOMPARE(loaded->draft.lines[0].price, QString("40.00"));
        QCOMPARE(loaded->draft.lines[0].amount, QString("100.00"));
        QCOMPARE(loaded->draft.lines[1].product, QString("教材"));

        EditingReceipt editing{loaded->key};
        ReceiptDraft changed = loaded->draft;
        changed.lines.resize(40);
        changed.lines[0] = ReceiptLine{}; // the first line cleared
        // The remaining line becomes 2 x 9.9 = 19.80, and the totals are set to match it.
        changed.lines[1].quantity = "2";
        changed.lines[1].amount = "19.80";
        changed.totalMoney = "19.80";
        changed.totalMoneyBig = MoneyToCapitalCents(1980);
        const StoreResult r = StoreEditedReceipt(editing, changed);
        QVERIFY(r.stored);
        QVERIFY(dialogs.messages.isEmpty());
        QCOMPARE(GetReceiptNOBeginNum(), running);
        QCOMPARE(r.boxReceiptNO, GetNewReceiptNO());
        // The edit stores a new row with a larger ID under the same number. Its lines are
        // renumbered from 1, because the cleared first slot is skipped.
        QVERIFY(r.id > key.id);
        QCOMPARE(listedNumbers(ReceiptListRange::All),
                 (QStringList{"A0000002", "A0000003", "A0000001"}));
        AdoQuery l;
        GetQuery(l,
                 "select [index], Product, Num from tb_ReceiptDetail where ReceiptNO='A0000002'");
        QCOMPARE(l.RecordCount(), 1);
        QCOMPARE(l.AsInteger("index"), 1);
        QCOMPARE(l.AsFloat("Num"), 2.0);
        QCOMPARE(receiptCount(), 3);
    }

    // Each refusal below leaves the stored receipts as they were and asks no confirmation.
    void editRefusals() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        Session::set("admin", Permissions::kAdministrator);
        QCOMPARE(storeAt("A0000001", Clock::now()), QString("A0000001"));
        QCOMPARE(storeAt("A0000002", Clock::now()), QString("A0000002"));
        ReceiptListModel model;
        model.load(ReceiptListRange::All);
        const ReceiptKey key = model.keyAt(0); // A0000002
        auto loaded = LoadReceiptForEditing(key);
        QVERIFY(loaded);
        ReceiptDraft changed = loaded->draft;

        // The editor was cleared meanwhile: nothing is being edited.
        EditingReceipt editing{key};
        editing.clear();
        QVERIFY(!StoreEditedReceipt(editing, changed).stored);
        QCOMPARE(dialogs.lastText(), QString("没有正在修改的收据，无法保存修改！\r\r"
                                             "请先在收据列表中双击要修改的收据。"));
        // A number clicked into the box that belongs to another receipt.
        editing = EditingReceipt{key};
        changed.receiptNO = "a0000001";
        QVERIFY(!StoreEditedReceipt(editing, changed).stored);
        QVERIFY(dialogs.lastText().startsWith("收据编号“a0000001”已被另一张收据使用"));
        // The loaded receipt was deleted from the list meanwhile.
        changed.receiptNO = key.receiptNO;
        QVERIFY(DeleteSelectedReceipt(key));
        QVERIFY(!StoreEditedReceipt(editing, changed).stored);
        QCOMPARE(dialogs.lastText(),
                 QString("正在修改的收据（单号: A0000002）已不存在，可能已被删除，修改没有保存！"));
        QCOMPARE(listedNumbers(ReceiptListRange::All), QStringList{"A0000001"});
        QCOMPARE(lineCount(), 1);
        QVERIFY(!LoadReceiptForEditing(key)); // a double click on a stale row
        QCOMPARE(dialogs.lastText(), QString("收据（单号: A0000002）已不存在，可能已被删除。"));
        // A receipt stored later under the same number is not the one being edited either.
        QCOMPARE(storeAt("A0000002", Clock::now()), QString("A0000002"));
        QVERIFY(!StoreEditedReceipt(editing, changed).stored);
        QCOMPARE(receiptCount(), 2);
        QCOMPARE(dialogs.confirmations.size(), 0);
    }

    // Four receipts are stored, and only the two dated on the pinned day are in the Today list.
    void deleteAllRemovesOnlyTheListedRange() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        Session::set("admin", Permissions::kAdministrator);
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
        storeAt("old1", QDateTime(QDate(2024, 1, 3), QTime(9, 0)));
        storeAt("old2", QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59)));
        storeAt("today1", QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
        storeAt("today2", QDateTime(QDate(2024, 3, 15), QTime(23, 59, 59)));
        ReceiptListModel model;
        QCOMPARE(model.load(ReceiptListRange::Today), 2);

        // The first confirmation is answered no, so nothing is deleted. The second call's
        // confirmation is accepted, and both calls ask with the same text.
        dialogs.confirmAnswers.enqueue(false);
        QVERIFY(!DeleteAllListedReceipts(model.allKeys()));
        QCOMPARE(receiptCount(), 4);
        QVERIFY(DeleteAllListedReceipts(model.allKeys()));
        QCOMPARE(dialogs.confirmations,
                 QStringList(
                     2, "将删除全部收据，删除后不能恢复！\r\r选【是】继续删除，选【否】取消操作"));
        // Only the listed Today receipts and their lines are gone; older ones stay.
        QCOMPARE(listedNumbers(ReceiptListRange::All), (QStringList{"old2", "old1"}));
        QCOMPARE(lineCount(), 2);
        QCOMPARE(count("select count(*) from tb_ReceiptDetail where ReceiptNO like 'today%'"), 0);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // An empty role means no Session::set call, as left by cleanup after the previous slot.
    void nonAdministratorsAreRefused_data() {
        QTest::addColumn<QString>("role");
        QTest::newRow("ordinary user") << Permissions::kOrdinaryUser;
        QTest::newRow("nobody logged in") << QString();
    }
    // Storing works without a role. Edit, delete and delete all each show one hint naming the
    // action, ask no confirmation and delete nothing.
    void nonAdministratorsAreRefused() {
        QFETCH(QString, role);
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        storeAt("A1", Clock::now()); // adding is open to everyone
        QVERIFY(dialogs.messages.isEmpty());
        if (!role.isEmpty())
            Session::set("clerk", role);
        ReceiptListModel model;
        model.load(ReceiptListRange::All);
        QVERIFY(!LoadReceiptForEditing(model.keyAt(0)));
        QVERIFY(!DeleteSelectedReceipt(model.keyAt(0)));
        QVERIFY(!DeleteAllListedReceipts(model.allKeys()));
        QCOMPARE(dialogs.messages.size(), 3);
        const QStringList actions{"修改收据", "删除收据", "删除所有收据"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dialogs.messages[i].caption, QString("提示"));
            QCOMPARE(dialogs.messages[i].text,
                     actions[i] + "需要管理员权限，请用管理员账号登录。");
        }
        QVERIFY(dialogs.confirmations.isEmpty());
        QCOMPARE(receiptCount(), 1);
    }

    // Blank text is not searched at all. A card number matches in any letter case, and a name
    // matches after trimming. Partial text is searched but finds no student. A quote in the text
    // needs no escaping.
    void studentLookup() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("ab12", "张三");
        addStudent("S2", "O'Brien");
        QVERIFY(!LookupStudent("   ").searched);
        for (const QString text : {"ab12", "AB12", " 张三 "}) {
            const StudentLookupResult r = LookupStudent(text);
            QVERIFY(r.searched && r.student);
            QCOMPARE(r.student->cardNo, QString("ab12"));
            QCOMPARE(r.student->name, QString("张三"));
            QCOMPARE(r.student->school, QString("第一中学"));
            QCOMPARE(r.student->studyTime, QString("周一至周五 晚上"));
            QCOMPARE(r.student->major, QString());
            QCOMPARE(r.student->addr, QString("南京路1号"));
        }
        for (const QString partial : {"a", "ab1", "张"}) {
            const StudentLookupResult r = LookupStudent(partial);
            QVERIFY(r.searched && !r.student);
        }
        QCOMPARE(LookupStudent("o'brien").student->cardNo, QString("S2"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The candidate list takes a backslash as itself on either engine, as the course-item
    // search does: the exact number, then numbers beginning with the text (not a number that
    // only holds it in the middle).
    void studentCandidatesTakeABackslashAsTyped() {
        // The search for "A\b" runs before A\bc is added. It finds only a\b, not ab (the backslash
        // is not an escape) and not xa\by (the text is in the middle).
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("ab", "甲");
        addStudent("a\\b", "乙");
        addStudent("xa\\by", "丙");
        QStringList numbers;
        for (const StudentCandidate& found : FindStudentCandidates("A\\b"))
            numbers << found.cardNo;
        addStudent("A\\bc", "丁");
        QCOMPARE(numbers, (QStringList{"a\\b"}));
        numbers.clear();
        // "a\" is a prefix of both a\b and A\bc, letter case aside, so both are found.
        for (const StudentCandidate& found : FindStudentCandidates("a\\"))
            numbers << found.cardNo;
        QCOMPARE(numbers, (QStringList{"a\\b", "A\\bc"}));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The three products are listed newest first. The stored price 1.005 is shown to two decimals
    // as "1.01". " gq " is trimmed and, letter case aside, found in both GQ and XGQ. A quote in
    // the text finds nothing and shows no dialog.
    void courseItemSearch() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(ExecSql("insert into tb_Product(Code, Name, Unit, Price, Remark) values "
                        "('GQ', '钢琴课', '课时', 120, '学费'), ('JC', '教材', '本', 1.005, ''), "
                        "('XGQ', '小提琴', '课时', 99.9, null)"));
        auto all = FindProducts("");
        QVERIFY(all);
        QCOMPARE(all->size(), 3);
        QCOMPARE(all->at(0).name, QString("小提琴")); // newest first
        QCOMPARE(all->at(0).price, QString("99.90"));
        QCOMPARE(all->at(1).price, QString("1.01"));
        auto byCode = FindProducts(" gq ");
        QCOMPARE(byCode->size(), 2);
        QCOMPARE(FindProducts("琴课")->size(), 1);
        QCOMPARE(FindProducts("it's")->size(), 0);
        QVERIFY(dialogs.messages.isEmpty());

        // In the picker, column 0 holds the row's 1-based number and column 1 the code. Row 1 is
        // GQ, so column 0 shows "2".
        ProductPickerModel picker;
        QVERIFY(picker.search("琴"));
        QCOMPARE(picker.rowCount(), 2);
        QCOMPARE(picker.data(picker.index(1, 0)).toString(), QString("2"));
        QCOMPARE(picker.data(picker.index(1, 1)).toString(), QString("GQ"));
        QCOMPARE(picker.headerData(4, Qt::Horizontal).toString(), QString("单价"));

        QCOMPARE(GetProductUnitNames()->first(), QString("课时"));
        QCOMPARE(GetRemarkNames()->size(), 5);
    }

    // The searched text is found as typed, on either engine: %, _ and a backslash stand for
    // themselves, not for any text or any one character.
    void courseItemSearchWildcards_data() {
        // The codes are ab, a_b, a\b and a\%, inserted in that order, so newest first puts a\%
        // before a\b. "a_b" finds only a_b, not ab, and "%" finds only the code that contains a
        // percent sign.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes"); // newest first
        QTest::newRow("backslash") << "\\" << QStringList{"a\\%", "a\\b"};
        QTest::newRow("backslash before a letter") << "a\\b" << QStringList{"a\\b"};
        QTest::newRow("backslash before percent") << "a\\%" << QStringList{"a\\%"};
        QTest::newRow("percent is itself") << "a%b" << QStringList{};
        QTest::newRow("underscore is itself") << "a_b" << QStringList{"a_b"};
        QTest::newRow("lone percent") << "%" << QStringList{"a\\%"};
    }
    void courseItemSearchWildcards() {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        TestAppFolder app;
        DialogRecorder dialogs;
        for (const QString code : {"ab", "a_b", "a\\b", "a\\%"})
            QVERIFY(ExecSql("insert into tb_Product(Code, Name, Unit, Price, Remark) "
                            "values(?, '课', '课时', 1, '')",
                            QVariantList{code}));
        const auto found = FindProducts(text);
        QVERIFY(found);
        QStringList foundCodes;
        for (const ProductRow& row : *found)
            foundCodes << row.code;
        QCOMPARE(foundCodes, codes);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void listMatchesTheJoinStatement() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // S002 and s002 differ only in case, so one receipt joins two students. Ä3 and ä3 differ
        // outside A-Z, so they do not match each other.
        addStudent("S001", "张三");
        addStudent("s002", "李四");
        addStudent("S002", "李四同号"); // two students share a number (letter case aside)
        addStudent("Ä3", "王五");       // only A-Z are folded
        Clock::setFixed(QDateTime(QDate(2024, 3, 15), QTime(12, 0)));
        const QList<QPair<QString, QString>> receipts{
            {"r1", "S001"}, {"r2", "s001"}, {"r3", "S002"}, {"r4", "ä3"},
            {"r5", "Ä3"},   {"r6", "S999"}, {"r7", "S001 "}};
        for (const auto& [number, cardNo] : receipts)
            QCOMPARE(storeAt(number, Clock::now(), cardNo), number);
        // r7 had card "S001 " and now has a null card, so it joins no student.
        QVERIFY(ExecSql("update tb_ReceiptMain set CardNo = null where ReceiptNO = 'r7'"));
        // For each of the four ranges, the model must show exactly the rows and values of
        // QueryReceiptList. Column 0 of the query is the ID and column 1 the number, which make up
        // the key. The total is compared after formatting, and the status column decides
        // isVoidedAt.
        for (int range = 0; range < 4; ++range) {
            ReceiptListModel loaded;
            AdoQuery joined;
            QVERIFY(QueryReceiptList(ReceiptListRangeFromIndex(range), joined));
            QCOMPARE(loaded.load(ReceiptListRangeFromIndex(range)), joined.RecordCount());
            for (int r = 0; r < joined.RecordCount(); ++r) {
                QCOMPARE(loaded.keyAt(r), (ReceiptKey{joined.value(r, 0).toLongLong(),
                                                      joined.value(r, 1).toString()}));
                QCOMPARE(loaded.textAt(r, ReceiptListModel::ColNumber), QString::number(r + 1));
                // The select's columns after the ID are the list's columns in order.
                for (int c = ReceiptListModel::ColReceiptNO; c < ReceiptListModel::ColStatus; ++c)
                    if (c != ReceiptListModel::ColTotal)
                        QCOMPARE(loaded.textAt(r, c), joined.value(r, c).toString());
                QCOMPARE(loaded.textAt(r, ReceiptListModel::ColTotal),
                         FigureTextOf(joined.value(r, ReceiptListModel::ColTotal).toDouble()));
                QCOMPARE(loaded.isVoidedAt(r), joined.value(r, ReceiptListModel::ColStatus).toInt() != 0);
            }
        }
        // r3 appears twice because it joins both S002 students. r4, r6 and r7 join none and are
        // left out.
        QCOMPARE(listedNumbers(ReceiptListRange::All), (QStringList{"r5", "r3", "r3", "r2", "r1"}));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void listModelSortsWithoutLosingRows() {
        TestAppFolder app;
        DialogRecorder dialogs;
        addStudent("S001", "张三");
        // The three totals are 100, 9 and 25.5. Loaded newest first, the rows get running numbers
        // R3 = 1, R2 = 2 and R1 = 3.
        for (const auto& [number, price] :
             QList<QPair<QString, QString>>{{"R1", "100"}, {"R2", "9"}, {"R3", "25.5"}}) {
            ReceiptDraft d = draft(number, {line("课", "1", price)});
            QVERIFY(StoreNewReceipt(d).stored);
        }
        ReceiptListModel model;
        QCOMPARE(model.load(ReceiptListRange::All), 3);
        QCOMPARE(model.columnCount(), 13); // status, then the type
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("收据单号"));
        QCOMPARE(model.textAt(0, ReceiptListModel::ColDate), QString("2024-03-15 14:05:09"));
        QCOMPARE(model.textAt(0, ReceiptListModel::ColStudentName), QString("张三"));
        QCOMPARE(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignCenter));
        // Sorting by total must move each row's key and running number with it, so R2 keeps 2.
        model.sort(ReceiptListModel::ColTotal, Qt::AscendingOrder);
        QStringList totals, numbers, running;
        for (int r = 0; r < 3; ++r) {
            totals << model.textAt(r, ReceiptListModel::ColTotal);
            numbers << model.keyAt(r).receiptNO;
            running << model.textAt(r, ReceiptListModel::ColNumber);
        }
        QCOMPARE(totals, (QStringList{"9.00", "25.50", "100.00"}));
        QCOMPARE(numbers, (QStringList{"R2", "R3", "R1"}));
        QCOMPARE(running, (QStringList{"2", "1", "3"})); // the running number stays with its row
        // Sorting by the running number puts R3 first again, and no row is lost.
        model.sort(ReceiptListModel::ColNumber, Qt::AscendingOrder);
        QCOMPARE(model.keyAt(0).receiptNO, QString("R3"));
        QCOMPARE(model.allKeys().size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestReceiptStore)
#include "tst_receiptstore.moc"
