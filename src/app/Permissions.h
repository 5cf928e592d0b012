#pragma once
#include <QString>

// Every permission rule of the program. A role test compares with "管理员" exactly; nobody
// logged in has the empty role, which no test accepts. What only an administrator may do is
// disabled for everyone else where it is offered (tooltip "需要管理员权限"); a refusal that still
// happens names the action and says that an administrator can do it.
namespace Permissions {
inline const QString kAdministrator = QStringLiteral("管理员");
inline const QString kOrdinaryUser = QStringLiteral("普通用户");

bool IsAdministrator(const QString& role);
bool CanEditReceipt(const QString& role);
bool CanVoidReceipt(const QString& role);     // whoever may change receipts
bool CanUndoVoidReceipt(const QString& role); // administrators
bool CanDeleteReceipt(const QString& role);
bool CanDeleteAllReceipts(const QString& role);
bool CanRestoreDatabase(const QString& role);
bool CanMoveDatabaseToServer(const QString& role);
bool CanAddUser(const QString& role);
bool CanViewAuditLog(const QString& role);

// The administrator-only actions, each with its name in the refusal.
enum class Right {
    EditReceipt,
    VoidReceipt,
    UndoVoidReceipt,
    DeleteReceipt,
    DeleteAllReceipts,
    RestoreDatabase,
    MoveDatabaseToServer,
    AddUser,
    ViewAuditLog,
};
bool Allowed(Right right, const QString& role);
QString ActionName(Right right); // "作废收据", "还原数据库", ...
// The tooltip of a control disabled for want of the right.
inline const QString kNeedsAdministrator = QStringLiteral("需要管理员权限");
// "还原数据库需要管理员权限，请用管理员账号登录。"
QString RefusalText(Right right);
// Whether the logged-in user has the right; when not, the refusal is shown in a hint box.
bool Check(Right right);

// What the user editor allows after a click on a row.
struct UserRowRights {
    bool roleAndStatusEditable = false;
    bool canUpdate = false;
    bool canDelete = false;
    bool operator==(const UserRowRights&) const = default;
};
UserRowRights RightsOnUserRow(const QString& loggedInRole, const QString& loggedInUser,
                              const QString& rowUserName);

} // namespace Permissions

// The welcome page's help text (lblTips).
extern const QString kHelpText;
