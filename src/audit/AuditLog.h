#pragma once
#include "storage/AdoQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <optional>

class DbConnection;
class DbTransaction;

// The audit trail (tb_AuditLog): who did what, when, at which desk. Rows are only ever
// appended; the database itself refuses to change or delete them. A change that runs in a
// transaction appends its row in that transaction, so the row exists exactly when the change
// does. Each row carries a hash over its content and the row before it (AuditChain.h), so a
// row changed or removed by another tool afterwards is found. This module sits just above the
// database layer: the modules that log describe their own records.
namespace AuditLog {
inline const QString kLogin = QStringLiteral("登录");
inline const QString kFailedLogin = QStringLiteral("登录失败");
inline const QString kLogout = QStringLiteral("退出登录");
inline const QString kStore = QStringLiteral("添加收据");
inline const QString kChange = QStringLiteral("修改收据");
inline const QString kVoid = QStringLiteral("作废");
inline const QString kUndoVoid = QStringLiteral("恢复");
inline const QString kDelete = QStringLiteral("删除收据");
inline const QString kDeleteAll = QStringLiteral("删除所有收据");
inline const QString kPrint = QStringLiteral("打印收据");
inline const QString kReprint = QStringLiteral("补打收据");
inline const QString kSavePdf = QStringLiteral("预览另存PDF");
inline const QString kRefund = QStringLiteral("退费");
inline const QString kVoidRefund = QStringLiteral("作废退费");
inline const QString kRefundPrint = QStringLiteral("打印退费凭证");
inline const QString kRefundReprint = QStringLiteral("补打退费凭证");
inline const QString kExport = QStringLiteral("导出");
inline const QString kBackup = QStringLiteral("备份数据库");
inline const QString kRestore = QStringLiteral("还原数据库");
inline const QString kUserChange = QStringLiteral("用户变更");
inline const QString kMasterDataChange = QStringLiteral("基础数据变更");

// Every action, in the order the log screen offers them.
QStringList Actions();
// This desk's name in the log: the machine's host name.
QString Desk();
// Who the rows are written for: the logged-in user (empty when nobody is), set by the session.
void SetUserName(const QString& userName);
QString UserName();

// Appends a row in the caller's transaction; false when the insert failed (the caller then
// rolls back).
bool Append(DbTransaction& tx, const QString& action, const QString& target,
            const QString& detail = QString());
// Appends a row on its own (actions that change no row: login, print, export, backup).
// `userName` defaults to the logged-in user.
bool Append(const QString& action, const QString& target, const QString& detail = QString(),
            const QString& userName = QString());
// Appends the row when `done` (a single-statement change that succeeded); returns `done`.
bool Logged(bool done, const QString& action, const QString& target,
            const QString& detail = QString());
// Appends a row on a connection inside the caller's transaction (a restore's own row).
bool Append(DbConnection& db, const QString& action, const QString& target,
            const QString& detail = QString());

// The log screen's filter; empty parts do not filter. A row without a time is never listed.
struct Filter {
    QDate from, to; // days, both included
    QString userName;
    QString action;
    QString receiptNO; // part of the target, taken literally (%, _ and \ match themselves)
};

// The log is listed newest first: by LogTime, then by ID, both descending. A page ends at the
// key of its last row; the next page starts after it (keyset paging on ix_AuditLog_LogTime, or
// ix_AuditLog_UserName with a user chosen: each page costs its own rows, however deep).
struct PageKey {
    QString logTime;
    qint64 id = 0;
};
struct Entry {
    qint64 id = 0;
    QString logTime, userName, desk, action, target, detail;
    PageKey key() const { return {logTime, id}; }
};
// A select with its bound values.
struct Statement {
    QString sql;
    QVariantList binds;
};
// Up to `limit` rows of the filter after `after`, newest first.
Statement PageStatement(const Filter& filter, const std::optional<PageKey>& after, int limit);
Statement CountStatement(const Filter& filter);
Statement UserNamesStatement();
// Up to `limit` rows of the filter after `after` (from the newest without it) into `rows`;
// false when the select failed (the database layer has reported it).
bool ReadPage(const Filter& filter, const std::optional<PageKey>& after, int limit,
              QVector<Entry>& rows);
// How many rows the filter passes (one count); -1 when the select failed.
qint64 Count(const Filter& filter);
// Every row of the filter in the same order: ID, LogTime, UserName, Desk, Action, Target,
// Detail. False when the select failed.
bool Query(const Filter& filter, AdoQuery& result);
// The select of those rows, for reading them one at a time (exports).
Statement AllRowsStatement(const Filter& filter);
QStringList ColumnNames();    // ID, LogTime, UserName, Desk, Action, Target, Detail
QStringList ColumnCaptions(); // 序号, 时间, 用户, 操作台, 操作, 对象, 内容
// The user names found in the log, for the filter's list: one index seek per name.
QStringList LoggedUserNames();
} // namespace AuditLog
