#include "storage/AppPaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString& appDirOverride() {
    static QString dir;
    return dir;
}
QString& backupDirOverride() {
    static QString dir;
    return dir;
}
} // namespace

namespace AppPaths {
QString appDir() {
    if (!appDirOverride().isEmpty())
        return appDirOverride();
    return QCoreApplication::applicationDirPath();
}
void setAppDir(const QString& dir) { appDirOverride() = dir; }
QString dataDir() { return QDir(appDir()).filePath("Data"); }
QString databaseFile() { return QDir(dataDir()).filePath("Data.db"); }
QString configFile() { return QDir(dataDir()).filePath("Config.ini"); }
QString templateDir() { return QDir(dataDir()).filePath("Template"); }
QString backupDir() {
    if (!backupDirOverride().isEmpty())
        return backupDirOverride();
    return QDir(QDir::homePath()).filePath(QStringLiteral("蓝杉教育培训学校收据打印数据库备份"));
}
void setBackupDir(const QString& dir) { backupDirOverride() = dir; }
} // namespace AppPaths
