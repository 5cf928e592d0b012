/*
 * Holds the logged-in user and the status text in one function-local static State, and tells
 * listeners through one shared SessionNotifier. set, clear and setStatusText each emit changed
 * after updating the state, and set and clear also pass the name to AuditLog.
 */
#include "app/Session.h"

#include "audit/AuditLog.h"

namespace {
struct State {
    QString userName;
    QString role;
    QString statusText = QStringLiteral("当前用户: [未登录]");
};
State& state() {
    static State s;
    return s;
}
} // namespace

namespace Session {
QString userName() { return state().userName; }
QString role() { return state().role; }
void set(const QString& userName, const QString& role) {
    state().userName = userName;
    state().role = role;
    AuditLog::SetUserName(userName);
    emit notifier().changed();
}
void clear() {
    // Resetting to a fresh State also brings back the not-logged-in status text.
    state() = State();
    AuditLog::SetUserName(QString());
    emit notifier().changed();
}
SessionNotifier& notifier() {
    static SessionNotifier n;
    return n;
}
QString statusText() { return state().statusText; }
void setStatusText(const QString& text) {
    state().statusText = text;
    emit notifier().changed();
}
} // namespace Session
