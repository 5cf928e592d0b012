#include "masterdata/UserStore.h"

#include "app/PasswordHash.h"
#include "masterdata/RecordRows.h"
#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"

using SqlDialect::quote;

QStringList UserGridCaptions() {
    return {QStringLiteral("序号"),     QStringLiteral("ID"),       QStringLiteral("用户名"),
            QStringLiteral("真实姓名"), QStringLiteral("用户权限"), QStringLiteral("状态")};
}

QVector<QStringList> LoadUserRows() {
    AdoQuery query;
    GetQuery(query,
             JoinSqlLines({QStringLiteral(" select ID, UserName, RealName, Power, Status "),
                           QStringLiteral(" from tb_User "), QStringLiteral(" order by id asc ")}));
    return NumberedRows(query, {QStringLiteral("ID"), QStringLiteral("UserName"),
                                QStringLiteral("RealName"), QStringLiteral("Power"),
                                QStringLiteral("Status")});
}

bool InsertUser(const QString& userName, const QString& realName, const QString& password,
                const QString& power, const QString& status) {
    return InsertSql(JoinSqlLines(
        {QStringLiteral(" insert into tb_User(UserName,RealName,PWD,Power,Status) "),
         QStringLiteral(" values(") + quote(userName) + ',' + quote(realName) + ',',
         quote(PasswordHash::make(password)) + ',' + quote(power) + ',' + quote(status) + ')'}));
}

bool UpdateUser(const QString& idText, const QString& userName, const QString& realName,
                const QString& password, const QString& power, const QString& status) {
    const auto id = RecordId(idText);
    if (!id)
        return false;
    return UpdateSql(JoinSqlLines(
        {QStringLiteral(" update tb_User set "), QStringLiteral(" UserName =") + quote(userName),
         QStringLiteral(" ,RealName =") + quote(realName),
         QStringLiteral(" ,PWD =") + quote(PasswordHash::make(password)),
         QStringLiteral(" ,Power =") + quote(power), QStringLiteral(" ,Status =") + quote(status),
         QStringLiteral(" where ID =") + QString::number(*id)}));
}

bool DeleteUser(const QString& idText) {
    const auto id = RecordId(idText);
    if (!id)
        return false;
    return DeleteSql(JoinSqlLines({QStringLiteral(" delete from tb_User "),
                                   QStringLiteral(" where ID =") + QString::number(*id)}));
}

bool UserNameExists(const QString& userName) {
    return Exists(QStringLiteral("tb_User"), QStringLiteral("UserName"), userName, true);
}

bool RealNameExists(const QString& realName) {
    return Exists(QStringLiteral("tb_User"), QStringLiteral("RealName"), realName, true);
}
