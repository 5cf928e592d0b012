#include "storage/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace {
// The program's folder name under share/ of the install prefix and under the XDG data folder;
// cmake/Packaging.cmake installs to the same names.
const QString kProgramFolder = QStringLiteral("receiptdesk");
const QString kDataFolder = QStringLiteral("Data");

QString& appDirOverride() {
    static QString dir;
    return dir;
}
QString& dataHomeOverride() {
    static QString dir;
    return dir;
}
QString& backupDirOverride() {
    static QString dir;
    return dir;
}

QString dataBesideExecutable() {
    return QDir(AppPaths::appDir()).filePath(kDataFolder);
}

QString userDataDir() {
    return QDir(AppPaths::dataHome()).filePath(kProgramFolder + '/' + kDataFolder);
}

constexpr QFile::Permissions kPrivateFolder =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

// Creates the folders of path that are missing: those below the XDG data folder private to the
// user, the XDG data folder itself and above with the usual permissions. Existing folders stay
// as they are.
bool makePrivateFolders(const QString& path, const QString& dataHome) {
    if (QFileInfo(path).isDir())
        return true;
    if (!path.startsWith(dataHome + '/'))
        return QDir().mkpath(path);
    return makePrivateFolders(QFileInfo(path).path(), dataHome) &&
           (QDir().mkdir(path, kPrivateFolder) || QFileInfo(path).isDir());
}

// Copies one delivered file unless the user already has it. Another start of the program may
// copy it at the same moment: QFile::copy never replaces a file, and a copy that lost that
// race leaves the other one's file in place.
bool copyIfMissing(const QString& source, const QString& target, const QString& dataHome) {
    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink())
        return true;
    if (!makePrivateFolders(existing.path(), dataHome))
        return false;
    if (!QFile::copy(source, target))
        return QFileInfo::exists(target);
    return QFile::setPermissions(target, kPrivateFile);
}
} // namespace

namespace AppPaths {
QString appDir() {
    if (!appDirOverride().isEmpty())
        return appDirOverride();
    return QCoreApplication::applicationDirPath();
}
void setAppDir(const QString& dir) {
    appDirOverride() = dir;
}
QString dataHome() {
    if (!dataHomeOverride().isEmpty())
        return dataHomeOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}
void setDataHome(const QString& dir) {
    dataHomeOverride() = dir;
}
QString deliveredDataDir() {
    return QDir::cleanPath(appDir() + QStringLiteral("/../share/") + kProgramFolder + '/' +
                           kDataFolder);
}
bool isInstalledLayout() {
    return !QFileInfo(dataBesideExecutable()).isDir() && QFileInfo(deliveredDataDir()).isDir();
}
QString dataDir() {
    return isInstalledLayout() ? userDataDir() : dataBesideExecutable();
}

QString layOutUserData() {
    if (!isInstalledLayout())
        return QString();
    const QString delivered = deliveredDataDir();
    const QString target = userDataDir();
    const QString home = QDir::cleanPath(dataHome());
    if (!makePrivateFolders(target, home))
        return QStringLiteral("无法建立数据文件夹 %1").arg(target);
    QStringList failed;
    QDirIterator it(delivered, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString copy = target + source.mid(delivered.size());
        if (!copyIfMissing(source, copy, home))
            failed << copy;
    }
    if (failed.isEmpty())
        return QString();
    return QStringLiteral("无法复制数据文件：\n%1").arg(failed.join('\n'));
}

QString databaseFile() {
    return QDir(dataDir()).filePath("Data.db");
}
QString configFile() {
    return QDir(dataDir()).filePath("Config.ini");
}
QString templateDir() {
    return QDir(dataDir()).filePath("Template");
}
QString backupDir() {
    if (!backupDirOverride().isEmpty())
        return backupDirOverride();
    return QDir(QDir::homePath()).filePath(QStringLiteral("蓝杉教育培训学校收据打印数据库备份"));
}
void setBackupDir(const QString& dir) {
    backupDirOverride() = dir;
}
} // namespace AppPaths
