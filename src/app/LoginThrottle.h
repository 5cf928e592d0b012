#pragma once
#include <QDateTime>
#include <QString>

// Guessing passwords is slowed down per user name: after five failed logins in a row each
// further try waits longer (1, 2, 4, 8, 16, then 30 seconds). The count is read from the audit
// log (the name's failed-login rows since its last successful login), so it survives a restart
// of the program and is shared by every desk of a server; a successful login resets it.
namespace LoginThrottle {
inline constexpr int kFreeFailures = 5;
inline constexpr int kMaxWaitSeconds = 30;

// The wait before the next try after `failures` failed logins in a row.
int WaitAfterFailures(int failures);

struct State {
    int failures = 0;     // failed logins since the last success
    QDateTime lastFailure; // invalid when there is none
};
// The name's state from the log (the name's letter case is ignored, as the login does).
State ReadState(const QString& userName);
// Whole seconds still to wait at `now` before the name may try again; 0 when it may.
int SecondsToWait(const State& state, const QDateTime& now);

// The failed-login row's detail: the count, and the wait it imposes when there is one.
QString FailedLoginDetail(int failures, int waitSeconds);
// "请等待 N 秒后再试"
QString WaitText(int seconds);
} // namespace LoginThrottle
