/*
 * Writes and reads the audit log. Each append builds a Row stamped with the clock's time, this
 * desk's host name and a user name, then hands it to AuditChain::AppendRow on a transaction or a
 * connection. The standalone overload opens its own transaction and commits only after the append
 * succeeds. On the reading side, one WHERE clause built from a Filter is shared by the page,
 * count, full-query and export statements, all ordered newest first. The logged-in user name is
 * one value for the whole process, set through SetUserName.
 */
#include "audit/AuditLog.h"

#include "audit/AuditChain.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h" // DbRow
#include "storage/SqlDialect.h"

#include <QSysInfo>

namespace AuditLog {

namespace {
// id stays 0 here; AppendRow assigns it while holding the append lock.
AuditChain::Row newRow(const QString& action, const QString& target, const QString& detail,
                       const QString& userName) {
    AuditChain::Row row;
    row.logTime = SqlDialect::dateTimeText(Clock::now());
    row.userName = userName;
    row.desk = Desk();
    row.action = action;
    row.target = target;
    row.detail = detail;
    return row;
}

// A function-local static, created on first use and empty until SetUserName is called.
QString& loggedInUser() {
    static QString name;
    return name;
}
} // namespace

QStringList Actions() {
    return {kLogin,    kFailedLogin, kLogout,    kStore,      kChange,          kVoid,
            kUndoVoid, kDelete,      kDeleteAll, kPrint,      kReprint,         kSavePdf,
            kRefund,   kVoidRefund,  kRefundPrint, kRefundReprint,
            kExport,   kBackup,      kRestore,   kUserChange, kMasterDataChange};
}

QString Desk() {
    return QSysInfo::machineHostName();
}

void SetUserName(const QString& userName) {
    loggedInUser() = userName;
}

QString UserName() {
    return loggedInUser();
}

bool Append(DbTransaction& tx, const QString& action, const QString& target,
            const QString& detail) {
    return AuditChain::AppendRow(AuditChain::On(tx), newRow(action, target, detail, UserName()));
}

bool Append(DbConnection& db, const QString& action, const QString& target,
            const QString& detail) {
    return AuditChain::AppendRow(AuditChain::On(db), newRow(action, target, detail, UserName()));
}

// A null userName falls back to the logged-in user, while an empty but non-null one is written as
// it is. commit runs only when the append succeeded.
bool Append(const QString& action, const QString& target, const QString& detail,
            const QString& userName) {
    DbTransaction tx;
    return AuditChain::AppendRow(
               AuditChain::On(tx),
               newRow(action, target, detail, userName.isNull() ? UserName() : userName)) &&
           tx.commit();
}

// The append's own result is ignored, so a failed log write does not change what is returned.
bool Logged(bool done, const QString& action, const QString& target, const QString& detail) {
    if (done)
        Append(action, target, detail);
    return done;
}

namespace {
const QString kColumns =
    QStringLiteral(" select ID, LogTime, UserName, Desk, Action, Target, Detail ");
const QString kNewestFirst = QStringLiteral(" order by LogTime desc, ID desc ");

// " from tb_AuditLog where ..." for the filter, rows after `after` only when given. The time
// range bounds the index search (on the time, or on the user and the time). After a key its
// time is the only upper bound (it lies within the range): given the range's end as well, the
// local file's planner may start at the end and walk down to the key, a cost that grows with
// every page.
QString fromWhere(const Filter& filter, const std::optional<PageKey>& after, QVariantList& binds) {
    // "LogTime is not null" keeps rows without a time out of every listing and every count.
    QStringList sql{QStringLiteral(" from tb_AuditLog where LogTime is not null ")};
    if (filter.from.isValid()) {
        sql << QStringLiteral(" and LogTime >= ? ");
        // from is widened to the start of its day and to to 23:59:59, so both end days are whole.
        // The bounds come from the same dateTimeText that stamps LogTime in newRow.
        binds << SqlDialect::dateTimeText(filter.from.startOfDay());
    }
    if (after) {
        // Keeps rows with an earlier time, or with the same time and a lower ID, which matches the
        // newest-first order. After key (t, 50), the next page starts with (t, 49) and then rows
        // before t.
        sql << QStringLiteral(" and LogTime <= ? and (LogTime < ? or ID < ?) ");
        binds << after->logTime << after->logTime << after->id;
    } else if (filter.to.isValid()) {
        sql << QStringLiteral(" and LogTime <= ? ");
        binds << SqlDialect::dateTimeText(QDateTime(filter.to, QTime(23, 59, 59)));
    }
    if (!filter.userName.isEmpty()) {
        sql << QStringLiteral(" and UserName = ? ");
        binds << filter.userName;
    }
    if (!filter.action.isEmpty()) {
        sql << QStringLiteral(" and Action = ? ");
        binds << filter.action;
    }
    // The receipt number is trimmed and matched anywhere in Target through the dialect's escaped
    // LIKE.
    if (!filter.receiptNO.trimmed().isEmpty()) {
        sql << QStringLiteral(" and Target") + SqlDialect::likeEscapedParameter();
        binds << SqlDialect::likeContainsPattern(filter.receiptNO.trimmed());
    }
    return JoinSqlLines(sql);
}
} // namespace

// limit is written into the SQL text. ID desc after LogTime desc makes the order total, which
// keyset paging needs so that no row falls between two pages.
Statement PageStatement(const Filter& filter, const std::optional<PageKey>& after, int limit) {
    Statement statement;
    statement.sql = kColumns + fromWhere(filter, after, statement.binds) + kNewestFirst +
                    QStringLiteral(" limit %1 ").arg(limit);
    return statement;
}

Statement CountStatement(const Filter& filter) {
    Statement statement;
    statement.sql =
        QStringLiteral(" select count(*) ") + fromWhere(filter, std::nullopt, statement.binds);
    return statement;
}

// Each recursive step finds the smallest name above the last one found and stops when that
// subquery yields null. UserName > '' leaves out null and empty names.
Statement UserNamesStatement() {
    // The distinct names walked through ix_AuditLog_UserName, each the next one after the last
    // (a whole-table distinct would read every row of the log).
    return {QStringLiteral(
                " with recursive names(UserName) as ( "
                "   select (select UserName from tb_AuditLog where UserName > '' "
                "           order by UserName limit 1) "
                "   union all "
                "   select (select a.UserName from tb_AuditLog a where a.UserName > n.UserName "
                "           order by a.UserName limit 1) "
                "   from names n where n.UserName is not null) "
                " select UserName from names where UserName is not null "),
            {}};
}

// The page is read into a local vector and appended to rows only when the whole select succeeded,
// so a failure leaves rows as they were.
bool ReadPage(const Filter& filter, const std::optional<PageKey>& after, int limit,
              QVector<Entry>& rows) {
    const Statement statement = PageStatement(filter, after, limit);
    QVector<Entry> page;
    page.reserve(limit);
    const bool read = SelectEach(statement.sql, statement.binds, [&page](const DbRow& row) {
        page.append(Entry{row.value(0).toLongLong(), row.text(1), row.text(2), row.text(3),
                          row.text(4), row.text(5), row.text(6)});
    });
    if (read)
        rows += page;
    return read;
}

// Returns -1 when the query did not open or did not return exactly one row.
qint64 Count(const Filter& filter) {
    const Statement statement = CountStatement(filter);
    AdoQuery result;
    GetQuery(result, statement.sql, statement.binds);
    return result.isOpen() && result.RecordCount() == 1 ? result.value(0, 0).toLongLong() : -1;
}

// Uses the same filter and order as AllRowsStatement, without paging, and puts every row into
// result.
bool Query(const Filter& filter, AdoQuery& result) {
    QVariantList binds;
    GetQuery(result, kColumns + fromWhere(filter, std::nullopt, binds) + kNewestFirst, binds);
    return result.isOpen();
}

Statement AllRowsStatement(const Filter& filter) {
    Statement statement;
    statement.sql = kColumns + fromWhere(filter, std::nullopt, statement.binds) + kNewestFirst;
    return statement;
}

QStringList ColumnNames() {
    return {QStringLiteral("ID"),     QStringLiteral("LogTime"), QStringLiteral("UserName"),
            QStringLiteral("Desk"),   QStringLiteral("Action"),  QStringLiteral("Target"),
            QStringLiteral("Detail")};
}

QStringList ColumnCaptions() {
    return {QStringLiteral("序号"),   QStringLiteral("时间"), QStringLiteral("用户"),
            QStringLiteral("操作台"), QStringLiteral("操作"), QStringLiteral("对象"),
            QStringLiteral("内容")};
}

// A failed select gives an empty list, the same as a log with no named users.
QStringList LoggedUserNames() {
    return GetFirstColumnList(UserNamesStatement().sql).value_or(QStringList());
}

} // namespace AuditLog
