#pragma once
#include "storage/PgEngine.h"

#include <QString>

// The connection settings of the database server kind: the [postgresql] section of Config.ini
// (DataSource host[:port], Database, UserID, Password enciphered, SSLMode, SSLRootCert), here
// with the password plain. An empty password leaves it to libpq's password file.
struct ServerSettings {
    QString dataSource;
    QString database;
    QString userId;
    QString password;
    PgEngine::TlsSettings tls;

    // Host and port as libpq and the PostgreSQL tools take them.
    QString host() const;
    QString port() const;
    // "服务器：host，数据库：name", for messages (never the password).
    QString describe() const;
    // The libpq connection string of these settings.
    QString connInfo() const;
};

// The settings as Config.ini holds them. False, with `why`, when the password cannot be read.
bool ReadServerSettings(ServerSettings& settings, QString* why = nullptr);

// Makes the server the database in use: writes the settings that differ from those in
// Config.ini (the password enciphered; an empty one is left empty, for the password file) and
// then [Database] Kind=postgresql. SSLMode and SSLRootCert are set by hand and left as they are.
bool SwitchToServer(const ServerSettings& settings);
