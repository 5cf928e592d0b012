/*
 * Builds receipt and refund numbers from a custom prefix, an optional yyMMdd date part and a
 * zero-padded running number, and keeps each rule in section Main of the settings file. When the
 * database is not the local file, the running number of each prefix comes from a row of
 * tb_ReceiptNOCounter. That row overrides the settings' begin number on reading and is written
 * whenever a rule is saved or advanced. Saving a rule first refuses a prefix that overlaps the
 * other rule, and a next number already held by a stored receipt (or, for refunds, a stored
 * refund); only then does it write the rule and log the change. Running-number texts are checked
 * and advanced by shared helpers bounded by the largest qint32.
 */
#include "receipts/ReceiptNumber.h"

#include "audit/AuditLog.h"
#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"

#include <QFileInfo>
#include <limits>

namespace {

const QString kMain = QStringLiteral("Main");
const QString kPreCustom = QStringLiteral("ReceiptNOPreCustom");
const QString kPreDate = QStringLiteral("ReceiptNOPreDate");
const QString kBeginNum = QStringLiteral("ReceiptNOBeginNum");
const QString kRefundPreCustom = QStringLiteral("RefundNOPreCustom");
const QString kRefundPreDate = QStringLiteral("RefundNOPreDate");
const QString kRefundBeginNum = QStringLiteral("RefundNOBeginNum");
const QString kRefundDefaultPreCustom = QStringLiteral("TF");
const QString kRefundDefaultBeginNum = QStringLiteral("0001");
// Upper bound of every running number, so an advanced value still fits a 32-bit integer;
// runningValue and NextRunningNumber both test against it.
constexpr qint64 kMaxRunningNumber = std::numeric_limits<qint32>::max();

const QString kResetHint =
    QStringLiteral("\r\r请双击【收据编号】框，在“收据编号”窗口中重新设置起始数。");
const QString kRefundResetHint =
    QStringLiteral("\r\r请在“收据编号”窗口的“退费单编号”中重新设置起始数。");

// The words a running-number message uses for one of the two rules.
struct RuleWords {
    QString noun;      // "收据编号"
    QString resetHint; // where to set it anew
};
RuleWords receiptWords() { return {QStringLiteral("收据编号"), kResetHint}; }
RuleWords refundWords() { return {QStringLiteral("退费单编号"), kRefundResetHint}; }

// Empty text passes; callers that need at least one digit test for emptiness themselves, and
// RuleOverlapProblem relies on an empty remainder passing.
bool allDigits(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// The value of a running number, or -1 when it is not one.
qint64 runningValue(const QString& text) {
    // Example: "0099" gives 99 and "2147483648" gives -1; a digit string too long for qint64 makes
    // toLongLong fail and also gives -1.
    if (text.isEmpty() || !allDigits(text))
        return -1;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value <= kMaxRunningNumber ? value : -1;
}

// The counter of the prefix read outside a store; nothing when there is no row or the select
// failed (the database layer has reported a failed statement).
std::optional<QString> runningNumberCounter(const QString& prefix) {
    // Runs through GetQuery rather than a transaction, so the row is read without a lock; the read
    // functions keep the settings' begin number when this returns nothing.
    AdoQuery found;
    GetQuery(found,
             QStringLiteral(" select RunningNumber from tb_ReceiptNOCounter where Prefix = ? "),
             QVariantList{prefix});
    if (!found.isOpen() || found.RecordCount() == 0)
        return std::nullopt;
    return found.value(0, 0).toString();
}

// A settings file that cannot be read gives empty texts, which say nothing of the other rule;
// the write of a rule then fails and says so.
bool settingsReadable() {
    // Only the existence of the file at the path ResolveIniFileName gives for kConfigIni is
    // tested.
    return QFileInfo(ResolveIniFileName(kConfigIni)).isFile();
}

// The upsert runs in a transaction of its own, committed only when the statement succeeded.
bool writeRunningNumberCounter(const QString& prefix, const QString& runningNumber) {
    DbTransaction tx;
    return tx.isOpen() && WriteRunningNumberCounter(tx, prefix, runningNumber) && tx.commit();
}

} // namespace

bool RunningNumberInDatabase() {
    return !DbEngine::usesLocalFile();
}

// failed must point to a flag the caller has cleared: it is set on a failed select and left
// untouched otherwise, so nothing with *failed still false means the prefix has no row yet.
std::optional<QString> LockRunningNumberCounter(DbTransaction& tx, const QString& prefix,
                                                bool* failed) {
    AdoQuery found;
    if (!tx.query(found,
                  QStringLiteral(" select RunningNumber from tb_ReceiptNOCounter "
                                 " where Prefix = ? for update "),
                  {prefix})) {
        *failed = true;
        return std::nullopt;
    }
    if (found.RecordCount() == 0)
        return std::nullopt;
    return found.value(0, 0).toString();
}

bool WriteRunningNumberCounter(DbTransaction& tx, const QString& prefix,
                               const QString& runningNumber) {
    // Upsert keyed on Prefix: a new prefix gets a row, an existing one has its RunningNumber
    // replaced; success is exec reporting exactly one row.
    return tx.exec(QStringLiteral(" insert into tb_ReceiptNOCounter (Prefix, RunningNumber) "
                                  " values (?, ?) on conflict (Prefix) "
                                  " do update set RunningNumber = excluded.RunningNumber "),
                   {prefix, runningNumber}) == 1;
}

// The counter is looked up for today's prefix, so with the date part on, a new day has no row yet
// and starts again from the settings' ReceiptNOBeginNum.
ReceiptNumberRule ReadReceiptNumberRule() {
    ReceiptNumberRule rule = ReadReceiptNumberRuleFromSettings();
    if (RunningNumberInDatabase()) {
        if (const auto counter = runningNumberCounter(RulePrefix(rule, Clock::now().date())))
            rule.beginNum = *counter;
    }
    return rule;
}

ReceiptNumberRule ReadReceiptNumberRuleFromSettings() {
    ReceiptNumberRule rule;
    rule.preCustom = ReadIniString(kMain, kPreCustom, QString(), kConfigIni);
    try {
        rule.preDate = BoolTextToBool(ReadIniString(kMain, kPreDate, QString(), kConfigIni));
    } catch (const AppError&) {
        rule.preDate = false; // missing or not a boolean text: no date prefix
    }
    rule.beginNum = ReadIniString(kMain, kBeginNum, QString(), kConfigIni);
    return rule;
}

bool WriteReceiptNumberRule(const ReceiptNumberRule& rule) {
    // Stops at the first failure: a server counter is not set for a rule the settings lack.
    return WriteIniString(kMain, kPreCustom, rule.preCustom, kConfigIni) &&
           WriteIniString(kMain, kPreDate, BoolToBoolText(rule.preDate), kConfigIni) &&
           WriteIniString(kMain, kBeginNum, rule.beginNum, kConfigIni) &&
           (!RunningNumberInDatabase() ||
            writeRunningNumberCounter(RulePrefix(rule, Clock::now().date()), rule.beginNum));
}

QString DatePrefix(const QDate& day) {
    // Two digits each for year, month and day, so the date part is always six characters;
    // IsNumberOfAnotherDay relies on that width.
    return day.toString(QStringLiteral("yyMMdd"));
}

bool IsNumberOfAnotherDay(const ReceiptNumberRule& rule, const QString& receiptNO,
                          const QDate& today) {
    // The prefix comparison ignores letter case, but only the prefix's length decides where the
    // date part starts.
    if (!rule.preDate || !receiptNO.startsWith(rule.preCustom, Qt::CaseInsensitive))
        return false;
    const QString datePart = receiptNO.mid(rule.preCustom.size(), 6);
    const QString running = receiptNO.mid(rule.preCustom.size() + 6);
    // Rejects a number too short to hold six date digits, one with non-digits there, and one
    // without a digit-only running number after them.
    if (datePart.size() != 6 || !allDigits(datePart) || running.isEmpty() || !allDigits(running))
        return false;
    // Six digits that form no calendar day, such as a month part of 13, fail QDate::fromString, so
    // such a number is not taken for another day's.
    return datePart != DatePrefix(today) &&
           QDate::fromString(datePart, QStringLiteral("yyMMdd")).isValid();
}

QString RulePrefix(const ReceiptNumberRule& rule, const QDate& day) {
    // With preCustom "A" and the date part on, the prefix is "A" followed by six date digits;
    // FormReceiptNO then appends beginNum, so "0012" gives an 11-character number.
    return rule.preCustom + (rule.preDate ? DatePrefix(day) : QString());
}

QString FormReceiptNO(const ReceiptNumberRule& rule, const QDate& day) {
    return RulePrefix(rule, day) + rule.beginNum;
}

namespace {
// Checks run in this order: empty, non-digit, too large. Digits are already known at the third
// test, so a negative runningValue there means the value passed 2147483647 or could not be parsed
// at all.
QString runningNumberProblem(const QString& beginNum, const RuleWords& words) {
    if (beginNum.isEmpty())
        return QStringLiteral("%1的起始数为空，无法生成%1！").arg(words.noun) + words.resetHint;
    if (!allDigits(beginNum))
        return QStringLiteral("%1的起始数“%2”不是数字，无法生成%1！").arg(words.noun, beginNum) +
               words.resetHint;
    if (runningValue(beginNum) < 0)
        return QStringLiteral("%1的起始数“%2”超过了 2147483647，无法生成%1！")
                   .arg(words.noun, beginNum) +
               words.resetHint;
    return QString();
}

// runningNumberProblem's reasons come first, so only a usable number that NextRunningNumber still
// refuses gets the at-maximum message; that number can only be 2147483647.
QString runningNumberAdvanceProblem(const QString& beginNum, const RuleWords& words) {
    if (NextRunningNumber(beginNum))
        return QString();
    const QString problem = runningNumberProblem(beginNum, words);
    if (!problem.isEmpty())
        return problem;
    return QStringLiteral("%1的起始数“%2”已到最大值 2147483647，无法再递增！")
               .arg(words.noun, beginNum) +
           words.resetHint;
}
} // namespace

QString RunningNumberProblem(const QString& beginNum) {
    return runningNumberProblem(beginNum, receiptWords());
}

std::optional<QString> NextRunningNumber(const QString& beginNum) {
    const qint64 value = runningValue(beginNum);
    // value + 1 is computed in qint64, so even the largest accepted value adds without overflow
    // before the bound test.
    if (value < 0 || value + 1 > kMaxRunningNumber)
        return std::nullopt;
    // The width argument is a minimum: "0099" gives "0100", "9" gives "10", and "999" gives "1000"
    // with no digit lost.
    return QStringLiteral("%1").arg(value + 1, beginNum.size(), 10, QLatin1Char('0'));
}

QString GetNewReceiptNO(QString* problem) {
    const ReceiptNumberRule rule = ReadReceiptNumberRule();
    // The problem is reported but the number is still formed, so the caller decides whether a
    // number with an unusable running part may be shown.
    if (problem)
        *problem = RunningNumberProblem(rule.beginNum);
    return FormReceiptNO(rule, Clock::now().date());
}

QString GetReceiptNOBeginNum() {
    return ReadReceiptNumberRule().beginNum;
}

std::optional<ReceiptHoldingNumber> StoredReceiptWithNumber(const QString& receiptNO,
                                                            bool* failed) {
    // One seek on the unique number index; the student's name by its own index.
    AdoQuery found;
    // min() makes the subquery yield one name even when several students share the card number,
    // and null when none has it.
    GetQuery(found,
             QStringLiteral(" select m.ReceiptNO, m.ReceiptDate, m.CardNo, "
                            " (select min(s.StudentName) from tb_Student s "
                            "  where s.StudentCardNo = m.CardNo) as StudentName "
                            " from tb_ReceiptMain m where m.ReceiptNO = ? "),
             QVariantList{receiptNO});
    // *failed tells only whether the select opened; finding no row is not a failure.
    if (failed)
        *failed = !found.isOpen();
    if (!found.isOpen() || found.RecordCount() == 0)
        return std::nullopt;
    // Only the first row is used.
    found.First();
    return ReceiptHoldingNumber{found.AsString(QStringLiteral("ReceiptNO")),
                                found.AsString(QStringLiteral("ReceiptDate")),
                                found.AsString(QStringLiteral("CardNo")),
                                found.AsString(QStringLiteral("StudentName"))};
}

QString RuleNumberTakenProblem(const ReceiptNumberRule& rule, const QDate& day) {
    const QString next = FormReceiptNO(rule, day);
    bool failed = false;
    const std::optional<ReceiptHoldingNumber> holder = StoredReceiptWithNumber(next, &failed);
    if (failed)
        return QStringLiteral("无法检查收据编号 %1 是否已被使用，收据编号规则没有保存。").arg(next);
    if (!holder)
        return QString();
    // Shows name（card）, or the card alone when there is no name; the message shows 无 when both are
    // empty.
    const QString student = holder->studentName.isEmpty()
                                ? holder->cardNo
                                : holder->studentName + QStringLiteral("（") + holder->cardNo +
                                      QStringLiteral("）");
    return QStringLiteral("下一张收据的编号 %1 已被收据 %2 使用（开单日期 %3，学生 %4），"
                          "收据编号规则没有保存。\r\r请改用更大的起始数。")
        .arg(next, holder->receiptNO, holder->receiptDate,
             student.isEmpty() ? QStringLiteral("无") : student);
}

RuleSave SaveReceiptNumberRule(const ReceiptNumberRule& rule, QString* problem) {
    // The overlap check runs only when the settings file exists; otherwise the stored refund rule
    // cannot be read and the check is skipped.
    const QString overlap = settingsReadable()
                                ? RuleOverlapProblem(rule, ReadRefundNumberRuleFromSettings())
                                : QString();
    // *problem is overwritten at each step, so after a successful save it holds the empty text of
    // the last check that passed.
    if (problem)
        *problem = overlap;
    if (!overlap.isEmpty())
        return RuleSave::Overlaps;
    const QString taken = RuleNumberTakenProblem(rule, Clock::now().date());
    if (problem)
        *problem = taken;
    if (!taken.isEmpty())
        return RuleSave::NumberTaken;
    // Read before writing so that the log records the rule as it stood, server counter included.
    const ReceiptNumberRule before = ReadReceiptNumberRule();
    if (!WriteReceiptNumberRule(rule)) {
        if (problem)
            *problem = QStringLiteral("无法写入设置文件或数据库，收据编号规则没有保存！");
        return RuleSave::NotWritten;
    }
    const QString oldText = DescribeReceiptNumberRule(before);
    const QString newText = DescribeReceiptNumberRule(rule);
    // Descriptions are compared rather than fields, so a save that changes nothing is still
    // written but not logged.
    if (oldText != newText)
        AuditLog::Append(AuditLog::kMasterDataChange, QStringLiteral("收据编号规则"),
                         QStringLiteral("旧规则: ") + oldText + QStringLiteral("\n新规则: ") +
                             newText);
    return RuleSave::Saved;
}

QString DescribeReceiptNumberRule(const ReceiptNumberRule& rule) {
    return QStringLiteral("自定义前缀 %1，日期前缀 %2，起始数 %3")
        .arg(rule.preCustom.isEmpty() ? QStringLiteral("无") : rule.preCustom,
             rule.preDate ? QStringLiteral("开") : QStringLiteral("关"),
             rule.beginNum.isEmpty() ? QStringLiteral("（空）") : rule.beginNum);
}

QString RunningNumberAdvanceProblem(const QString& beginNum) {
    return runningNumberAdvanceProblem(beginNum, receiptWords());
}

bool WriteLocalRunningNumber(const QString& beginNum) {
    return WriteIniString(kMain, kBeginNum, beginNum, kConfigIni);
}

bool IncReceiptNOBeginNum(QString* problem) {
    // current comes from the server counter of today's prefix when one exists, otherwise from the
    // settings; the advanced text goes back to the same place.
    const QString current = GetReceiptNOBeginNum();
    const std::optional<QString> next = NextRunningNumber(current);
    if (!next) {
        if (problem)
            *problem = RunningNumberAdvanceProblem(current);
        return false;
    }
    // Cleared only once the advance is known to be possible; a failed write below sets it again.
    if (problem)
        problem->clear();
    if (RunningNumberInDatabase()) {
        // The prefix is built from the settings' rule and today's date, the same key
        // ReadReceiptNumberRule used to find current.
        const ReceiptNumberRule rule = ReadReceiptNumberRuleFromSettings();
        if (!writeRunningNumberCounter(RulePrefix(rule, Clock::now().date()), *next)) {
            if (problem)
                *problem = QStringLiteral("无法写入数据库，收据编号的起始数没有递增！");
            return false;
        }
        return true;
    }
    if (!WriteIniString(kMain, kBeginNum, *next, kConfigIni)) {
        if (problem)
            *problem = QStringLiteral("无法写入设置文件，收据编号的起始数没有递增！");
        return false;
    }
    return true;
}

ReceiptNumberRule ReadRefundNumberRuleFromSettings() {
    ReceiptNumberRule rule;
    // The refund defaults are passed to ReadIniString, so a settings file without refund keys
    // yields prefix TF and running number 0001.
    rule.preCustom = ReadIniString(kMain, kRefundPreCustom, kRefundDefaultPreCustom, kConfigIni);
    try {
        rule.preDate = BoolTextToBool(ReadIniString(kMain, kRefundPreDate, QString(), kConfigIni));
    } catch (const AppError&) {
        // Same fallback as the receipt rule: an unreadable RefundNOPreDate means no date part.
        rule.preDate = false;
    }
    rule.beginNum = ReadIniString(kMain, kRefundBeginNum, kRefundDefaultBeginNum, kConfigIni);
    return rule;
}

ReceiptNumberRule ReadRefundNumberRule() {
    ReceiptNumberRule rule = ReadRefundNumberRuleFromSettings();
    if (RunningNumberInDatabase()) {
        if (const auto counter = runningNumberCounter(RulePrefix(rule, Clock::now().date())))
            rule.beginNum = *counter;
    }
    return rule;
}

bool WriteRefundNumberRule(const ReceiptNumberRule& rule) {
    // Stops at the first failed write, as WriteReceiptNumberRule does, so no server counter is set
    // for a rule the settings lack.
    return WriteIniString(kMain, kRefundPreCustom, rule.preCustom, kConfigIni) &&
           WriteIniString(kMain, kRefundPreDate, BoolToBoolText(rule.preDate), kConfigIni) &&
           WriteIniString(kMain, kRefundBeginNum, rule.beginNum, kConfigIni) &&
           (!RunningNumberInDatabase() ||
            writeRunningNumberCounter(RulePrefix(rule, Clock::now().date()), rule.beginNum));
}

bool WriteLocalRefundRunningNumber(const QString& beginNum) {
    return WriteIniString(kMain, kRefundBeginNum, beginNum, kConfigIni);
}

QString GetNewRefundNO(QString* problem) {
    const ReceiptNumberRule rule = ReadRefundNumberRule();
    if (problem)
        *problem = RefundRunningNumberProblem(rule.beginNum);
    return FormReceiptNO(rule, Clock::now().date());
}

QString RefundRunningNumberProblem(const QString& beginNum) {
    return runningNumberProblem(beginNum, refundWords());
}

QString RefundRunningNumberAdvanceProblem(const QString& beginNum) {
    return runningNumberAdvanceProblem(beginNum, refundWords());
}

QString RuleOverlapProblem(const ReceiptNumberRule& receiptRule,
                           const ReceiptNumberRule& refundRule) {
    // Both numbers are the custom prefix followed by digits only (date part and running
    // number); they can meet exactly when one prefix is the other followed by digits.
    const QString receiptPrefix = receiptRule.preCustom.toLower();
    const QString refundPrefix = refundRule.preCustom.toLower();
    // On equal lengths the refund prefix counts as the longer one; the test still works both ways
    // because an empty remainder passes allDigits.
    const bool refundLonger = refundPrefix.size() >= receiptPrefix.size();
    const QString& shorter = refundLonger ? receiptPrefix : refundPrefix;
    const QString& longer = refundLonger ? refundPrefix : receiptPrefix;
    // Examples: receipt "A" and refund "a1" leave "1" after the shorter prefix and overlap; equal
    // prefixes leave "" and overlap; an empty receipt prefix with refund "TF" leaves "tf" and does
    // not overlap.
    if (!longer.startsWith(shorter) || !allDigits(longer.mid(shorter.size())))
        return QString();
    return QStringLiteral("退费单编号的自定义前缀“%1”与收据编号的自定义前缀“%2”会生成相同的编号，"
                          "编号规则没有保存。\r\r请让两个前缀除数字外互不相同（例如退费单用 TF）。")
        .arg(refundRule.preCustom.isEmpty() ? QStringLiteral("（无）") : refundRule.preCustom,
             receiptRule.preCustom.isEmpty() ? QStringLiteral("（无）") : receiptRule.preCustom);
}

namespace {
// The stored refund holding the number (letter case ignored); empty when it is free.
QString refundHoldingNumber(const QString& refundNO, bool* failed) {
    // *failed is assigned unconditionally below, so failed must point to a flag; it becomes true
    // exactly when the select did not open.
    AdoQuery found;
    GetQuery(found,
             QStringLiteral(" select RefundNO, RefundDate from tb_Refund where RefundNO = ? "),
             QVariantList{refundNO});
    *failed = !found.isOpen();
    if (!found.isOpen() || found.RecordCount() == 0)
        return QString();
    return QStringLiteral("退费单 %1（退费日期 %2）")
        .arg(found.value(0, 0).toString(), found.value(0, 1).toString());
}

QString refundRuleNumberTakenProblem(const ReceiptNumberRule& rule, const QDate& day) {
    const QString next = FormReceiptNO(rule, day);
    bool failed = false;
    const std::optional<ReceiptHoldingNumber> receipt = StoredReceiptWithNumber(next, &failed);
    QString holder;
    // Receipts are checked first. Refunds are looked up only when the receipt select worked and
    // found no holder, so a failure of either select refuses the save.
    if (!failed && receipt)
        holder = QStringLiteral("收据 %1（开单日期 %2）").arg(receipt->receiptNO, receipt->receiptDate);
    if (!failed && holder.isEmpty())
        holder = refundHoldingNumber(next, &failed);
    if (failed)
        return QStringLiteral("无法检查退费单编号 %1 是否已被使用，退费单编号规则没有保存。")
            .arg(next);
    if (holder.isEmpty())
        return QString();
    return QStringLiteral("下一张退费单的编号 %1 已被%2使用，退费单编号规则没有保存。\r\r"
                          "请改用更大的起始数。")
        .arg(next, holder);
}
} // namespace

RuleSave SaveRefundNumberRule(const ReceiptNumberRule& rule, QString* problem) {
    // The receipt rule is read from the settings without its server counter, because the overlap
    // test uses only the custom prefixes.
    QString refused = settingsReadable()
                          ? RuleOverlapProblem(ReadReceiptNumberRuleFromSettings(), rule)
                          : QString();
    // The refusal kind is fixed before the number check: Overlaps when the prefixes clash,
    // otherwise NumberTaken, which is returned only if the check below finds a holder or fails.
    const RuleSave refusal = refused.isEmpty() ? RuleSave::NumberTaken : RuleSave::Overlaps;
    if (refused.isEmpty())
        refused = refundRuleNumberTakenProblem(rule, Clock::now().date());
    if (problem)
        *problem = refused;
    if (!refused.isEmpty())
        return refusal;
    // Read before writing so that the log holds the refund rule as it stood, server counter
    // included.
    const ReceiptNumberRule before = ReadRefundNumberRule();
    if (!WriteRefundNumberRule(rule)) {
        if (problem)
            *problem = QStringLiteral("无法写入设置文件或数据库，退费单编号规则没有保存！");
        return RuleSave::NotWritten;
    }
    const QString oldText = DescribeReceiptNumberRule(before);
    const QString newText = DescribeReceiptNumberRule(rule);
    if (oldText != newText)
        AuditLog::Append(AuditLog::kMasterDataChange, QStringLiteral("退费单编号规则"),
                         QStringLiteral("旧规则: ") + oldText + QStringLiteral("\n新规则: ") +
                             newText);
    return RuleSave::Saved;
}
