/*
 * Works out the per-name login delay from the audit log. ReadState counts the name's failed-login
 * rows after its last successful login, and takes the time of the latest one. SecondsToWait turns
 * that count into a wait with WaitAfterFailures and measures how much of it is left from that
 * time. FailedLoginDetail and WaitText build the texts for the log row and the error box.
 */
#include "app/LoginThrottle.h"

#include "audit/AuditLog.h"
#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"

#include <cmath>

namespace LoginThrottle {

int WaitAfterFailures(int failures) {
    if (failures < kFreeFailures)
        return 0;
    const int doublings = failures - kFreeFailures;
    // Worked example with kFreeFailures 5: 5 failures give 1 << 0 = 1 second, 7 give 4, and 9 give
    // 16. From 10 on, doublings reaches 5 and the cap of 30 applies, so the shift never grows past
    // the cap.
    return doublings >= 5 ? kMaxWaitSeconds : qMin(kMaxWaitSeconds, 1 << doublings);
}

State ReadState(const QString& userName) {
    // Two seeks on the log's target index: the last success, then the failures after it.
    AdoQuery found;
    // Only rows with a larger ID than the name's last login row count. With no login row, coalesce
    // gives 0, so every failure counts.
    GetQuery(found,
             JoinSqlLines({QStringLiteral(" select count(*) as Failures, max(LogTime) as LastTime "),
                           QStringLiteral(" from tb_AuditLog where Action = ? and Target = ? "),
                           QStringLiteral(" and ID > coalesce((select max(ID) from tb_AuditLog "),
                           QStringLiteral("   where Action = ? and Target = ?), 0) ")}),
             {AuditLog::kFailedLogin, userName, AuditLog::kLogin, userName});
    State state;
    if (!found.isOpen() || found.RecordCount() == 0)
        return state; // reported by the database layer; the login itself decides then
    found.First();
    state.failures = found.AsInteger(QStringLiteral("Failures"));
    // A null or unparsable LastTime leaves lastFailure invalid, which SecondsToWait treats as no
    // wait.
    state.lastFailure = QDateTime::fromString(found.AsString(QStringLiteral("LastTime")),
                                              QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return state;
}

int SecondsToWait(const State& state, const QDateTime& now) {
    const int wait = WaitAfterFailures(state.failures);
    if (wait == 0 || !state.lastFailure.isValid())
        return 0;
    const qint64 leftMs = now.msecsTo(state.lastFailure.addSecs(wait));
    // Example: a 4-second wait after a failure at 10:00:00, checked at 10:00:02.5, leaves 1500 ms,
    // which is rounded up to 2. The wait never shows 0 before it has ended.
    return leftMs > 0 ? int(std::ceil(leftMs / 1000.0)) : 0;
}

QString FailedLoginDetail(int failures, int waitSeconds) {
    QString detail = QStringLiteral("连续失败 %1 次").arg(failures);
    if (waitSeconds > 0)
        detail += QStringLiteral("，下次登录需等待 %1 秒").arg(waitSeconds);
    return detail;
}

QString WaitText(int seconds) {
    return QStringLiteral("请等待 %1 秒后再试").arg(seconds);
}

} // namespace LoginThrottle
