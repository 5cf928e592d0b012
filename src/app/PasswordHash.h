#pragma once
#include <QString>

// Passwords are kept only as a salted PBKDF2-SHA256 hash:
// "pbkdf2-sha256$<iterations>$<salt base64>$<key base64>". Comparison is exact, letter case
// included.
namespace PasswordHash {
// At the current iteration count (600,000).
QString make(const QString& password);
bool verify(const QString& password, const QString& stored);
// A hash made with fewer iterations than make() uses now: the login that verified it
// replaces it with a new one.
bool needsRehash(const QString& stored);
// For tests only: make() uses `iterations` from now on (0 restores the normal count), so a
// test that stores many users does not spend a second on each.
void setIterationsForTesting(int iterations);
// Whether `stored` has the hash form; a database made elsewhere may hold passwords as typed.
bool isHash(const QString& stored);
// A password stored as typed matches as such a database compared it: equal but for the letter
// case of A to Z.
bool matchesPlain(const QString& password, const QString& stored);
} // namespace PasswordHash
