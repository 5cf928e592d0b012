#pragma once
#include <QString>

// The one place that knows where the program's files live. Tests point it at
// temporary folders; the program uses the executable's folder and the home folder.
namespace AppPaths {
QString appDir();
void setAppDir(const QString& dir); // empty restores the executable's folder
QString dataDir();
QString databaseFile();
QString configFile();
QString templateDir();
QString backupDir();
void setBackupDir(const QString& dir); // empty restores the default
} // namespace AppPaths
