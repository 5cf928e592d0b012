/*
 * Stores refunds against a receipt, voids them, and reads them back. StoreRefund checks the user's
 * role and the request's text, then storeInTransaction runs the whole store in one transaction. It
 * rereads the receipt (locking its row on a shared database), checks the requested lines against
 * what each line can still give back, and picks the first refund number that no receipt, refund or
 * receipt log row holds. It then inserts the header and lines, advances the running number and
 * writes an audit row before committing. ReadRefundable and RefundRequestRefusal give the UI the
 * same read and line checks outside any transaction. VoidRefund marks one refund voided under a
 * guarded update.
 */
#include "receipts/RefundStore.h"

#include "app/Permissions.h"
#include "app/Session.h"
#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/ReceiptNumber.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/Dialogs.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <QHash>
#include <algorithm>
#include <QSet>
#include <functional>

namespace {

// Upper bound on the held numbers the full prefix scan steps past before it gives up with a
// message.
constexpr int kMaxTakenNumbersSkipped = 100000;

// A select run either on its own or inside a transaction; false when it failed.
using Select = std::function<bool(AdoQuery&, const QString&, const QVariantList&)>;

// A select on its own connection: GetQuery runs it, and success means the result opened.
Select ownSelect() {
    return [](AdoQuery& result, const QString& sql, const QVariantList& binds) {
        GetQuery(result, sql, binds);
        return result.isOpen();
    };
}

Select selectIn(DbTransaction& tx) {
    // Captures the transaction by reference, so the returned Select must not outlive tx.
    return [&tx](AdoQuery& result, const QString& sql, const QVariantList& binds) {
        return tx.query(result, sql, binds);
    };
}

// A null field counts as 0, and so does a value CentsOf cannot convert. The same scale of one
// hundredth is used for quantities.
qint64 centsOfField(const AdoQuery& q, int row, int column) {
    const QVariant value = q.value(row, column);
    if (value.isNull())
        return 0;
    return CentsOf(value.toDouble()).value_or(0);
}

double centsValue(qint64 cents) {
    // Back to a decimal for storage: 1250 cents gives 12.5.
    return double(cents) / 100.0;
}

QString lineCaption(const RefundableLine& line) {
    QString caption = QStringLiteral("第 %1 行").arg(line.lineIndex);
    if (!line.product.isEmpty())
        caption += QStringLiteral("（%1）").arg(line.product);
    return caption;
}

QString goneText(const QString& receiptNO) {
    return QStringLiteral("收据（单号: %1）已不存在，可能已被修改或删除，不能退费。\r\r"
                          "请刷新收据列表后再试。")
        .arg(receiptNO);
}

QString voidedText(const QString& receiptNO) {
    return QStringLiteral("收据（单号: %1）已作废，不能退费。").arg(receiptNO);
}

// The receipt's header, lines and what its standing refunds gave back per line. `lock` takes
// the receipt's row for the rest of the transaction (the server; the local file's transaction
// holds the write lock already).
RefundableRead readRefundable(const Select& select, const ReceiptKey& key, bool lock) {
    // Refusals come in this order: an invalid key or a missing row counts as gone, a failed query
    // gives the read-failure text, and a voided header gives the voided text. The row must match
    // both ID and ReceiptNO, so a renumbered receipt also counts as gone.
    const QString failedText =
        QStringLiteral("无法读取收据（单号: %1），不能退费。").arg(key.receiptNO);
    if (!key.isValid())
        return {std::nullopt, goneText(key.receiptNO)};
    AdoQuery header;
    const QString lockClause = lock ? QStringLiteral(" for update ") : QString();
    if (!select(header,
                QStringLiteral(" select ReceiptDate, CardNo, PayType, Accountant, Cashier, "
                               " TotalMoney, Voided from tb_ReceiptMain "
                               " where ID = ? and ReceiptNO = ? ") +
                    lockClause,
                {key.id, key.receiptNO}))
        return {std::nullopt, failedText};
    if (header.RecordCount() == 0)
        return {std::nullopt, goneText(key.receiptNO)};
    // Column 6 is Voided in the select list above; the columns 0 to 5 read below follow the same
    // order.
    if (header.value(0, 6).toInt() != 0)
        return {std::nullopt, voidedText(key.receiptNO)};

    RefundableReceipt receipt;
    receipt.key = key;
    receipt.receiptDate = header.value(0, 0).toString();
    receipt.cardNo = header.value(0, 1).toString();
    receipt.payType = header.value(0, 2).toString();
    receipt.accountant = header.value(0, 3).toString();
    receipt.cashier = header.value(0, 4).toString();
    receipt.totalCents = centsOfField(header, 0, 5);

    AdoQuery student;
    // An aggregate with no group by gives exactly one row, so a card with no student reads as an
    // empty name. When several students share a card, min picks one of them.
    if (!select(student,
                QStringLiteral(" select min(StudentName) from tb_Student where StudentCardNo = ? "),
                {receipt.cardNo}))
        return {std::nullopt, failedText};
    receipt.studentName = student.value(0, 0).toString();

    AdoQuery lines;
    if (!select(lines,
                JoinSqlLines({QStringLiteral(" select [index], Product, ProUnit, Num, Price, "
                                             " SubTotal, Remark "),
                              QStringLiteral(" from tb_ReceiptDetail where ReceiptNO = ? "),
                              QStringLiteral(" order by ID ")}),
                {key.receiptNO}))
        return {std::nullopt, failedText};
    // A null index is recorded as 0, so a missing number and an explicit 0 both switch to
    // numbering by order.
    QSet<int> indexes;
    for (int r = 0; r < lines.RecordCount(); ++r)
        indexes.insert(lines.value(r, 0).isNull() ? 0 : lines.value(r, 0).toInt());
    // Lines brought in from elsewhere may lack their number or share one: they are then
    // numbered by their order, which stays the same for as long as the receipt is stored.
    const bool numberedByOrder = indexes.contains(0) || indexes.size() != lines.RecordCount();
    for (int r = 0; r < lines.RecordCount(); ++r) {
        RefundableLine line;
        line.lineIndex = numberedByOrder ? r + 1 : lines.value(r, 0).toInt();
        line.product = lines.value(r, 1).toString();
        line.unit = lines.value(r, 2).toString();
        line.quantityHundredths = centsOfField(lines, r, 3);
        line.priceCents = centsOfField(lines, r, 4);
        line.paidCents = centsOfField(lines, r, 5);
        line.remark = lines.value(r, 6).toString();
        receipt.lines << line;
    }
    // Sorts by the line numbers in use. With numbering by order the lines are already in order.
    std::sort(receipt.lines.begin(), receipt.lines.end(),
              [](const RefundableLine& a, const RefundableLine& b) {
                  return a.lineIndex < b.lineIndex;
              });

    AdoQuery refunded;
    // Sums only refunds that are not voided, matched by receipt ID. Each refund line stored its
    // LineIndex from this same numbering, which is what keys the sums.
    if (!select(refunded,
                JoinSqlLines({QStringLiteral(" select d.LineIndex, d.SubTotal "),
                              QStringLiteral(" from tb_RefundDetail d, tb_Refund r "),
                              QStringLiteral(" where d.RefundID = r.ID and r.ReceiptID = ? "),
                              QStringLiteral("   and r.Voided = 0 ")}),
                {key.id}))
        return {std::nullopt, failedText};
    // Summed in cents here: a sum of REAL columns could come back a fraction of a cent off.
    QHash<int, qint64> byLine;
    for (int r = 0; r < refunded.RecordCount(); ++r)
        byLine[refunded.value(r, 0).toInt()] += centsOfField(refunded, r, 1);
    // A line with no standing refund gets 0 from the hash's default value.
    for (RefundableLine& line : receipt.lines)
        line.refundedCents = byLine.value(line.lineIndex);
    return {std::move(receipt), QString()};
}

const RefundableLine* findLine(const RefundableReceipt& receipt, int lineIndex) {
    // Returns the first line with that index, or nullptr when none has it.
    for (const RefundableLine& line : receipt.lines)
        if (line.lineIndex == lineIndex)
            return &line;
    return nullptr;
}

// Quantity × price in cents, rounded half away from zero; computed wide so no size overflows.
qint64 quantityTimesPrice(qint64 quantityHundredths, qint64 priceCents) {
    // Example: quantity 150 (1.5) × price 1999 gives 299850. Adding 50 gives 299900, and dividing
    // by 100 gives 2999 cents, so 29.985 rounds to 29.99. For negatives, subtracting 50 and
    // dividing toward zero rounds the same way.
    const __int128 product = __int128(quantityHundredths) * priceCents;
    const __int128 half = product >= 0 ? 50 : -50;
    const __int128 cents = (product + half) / 100;
    // Results beyond the money limit are clamped to plus or minus kMoneyLimitCents.
    if (cents >= kMoneyLimitCents)
        return kMoneyLimitCents;
    if (cents <= -kMoneyLimitCents)
        return -kMoneyLimitCents;
    return qint64(cents);
}

QString storableRefusal(const QString& caption, const QString& text) {
    // An empty result from UnstorableCharacter means the text can be stored. Otherwise the refusal
    // names the field and the character problem.
    const QString problem = UnstorableCharacter(text);
    if (problem.isEmpty())
        return QString();
    return QStringLiteral("【%1】中").arg(caption) + problem +
           QStringLiteral("，退费没有保存！\r请删去这个字符后再试。");
}

// The role check of refunds: whoever may void a receipt. The refusal, naming the action ("退费",
// "作废退费"), in a hint box.
bool mayRefund(const QString& action, QString* refusal) {
    // On refusal, *refusal is always written, so the pointer must not be null. The hint box is
    // shown here, before any other check runs.
    if (Permissions::Allowed(Permissions::Right::VoidReceipt, Session::role()))
        return true;
    *refusal = action + Permissions::kNeedsAdministrator + QStringLiteral("，请用管理员账号登录。");
    ShowHintBox(*refusal);
    return false;
}

QString writeFailureText(const DbTransaction& tx, const QString& lead, const QString& outcome) {
    // The transaction's own failure text comes first, then the database's last error after a blank
    // line.
    return tx.failureText(lead, outcome) + QStringLiteral("\r\r") + tx.lastError();
}

// The number under the refund rule: the first the rule forms that no receipt and no refund
// holds or held (letter case aside). The running number of `rule` is moved past the taken ones.
struct FreeNumber {
    QString number; // empty when none was found
    // Set when no number can be used for a reason other than a query failure; query failures are
    // reported through the caller's failed flag instead.
    QString problem;
};

// A number a receipt had is known from the log rows of receipts stored or changed under it.
const QString kReceiptNumberActions =
    QStringLiteral(" Action in (%1, %2) ")
        .arg(SqlDialect::quote(AuditLog::kStore), SqlDialect::quote(AuditLog::kChange));

// A number is held when any of three sources matches it: a receipt, a refund, or a store or change
// log row of a receipt.
bool numberHeld(DbTransaction& tx, const QString& number, bool* failed) {
    AdoQuery found;
    if (!tx.query(found,
                  QStringLiteral(" select 1 from tb_ReceiptMain where ReceiptNO = ? "
                                 " union all select 1 from tb_Refund where RefundNO = ? "
                                 " union all select 1 from tb_AuditLog where Target = ? and ") +
                      kReceiptNumberActions,
                  {number, number, number})) {
        *failed = true;
        // On a failed query the result is false but *failed is set, so callers must check the flag
        // before treating false as "free".
        return false;
    }
    return found.RecordCount() > 0;
}

// Held numbers looked up one by one before every number of the prefix is read.
constexpr int kFreeNumberLookups = 32;

FreeNumber firstFreeRefundNumber(DbTransaction& tx, ReceiptNumberRule& rule, const QDate& today,
                                 bool* failed) {
    // The running number itself must pass RefundRunningNumberProblem before any lookup runs.
    const QString problem = RefundRunningNumberProblem(rule.beginNum);
    if (!problem.isEmpty())
        return {QString(), problem};
    // Mostly the rule's own number is free, or one of the next few is (another desk took it, a
    // restore kept the counter): lookups through the indexes. Reading every number of the prefix
    // reads the whole receipt table and log, so it is left for a long run of held numbers.
    const ReceiptNumberRule first = rule;
    // On return, rule.beginNum is the running number of the candidate returned, so the caller
    // advances from the number actually used.
    for (int lookup = 0; lookup < kFreeNumberLookups; ++lookup) {
        const QString candidate = FormReceiptNO(rule, today);
        if (!numberHeld(tx, candidate, failed))
            return *failed ? FreeNumber{} : FreeNumber{candidate, QString()};
        const std::optional<QString> next = NextRunningNumber(rule.beginNum);
        // When the running number cannot advance, the lookups stop and the full scan takes over.
        if (!next)
            break;
        rule.beginNum = *next;
    }
    // Restored, so the full scan starts again from the rule's own number.
    rule = first;
    const QString prefix = RulePrefix(rule, today);
    AdoQuery found;
    // Reads every number of all three sources that starts with the prefix, comparing in lower
    // case, so the scan below can step through them without one query per number.
    if (!tx.query(found,
                  JoinSqlLines({QStringLiteral(" select ReceiptNO from tb_ReceiptMain "),
                                QStringLiteral(" where lower(substr(ReceiptNO, 1, ?)) = lower(?) "),
                                QStringLiteral(" union all select RefundNO from tb_Refund "),
                                QStringLiteral(" where lower(substr(RefundNO, 1, ?)) = lower(?) "),
                                QStringLiteral(" union all select Target from tb_AuditLog "),
                                QStringLiteral(" where lower(substr(Target, 1, ?)) = lower(?) "),
                                QStringLiteral(" and ") + kReceiptNumberActions}),
                  {prefix.size(), prefix, prefix.size(), prefix, prefix.size(), prefix})) {
        *failed = true;
        return {};
    }
    QSet<QString> taken;
    for (const auto& row : found.rows())
        taken.insert(SqlDialect::lowerAscii(row.at(0).toString()));
    for (int skipped = 0; skipped < kMaxTakenNumbersSkipped; ++skipped) {
        const QString candidate = FormReceiptNO(rule, today);
        if (!taken.contains(SqlDialect::lowerAscii(candidate)))
            return {candidate, QString()};
        const std::optional<QString> next = NextRunningNumber(rule.beginNum);
        // The running number cannot advance past a taken number, so the refusal names that number
        // and adds the advance problem.
        if (!next)
            return {QString(), QStringLiteral("退费单编号“%1”已被使用，退费没有保存！\r\r")
                                       .arg(candidate) +
                                   RefundRunningNumberAdvanceProblem(rule.beginNum)};
        rule.beginNum = *next;
    }
    return {QString(), QStringLiteral("找不到未使用的退费单编号，退费没有保存！\r\r"
                                      "请在“收据编号”窗口的“退费单编号”中重新设置起始数。")};
}

// A refund-number setting with bytes that did not decode would number with text nobody wrote.
QString unreadableRefundRule(const ReceiptNumberRule& rule) {
    // The two settings are checked in this order, and the first unclean one is named with its key
    // and value.
    const std::pair<const char*, QString> settings[] = {{"RefundNOPreCustom", rule.preCustom},
                                                        {"RefundNOBeginNum", rule.beginNum}};
    for (const auto& [key, value] : settings)
        if (!IsCleanIniValue(value))
            return QStringLiteral("设置文件 Config.ini 中 [Main] %1 的值“%2”含有无法识别的字符，"
                                  "不能用来编号，退费没有保存！\r\r"
                                  "请在“收据编号”窗口的“退费单编号”中重新填写并保存。")
                .arg(QLatin1String(key), value);
    return QString();
}

struct CheckedLine {
    // Both pointers point into the receipt's and the request's line vectors, so they stay valid
    // only while those vectors live unchanged.
    const RefundableLine* line = nullptr;
    const RefundLineRequest* request = nullptr;
    qint64 cents = 0;
};

QString describeRefund(const RefundableReceipt& receipt, const RefundRequest& request,
                       const QVector<CheckedLine>& lines, qint64 totalCents) {
    QStringList text;
    text << QStringLiteral("收据 %1，学生 %2，退款方式 %3，原因: %4")
                .arg(receipt.key.receiptNO, receipt.cardNo, request.payType, request.reason.trimmed());
    for (const CheckedLine& checked : lines) {
        QString line = lineCaption(*checked.line);
        if (checked.request->by == RefundLineRequest::By::Quantity)
            line += QStringLiteral(" 数量 %1 × 单价 %2 =")
                        .arg(FigureText(checked.request->quantityHundredths),
                             FigureText(checked.line->priceCents));
        text << line + QStringLiteral(" %1 元").arg(FigureText(checked.cents));
    }
    text << QStringLiteral("合计 %1 元").arg(FigureText(totalCents));
    return text.join(u'\n');
}

// Header and lines; the new header's ID, or 0 on failure.
qint64 insertRefund(DbTransaction& tx, const RefundableReceipt& receipt,
                    const RefundRequest& request, const QVector<CheckedLine>& lines,
                    const QString& number, qint64 totalCents) {
    // The binds follow the column order of the insert below. TotalMoney is stored as a decimal
    // amount, and the capital text is formed from the same cents.
    const QVariantList header{number,
                              SqlDialect::dateTimeText(Clock::now()),
                              receipt.key.id,
                              receipt.key.receiptNO,
                              receipt.cardNo,
                              request.payType.trimmed(),
                              receipt.accountant,
                              receipt.cashier,
                              AuditLog::UserName(),
                              request.reason.trimmed(),
                              centsValue(totalCents),
                              MoneyToCapitalCents(totalCents)};
    // Exactly one row must be inserted; any other count returns 0, and the caller then does not
    // commit.
    if (tx.exec(JoinSqlLines({QStringLiteral(" insert into tb_Refund (RefundNO, RefundDate, "),
                              QStringLiteral(" ReceiptID, ReceiptNO, CardNo, PayType, Accountant, "),
                              QStringLiteral(" Cashier, UserName, Reason, TotalMoney, "),
                              QStringLiteral(" TotalMoneyBig) values (?,?,?,?,?,?,?,?,?,?,?,?) ")}),
                header) != 1)
        return 0;
    AdoQuery idQuery;
    // The new ID is read in the same transaction, so it belongs to the header just inserted.
    if (!tx.query(idQuery, SqlDialect::lastInsertIdSql()) || idQuery.RecordCount() != 1)
        return 0;
    const qint64 id = idQuery.value(0, 0).toLongLong();
    for (const CheckedLine& checked : lines) {
        const bool byQuantity = checked.request->by == RefundLineRequest::By::Quantity;
        const QVariantList values{id,
                                  checked.line->lineIndex,
                                  checked.line->product,
                                  checked.line->unit,
                                  centsValue(checked.line->priceCents),
                                  byQuantity ? QVariant(centsValue(checked.request->quantityHundredths))
                                             : QVariant(QMetaType::fromType<double>()),
                                  centsValue(checked.cents)};
        if (tx.exec(JoinSqlLines({QStringLiteral(" insert into tb_RefundDetail (RefundID, "),
                                  QStringLiteral(" LineIndex, Product, ProUnit, Price, Num, "),
                                  QStringLiteral(" SubTotal) values (?,?,?,?,?,?,?) ")}),
                    values) != 1)
            return 0;
    }
    return id;
}

// The request's lines checked against the receipt as read; the refusal when one fails.
QString checkLines(const RefundableReceipt& receipt, const RefundRequest& request,
                   QVector<CheckedLine>* checked, qint64* totalCents) {
    // Checks run in this order for each line: the line exists, it is not asked for twice, a
    // quantity is above 0, the amount is above 0, and the amount does not exceed what the line can
    // still give back. The first failure ends the check.
    if (request.lines.isEmpty())
        return QStringLiteral("没有选择要退费的行，退费没有保存！");
    QSet<int> seen;
    *totalCents = 0;
    for (const RefundLineRequest& asked : request.lines) {
        const RefundableLine* line = findLine(receipt, asked.lineIndex);
        if (!line)
            return QStringLiteral("收据（单号: %1）没有第 %2 行，退费没有保存！")
                .arg(receipt.key.receiptNO)
                .arg(asked.lineIndex);
        if (seen.contains(asked.lineIndex))
            return lineCaption(*line) + QStringLiteral("选了两次，退费没有保存！");
        seen.insert(asked.lineIndex);
        if (asked.by == RefundLineRequest::By::Quantity && asked.quantityHundredths <= 0)
            return lineCaption(*line) + QStringLiteral("的退费数量必须大于 0，退费没有保存！");
        const qint64 cents = RefundCentsOf(*line, asked);
        if (cents <= 0)
            return lineCaption(*line) + QStringLiteral("的退费金额必须大于 0，退费没有保存！");
        // For example, a line with 5000 cents left and a request for 6000 is refused with the 5000
        // still open.
        if (cents > line->refundableCents())
            return lineCaption(*line) +
                   QStringLiteral("最多还可退 %1 元，退费没有保存！")
                       .arg(FigureText(line->refundableCents()));
        checked->push_back({line, &asked, cents});
        *totalCents += cents;
    }
    return QString();
}

QString requestTextRefusal(const RefundRequest& request) {
    // A reason is required. The pay type may be empty, but it is still checked for characters that
    // cannot be stored.
    if (request.reason.trimmed().isEmpty())
        return QStringLiteral("请填写退费原因！");
    QString refusal = storableRefusal(QStringLiteral("退费原因"), request.reason.trimmed());
    if (refusal.isEmpty())
        refusal = storableRefusal(QStringLiteral("退款方式"), request.payType.trimmed());
    return refusal;
}

// The store in one transaction; returns what the user is to be told (empty: stored).
QString storeInTransaction(const RefundRequest& request, RefundResult& result) {
    const QString notStored = QStringLiteral("退费没有保存！");
    DbTransaction tx;
    if (!tx.isOpen())
        return writeFailureText(tx, QStringLiteral("无法打开数据库"), notStored);
    // The receipt's row is locked first: what its lines may still give back is read and
    // decided under that lock, so two desks refunding the same line cannot both pass.
    const bool shared = RunningNumberInDatabase();
    const RefundableRead read = readRefundable(selectIn(tx), request.receipt, shared);
    if (!read.receipt)
        return read.refusal;
    QVector<CheckedLine> lines;
    qint64 totalCents = 0;
    const QString refusal = checkLines(*read.receipt, request, &lines, &totalCents);
    if (!refusal.isEmpty())
        return refusal;

    const QDate today = Clock::now().date();
    ReceiptNumberRule rule = ReadRefundNumberRuleFromSettings();
    const QString unreadable = unreadableRefundRule(rule);
    if (!unreadable.isEmpty())
        return unreadable;
    // Kept so that a failed commit can put the local running number back.
    const QString runningInSettings = rule.beginNum;
    const QString prefix = RulePrefix(rule, today);
    bool failed = false;
    if (shared) {
        // When the counter yields no value and nothing failed, the number from the settings stays
        // in use.
        if (const auto counter = LockRunningNumberCounter(tx, prefix, &failed))
            rule.beginNum = *counter;
    }
    FreeNumber free;
    if (!failed) {
        free = firstFreeRefundNumber(tx, rule, today, &failed);
        // No free number and no query failure: the problem text explains why, and nothing has been
        // inserted yet.
        if (!failed && free.number.isEmpty())
            return free.problem;
    }
    // Once any query has failed, nothing is inserted and id stays 0, which leads to the failure
    // path below.
    qint64 id = failed ? 0
                       : insertRefund(tx, *read.receipt, request, lines, free.number, totalCents);
    // The next running number is computed even when the insert failed. Its problem text is shown
    // only when the refund is stored.
    const std::optional<QString> next = NextRunningNumber(rule.beginNum);
    QString problem = next ? QString() : RefundRunningNumberAdvanceProblem(rule.beginNum);
    // A failed counter write drops id to 0, so the refund is not committed with a stale counter.
    if (id != 0 && shared && next && !WriteRunningNumberCounter(tx, prefix, *next))
        id = 0;
    if (id != 0 && !AuditLog::Append(tx, RefundAudit::kRefund, free.number,
                                     describeRefund(*read.receipt, request, lines, totalCents)))
        id = 0;
    // The local running number moves on before the commit, while this copy still holds the
    // file's write lock; a failed commit puts it back.
    const bool localAdvance = id != 0 && !shared && next;
    // A failed write to the settings file does not stop the commit; it only turns into a note
    // shown with the stored refund.
    if (localAdvance && !WriteLocalRefundRunningNumber(*next))
        problem = QStringLiteral("无法写入设置文件，退费单编号的起始数没有递增！\r\r") +
                  LastIniWriteProblem();
    // Any earlier failure or a failed commit restores the local running number and reports the
    // database failure.
    if (id == 0 || !tx.commit()) {
        if (localAdvance)
            WriteLocalRefundRunningNumber(runningInSettings);
        return writeFailureText(tx, QStringLiteral("保存退费失败"), notStored);
    }
    result.stored = true;
    result.refundNO = free.number;
    result.id = id;
    result.totalCents = totalCents;
    // Stored, but with a note: StoreRefund shows this text and then clears the refusal.
    if (!problem.isEmpty())
        return QStringLiteral("退费已保存，退费单号: %1。\r\r").arg(free.number) + problem;
    return QString();
}

// Voids one refund in one transaction; what the user is to be told (empty: voided).
QString voidInTransaction(const RefundKey& key, const QString& reason) {
    // Reads the refund by ID and number, then updates only while Voided is 0. If another desk
    // voided or changed it in between, 0 rows change and the refund is reported as gone.
    const QString failure = QStringLiteral("作废退费失败");
    const QString outcome = QStringLiteral("退费保持原样！");
    DbTransaction tx;
    if (!tx.isOpen())
        return writeFailureText(tx, failure, outcome);
    const QString stale = QStringLiteral("退费单（单号: %1）已不存在，没有作废！\r\r"
                                         "请刷新列表后再试。")
                              .arg(key.refundNO);
    AdoQuery found;
    if (!tx.query(found,
                  QStringLiteral(" select Voided, ReceiptNO, TotalMoney from tb_Refund "
                                 " where ID = ? and RefundNO = ? "),
                  {key.id, key.refundNO}))
        return writeFailureText(tx, failure, outcome);
    if (found.RecordCount() == 0)
        return stale;
    // An already voided refund is refused with its own message, and nothing is written.
    if (found.value(0, 0).toInt() != 0)
        return QStringLiteral("退费单（单号: %1）已经作废。").arg(key.refundNO);
    const int changed = tx.exec(QStringLiteral(" update tb_Refund set Voided = 1, VoidReason = ? "
                                               " where ID = ? and RefundNO = ? and Voided = 0 "),
                                {reason, key.id, key.refundNO});
    if (changed == 0)
        return stale;
    const QString detail = QStringLiteral("收据 %1，退费 %2 元，原因: %3")
                               .arg(found.value(0, 1).toString(),
                                    FigureText(centsOfField(found, 0, 2)), reason);
    // Any result other than one changed row, a failed log write or a failed commit all report a
    // failure, and the refund stays as it was.
    if (changed != 1 || !AuditLog::Append(tx, RefundAudit::kVoidRefund, key.refundNO, detail) ||
        !tx.commit())
        return writeFailureText(tx, failure, outcome);
    return QString();
}

void showAfterTransaction(const QString& told) {
    // Nothing is shown for an empty text, which stands for success.
    if (!told.isEmpty())
        ShowErrorBox(told);
}

StoredRefund refundHeaderOf(const AdoQuery& q, int r) {
    // Column positions follow the select list of kRefundColumns and must change together with it.
    StoredRefund refund;
    refund.key = {q.value(r, 0).toLongLong(), q.value(r, 1).toString()};
    refund.refundDate = q.value(r, 2).toString();
    refund.receipt = {q.value(r, 3).toLongLong(), q.value(r, 4).toString()};
    refund.cardNo = q.value(r, 5).toString();
    refund.payType = q.value(r, 6).toString();
    refund.accountant = q.value(r, 7).toString();
    refund.cashier = q.value(r, 8).toString();
    refund.userName = q.value(r, 9).toString();
    refund.reason = q.value(r, 10).toString();
    refund.totalCents = centsOfField(q, r, 11);
    refund.totalMoneyBig = q.value(r, 12).toString();
    refund.voided = q.value(r, 13).toInt() != 0;
    refund.voidReason = q.value(r, 14).toString();
    refund.printCount = q.value(r, 15).toInt();
    return refund;
}

const QString kRefundColumns = QStringLiteral(
    " select ID, RefundNO, RefundDate, ReceiptID, ReceiptNO, CardNo, PayType, Accountant, "
    " Cashier, UserName, Reason, TotalMoney, TotalMoneyBig, Voided, VoidReason, PrintCount "
    " from tb_Refund ");

} // namespace

qint64 RefundableReceipt::refundableCents() const {
    // Adds up the amount each line can still give back.
    qint64 sum = 0;
    for (const RefundableLine& line : lines)
        sum += line.refundableCents();
    return sum;
}

RefundableRead ReadRefundable(const ReceiptKey& key) {
    // Reads without a transaction and without a lock, for display. storeInTransaction reads the
    // receipt again under its own transaction before deciding.
    return readRefundable(ownSelect(), key, false);
}

qint64 RefundCentsOf(const RefundableLine& line, const RefundLineRequest& request) {
    // By quantity, the amount is quantity × price rounded to the cent; by amount, the requested
    // cents are used as given.
    if (request.by == RefundLineRequest::By::Quantity)
        return quantityTimesPrice(request.quantityHundredths, line.priceCents);
    return request.amountCents;
}

QString RefundRequestRefusal(const RefundableReceipt& receipt, const RefundRequest& request) {
    QVector<CheckedLine> lines;
    qint64 total = 0;
    // Runs the same line checks as the store and then the text checks, but not the role check or
    // the numbering.
    const QString refusal = checkLines(receipt, request, &lines, &total);
    return refusal.isEmpty() ? requestTextRefusal(request) : refusal;
}

RefundResult StoreRefund(const RefundRequest& request) {
    RefundResult result;
    // The role is checked first; the hint box is already shown, so the refusal is not shown again.
    if (!mayRefund(AuditLog::kRefund, &result.refusal))
        return result;
    result.refusal = requestTextRefusal(request);
    if (result.refusal.isEmpty())
        result.refusal = storeInTransaction(request, result);
    showAfterTransaction(result.refusal);
    // When the refund is stored, any text returned was only a note on the running number, and it
    // has already been shown in the error box.
    if (result.stored)
        result.refusal.clear(); // a note on the running number was shown; the refund is stored
    return result;
}

bool VoidRefund(const RefundKey& key, const QString& reason) {
    QString refusal;
    if (!mayRefund(AuditLog::kVoidRefund, &refusal))
        return false;
    const QString trimmed = reason.trimmed();
    // Checks in order: a reason is present, its characters can be stored, and the key is valid.
    // The trimmed reason is what gets stored.
    QString told = trimmed.isEmpty() ? QStringLiteral("请填写作废原因！")
                                     : storableRefusal(QStringLiteral("作废原因"), trimmed);
    if (told.isEmpty() && !key.isValid())
        told = QStringLiteral("没有选择要作废的退费单！");
    if (told.isEmpty())
        told = voidInTransaction(key, trimmed);
    showAfterTransaction(told);
    return told.isEmpty();
}

std::optional<StoredRefund> ReadStoredRefund(const RefundKey& key) {
    AdoQuery header;
    // Both ID and number must match, so a renumbered refund reads as absent.
    GetQuery(header, kRefundColumns + QStringLiteral(" where ID = ? and RefundNO = ? "),
             QVariantList{key.id, key.refundNO});
    if (!header.isOpen() || header.RecordCount() == 0)
        return std::nullopt;
    StoredRefund refund = refundHeaderOf(header, 0);
    AdoQuery lines;
    GetQuery(lines,
             QStringLiteral(" select LineIndex, Product, ProUnit, Price, Num, SubTotal "
                            " from tb_RefundDetail where RefundID = ? order by LineIndex, ID "),
             QVariantList{key.id});
    // A failed detail query gives no refund at all rather than a header with no lines.
    if (!lines.isOpen())
        return std::nullopt;
    for (int r = 0; r < lines.RecordCount(); ++r) {
        RefundLine line;
        line.lineIndex = lines.value(r, 0).toInt();
        line.product = lines.value(r, 1).toString();
        line.unit = lines.value(r, 2).toString();
        line.priceCents = centsOfField(lines, r, 3);
        // A null Num means the line was refunded by amount, so the quantity keeps its default.
        if (!lines.value(r, 4).isNull())
            line.quantityHundredths = centsOfField(lines, r, 4);
        line.amountCents = centsOfField(lines, r, 5);
        refund.lines << line;
    }
    return refund;
}

QVector<StoredRefund> RefundsOfReceipt(qint64 receiptId) {
    AdoQuery rows;
    // Voided refunds are included, in ID order. A query that fails gives an empty list.
    GetQuery(rows, kRefundColumns + QStringLiteral(" where ReceiptID = ? order by ID "),
             QVariantList{receiptId});
    QVector<StoredRefund> refunds;
    for (int r = 0; rows.isOpen() && r < rows.RecordCount(); ++r)
        refunds << refundHeaderOf(rows, r);
    return refunds;
}

QStringList StandingRefundsOf(qint64 receiptId) {
    QStringList numbers;
    // Only refunds that are not voided are listed, by number.
    for (const StoredRefund& refund : RefundsOfReceipt(receiptId))
        if (!refund.voided)
            numbers << refund.key.refundNO;
    return numbers;
}
