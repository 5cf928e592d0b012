/*
 * Answers permission questions from the role text. Every Can function reduces to IsAdministrator,
 * an exact comparison with kAdministrator, and Allowed maps a Right onto those functions. Check
 * reads the session's role and, on refusal, shows RefusalText, which is built from ActionName and
 * kNeedsAdministrator. RightsOnUserRow separately decides what the user editor may do with a row,
 * from the logged-in role and name and the row's name.
 */
#include "app/Permissions.h"

#include "app/Session.h"
#include "storage/Dialogs.h"

const QString kHelpText = QStringLiteral(
    "1、普通用户、未登录\r\n     只能添加收据，不能修改和删除\r\n\r\n"
    "2、管理员用户\r\n   （1）拥有管理用户帐号的权限\r\n   （2）可以进行还原数据库操作  \r\n"
    "   （3）可以添加、修改、删除收据 \r\n\r\n"
    "3、设置【基础数据】->【登录用户】\r\n   （1）去掉√:  需要登录才能进入系统\r\n"
    "   （2） 打  √:  下次直接进入系统，无须登录\r\n");

namespace Permissions {
bool IsAdministrator(const QString& role) { return role == kAdministrator; }
bool CanEditReceipt(const QString& role) { return IsAdministrator(role); }
bool CanVoidReceipt(const QString& role) { return CanEditReceipt(role); }
bool CanUndoVoidReceipt(const QString& role) { return IsAdministrator(role); }
bool CanDeleteReceipt(const QString& role) { return IsAdministrator(role); }
bool CanDeleteAllReceipts(const QString& role) { return IsAdministrator(role); }
bool CanRestoreDatabase(const QString& role) { return IsAdministrator(role); }
bool CanMoveDatabaseToServer(const QString& role) { return IsAdministrator(role); }
bool CanAddUser(const QString& role) { return IsAdministrator(role); }
bool CanViewAuditLog(const QString& role) { return IsAdministrator(role); }

UserRowRights RightsOnUserRow(const QString& loggedInRole, const QString& loggedInUser,
                              const QString& rowUserName) {
    // The row named admin is recognised in any letter case, while ownRow compares names exactly.
    const bool rowIsAdmin = rowUserName.toLower() == QLatin1String("admin");
    const bool ownRow = rowUserName == loggedInUser;
    // An administrator logged in as admin (any case) may only update the admin row itself and has
    // full rights on every other row. Any other administrator gets nothing on the admin row and
    // full rights elsewhere.
    if (loggedInRole == kAdministrator) {
        if (loggedInUser.toLower() == QLatin1String("admin"))
            return rowIsAdmin ? UserRowRights{false, true, false} : UserRowRights{true, true, true};
        return rowIsAdmin ? UserRowRights{} : UserRowRights{true, true, true};
    }
    // An ordinary user may only update their own row; role, status and delete stay off. Any other
    // role, including the empty role when nobody is logged in, gets the all-false default.
    if (loggedInRole == kOrdinaryUser && ownRow)
        return {false, true, false};
    return {};
}

bool Allowed(Right right, const QString& role) {
    switch (right) {
    case Right::EditReceipt:
        return CanEditReceipt(role);
    case Right::VoidReceipt:
        return CanVoidReceipt(role);
    case Right::UndoVoidReceipt:
        return CanUndoVoidReceipt(role);
    case Right::DeleteReceipt:
        return CanDeleteReceipt(role);
    case Right::DeleteAllReceipts:
        return CanDeleteAllReceipts(role);
    case Right::RestoreDatabase:
        return CanRestoreDatabase(role);
    case Right::MoveDatabaseToServer:
        return CanMoveDatabaseToServer(role);
    case Right::AddUser:
        return CanAddUser(role);
    case Right::ViewAuditLog:
        return CanViewAuditLog(role);
    }
    // Reached only with a value outside the enumerators, which is then refused.
    return false;
}

QString ActionName(Right right) {
    switch (right) {
    case Right::EditReceipt:
        return QStringLiteral("修改收据");
    case Right::VoidReceipt:
        return QStringLiteral("作废收据");
    case Right::UndoVoidReceipt:
        return QStringLiteral("恢复作废的收据");
    case Right::DeleteReceipt:
        return QStringLiteral("删除收据");
    case Right::DeleteAllReceipts:
        return QStringLiteral("删除所有收据");
    case Right::RestoreDatabase:
        return QStringLiteral("还原数据库");
    case Right::MoveDatabaseToServer:
        return QStringLiteral("迁移到服务器");
    case Right::AddUser:
        return QStringLiteral("增加用户");
    case Right::ViewAuditLog:
        return QStringLiteral("查看操作日志");
    }
    // A value outside the enumerators gets an empty action name.
    return QString();
}

QString RefusalText(Right right) {
    // Example: Right::RestoreDatabase gives 还原数据库, then 需要管理员权限, then the request to log in with
    // an administrator account.
    return ActionName(right) + kNeedsAdministrator + QStringLiteral("，请用管理员账号登录。");
}

bool Check(Right right) {
    // Uses the role that Session::set stored at login. When nobody is logged in the role is empty,
    // and every right is refused.
    const bool allowed = Allowed(right, Session::role());
    if (!allowed)
        ShowHintBox(RefusalText(right));
    return allowed;
}
} // namespace Permissions
