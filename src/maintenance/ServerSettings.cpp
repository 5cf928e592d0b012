/*
 * Reads and writes the [postgresql] section of Config.ini through the INI helpers, deciphering the
 * password on read and enciphering it on write with DecryptKey(). The accessors leave splitting
 * host:port, describing the server and building the libpq string to PgEngine. SwitchToServer reads
 * the stored settings first, so only changed values are written, and it writes [Database] Kind
 * only after every connection value has been written.
 */
#include "maintenance/ServerSettings.h"

#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"

namespace {

QString setting(const QString& key) {
    // Values are trimmed on read; SwitchToServer compares them with the new values, also trimmed.
    return ReadIniString(DbEngine::kPostgreSql, key, QString(), AppPaths::configFile()).trimmed();
}

bool writeSetting(const QString& key, const QString& value) {
    return WriteIniString(DbEngine::kPostgreSql, key, value, AppPaths::configFile());
}

} // namespace

QString ServerSettings::host() const {
    return PgEngine::splitDataSource(dataSource).host;
}

QString ServerSettings::port() const {
    return PgEngine::splitDataSource(dataSource).port;
}

QString ServerSettings::describe() const {
    return PgEngine::describe(dataSource, database);
}

QString ServerSettings::connInfo() const {
    return PgEngine::connInfo(dataSource, database, userId, password, tls);
}

bool ReadServerSettings(ServerSettings& settings, QString* why) {
    settings.dataSource = setting(QStringLiteral("DataSource"));
    settings.database = setting(QStringLiteral("Database"));
    settings.userId = setting(QStringLiteral("UserID"));
    // tls is reset to ServerTlsSettings() here, not read from this section.
    settings.tls = ServerTlsSettings();
    settings.password.clear();
    const QString enciphered = setting(QStringLiteral("Password"));
    // An empty stored password is accepted and leaves the password empty. Only stored text that
    // fails to decipher returns false.
    if (enciphered.isEmpty() || DecryptString(enciphered, DecryptKey(), settings.password))
        return true;
    if (why)
        *why = QStringLiteral("Config.ini 中 [postgresql] 的 Password 无法解密");
    return false;
}

bool SwitchToServer(const ServerSettings& settings) {
    ServerSettings current;
    // When the stored password cannot be read, current.password is no basis for comparison, so the
    // new password is written in any case.
    const bool passwordRead = ReadServerSettings(current);
    bool ok = true;
    // Because && short-circuits, once a write fails the later writes are skipped and Kind is never
    // set, so the program stays on its current database.
    if (current.dataSource != settings.dataSource.trimmed())
        ok = ok && writeSetting(QStringLiteral("DataSource"), settings.dataSource.trimmed());
    if (current.database != settings.database.trimmed())
        ok = ok && writeSetting(QStringLiteral("Database"), settings.database.trimmed());
    if (current.userId != settings.userId.trimmed())
        ok = ok && writeSetting(QStringLiteral("UserID"), settings.userId.trimmed());
    // Enciphering starts at a random offset: an unchanged password keeps its text.
    if (!passwordRead || current.password != settings.password) {
        QString enciphered;
        ok = ok && EncryptString(settings.password, DecryptKey(), enciphered) &&
             writeSetting(QStringLiteral("Password"), enciphered);
    }
    return ok && WriteIniString(QStringLiteral("Database"), QStringLiteral("Kind"),
                                DbEngine::kPostgreSql, AppPaths::configFile());
}
