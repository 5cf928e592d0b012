#pragma once
#include <QString>

// The logged-in user of this run: empty name and role when nobody is logged in.
namespace Session {
QString userName();
QString role();
void set(const QString& userName, const QString& role);
void clear();
// Status-bar panel 1.
QString statusText(); // "当前用户: [未登录]" until a login sets it
void setStatusText(const QString& text);
} // namespace Session
