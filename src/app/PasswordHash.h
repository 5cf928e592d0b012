#pragma once
#include <QString>

// Passwords are kept only as a salted PBKDF2-SHA256 hash:
// "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>". Comparison is exact, letter case
// included.
namespace PasswordHash {
QString make(const QString& password);
bool verify(const QString& password, const QString& stored);
} // namespace PasswordHash
