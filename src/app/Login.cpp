#include "app/Login.h"

#include "app/LoginThrottle.h"
#include "app/PasswordHash.h"
#include "app/Session.h"
#include "audit/AuditLog.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"

bool GetDirectLogin() {
    AdoQuery query;
    GetQuery(query,
             JoinSqlLines({QStringLiteral(" select Content "), QStringLiteral(" from tb_Setting "),
                           QStringLiteral(" where Item ='DirectLogin'")}));
    if (query.RecordCount() == 0) // a closed query throws here
        return false;
    query.First();
    QString content = query.AsString(QStringLiteral("Content")).trimmed();
    if (content.isEmpty())
        content = QStringLiteral("0");
    return BoolTextToBool(content);
}

bool SetDirectLogin(bool on) {
    return ExecSql(
        JoinSqlLines({QStringLiteral(" update tb_Setting "), QStringLiteral(" set Content =?"),
                      QStringLiteral(" where Item ='DirectLogin'")}),
        QVariantList{BoolToBoolText(on)});
}

QStringList ValidUserNames() {
    AdoQuery query;
    GetQuery(query,
             JoinSqlLines({QStringLiteral(" select UserName "), QStringLiteral(" from tb_User "),
                           QStringLiteral(" where Status ='有效'")}));
    QStringList names;
    if (!query.isOpen())
        return names;
    for (query.First(); !query.Eof(); query.Next())
        names << query.AsString(QStringLiteral("UserName"));
    return names;
}

QString LoggedInStatusText(const QString& realName, const QString& userName, const QString& role) {
    return QStringLiteral("当前用户: ") + realName + QStringLiteral("(") + userName +
           QStringLiteral(")  权限: ") + role;
}

namespace {
// A password kept as typed (a database made elsewhere) matches once as that database compared
// it, and is then replaced in the same step by the hash of the text typed now, so the way this
// user types it keeps working; a hash is verified exactly.
bool passwordMatches(const QString& typed, const AdoQuery& row) {
    if (row.FieldByName(QStringLiteral("PWD")).isNull())
        return false; // no password at all matched nothing in the compared form either
    const QString stored = row.AsString(QStringLiteral("PWD"));
    if (PasswordHash::isHash(stored)) {
        if (!PasswordHash::verify(typed, stored))
            return false;
        // A hash made with fewer iterations is made anew now that the password is at hand.
        if (PasswordHash::needsRehash(stored))
            ExecSql(JoinSqlLines({QStringLiteral(" update tb_User set PWD =?"),
                                  QStringLiteral(" where ID =? and PWD =?")}),
                    QVariantList{PasswordHash::make(typed), row.AsInteger(QStringLiteral("ID")),
                                 stored});
        return true;
    }
    if (!PasswordHash::matchesPlain(typed, stored))
        return false;
    // Only this row, and only while it still holds that text.
    return ExecSql(
        JoinSqlLines({QStringLiteral(" update tb_User set PWD =?"),
                      QStringLiteral(" where ID =? and PWD =?")}),
        QVariantList{PasswordHash::make(typed), row.AsInteger(QStringLiteral("ID")), stored});
}
} // namespace

LoginOutcome DoLogin(const QString& typedUserName, const QString& typedPassword, bool directLogin) {
    const LoginThrottle::State throttle = LoginThrottle::ReadState(typedUserName);
    if (const int wait = LoginThrottle::SecondsToWait(throttle, Clock::now()); wait > 0) {
        LoginOutcome refused; // the login window shows the wait; nothing is checked meanwhile
        refused.waitSeconds = wait;
        return refused;
    }
    // The name is bound as typed; the hash is checked here, never compared in SQL.
    AdoQuery query;
    GetQuery(query,
             JoinSqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_User "),
                           QStringLiteral(" where UserName=?"), QStringLiteral(" and Status =?")}),
             {typedUserName, QStringLiteral("有效")});
    LoginOutcome outcome;
    if (query.isOpen()) {
        const QString password = typedPassword.trimmed();
        for (query.First(); !query.Eof(); query.Next()) {
            if (!passwordMatches(password, query))
                continue;
            outcome.ok = true;
            outcome.userName = query.AsString(QStringLiteral("UserName"));
            outcome.realName = query.AsString(QStringLiteral("RealName"));
            outcome.role = query.AsString(QStringLiteral("Power"));
            break;
        }
    }
    if (!outcome.ok) {
        const int failures = throttle.failures + 1;
        outcome.waitSeconds = LoginThrottle::WaitAfterFailures(failures);
        AuditLog::Append(AuditLog::kFailedLogin, typedUserName,
                         LoginThrottle::FailedLoginDetail(failures, outcome.waitSeconds),
                         typedUserName);
        ShowErrorBox(outcome.waitSeconds > 0
                         ? kLoginFailedText + QStringLiteral("\r\r连续 %1 次登录失败，%2。")
                                                  .arg(failures)
                                                  .arg(LoginThrottle::WaitText(outcome.waitSeconds))
                         : kLoginFailedText);
        return outcome;
    }
    Session::set(outcome.userName, outcome.role);
    Session::setStatusText(LoggedInStatusText(outcome.realName, outcome.userName, outcome.role));
    SetDirectLogin(directLogin);
    AuditLog::Append(AuditLog::kLogin, outcome.userName);
    return outcome;
}
