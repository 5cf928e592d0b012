#pragma once
#include <QObject>
#include <QString>

// Tells who shows rights (navigation pages, the main window) that the user changed.
class SessionNotifier : public QObject {
    Q_OBJECT
signals:
    void changed(); // after a login, a logout or another user's login
};

// The logged-in user of this run: empty name and role when nobody is logged in.
namespace Session {
QString userName();
QString role();
void set(const QString& userName, const QString& role);
void clear();
SessionNotifier& notifier();
// Status-bar panel 1.
QString statusText(); // "当前用户: [未登录]" until a login sets it
void setStatusText(const QString& text);
} // namespace Session
