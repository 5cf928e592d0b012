#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Login users (tb_User). Passwords are stored only as PasswordHash::make gives them and are
// never read back for display.

// Grid columns: 序号, ID (hidden), 用户名, 真实姓名, 用户权限, 状态.
namespace UserColumns {
enum { Number, ID, UserName, RealName, Power, Status, Count };
}
QStringList UserGridCaptions();

// Every user in ID order as grid rows; the password column is not read. A select that cannot
// run throws AppError.
QVector<QStringList> LoadUserRows();

// The password given in clear is hashed here.
bool InsertUser(const QString& userName, const QString& realName, const QString& password,
                const QString& power, const QString& status);
// No password (std::nullopt) keeps the stored one; an empty text sets the empty password.
bool UpdateUser(const QString& idText, const QString& userName, const QString& realName,
                const std::optional<QString>& password, const QString& power,
                const QString& status);
bool DeleteUser(const QString& idText);
// Ignoring the letter case of A to Z; values passed raw.
bool UserNameExists(const QString& userName);
bool RealNameExists(const QString& realName);
