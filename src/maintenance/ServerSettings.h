#pragma once
#include <QString>

// The connection settings of the database server kind: the [postgresql] section of Config.ini
// (DataSource host[:port], Database, UserID, Password enciphered), here with the password plain.
struct ServerSettings {
    QString dataSource;
    QString database;
    QString userId;
    QString password;

    // Host and port as libpq and the PostgreSQL tools take them.
    QString host() const;
    QString port() const;
    // "服务器：host，数据库：name", for messages (never the password).
    QString describe() const;
};

// The settings as Config.ini holds them. False, with `why`, when the password cannot be read.
bool ReadServerSettings(ServerSettings& settings, QString* why = nullptr);

// Makes the server the database in use: writes the settings that differ from those in
// Config.ini (the password enciphered) and then [Database] Kind=postgresql.
bool SwitchToServer(const ServerSettings& settings);
