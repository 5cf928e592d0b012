#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// Backup and restore of the database in use, and the backup folder. The local file
// Data/Data.db is copied with SQLite's backup; a server database is dumped and restored with
// PostgreSQL's tools (ServerBackup.h).

// "Data_" + moment as "yyyy-MM-dd-hhmmss" + "." + extension.
QString BackupFileName(const QDateTime& moment, const QString& extension = QStringLiteral("bak"));
// The backup file's extension of the database kind in use: "bak" for the local file, "dump"
// (a pg_dump in its custom format) for a server.
QString BackupExtension();

// Copies the database into the backup folder under the name for Clock::now(), creating only
// the last level of the folder when missing. Refuses to replace a file of that name. On
// success `backupPath` gets the new file; on failure `why` may get a reason.
bool BackupDatabaseFile(QString* backupPath = nullptr, QString* why = nullptr);

// On a server: restores the dump `source` into the server database (ServerBackup::RestoreFrom).
// On the local file: replaces the database file by a copy of `source` after checking that `source`
// is a sound database of this program. `source` is taken as SQLite reads it, with the -wal or hot
// -journal beside it, and only read: nothing is written or created beside it. The copy is
// written beside the database (readable by its owner only, in rollback-journal mode), is what
// gets checked, and is renamed over the database, so on any failure the current database is
// left as it was. `why` gets a reason for the user on failure.
//
// Nothing of the replaced database is lost that a backup does not keep: the log rows of the
// replaced database newer than the restored file's are carried into it, followed by the
// restore's own row naming `source` and `keptBackup` (the backup of the replaced database), and
// no running receipt number moves backward or onto a number the restored data or log holds.
bool ReplaceDatabaseFile(const QString& source, QString* why = nullptr,
                         const QString& keptBackup = QString());
// Why `source` cannot be restored whatever it holds (missing, a folder, a pipe or device, or the
// local database itself through a link); empty when it is a file to look into.
QString RestoreSourceProblem(const QString& source);

// The text shown at start when the database cannot be used; empty when it can. It first removes
// what a killed backup or restore left (RemoveLeftoversOfKilledCopies).
QString DatabaseStartProblem();
// Removes the copies a killed restore left beside the database ("Data.db.restore-XXXXXX" and its
// journals) and the hidden ".Data_backup-XXXXXX.part" files of a killed backup, except those a
// running backup or restore (another desk on the same folder) holds.
void RemoveLeftoversOfKilledCopies();
// The start text for a local database file at `path` that cannot be used, for `problem`.
QString UnusableDatabaseFileText(const QString& path, const QString& problem);

// The three actions of the database page.
void BackupDatabase();   // "备份数据库成功！" or "备份数据库失败！"
// Administrators only. Backs up the database in use first (nothing is restored without that
// copy), names the copy when done and ends the program after a successful restore. On a server
// the other desks connected to the database are named and, once confirmed, disconnected.
void RestoreDatabase();
void OpenBackupFolder(); // opens the folder in the file browser when it exists
// On a server: names the other connections to the database and asks whether to end them; true
// when there are none or the administrator agrees.
bool ConfirmOtherDesksEnd();
QString OtherDesksText(const QStringList& desks);

inline const QString kRestoreConfirmText = QStringLiteral(
    "此操作将删除当前使用的数据库，且不能恢复！\r\r先【是】执行操作，选【否】取消操作");
inline const QString kRestoreFileFilter = QStringLiteral("备份文件 (*.bak)");
inline const QString kServerRestoreFileFilter = QStringLiteral("备份文件 (*.dump)");

// How the program ends after a restore or the login window's "关闭": the program installs
// the real ending, tests install a recorder. The default exits the event loop.
void SetEndProgramHandler(std::function<void()> handler); // empty restores the default
void EndProgram();

// How a folder is shown in the file browser; returns whether it could be opened.
void SetFolderOpener(std::function<bool(const QString& folder)> opener); // empty: default
