/*
 * Turns the entry form's drafts into checked receipts and writes them: it stores new receipts,
 * changes, voids and restores them, deletes them, and builds the receipt list's query. Each write
 * follows one pattern. A `...InTransaction` helper runs every check and statement inside one
 * DbTransaction and returns the text the user is to see. The public function shows that text
 * through showAfterTransaction only after the transaction has ended. A new receipt keeps the
 * number shown on the form when it is free and of today; otherwise firstFreeNumber picks one. The
 * running number then moves on, either in the database counter or in Config.ini. An edit deletes
 * the header and lines and inserts them again under a new ID.
 */
#include "receipts/ReceiptStore.h"

#include "app/Permissions.h"
#include "app/Session.h"
#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/ReceiptAuditText.h"
#include "receipts/ReceiptNumber.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <QSet>

namespace {

// Upper bound on how many taken numbers firstFreeNumber steps past. A rule whose numbers are taken
// far ahead ends with a message instead of looping on.
constexpr int kMaxTakenNumbersSkipped = 100000;
// Keys handled per delete batch. Each batch builds "in (?,?,…)" lists with one parameter per key,
// so this bounds the length of those lists.
constexpr int kKeysPerDelete = 500;

// Format used to read ReceiptDate text back into a QDateTime. A stored text in any other form
// gives an invalid QDateTime.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString lineNumberText(int line) {
    return QStringLiteral("第 %1 行").arg(line);
}

// One grid line: nothing when it is not stored (empty or zero amount), else the parsed line
// or the refusal naming the line.
struct LineParse {
    // Set only for a line that is stored and parsed without a refusal.
    std::optional<ReceiptItem> item;
    // Non-empty exactly when the line refuses the receipt. An empty refusal together with no item
    // means the line is skipped.
    QString refusal;
};

// The amount decides first whether the line counts at all. An empty or zero amount skips the line
// whatever its other cells hold: "0" with quantity "abc" is skipped. Only a line with an amount
// needs a numeric quantity and price: amount "12.50" with an empty quantity is refused with the
// "已有金额" message.
LineParse parseLine(const ReceiptLine& line, int lineNumber) {
    const MoneyValue amount = ParseMoney(line.amount);
    if (amount.status == MoneyValue::Empty || (amount.ok() && amount.cents == 0))
        return {}; // not stored
    if (amount.status == MoneyValue::NotANumber)
        return {
            std::nullopt,
            lineNumberText(lineNumber) +
                QStringLiteral("的金额“%1”不是数字，无法保存收据！").arg(line.amount.trimmed())};
    if (amount.status == MoneyValue::TooLarge)
        return {std::nullopt,
                lineNumberText(lineNumber) + QStringLiteral("：") + AmountTooLargeMessage()};
    // Quantity goes through the money parser too, so it is kept in hundredths: "2.5" becomes 250
    // in quantityHundredths.
    const MoneyValue quantity = ParseMoney(line.quantity);
    const MoneyValue price = ParseMoney(line.price);
    if (quantity.status == MoneyValue::Empty || quantity.status == MoneyValue::NotANumber ||
        price.status == MoneyValue::Empty || price.status == MoneyValue::NotANumber)
        return {std::nullopt,
                lineNumberText(lineNumber) +
                    QStringLiteral("已有金额，但数量或单价为空或不是数字，无法保存收据！\r\r"
                                   "请填写该行的数量和单价，或清空该行。")};
    // Empty and NotANumber are handled above, so any remaining failing status of either value gets
    // the too-large message.
    if (!quantity.ok() || !price.ok())
        return {std::nullopt,
                lineNumberText(lineNumber) + QStringLiteral("：") + AmountTooLargeMessage()};
    // Texts are trimmed here; the amount is stored as typed and is not compared with quantity
    // times price.
    return {ReceiptItem{line.product.trimmed(), line.unit.trimmed(), line.remark.trimmed(),
                        quantity.cents, price.cents, amount.cents},
            QString()};
}

// No refusal when UnstorableCharacter finds nothing. Otherwise `where` leads the message, which
// names the character.
std::optional<QString> textRefusal(const QString& where, const QString& text) {
    const QString problem = UnstorableCharacter(text);
    if (problem.isEmpty())
        return std::nullopt;
    return where + QStringLiteral("中") + problem +
           QStringLiteral("，无法保存收据！\r请删去这个字符后再试。");
}

// A text the database cannot keep exactly (a NUL, a lone surrogate) is refused rather than
// stored altered. `storedLines` holds the grid numbers (from 1) of the lines that are stored.
std::optional<QString> unstorableTextRefusal(const ReceiptDraft& draft,
                                             const QVector<int>& storedLines) {
    // The header fields are checked in this order, and the first refusal found is the one
    // returned.
    const std::pair<const char*, const QString*> header[] = {
        {"收据编号", &draft.receiptNO}, {"付款方式", &draft.payType}, {"会计", &draft.accountant},
        {"复核", &draft.recheck},       {"出纳", &draft.cashier},     {"备注", &draft.remark}};
    for (const auto& [caption, text] : header)
        if (auto refusal =
                textRefusal(QStringLiteral("【%1】").arg(QString::fromUtf8(caption)), *text))
            return refusal;
    // Only stored lines are checked, so a bad character in a skipped zero-amount line refuses
    // nothing. Grid numbers start at 1, hence the `- 1`.
    for (int lineNumber : storedLines) {
        const ReceiptLine& line = draft.lines[lineNumber - 1];
        for (const QString* text : {&line.product, &line.unit, &line.remark})
            if (auto refusal = textRefusal(lineNumberText(lineNumber), *text))
                return refusal;
    }
    return std::nullopt;
}

// A failed query returns false and sets *failed, so a caller must test *failed before trusting a
// false. *failed is never cleared here; callers start it at false.
bool numberTaken(DbTransaction& tx, const QString& receiptNO, bool* failed) {
    AdoQuery found;
    // ReceiptNO compares without regard to the case of A-Z (NOCASE), through its unique index.
    if (!tx.query(
            found,
            JoinSqlLines({QStringLiteral(" select ID "), QStringLiteral(" from tb_ReceiptMain "),
                          QStringLiteral(" where ReceiptNO = ? ")}),
            {receiptNO})) {
        *failed = true;
        return false;
    }
    return found.RecordCount() > 0;
}

// The money columns take decimal values: 12345 cents becomes 123.45.
double centsValue(qint64 cents) {
    return double(cents) / 100.0;
}

// Header and lines under the number; the new header's ID, or 0 on failure.
qint64 insertReceipt(DbTransaction& tx, const Receipt& receipt, const QString& receiptNO) {
    const QString header = JoinSqlLines({
        QStringLiteral(" insert into tb_ReceiptMain "),
        QStringLiteral("(ReceiptNO, ReceiptDate, CardNo, PayType, Accountant, "),
        QStringLiteral(" Recheck, Cashier, TotalMoney, TotalMoneyBig, Remark ) "),
        QStringLiteral(" values(?,?,?,"),
        QStringLiteral("?,?,?,?,"),
        QStringLiteral("?,?,?)"),
    });
    const QVariantList headerValues{receiptNO,
                                    SqlDialect::dateTimeText(receipt.receiptDate),
                                    receipt.cardNo,
                                    receipt.payType,
                                    receipt.accountant,
                                    receipt.recheck,
                                    receipt.cashier,
                                    centsValue(receipt.totalCents),
                                    receipt.totalMoneyBig,
                                    receipt.remark};
    // Exactly one inserted row is required; 0 rows or an error gives 0, and the caller then does
    // not commit.
    if (tx.exec(header, headerValues) != 1)
        return 0;
    AdoQuery idQuery;
    // Reads the ID just generated for this header, inside the same transaction.
    if (!tx.query(idQuery, SqlDialect::lastInsertIdSql()) || idQuery.RecordCount() != 1)
        return 0;
    const qint64 id = idQuery.value(0, 0).toLongLong();

    const QString detail = JoinSqlLines({
        QStringLiteral(" insert into tb_ReceiptDetail "),
        QStringLiteral("([index],  ReceiptNO, Product, ProUnit, Price, Num, SubTotal, Remark, "),
        QStringLiteral(" Money9, Money8, Money7, "),
        QStringLiteral(" Money6, Money5, Money4, "),
        QStringLiteral(" Money3, Money2, Money1 ) "),
        QStringLiteral(" values(?,?,"),
        QStringLiteral("?,?,"),
        QStringLiteral("?,?,?,?,"),
        QStringLiteral("?,?,?,"),
        QStringLiteral("?,?,?,"),
        QStringLiteral("?,?,?)"),
    });
    // Line [index] values run 1, 2, 3… in the order of receipt.lines.
    int index = 0;
    for (const ReceiptItem& line : receipt.lines) {
        // MoneyDigitColumns gives Money1 first. The values below pass digits[8] down to digits[0]
        // to match the column list, which runs from Money9 down to Money1.
        const QStringList digits = MoneyDigitColumns(FigureText(line.amountCents)); // [0] = Money1
        const QVariantList values{++index,
                                  receiptNO,
                                  line.product,
                                  line.unit,
                                  centsValue(line.priceCents),
                                  centsValue(line.quantityHundredths),
                                  centsValue(line.amountCents),
                                  line.remark,
                                  digits[8],
                                  digits[7],
                                  digits[6],
                                  digits[5],
                                  digits[4],
                                  digits[3],
                                  digits[2],
                                  digits[1],
                                  digits[0]};
        // One failed line returns 0. The header already inserted is then never committed, because
        // the caller does not commit on 0.
        if (tx.exec(detail, values) != 1)
            return 0;
    }
    return id;
}

// One "?" per number, and returns tx.exec's count. Callers treat a negative count as a failure.
int deleteByNumbers(DbTransaction& tx, const QString& table, const QStringList& numbers) {
    QStringList marks;
    QVariantList values;
    for (const QString& n : numbers) {
        marks << QStringLiteral("?");
        values << n;
    }
    return tx.exec(QStringLiteral(" delete from ") + table +
                       QStringLiteral(" where ReceiptNO in (") + marks.join(u',') +
                       QStringLiteral(")"),
                   values);
}

// "<lead>，<outcome>" with the database's reason; when another desk held the database past the
// wait, the user is told that instead of the lead.
QString writeFailureText(const DbTransaction& tx, const QString& lead, const QString& outcome) {
    // The database's own error text follows after a blank line.
    return tx.failureText(lead, outcome) + QStringLiteral("\r\r") + tx.lastError();
}

// Every write decides inside its transaction what the user is to be told and returns that
// text; the box is shown by the caller once the transaction has ended (committed, or rolled
// back when it went out of scope), so no desk waits for a box open on another.
void showAfterTransaction(const QString& told) {
    // An empty text means there is nothing to tell, and no box opens.
    if (!told.isEmpty())
        ShowErrorBox(told);
}

// The receipt with that ID and number as stored, read in one select; Gone when the select
// failed (*failed is set then).
enum class StoredState { Gone, Kept, Voided };
// Matches ID and number together. A key read before the receipt was edited (an edit inserts a new
// ID) or renumbered therefore reads as Gone.
StoredState storedState(DbTransaction& tx, const ReceiptKey& key, bool* failed) {
    AdoQuery found;
    if (!tx.query(
            found,
            QStringLiteral(" select Voided from tb_ReceiptMain where ID = ? and ReceiptNO = ? "),
            {key.id, key.receiptNO})) {
        *failed = true;
        return StoredState::Gone;
    }
    if (found.RecordCount() == 0)
        return StoredState::Gone;
    // Any non-zero Voided counts as voided.
    return found.value(0, 0).toInt() != 0 ? StoredState::Voided : StoredState::Kept;
}

// A receipt that refunds not voided were made against keeps its lines and state: the refusal
// names the first such receipt and its refunds ("收据 0000012 已有退费 TF0003、TF0005，不能作废；
// 请先作废这些退费"). Empty when none has any; *failed when the select failed.
QString standingRefundsRefusal(DbTransaction& tx, const QVector<ReceiptKey>& keys,
                               const QString& action, bool* failed) {
    // No keys means no query at all, which avoids an empty "in ()".
    if (keys.isEmpty())
        return QString();
    QStringList marks;
    QVariantList ids;
    for (const ReceiptKey& key : keys) {
        marks << QStringLiteral("?");
        ids << key.id;
    }
    AdoQuery found;
    if (!tx.query(found,
                  QStringLiteral(" select ReceiptID, RefundNO from tb_Refund "
                                 " where Voided = 0 and ReceiptID in (") +
                      marks.join(u',') + QStringLiteral(") order by ID "),
                  ids)) {
        *failed = true;
        return QString();
    }
    if (found.RecordCount() == 0)
        return QString();
    // Rows come in refund ID order, so "first" is the receipt with the earliest standing refund,
    // not the first key. Example: keys with IDs 5 and 7; refund TF0003 (ID 10) is on 7 and TF0005
    // (ID 12) is on 5. The message names receipt 7 with TF0003 only.
    const qint64 first = found.value(0, 0).toLongLong();
    QStringList refunds;
    for (int r = 0; r < found.RecordCount(); ++r)
        if (found.value(r, 0).toLongLong() == first)
            refunds << found.value(r, 1).toString();
    QString receiptNO;
    // The number shown in the message comes from the caller's key, as the user sees it in the
    // list.
    for (const ReceiptKey& key : keys)
        if (key.id == first)
            receiptNO = key.receiptNO;
    return QStringLiteral("收据 %1 已有退费 %2，不能%3；请先作废这些退费")
        .arg(receiptNO, refunds.join(QStringLiteral("、")), action);
}

QString voidedRefusal(const QString& receiptNO) {
    return QStringLiteral("收据（单号: %1）已作废，不能修改！\r\r"
                          "需要修改时请由管理员先恢复该收据。")
        .arg(receiptNO);
}

// The rule's first number not yet stored. The running number of `rule` is advanced in memory
// past the taken numbers (read once).
struct FreeNumber {
    // Empty when no free number was found; the caller then stores nothing.
    QString number; // empty when none could be found
    // The last number formed, which the caller puts back into the form's box when no number was
    // found.
    QString lastTried;
    // The message shown when number is empty.
    QString problem;
};

// `rule` is taken by reference. On return its beginNum is the running number of the chosen number,
// and the caller advances the stored counter from that value.
FreeNumber firstFreeNumber(DbTransaction& tx, ReceiptNumberRule& rule, const QDate& today,
                           bool* failed) {
    const QString prefix = RulePrefix(rule, today);
    // Mostly the rule's own number is free (another desk took the number in the box): one
    // lookup through the unique index instead of reading every number of the prefix.
    const QString own = FormReceiptNO(rule, today);
    // Fast path: the rule's current number is usable and free. That costs one indexed lookup.
    if (!own.isEmpty() && RunningNumberProblem(rule.beginNum).isEmpty() &&
        !numberTaken(tx, own, failed))
        return *failed ? FreeNumber{} : FreeNumber{own, own, QString()};
    if (*failed)
        return {};
    AdoQuery found;
    // Reads every stored number with the rule's prefix, comparing without regard to ASCII case.
    // prefix.size() is the substr length.
    if (!tx.query(
            found,
            JoinSqlLines({QStringLiteral(" select ReceiptNO "),
                          QStringLiteral(" from tb_ReceiptMain "),
                          QStringLiteral(" where lower(substr(ReceiptNO, 1, ?)) = lower(?) ")}),
            QVariantList{prefix.size(), prefix})) {
        *failed = true;
        return {};
    }
    QSet<QString> taken;
    // Lowered so that numbers differing only in A–Z case count as taken, as the NOCASE unique
    // index would treat them.
    for (const auto& row : found.rows())
        taken.insert(SqlDialect::lowerAscii(row.at(0).toString()));
    FreeNumber result;
    result.lastTried = FormReceiptNO(rule, today);
    // Each taken number moves beginNum on by NextRunningNumber and forms the number again. Three
    // taken numbers in a row mean three advances before a free one is returned.
    for (int skipped = 0; taken.contains(SqlDialect::lowerAscii(result.lastTried)); ++skipped) {
        const std::optional<QString> next = NextRunningNumber(rule.beginNum);
        // The running number cannot move on: the message names the taken number and the running
        // number's problem.
        if (!next) {
            result.problem =
                QStringLiteral("收据编号“%1”已被使用，收据没有保存！\r\r").arg(result.lastTried) +
                RunningNumberProblem(rule.beginNum);
            return result;
        }
        // Checked after a next value exists, so the search gives up after kMaxTakenNumbersSkipped
        // advances.
        if (skipped >= kMaxTakenNumbersSkipped) {
            result.problem = QStringLiteral("找不到未使用的收据编号，收据没有保存！") +
                             QStringLiteral("\r\r请双击【收据编号】框重新设置编号规则。");
            return result;
        }
        rule.beginNum = *next;
        result.lastTried = FormReceiptNO(rule, today);
    }
    const QString problem = RunningNumberProblem(rule.beginNum);
    // A running number with a problem still yields its number, unless the formed number is empty.
    if (!problem.isEmpty() && result.lastTried.isEmpty()) {
        result.problem = problem;
        return result;
    }
    result.number = result.lastTried;
    return result;
}

// The running number after storing a receipt under `rule`, inside the store's transaction on a
// shared database; *problem tells why it cannot advance (the receipt is stored all the same).
bool advanceSharedRunningNumber(DbTransaction& tx, const QString& prefix,
                                const ReceiptNumberRule& rule, QString* problem) {
    // A running number that cannot move on still lets the receipt be stored. *problem is set and
    // true returned, so the caller commits and then shows the problem.
    const std::optional<QString> next = NextRunningNumber(rule.beginNum);
    if (!next) {
        *problem = RunningNumberAdvanceProblem(rule.beginNum);
        return true;
    }
    // The next value is written into the prefix's counter inside the store's transaction, so a
    // rollback also undoes the advance.
    return WriteRunningNumberCounter(tx, prefix, *next);
}

QString staleReceiptMessage(const QString& receiptNO) {
    return QStringLiteral("收据（单号: %1）已被修改或删除，没有删除任何收据！\r\r"
                          "请刷新收据列表后再试。")
        .arg(receiptNO);
}

// Deletes the headers of the keys (at most kKeysPerDelete) and their lines. A key whose ID
// and number are no longer stored deletes nothing: *stale names it.
bool deleteKeys(DbTransaction& tx, const QVector<ReceiptKey>& keys, QString* stale) {
    QStringList marks;
    QVariantList ids;
    QStringList numbers;
    for (const ReceiptKey& key : keys) {
        marks << QStringLiteral("?");
        ids << key.id;
        numbers << key.receiptNO;
    }
    AdoQuery present;
    // A failed select returns false with *stale left empty, so the caller reports a database
    // failure, not a stale receipt.
    if (!tx.query(present,
                  QStringLiteral(" select ID, ReceiptNO from tb_ReceiptMain where ID in (") +
                      marks.join(u',') + QStringLiteral(")"),
                  ids))
        return false;
    QSet<QString> stored;
    for (const auto& row : present.rows())
        stored.insert(row.at(0).toString() + u' ' + SqlDialect::lowerAscii(row.at(1).toString()));
    // One missing key stops the whole batch before anything is deleted.
    for (const ReceiptKey& key : keys)
        if (!stored.contains(QString::number(key.id) + u' ' +
                             SqlDialect::lowerAscii(key.receiptNO))) {
            *stale = key.receiptNO;
            return false;
        }
    // Counted as well: the headers read above are the ones deleted.
    const int deleted = tx.exec(QStringLiteral(" delete from tb_ReceiptMain where ID in (") +
                                    marks.join(u',') + QStringLiteral(")"),
                                ids);
    if (deleted != keys.size()) {
        // A negative count is a database failure: *stale stays empty so the failure text is shown
        // instead.
        if (deleted >= 0)
            *stale = keys.first().receiptNO;
        return false;
    }
    // Lines are deleted by number. Any non-negative count, including 0 for a receipt without
    // lines, counts as success.
    return deleteByNumbers(tx, QStringLiteral("tb_ReceiptDetail"), numbers) >= 0;
}

} // namespace

// Checks run in this order and the first refusal wins: the total, the student card number, each
// line in grid order, then unstorable characters in the header and the stored lines.
ParsedReceipt ParseReceipt(const ReceiptDraft& draft) {
    const MoneyValue total = ParseMoney(draft.totalMoney);
    if (total.status == MoneyValue::TooLarge)
        return {std::nullopt, AmountTooLargeMessage()};
    if (total.status == MoneyValue::NotANumber)
        return {
            std::nullopt,
            QStringLiteral("总金额“%1”不是数字，无法保存收据！").arg(draft.totalMoney.trimmed())};
    // An Empty status reaches this point with 0 cents, so an empty box and "0.00" get the same
    // refusal.
    if (total.cents == 0) // an empty total box counts as 0.00
        return {std::nullopt, QStringLiteral("总金额不能为: ") + FigureText(0) +
                                  QStringLiteral("\r\r无收据内容可保存！")};
    Receipt receipt;
    receipt.cardNo = draft.cardNo.trimmed();
    // The card number is trimmed; empty or exactly "0" is refused.
    if (receipt.cardNo == u'0' || receipt.cardNo.isEmpty())
        return {std::nullopt, QStringLiteral("学生编号不正确！")};
    QVector<int> storedLines;
    for (int i = 0; i < draft.lines.size(); ++i) {
        LineParse line = parseLine(draft.lines[i], i + 1);
        if (!line.refusal.isEmpty())
            return {std::nullopt, line.refusal};
        if (line.item) {
            receipt.lines << *line.item;
            storedLines << i + 1;
        }
    }
    if (auto refusal = unstorableTextRefusal(draft, storedLines))
        return {std::nullopt, *refusal};
    // Only the number is trimmed; the other header texts are stored as typed.
    receipt.receiptNO = draft.receiptNO.trimmed();
    receipt.receiptDate = draft.receiptDate;
    receipt.payType = draft.payType;
    receipt.accountant = draft.accountant;
    receipt.recheck = draft.recheck;
    receipt.cashier = draft.cashier;
    receipt.remark = draft.remark;
    receipt.totalCents = total.cents;
    // The capital text is computed from the total only when the draft has none; a given text is
    // kept as it stands.
    receipt.totalMoneyBig =
        draft.totalMoneyBig.isEmpty() ? MoneyToCapitalCents(total.cents) : draft.totalMoneyBig;
    return {std::move(receipt), QString()};
}

// Nothing when the draft parses; otherwise ParseReceipt's refusal.
std::optional<QString> ReceiptRefusal(const ReceiptDraft& draft) {
    const ParsedReceipt parsed = ParseReceipt(draft);
    if (parsed.receipt)
        return std::nullopt;
    return parsed.refusal;
}

bool CheckReceipt(const ReceiptDraft& draft) {
    if (const auto refusal = ReceiptRefusal(draft)) {
        ShowErrorBox(*refusal);
        return false;
    }
    return true;
}

// Same test as parseLine's "stored" test, except that lines whose amount fails to parse are
// dropped here, where ParseReceipt would refuse them.
QVector<ReceiptLine> StoredLines(const QVector<ReceiptLine>& lines) {
    QVector<ReceiptLine> stored;
    for (const ReceiptLine& line : lines) {
        const MoneyValue amount = ParseMoney(line.amount);
        if (amount.ok() && amount.cents != 0)
            stored << line;
    }
    return stored;
}

namespace {
// The draft parsed, or nothing after the refusal was shown in an error box.
std::optional<Receipt> checkedReceipt(const ReceiptDraft& draft) {
    ParsedReceipt parsed = ParseReceipt(draft);
    if (!parsed.receipt)
        ShowErrorBox(parsed.refusal);
    // Moving out of the local leaves a nullopt when the draft was refused.
    return std::move(parsed.receipt);
}
} // namespace

StoreResult StoreNewReceipt(const ReceiptDraft& draft) {
    if (const std::optional<Receipt> receipt = checkedReceipt(draft))
        return StoreNewReceipt(*receipt);
    StoreResult refused;
    // The refused result keeps the typed number so that the box is left as it was.
    refused.boxReceiptNO = draft.receiptNO;
    return refused;
}

namespace {
// Why the receipt went under another number than the form showed; empty when it did not.
QString numberNote(const QString& shown, const QString& stored, bool shownTaken,
                   bool shownOfAnotherDay) {
    // Same number ignoring ASCII case means no note. Another day's free number gets the "new day"
    // note. A taken number, even one of another day, gets the "another desk" note.
    if (shown.isEmpty() || SqlDialect::lowerAscii(shown) == SqlDialect::lowerAscii(stored))
        return QString();
    if (shownOfAnotherDay && !shownTaken)
        return QStringLiteral("收据已保存为 %1（已到新的一天，编号改用今天的日期）").arg(stored);
    return QStringLiteral("收据已保存为 %1（%2 已被其他收费台使用）").arg(stored, shown);
}

// A numbering setting read with bytes that did not decode would put text nobody wrote into the
// number: the store stops and names the setting.
QString unreadableRuleSetting(const ReceiptNumberRule& rule) {
    // Only these two settings go into the number, and only they are checked.
    const std::pair<const char*, QString> settings[] = {{"ReceiptNOPreCustom", rule.preCustom},
                                                        {"ReceiptNOBeginNum", rule.beginNum}};
    for (const auto& [key, value] : settings)
        if (!IsCleanIniValue(value))
            return QStringLiteral("设置文件 Config.ini 中 [Main] %1 的值“%2”含有无法识别的字符，"
                                  "不能用来编号，收据没有保存！\r\r请在“收据编号”中重新填写并保存。")
                .arg(QLatin1String(key), value);
    return QString();
}

// The store itself, in one transaction: takes the number, writes header, lines, log row and
// the running number, commits. Returns what the user is to be told (empty: nothing).
QString storeNewInTransaction(const Receipt& receipt, StoreResult& result) {
    DbTransaction tx;
    if (!tx.isOpen())
        return writeFailureText(tx, QStringLiteral("无法打开数据库"),
                                QStringLiteral("收据没有保存！"));
    // The running number is read under the write lock held from here to the commit (on the
    // server the prefix's counter row, on the local file Config.ini's running number), so no
    // other desk or copy takes the same number and a failed store takes none. The day is taken
    // now: a desk open over midnight numbers with the new day's date.
    const bool shared = RunningNumberInDatabase();
    // The day is read once, so the prefix, the check of the shown number's day and the formed
    // numbers all use the same date.
    const QDate today = Clock::now().date();
    ReceiptNumberRule rule = ReadReceiptNumberRuleFromSettings();
    const QString unreadable = unreadableRuleSetting(rule);
    if (!unreadable.isEmpty())
        return unreadable;
    // Kept to skip writing an unchanged running number, and to put the file back when the commit
    // fails.
    const QString runningInSettings = rule.beginNum;
    const QString prefix = RulePrefix(rule, today);
    bool failed = false;
    // On a shared database the locked counter row replaces the settings value. When no counter
    // comes back without a failure, the settings value stays.
    if (shared) {
        if (const auto counter = LockRunningNumberCounter(tx, prefix, &failed))
            rule.beginNum = *counter;
    }
    const QString shown = receipt.receiptNO;
    // A shown number of another day forces a new number even when it is free.
    const bool shownOfAnotherDay = IsNumberOfAnotherDay(rule, shown, today);
    bool shownTaken = false;
    if (!failed && !shown.isEmpty())
        shownTaken = numberTaken(tx, shown, &failed);
    QString number = shown;
    // When the shown number is kept, rule.beginNum is not moved to match it; the running number
    // advances from the counter's value as read.
    if (!failed && (shown.isEmpty() || shownTaken || shownOfAnotherDay)) {
        const FreeNumber free = firstFreeNumber(tx, rule, today, &failed);
        // No free number and no failure: nothing is inserted or committed, the box shows the last
        // number tried, and the message is returned.
        if (!failed && free.number.isEmpty()) {
            result.boxReceiptNO = free.lastTried;
            return free.problem;
        }
        number = free.number;
        result.boxReceiptNO = number;
    }
    QString problem;
    // After any failed read, nothing is inserted and the failure text is returned below.
    qint64 id = failed ? 0 : insertReceipt(tx, receipt, number);
    // A counter that cannot be written rolls the whole store back.
    if (id != 0 && shared && !advanceSharedRunningNumber(tx, prefix, rule, &problem))
        id = 0;
    // The local running number moves on before the commit, while this copy still holds the
    // file's write lock; a failed commit puts it back.
    const bool localAdvance = id != 0 && !shared;
    if (localAdvance) {
        const std::optional<QString> next = NextRunningNumber(rule.beginNum);
        if (!next)
            problem = RunningNumberAdvanceProblem(rule.beginNum);
        const QString advanced = next ? *next : rule.beginNum;
        // With no next value, `advanced` stays at rule.beginNum. That value is still written when
        // firstFreeNumber moved it past the settings value.
        if (advanced != runningInSettings && !WriteLocalRunningNumber(advanced))
            problem = QStringLiteral("无法写入设置文件，收据编号的起始数没有递增！\r\r") +
                      LastIniWriteProblem();
    }
    // The log row describes the receipt as read back inside this transaction, after the header and
    // lines were inserted.
    if (id != 0 &&
        !AuditLog::Append(tx, AuditLog::kStore, number,
                          ReceiptAuditText::Describe(ReceiptAuditText::StoredReceipt(tx, number))))
        id = 0;
    // A failed log row or commit leaves nothing stored, and the local running number is written
    // back to the value read at the start.
    if (id == 0 || !tx.commit()) {
        if (localAdvance)
            WriteLocalRunningNumber(runningInSettings);
        return writeFailureText(tx, QStringLiteral("保存收据失败"),
                                QStringLiteral("收据没有保存！"));
    }
    result.stored = true;
    result.receiptNO = number;
    result.id = id;
    result.numberNote = numberNote(shown, number, shownTaken, shownOfAnotherDay);
    // Stored, but the running number could not move on: the message leads with the number used.
    if (!problem.isEmpty())
        return QStringLiteral("收据已保存，收据单号: %1。\r\r").arg(number) + problem;
    return QString();
}
} // namespace

// The box's next number is asked for only after the transaction has ended and a store has
// succeeded.
StoreResult StoreNewReceipt(const Receipt& receipt) {
    StoreResult result;
    result.boxReceiptNO = receipt.receiptNO;
    showAfterTransaction(storeNewInTransaction(receipt, result));
    if (result.stored)
        result.boxReceiptNO = GetNewReceiptNO();
    return result;
}

namespace {
void showNothingBeingEdited() {
    ShowErrorBox(QStringLiteral("没有正在修改的收据，无法保存修改！\r\r"
                                "请先在收据列表中双击要修改的收据。"));
}
} // namespace

// The editing state is checked before parsing, so a draft with nothing being edited shows only the
// "nothing being edited" box.
StoreResult StoreEditedReceipt(const EditingReceipt& editing, const ReceiptDraft& draft) {
    StoreResult refused;
    refused.boxReceiptNO = draft.receiptNO;
    if (!editing.isActive()) {
        showNothingBeingEdited();
        return refused;
    }
    if (const std::optional<Receipt> receipt = checkedReceipt(draft))
        return StoreEditedReceipt(editing, *receipt);
    return refused;
}

namespace {
// The change itself, in one transaction; returns what the user is to be told (empty: nothing).
QString storeEditedInTransaction(const EditingReceipt& editing, const Receipt& receipt,
                                 StoreResult& result) {
    // The receipt's number, which may differ from the number of the receipt being edited.
    const QString& number = receipt.receiptNO;
    DbTransaction tx;
    if (!tx.isOpen())
        return writeFailureText(tx, QStringLiteral("无法打开数据库"),
                                QStringLiteral("修改没有保存！"));
    const QString gone =
        QStringLiteral("正在修改的收据（单号: %1）已不存在，可能已被删除，修改没有保存！")
            .arg(editing.key.receiptNO);
    bool failed = false;
    // On a failed read the state is Gone but *failed is set. The two checks below then pass, and
    // the failure is reported when no write happens.
    const StoredState state = storedState(tx, editing.key, &failed);
    if (!failed && state == StoredState::Gone)
        return gone;
    if (state == StoredState::Voided)
        return voidedRefusal(editing.key.receiptNO);
    const QString refunded =
        failed ? QString()
               : standingRefundsRefusal(tx, {editing.key}, QStringLiteral("修改"), &failed);
    if (!refunded.isEmpty())
        return refunded;
    // A change only in A–Z case is not a renumbering. That avoids the taken check, which would
    // find the receipt itself.
    const bool renumbered =
        SqlDialect::lowerAscii(number) != SqlDialect::lowerAscii(editing.key.receiptNO);
    if (!failed && renumbered && numberTaken(tx, number, &failed))
        return QStringLiteral("收据编号“%1”已被另一张收据使用，修改没有保存！\r\r"
                              "请单击【收据编号】框获取新的编号。")
            .arg(number);
    qint64 id = 0;
    // Read before the delete, so the log can show the difference between the old and the new
    // receipt.
    const ReceiptAuditText::ReceiptSnapshot before =
        ReceiptAuditText::StoredReceipt(tx, editing.key.receiptNO);
    if (!failed) {
        // Counted: a receipt another desk changed or deleted meanwhile deletes nothing here.
        const int deleted =
            tx.exec(QStringLiteral(" delete from tb_ReceiptMain   where ID = ? and ReceiptNO = ? "
                                   " and Voided = 0 "),
                    {editing.key.id, editing.key.receiptNO});
        if (deleted == 0)
            return gone;
        // Old lines go by the old number. Header and lines are then inserted under the new number
        // with a new ID, which result.id carries back to the caller.
        if (deleted == 1 &&
            tx.exec(QStringLiteral(" delete from tb_ReceiptDetail where ReceiptNO = ? "),
                    {editing.key.receiptNO}) >= 0)
            id = insertReceipt(tx, receipt, number);
    }
    if (id != 0 && !AuditLog::Append(tx, AuditLog::kChange, number,
                                     ReceiptAuditText::Difference(
                                         before, ReceiptAuditText::StoredReceipt(tx, number))))
        id = 0;
    // A failure anywhere leaves the old receipt, because the delete is never committed.
    if (id == 0 || !tx.commit())
        return writeFailureText(tx, QStringLiteral("保存修改失败"),
                                QStringLiteral("收据保持原样！"));
    result.stored = true;
    result.receiptNO = number;
    result.id = id;
    return QString();
}
} // namespace

StoreResult StoreEditedReceipt(const EditingReceipt& editing, const Receipt& receipt) {
    StoreResult result;
    result.boxReceiptNO = receipt.receiptNO;
    if (!editing.isActive()) {
        showNothingBeingEdited();
        return result;
    }
    const QString& number = receipt.receiptNO;
    // An empty number is refused here, before any transaction. The draft overload trims the number
    // but does not refuse an empty one.
    if (number.isEmpty()) {
        ShowErrorBox(QStringLiteral("收据编号不能为空，修改没有保存！"));
        return result;
    }
    showAfterTransaction(storeEditedInTransaction(editing, receipt, result));
    if (result.stored)
        result.boxReceiptNO = GetNewReceiptNO();
    return result;
}

namespace {
// The stored receipt; *missing tells a receipt that is gone from a select that failed.
std::optional<LoadedReceipt> readStoredReceipt(const ReceiptKey& key, bool* missing) {
    *missing = false;
    // An invalid key counts as missing without any query.
    if (!key.isValid()) {
        *missing = true;
        return std::nullopt;
    }
    AdoQuery header;
    GetQuery(header,
             JoinSqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_ReceiptMain "),
                           QStringLiteral(" where ID = ? and ReceiptNO = ? ")}),
             QVariantList{key.id, key.receiptNO});
    // A failed select returns nothing with *missing false, so callers can tell a failure from a
    // deleted receipt.
    if (!header.isOpen())
        return std::nullopt;
    if (header.RecordCount() == 0) {
        *missing = true;
        return std::nullopt;
    }
    AdoQuery lines;
    GetQuery(
        lines,
        JoinSqlLines({QStringLiteral(" select Product, ProUnit, Num, Price, SubTotal, Remark "),
                      QStringLiteral(" from tb_ReceiptDetail "),
                      QStringLiteral(" where ReceiptNO=?"), QStringLiteral(" order by ID asc ")}),
        QVariantList{key.receiptNO}); // a bare {text} would name the database kind
    if (!lines.isOpen())
        return std::nullopt;

    LoadedReceipt loaded;
    loaded.key = key;
    ReceiptDraft& d = loaded.draft;
    header.First();
    d.receiptNO = header.AsString(QStringLiteral("ReceiptNO"));
    d.receiptDate =
        QDateTime::fromString(header.AsString(QStringLiteral("ReceiptDate")), kDateTimeFormat);
    d.cardNo = header.AsString(QStringLiteral("CardNo"));
    d.payType = header.AsString(QStringLiteral("PayType"));
    d.accountant = header.AsString(QStringLiteral("Accountant"));
    d.recheck = header.AsString(QStringLiteral("Recheck"));
    d.cashier = header.AsString(QStringLiteral("Cashier"));
    // The capital text is computed again from the stored total, not read from TotalMoneyBig.
    d.totalMoney = FigureTextOf(header.AsFloat(QStringLiteral("TotalMoney")));
    d.totalMoneyBig = MoneyToCapitalCents(ParseMoney(d.totalMoney).cents);
    d.remark = header.AsString(QStringLiteral("Remark"));
    loaded.voided = header.FieldByName(QStringLiteral("Voided")).toInt() != 0;
    // Lines come back in ID order; the grid gets one line per stored row.
    for (lines.First(); !lines.Eof(); lines.Next()) {
        ReceiptLine line;
        line.product = lines.AsString(QStringLiteral("Product"));
        line.unit = lines.AsString(QStringLiteral("ProUnit"));
        line.quantity = lines.AsString(QStringLiteral("Num"));
        // A NULL Price or SubTotal becomes an empty cell. A line whose amount reads back empty is
        // skipped when the receipt is stored again.
        line.price = lines.FieldByName(QStringLiteral("Price")).isNull()
                         ? QString()
                         : FigureTextOf(lines.AsFloat(QStringLiteral("Price")));
        line.amount = lines.FieldByName(QStringLiteral("SubTotal")).isNull()
                          ? QString()
                          : FigureTextOf(lines.AsFloat(QStringLiteral("SubTotal")));
        line.remark = lines.AsString(QStringLiteral("Remark"));
        d.lines << line;
    }
    return loaded;
}

} // namespace

// No boxes are shown: a missing receipt and a failed read both give nothing.
std::optional<LoadedReceipt> ReadStoredReceipt(const ReceiptKey& key) {
    bool missing = false;
    return readStoredReceipt(key, &missing);
}

// An empty number and a failed read return nothing silently. Only a receipt that no longer exists,
// and a voided one, show a box.
std::optional<LoadedReceipt> LoadReceiptForEditing(const ReceiptKey& key) {
    if (!Permissions::Check(Permissions::Right::EditReceipt))
        return std::nullopt;
    if (key.receiptNO.isEmpty())
        return std::nullopt;
    bool missing = false;
    auto loaded = readStoredReceipt(key, &missing);
    if (missing)
        ShowErrorBox(QStringLiteral("收据（单号: %1）已不存在，可能已被删除。").arg(key.receiptNO));
    if (loaded && loaded->voided) {
        ShowErrorBox(voidedRefusal(key.receiptNO));
        return std::nullopt;
    }
    return loaded;
}

namespace {
// Sets Voided of one receipt in one transaction; returns what the user is to be told (empty:
// changed).
QString changeVoidedInTransaction(const ReceiptKey& key, bool voided, const QString& trimmed) {
    const QString what = voided ? QStringLiteral("作废") : QStringLiteral("恢复");
    const QString failure = QStringLiteral("%1收据失败").arg(what);
    DbTransaction tx;
    if (!tx.isOpen())
        return writeFailureText(tx, failure, QStringLiteral("收据保持原样！"));
    const QString stale = QStringLiteral("收据（单号: %1）已被修改或删除，没有%2！\r\r"
                                         "请刷新收据列表后再试。")
                              .arg(key.receiptNO, what);
    bool failed = false;
    const StoredState state = storedState(tx, key, &failed);
    const bool wasVoided = state == StoredState::Voided;
    if (!failed && state == StoredState::Gone)
        return stale;
    // Already in the requested state: the user is told so and nothing changes.
    if (!failed && wasVoided == voided)
        return voided ? QStringLiteral("收据（单号: %1）已经作废。").arg(key.receiptNO)
                      : QStringLiteral("收据（单号: %1）没有作废，无需恢复。").arg(key.receiptNO);
    // Only voiding checks for standing refunds; restoring a receipt does not.
    if (!failed && voided) {
        const QString refunded =
            standingRefundsRefusal(tx, {key}, QStringLiteral("作废"), &failed);
        if (!refunded.isEmpty())
            return refunded;
    }
    // Counted: only the row read above, in the state read above, changes.
    const int changed =
        failed ? -1
               : tx.exec(QStringLiteral(" update tb_ReceiptMain set Voided = ?, VoidReason = ? "
                                        " where ID = ? and ReceiptNO = ? and Voided = ? "),
                         {voided ? 1 : 0, trimmed, key.id, key.receiptNO, voided ? 0 : 1});
    // No row changed means the receipt is no longer as read, which gives the stale message.
    if (changed == 0)
        return stale;
    const QString action = voided ? AuditLog::kVoid : AuditLog::kUndoVoid;
    // A failed update (-1), a failed log row or a failed commit all leave the receipt unchanged.
    if (changed != 1 ||
        !AuditLog::Append(tx, action, key.receiptNO, QStringLiteral("原因: ") + trimmed) ||
        !tx.commit())
        return writeFailureText(tx, failure, QStringLiteral("收据保持原样！"));
    return QString();
}

// The checks VoidReceipt describes, then the change; every message after the transaction.
bool changeVoided(const ReceiptKey& key, bool voided, const QString& reason) {
    const QString what = voided ? QStringLiteral("作废") : QStringLiteral("恢复");
    // The reason is trimmed before the checks, stored as VoidReason and logged as "原因: …".
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty()) {
        ShowErrorBox(QStringLiteral("请填写%1原因！").arg(what));
        return false;
    }
    if (auto refusal = textRefusal(QStringLiteral("【%1原因】").arg(what), trimmed)) {
        ShowErrorBox(*refusal);
        return false;
    }
    const QString told = changeVoidedInTransaction(key, voided, trimmed);
    showAfterTransaction(told);
    return told.isEmpty();
}
} // namespace

bool VoidReceipt(const ReceiptKey& key, const QString& reason) {
    if (!Permissions::Check(Permissions::Right::VoidReceipt))
        return false;
    // The permission is checked first. An invalid key then returns false without any box.
    return key.isValid() && changeVoided(key, true, reason);
}

bool UndoVoidReceipt(const ReceiptKey& key, const QString& reason) {
    if (!Permissions::Check(Permissions::Right::UndoVoidReceipt))
        return false;
    return key.isValid() && changeVoided(key, false, reason);
}

namespace {
// The deletes in one transaction; returns what the user is to be told (empty: deleted).
QString deleteInTransaction(const QVector<ReceiptKey>& keys, bool all) {
    const QString failure = QStringLiteral("删除收据失败");
    const QString outcome = QStringLiteral("没有删除任何收据！");
    DbTransaction tx;
    if (!tx.isOpen())
        return writeFailureText(tx, QStringLiteral("无法打开数据库"), outcome);
    // The deletion is logged first, in the same transaction, so a refusal in any later batch also
    // rolls back the log row.
    if (!ReceiptAuditText::AppendDeletion(tx, keys, all))
        return writeFailureText(tx, failure, outcome);
    // With 1200 keys, the batches are keys 0–499, 500–999 and 1000–1199. Any refusal ends the
    // transaction uncommitted, so deletes of earlier batches are undone too.
    for (int start = 0; start < keys.size(); start += kKeysPerDelete) {
        bool failed = false;
        const QString refunded = standingRefundsRefusal(tx, keys.mid(start, kKeysPerDelete),
                                                        QStringLiteral("删除"), &failed);
        if (failed)
            return writeFailureText(tx, failure, outcome);
        if (!refunded.isEmpty())
            return refunded;
        QString stale;
        if (!deleteKeys(tx, keys.mid(start, kKeysPerDelete), &stale))
            return stale.isEmpty() ? writeFailureText(tx, failure, outcome)
                                   : staleReceiptMessage(stale);
    }
    if (!tx.commit())
        return writeFailureText(tx, failure, outcome);
    return QString();
}
} // namespace

// `all` only changes how the deletion is logged.
bool DeleteReceipts(const QVector<ReceiptKey>& keys, bool all) {
    const QString told = deleteInTransaction(keys, all);
    showAfterTransaction(told);
    return told.isEmpty();
}

bool DeleteSelectedReceipt(const ReceiptKey& key) {
    if (!Permissions::Check(Permissions::Right::DeleteReceipt))
        return false;
    // An empty number deletes nothing and shows no box.
    if (key.receiptNO.isEmpty())
        return false;
    return DeleteReceipts({key});
}

bool DeleteAllListedReceipts(const QVector<ReceiptKey>& keys) {
    if (!Permissions::Check(Permissions::Right::DeleteAllReceipts))
        return false;
    // Nothing is deleted unless the user answers yes.
    if (!ConfirmBox(QStringLiteral(
            "将删除全部收据，删除后不能恢复！\r\r选【是】继续删除，选【否】取消操作")))
        return false;
    return DeleteReceipts(keys, true);
}

QStringList ReceiptListRangeNames() {
    return {QStringLiteral("全部单据"), QStringLiteral("当天单据"), QStringLiteral("当月单据"),
            QStringLiteral("最近一个月单据")};
}

// An index outside 0–3, such as a bad value from Config.ini, selects All.
ReceiptListRange ReceiptListRangeFromIndex(int index) {
    return index >= 0 && index <= 3 ? static_cast<ReceiptListRange>(index) : ReceiptListRange::All;
}

QString ReceiptRangeLine(ReceiptListRange range, const QDateTime& now, const QString& column) {
    QDate from, to;
    const QDate today = now.date();
    switch (range) {
    case ReceiptListRange::All:
        return QString();
    case ReceiptListRange::Today:
        from = to = today;
        break;
    case ReceiptListRange::ThisMonth:
        from = QDate(today.year(), today.month(), 1);
        to = QDate(today.year(), today.month(), today.daysInMonth());
        break;
    case ReceiptListRange::RecentMonth:
        // 360 hours is 15 days on each side of now, taken as dates. At noon on the 20th of a
        // 30-day month, the range runs from the 5th to the 5th of next month.
        from = now.addSecs(-360 * 3600).date();
        to = now.addSecs(360 * 3600).date();
        break;
    }
    // From the start of the first day to the end of the last day, so the whole of both days is
    // included.
    return QStringLiteral(" and (") + column + QStringLiteral(" between ") +
           SqlDialect::dayStartLiteral(from) +
           QStringLiteral(" and ") + SqlDialect::dayEndLiteral(to) + QStringLiteral(")");
}

QString ReceiptListSql(ReceiptListRange range, const QDateTime& now) {
    // An inner join with tb_Student: a receipt whose CardNo has no student row does not appear in
    // the list.
    QStringList lines{
        QStringLiteral(" select a.ID, a.ReceiptNO, a.ReceiptDate, a.TotalMoney, b.StudentCardNo, "
                       "b.StudentName, a.PayType, a.Accountant, a.Recheck, a.Cashier, a.Remark, "
                       "a.Voided "),
        QStringLiteral(" from tb_ReceiptMain a, tb_Student b "),
        QStringLiteral(" where a.CardNo = b.StudentCardNo ")};
    const QString rangeLine = ReceiptRangeLine(range, now);
    if (!rangeLine.isEmpty())
        lines << rangeLine;
    // Newest receipts first, by ID.
    lines << QStringLiteral(" order by a.ID desc ");
    return JoinSqlLines(lines);
}

bool QueryReceiptList(ReceiptListRange range, AdoQuery& result) {
    GetQuery(result, ReceiptListSql(range, Clock::now()));
    return result.isOpen();
}

ReceiptListRange ReadReceiptListFilter() {
    // A missing setting gives 0, which is All.
    return ReceiptListRangeFromIndex(
        ReadIniInteger(QStringLiteral("Main"), QStringLiteral("ReceiptListFilter"), 0, kConfigIni));
}

bool WriteReceiptListFilter(ReceiptListRange range) {
    return WriteIniInteger(QStringLiteral("Main"), QStringLiteral("ReceiptListFilter"),
                           static_cast<int>(range), kConfigIni);
}

// A count below 0 is still being worked out.
QString ReceiptListCaption(int count) {
    // A negative count shows "统计中…" instead of a number.
    return QStringLiteral("【收据列表】 总数: ") +
           (count < 0 ? QStringLiteral("统计中…") : QString::number(count));
}
