#pragma once
#include <QString>
#include <QStringList>

// Login and the DirectLogin setting (the tb_Setting row 'DirectLogin', a boolean text).

// Reads DirectLogin; a missing row is off. A value that is no boolean text throws AppError.
bool GetDirectLogin();
// Writes DirectLogin; true when the row was changed (false, silently, when it is missing).
bool SetDirectLogin(bool on);
// Names of the users whose status is "有效", in table order.
QStringList ValidUserNames();

inline const QString kLoginFailedText =
    QStringLiteral("登录失败，可能存在以下原因：\r\r1、用户名或密码错误；\r2、帐号失效。");

struct LoginOutcome {
    bool ok = false;
    QString userName;
    QString realName;
    QString role;
    // Seconds before the name may try again (after five failures in a row); a try made while
    // it is waiting is not checked at all.
    int waitSeconds = 0;
};
// Checks the typed name (as typed: a trailing blank does not match) and password (trimmed)
// against the valid users. On success the session is set, status panel 1 gets its text and
// DirectLogin is written with `directLogin`; on failure the error box is shown, and the name
// may have to wait before its next try (LoginThrottle).
LoginOutcome DoLogin(const QString& typedUserName, const QString& typedPassword, bool directLogin);
QString LoggedInStatusText(const QString& realName, const QString& userName, const QString& role);
