#include "maintenance/DatabaseMaintenance.h"

#include "app/AuditLog.h"

#include "app/Permissions.h"
#include "app/Session.h"
#include "maintenance/ServerBackup.h"
#include "maintenance/ServerSettings.h"
#include "maintenance/SqliteFile.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/Dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>
#include <cstdio>
#include <unistd.h>

namespace {

std::function<void()>& endProgramHandler() {
    static std::function<void()> handler;
    return handler;
}

std::function<bool(const QString&)>& folderOpener() {
    static std::function<bool(const QString&)> opener;
    return opener;
}

bool openInFileBrowser(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool setReason(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Writes a full copy of `source` into the open file `target` and forces it to disk.
bool copyInto(const QString& source, QFile& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (target.write(chunk) != chunk.size())
            return false;
    if (in.error() != QFile::NoError || !target.flush())
        return false;
    return ::fsync(target.handle()) == 0 && target.size() == in.size();
}

// Copies `source` to the new file `target`, readable by its owner only.
bool copyToNewFile(const QString& source, const QString& target) {
    QFile out(target);
    return out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) && copyInto(source, out);
}

// The journals SQLite reads together with a database file: a -wal holds committed changes
// not yet written into the file, a hot -journal the pages to put back after an interrupted
// write. The -shm is only an index that SQLite rebuilds from the -wal.
const char* const kJournalSuffixes[] = {"-wal", "-journal"};

// Journals left beside the old file belong to it and must not be applied to the new one.
void removeJournals(const QString& databaseFile) {
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(databaseFile + QLatin1String(suffix));
}

// Removes the journals beside the restore copy when the restore ends, whatever its outcome.
class JournalsRemover {
public:
    explicit JournalsRemover(QString file) : file_(std::move(file)) {}
    ~JournalsRemover() { removeJournals(file_); }
    JournalsRemover(const JournalsRemover&) = delete;
    JournalsRemover& operator=(const JournalsRemover&) = delete;

private:
    QString file_;
};

// Copies the chosen file, with the journals SQLite would read with it, into the new file
// `copy` and beside it. A copy from a desk that is still writing may give a file and journal
// that do not fit together; reading the journal first keeps that window small, as a writer
// moves the file on only to what its journal already holds, and the integrity check catches
// most of the rest.
bool copyChosenFile(const QString& source, QFile& copy) {
    for (const char* suffix : kJournalSuffixes) {
        const QString journal = source + QLatin1String(suffix);
        if (QFileInfo(journal).isFile() &&
            !copyToNewFile(journal, copy.fileName() + QLatin1String(suffix)))
            return false;
    }
    return copyInto(source, copy);
}

} // namespace

QString BackupFileName(const QDateTime& moment, const QString& extension) {
    return QStringLiteral("Data_") + moment.toString(QStringLiteral("yyyy-MM-dd-hhmmss")) + u'.' +
           extension;
}

QString BackupExtension() {
    return DbEngine::usesLocalFile() ? QStringLiteral("bak") : QStringLiteral("dump");
}

bool BackupDatabaseFile(QString* backupPath, QString* why) {
    const QString folder = AppPaths::backupDir();
    if (!QFileInfo(folder).isDir())
        QDir().mkdir(folder); // only the last level; a failure shows in the copy below
    const QString target = QDir(folder).filePath(BackupFileName(Clock::now(), BackupExtension()));
    if (QFileInfo::exists(target))
        return setReason(why, QStringLiteral("同名的备份文件已存在。"));
    // The copy is made under a temporary name and then renamed, which never replaces an
    // existing file: a backup of the same second is refused and the first one kept.
    QTemporaryFile part(QDir(folder).filePath(QStringLiteral(".Data_backup-XXXXXX.part")));
    if (!part.open() || !part.setPermissions(kOwnerOnly))
        return setReason(why, part.errorString());
    part.close();
    if (DbEngine::usesLocalFile()) {
        if (!SqliteFile::BackupTo(AppPaths::databaseFile(), part.fileName(), why))
            return false;
    } else {
        ServerSettings server;
        if (!ReadServerSettings(server, why) || !ServerBackup::DumpTo(server, part.fileName(), why))
            return false;
    }
    if (!QFile::rename(part.fileName(), target))
        return setReason(why, QStringLiteral("无法写入备份目录。"));
    if (backupPath)
        *backupPath = target;
    return true;
}

bool ReplaceDatabaseFile(const QString& source, QString* why) {
    if (!DbEngine::usesLocalFile()) {
        ServerSettings server;
        return ReadServerSettings(server, why) && ServerBackup::RestoreFrom(server, source, why);
    }
    if (!QFileInfo(source).isFile())
        return setReason(why, QStringLiteral("文件不存在。"));
    // The chosen file is only read: it is copied beside the database, and that copy is what
    // SQLite opens, settles into one file and checks, and what then replaces the database.
    const QString databaseFile = AppPaths::databaseFile();
    QTemporaryFile copy(databaseFile + QStringLiteral(".restore-XXXXXX"));
    if (!copy.open() || !copy.setPermissions(kOwnerOnly))
        return setReason(why, copy.errorString());
    const JournalsRemover journals(copy.fileName());
    if (!copyChosenFile(source, copy))
        return setReason(why, QStringLiteral("复制备份文件失败"));
    copy.close();
    const QString problem = SqliteFile::PrepareRestoreCopy(copy.fileName());
    if (!problem.isEmpty())
        return setReason(why, problem);
    // rename() replaces the database in one step: either the old or the new file is there.
    if (std::rename(QFile::encodeName(copy.fileName()).constData(),
                    QFile::encodeName(databaseFile).constData()) != 0)
        return setReason(why, QStringLiteral("无法替换数据库文件"));
    copy.setAutoRemove(false);
    removeJournals(databaseFile);
    return true;
}

QString DatabaseStartProblem() {
    if (!DbEngine::usesLocalFile()) {
        const QString problem = DbEngine::problemWith(kAccess, SqliteFile::RequiredTables());
        if (problem.isEmpty())
            return QString();
        return QStringLiteral("无法使用数据库服务器上的数据库：\r") + DbEngine::describe(kAccess) +
               QStringLiteral("\r\r") + problem +
               QStringLiteral("\r\r程序可以继续运行，但不能读取或保存数据。请检查服务器和网络，"
                              "以及 Config.ini 中 [postgresql] 的设置，然后重新运行程序。");
    }
    const QString path = AppPaths::databaseFile();
    QString problem = SqliteFile::ProblemWith(path);
    if (problem.isEmpty() && !OpenConnection(3, kAccess))
        problem = QStringLiteral("文件无法打开。");
    if (problem.isEmpty())
        return QString();
    return UnusableDatabaseFileText(path, problem);
}

QString UnusableDatabaseFileText(const QString& path, const QString& problem) {
    return QStringLiteral("无法使用数据库文件：\r") + QDir::toNativeSeparators(path) +
           QStringLiteral("\r\r") + problem +
           QStringLiteral("\r\r程序可以继续运行，但不能读取或保存数据。请把数据库文件（或把备份"
                          "文件改名为 Data.db）放到上述位置，然后重新运行程序。");
}

void BackupDatabase() {
    QString backupPath;
    QString why;
    if (AuditLog::Logged(BackupDatabaseFile(&backupPath, &why), AuditLog::kBackup, backupPath))
        ShowDoneBox(QStringLiteral("备份数据库成功！\r\r备份文件：%1")
                        .arg(QDir::toNativeSeparators(backupPath)));
    else if (DbEngine::usesLocalFile() || why.isEmpty())
        ShowErrorBox(QStringLiteral("备份数据库失败！"));
    else // a server's reason (unreachable, refused) tells the user what to mend
        ShowErrorBox(QStringLiteral("备份数据库失败！\r\r") + why);
}

void RestoreDatabase() {
    if (!Permissions::CheckOrHint(Permissions::CanRestoreDatabase(Session::role())))
        return;
    if (!ConfirmBox(kRestoreConfirmText))
        return;
    const bool local = DbEngine::usesLocalFile();
    const QString chosen = Dialogs::handler()->openFileName(
        QStringLiteral("还原数据库"), QString(),
        local ? kRestoreFileFilter : kServerRestoreFileFilter, BackupExtension());
    if (chosen.isEmpty())
        return;
    QString why;
    if (!ReplaceDatabaseFile(chosen, &why)) {
        ShowErrorBox(QStringLiteral("恢复数据库失败！\r\r") + why);
        return;
    }
    // Written into the restored database: its log then tells where its rows came from.
    AuditLog::Append(AuditLog::kRestore, chosen);
    ShowDoneBox(QStringLiteral("恢复数据库成功，请重新运行程序！"));
    EndProgram();
}

void OpenBackupFolder() {
    const QString folder = AppPaths::backupDir();
    if (!QFileInfo(folder).isDir())
        return;
    const bool opened = folderOpener() ? folderOpener()(folder) : openInFileBrowser(folder);
    if (!opened)
        ShowHintBox(QStringLiteral("无法启动文件管理器，请自行打开备份目录：\r%1")
                        .arg(QDir::toNativeSeparators(folder)));
}

void SetEndProgramHandler(std::function<void()> handler) {
    endProgramHandler() = std::move(handler);
}

void EndProgram() {
    if (endProgramHandler())
        endProgramHandler()();
    else
        QCoreApplication::exit(0);
}

void SetFolderOpener(std::function<bool(const QString&)> opener) {
    folderOpener() = std::move(opener);
}
