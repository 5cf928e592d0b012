#pragma once
#include <QString>

// Every permission rule of the program. A role test compares with "管理员" exactly; nobody
// logged in has the empty role, which no test accepts. A refused receipt or restore action
// shows the welcome page's help text (kHelpText) in a hint box.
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

// What the user editor allows after a click on a row.
struct UserRowRights {
    bool roleAndStatusEditable = false;
    bool canUpdate = false;
    bool canDelete = false;
    bool operator==(const UserRowRights&) const = default;
};
UserRowRights RightsOnUserRow(const QString& loggedInRole, const QString& loggedInUser,
                              const QString& rowUserName);

// Shows the help text in a hint box when refused; returns whether it is allowed.
bool CheckOrHint(bool allowed);
} // namespace Permissions

// The welcome page's help text (lblTips), also shown for refusals.
extern const QString kHelpText;
