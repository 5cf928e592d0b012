/*
 * Makes and checks the stored password text. make draws a 16-byte salt from the system generator
 * and derives a 32-byte PBKDF2-SHA256 key. It joins the scheme, the iteration count, the base64
 * salt and the base64 key with '$'. verify splits that form again, derives a key with the stored
 * salt and count, and compares the keys. needsRehash compares the stored count with the current
 * one, which testIterations may lower. matchesPlain covers passwords kept as typed.
 */
#include "app/PasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {
// Current advice for PBKDF2-SHA256.
constexpr int kIterations = 600'000;
// Zero means no override; any positive value replaces kIterations for both make and needsRehash.
int testIterations = 0;

int currentIterations() {
    return testIterations > 0 ? testIterations : kIterations;
}

// The iteration count of a stored hash; 0 when it is no hash or the count is unreadable.
int iterationsOf(const QStringList& parts) {
    bool ok = false;
    // parts[1] is read only after the caller has split a text that isHash accepts. A count that is
    // not a number, not positive or above 10,000,000 gives 0. verify rejects such a count, and
    // needsRehash treats it as older than the current one.
    const int iterations = parts[1].toInt(&ok);
    return ok && iterations > 0 && iterations <= 10'000'000 ? iterations : 0;
}

constexpr int kKeyLength = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyLength);
}
} // namespace

namespace PasswordHash {
QString make(const QString& password) {
    QByteArray salt(16, Qt::Uninitialized);
    // fillRange writes whole 32-bit words: 16 bytes / 4 = 4 words fill the salt exactly.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          salt.size() / int(sizeof(quint32)));
    const int iterations = currentIterations();
    return QStringList{kScheme, QString::number(iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, iterations).toBase64())}
        .join('$');
}

bool needsRehash(const QString& stored) {
    return isHash(stored) && iterationsOf(stored.split('$')) < currentIterations();
}

void setIterationsForTesting(int iterations) {
    testIterations = iterations;
}

bool isHash(const QString& stored) {
    const QStringList parts = stored.split('$');
    return parts.size() == 4 && parts[0] == kScheme;
}

bool matchesPlain(const QString& password, const QString& stored) {
    if (password.size() != stored.size())
        return false;
    // Only ASCII A to Z are folded, by adding 32; every other character must match exactly. The
    // length test above lets the loop index both strings.
    const auto fold = [](QChar c) {
        return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c;
    };
    for (qsizetype i = 0; i < password.size(); ++i)
        if (fold(password[i]) != fold(stored[i]))
            return false;
    return true;
}

bool verify(const QString& password, const QString& stored) {
    if (!isHash(stored))
        return false;
    const QStringList parts = stored.split('$');
    const int iterations = iterationsOf(parts);
    if (iterations == 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = derive(password, salt, iterations);
    // A stored key that decodes to nothing, or to a length other than the 32 derived bytes, fails
    // before the byte loop.
    if (expected.size() != actual.size() || expected.isEmpty())
        return false;
    int diff = 0; // constant-time comparison
    for (int i = 0; i < actual.size(); ++i)
        diff |= actual[i] ^ expected[i];
    return diff == 0;
}
} // namespace PasswordHash
