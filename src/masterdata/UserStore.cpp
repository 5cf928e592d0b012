/*
 * Stores and reads the login users in tb_User. Each write first checks its texts with
 * RequireStorableTexts, then runs one statement with bound ? values. It hands that result, an
 * audit title and details to AuditLog::Logged and returns what Logged returns. Record ids are
 * parsed by RecordId and written into the SQL as numbers; every other value is bound. Passwords
 * are hashed with PasswordHash::make before binding and are left out of the audit details.
 */
#include "masterdata/UserStore.h"

#include "audit/AuditLog.h"

#include "app/PasswordHash.h"
#include "masterdata/RecordRows.h"
#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

namespace {
// Checks all five texts in one call, each paired with the caption it is shown under.
bool storableUserTexts(const QString& userName, const QString& realName, const QString& password,
                       const QString& power, const QString& status) {
    return RequireStorableTexts({{"用户名", userName},
                                 {"真实姓名", realName},
                                 {"密码", password},
                                 {"用户权限", power},
                                 {"状态", status}});
}
} // namespace

QStringList UserGridCaptions() {
    return {QStringLiteral("序号"),     QStringLiteral("ID"),       QStringLiteral("用户名"),
            QStringLiteral("真实姓名"), QStringLiteral("用户权限"), QStringLiteral("状态")};
}

QVector<QStringList> LoadUserRows() {
    // The select leaves out PWD; the field names follow the grid order from ID through Status.
    return NumberedRows(
        JoinSqlLines({QStringLiteral(" select ID, UserName, RealName, Power, Status "),
                      QStringLiteral(" from tb_User "), QStringLiteral(" order by id asc ")}),
        {QStringLiteral("ID"), QStringLiteral("UserName"), QStringLiteral("RealName"),
         QStringLiteral("Power"), QStringLiteral("Status")});
}

bool InsertUser(const QString& userName, const QString& realName, const QString& password,
                const QString& power, const QString& status) {
    if (!storableUserTexts(userName, realName, password, power, status))
        return false;
    return AuditLog::Logged(
        ExecSql(JoinSqlLines(
                    {QStringLiteral(" insert into tb_User(UserName,RealName,PWD,Power,Status) "),
                     QStringLiteral(" values(?,?,"), QStringLiteral("?,?,?)")}),
                QVariantList{userName, realName, PasswordHash::make(password), power, status}),
        AuditLog::kUserChange, QStringLiteral("新增用户 ") + userName,
        QStringLiteral("姓名: %1\n权限: %2\n状态: %3").arg(realName, power, status));
}

bool UpdateUser(const QString& idText, const QString& userName, const QString& realName,
                const std::optional<QString>& password, const QString& power,
                const QString& status) {
    const auto id = RecordId(idText);
    // An absent password is checked as an empty text.
    if (!id || !storableUserTexts(userName, realName, password.value_or(QString()), power, status))
        return false;
    QStringList lines{QStringLiteral(" update tb_User set "), QStringLiteral(" UserName =?"),
                      QStringLiteral(" ,RealName =?")};
    QVariantList values{userName, realName};
    // The PWD placeholder sits between RealName and Power, so its hash is appended before power
    // and status; values must follow the order of the lines.
    if (password) {
        lines << QStringLiteral(" ,PWD =?");
        values << PasswordHash::make(*password);
    }
    lines << QStringLiteral(" ,Power =?") << QStringLiteral(" ,Status =?")
          << QStringLiteral(" where ID =") + QString::number(*id);
    values << power << status;
    return AuditLog::Logged(
        ExecSql(JoinSqlLines(lines), values), AuditLog::kUserChange,
        QStringLiteral("修改用户 ID %1").arg(*id),
        QStringLiteral("用户名: %1\n姓名: %2\n权限: %3\n状态: %4%5")
            .arg(userName, realName, power, status,
                 password ? QStringLiteral("\n密码: 已更改") : QString()));
}

bool DeleteUser(const QString& idText) {
    const auto id = RecordId(idText);
    // A text RecordId does not accept returns false, and no statement is run.
    if (!id)
        return false;
    return AuditLog::Logged(
        DeleteSql(JoinSqlLines({QStringLiteral(" delete from tb_User "),
                                QStringLiteral(" where ID =") + QString::number(*id)})),
        AuditLog::kUserChange, QStringLiteral("删除用户 ID %1").arg(*id));
}

bool UserNameExists(const QString& userName) {
    return Exists(QStringLiteral("tb_User"), QStringLiteral("UserName"), userName, true);
}

bool RealNameExists(const QString& realName) {
    return Exists(QStringLiteral("tb_User"), QStringLiteral("RealName"), realName, true);
}
