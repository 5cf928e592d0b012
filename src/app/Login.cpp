#include "app/Login.h"

#include "app/PasswordHash.h"
#include "app/Session.h"
#include "storage/ADOHelper.h"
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
    GetQuery(query, JoinSqlLines({QStringLiteral(" select UserName "), QStringLiteral(" from tb_User "),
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

LoginOutcome DoLogin(const QString& typedUserName, const QString& typedPassword, bool directLogin) {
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
            if (!PasswordHash::verify(password, query.AsString(QStringLiteral("PWD"))))
                continue;
            outcome.ok = true;
            outcome.userName = query.AsString(QStringLiteral("UserName"));
            outcome.realName = query.AsString(QStringLiteral("RealName"));
            outcome.role = query.AsString(QStringLiteral("Power"));
            break;
        }
    }
    if (!outcome.ok) {
        ShowErrorBox(kLoginFailedText);
        return outcome;
    }
    Session::set(outcome.userName, outcome.role);
    Session::setStatusText(LoggedInStatusText(outcome.realName, outcome.userName, outcome.role));
    SetDirectLogin(directLogin);
    return outcome;
}
