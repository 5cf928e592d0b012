#include "maintenance/DatabaseMaintenance.h"

#include "audit/AuditLog.h"

#include "app/Permissions.h"
#include "app/Session.h"
#include "maintenance/RestoreKeeping.h"
#include "maintenance/ServerBackup.h"
#include "maintenance/ServerSettings.h"
#include "maintenance/SqliteFile.h"
#include "receipts/ReceiptNumber.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/Dialogs.h"
#include "storage/SqliteEngine.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

constexpr int kDateDigits = 6; // yyMMdd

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

// The running numbers that pass every number the copy holds under each rule.
struct KeptNumbers {
    QString receipt; // empty: nothing to change
    QString refund;
};

// The rule's running number past the highest number it formed that the database holds; empty
// when it is already past them. False when a select failed.
bool keptRunningNumber(DbConnection& db, const ReceiptNumberRule& rule, QString* kept) {
    const qint64 highest =
        RestoreKeeping::HighestRunningNumber(db, rule.preCustom, rule.preDate ? kDateDigits : 0);
    if (highest == -2)
        return false;
    const QString next = RestoreKeeping::KeptRunningNumber(rule.beginNum, rule.beginNum, highest);
    *kept = next == rule.beginNum ? QString() : next;
    return true;
}

// Carries into the restore copy what must outlive the restore: the replaced database's log rows
// newer than the copy's, then the restore's own row, in one transaction. `numbers` gets the
// running numbers that pass every number the copy then holds.
bool keepOnRestoreCopy(const QString& copyFile, const QString& replacedFile,
                       const QString& restoredFile, const QString& keptBackup,
                       KeptNumbers* numbers, QString* why) {
    const auto db = SqliteEngine::openFile(copyFile, 3);
    if (!db->isOpen())
        return setReason(why, db->lastError());
    if (db->exec(QStringLiteral("attach database ? as replaced"), {replacedFile}) < 0)
        return setReason(why, QStringLiteral("无法读取当前数据库：") + db->lastError());
    int carried = -1;
    const bool done =
        db->beginWrite() &&
        (carried =
             RestoreKeeping::CarryNewerLogRows(*db, QStringLiteral("replaced.tb_AuditLog"))) >= 0 &&
        RestoreKeeping::AppendRestoreRow(*db, restoredFile, keptBackup, carried) &&
        keptRunningNumber(*db, ReadReceiptNumberRuleFromSettings(), &numbers->receipt) &&
        keptRunningNumber(*db, ReadRefundNumberRuleFromSettings(), &numbers->refund) &&
        db->commit();
    const QString error = db->lastError();
    if (!done)
        db->rollback();
    db->exec(QStringLiteral("detach database replaced"));
    if (!done)
        return setReason(why, QStringLiteral("无法保留当前数据库的操作日志：") + error);
    return true;
}

// Marks a copy being written (a backup's .part file, a restore's copy of the chosen file) as in
// use for as long as this lives: a start of the program removes only copies nobody holds, the
// leftovers of a backup or restore that was killed. flock() locks do not touch SQLite's own
// (fcntl) locks on the same file.
class CopyInProgress {
public:
    explicit CopyInProgress(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~CopyInProgress() { release(); }
    CopyInProgress(const CopyInProgress&) = delete;
    CopyInProgress& operator=(const CopyInProgress&) = delete;
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Whether no running backup or restore holds the copy at `path`.
bool leftBehind(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return !QFileInfo::exists(path); // a journal whose copy is gone
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Removes the files in `folder` whose names `copyName` matches (group 1: the copy, without a
// journal's suffix) when no running backup or restore holds their copy.
void removeLeftovers(const QString& folder, const QRegularExpression& copyName) {
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = copyName.match(name);
        if (match.hasMatch() && !QFileInfo(dir.filePath(name)).isSymLink() &&
            leftBehind(dir.filePath(match.captured(1))))
            QFile::remove(dir.filePath(name));
    }
}

// Whether `a` and `b` name the same file (a symbolic or hard link to it included).
bool sameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The local running numbers move on past the numbers the restored file holds.
void keepLocalRunningNumbers(const KeptNumbers& numbers) {
    if (!numbers.receipt.isEmpty()) {
        ReceiptNumberRule rule = ReadReceiptNumberRuleFromSettings();
        rule.beginNum = numbers.receipt;
        WriteReceiptNumberRule(rule);
    }
    if (!numbers.refund.isEmpty())
        WriteLocalRefundRunningNumber(numbers.refund);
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
    const CopyInProgress inUse(part.fileName());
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

QString RestoreSourceProblem(const QString& source) {
    struct stat info {};
    if (::stat(QFile::encodeName(source).constData(), &info) != 0)
        return QStringLiteral("文件不存在。");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("所选的是文件夹，不是备份文件。请选择文件夹中的备份文件。");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("所选的不是普通文件（而是管道、设备等），不能作为备份文件还原。");
    if (DbEngine::usesLocalFile() && sameFile(source, AppPaths::databaseFile()))
        return QStringLiteral("所选的文件就是正在使用的数据库（或指向它的链接），不能用它还原。"
                              "请选择备份目录中的备份文件。");
    return QString();
}

bool ReplaceDatabaseFile(const QString& source, QString* why, const QString& keptBackup) {
    const QString sourceProblem = RestoreSourceProblem(source);
    if (!sourceProblem.isEmpty())
        return setReason(why, sourceProblem);
    if (!DbEngine::usesLocalFile()) {
        ServerSettings server;
        return ReadServerSettings(server, why) &&
               ServerBackup::RestoreFrom(server, source, keptBackup, why);
    }
    // The chosen file is only read: it is copied beside the database, and that copy is what
    // SQLite opens, settles into one file and checks, and what then replaces the database.
    const QString databaseFile = AppPaths::databaseFile();
    QTemporaryFile copy(databaseFile + QStringLiteral(".restore-XXXXXX"));
    if (!copy.open() || !copy.setPermissions(kOwnerOnly))
        return setReason(why, copy.errorString());
    CopyInProgress inUse(copy.fileName());
    const JournalsRemover journals(copy.fileName());
    if (!copyChosenFile(source, copy))
        return setReason(why, QStringLiteral("复制备份文件失败"));
    copy.close();
    const QString problem = SqliteFile::PrepareRestoreCopy(copy.fileName());
    if (!problem.isEmpty())
        return setReason(why, problem);
    KeptNumbers numbers;
    if (!keepOnRestoreCopy(copy.fileName(), databaseFile, source, keptBackup, &numbers, why))
        return false;
    // rename() replaces the database in one step: either the old or the new file is there.
    // The copy's own lock goes first: once renamed it is the database, which SQLite locks.
    inUse.release();
    if (std::rename(QFile::encodeName(copy.fileName()).constData(),
                    QFile::encodeName(databaseFile).constData()) != 0)
        return setReason(why, QStringLiteral("无法替换数据库文件"));
    copy.setAutoRemove(false);
    removeJournals(databaseFile);
    keepLocalRunningNumbers(numbers);
    return true;
}

void RemoveLeftoversOfKilledCopies() {
    const QString database = QFileInfo(AppPaths::databaseFile()).fileName();
    removeLeftovers(
        AppPaths::dataDir(),
        QRegularExpression(QStringLiteral("^(%1\\.restore-[A-Za-z0-9]{6})(-journal|-wal|-shm)?$")
                               .arg(QRegularExpression::escape(database))));
    removeLeftovers(AppPaths::backupDir(),
                    QRegularExpression(QStringLiteral("^(\\.Data_backup-[A-Za-z0-9]{6}\\.part)$")));
}

QString DatabaseStartProblem() {
    RemoveLeftoversOfKilledCopies();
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
    if (!Permissions::Check(Permissions::Right::RestoreDatabase))
        return;
    if (!ConfirmBox(kRestoreConfirmText))
        return;
    const bool local = DbEngine::usesLocalFile();
    const QString folder = AppPaths::backupDir();
    const QString chosen = Dialogs::handler()->openFileName(
        QStringLiteral("还原数据库"), QFileInfo(folder).isDir() ? folder : QString(),
        local ? kRestoreFileFilter : kServerRestoreFileFilter, BackupExtension());
    if (chosen.isEmpty())
        return;
    // A folder, a pipe or the database itself is refused before anything is backed up.
    const QString sourceProblem = RestoreSourceProblem(chosen);
    if (!sourceProblem.isEmpty()) {
        ShowErrorBox(QStringLiteral("恢复数据库失败！\r\r") + sourceProblem);
        return;
    }
    if (!local && !ConfirmOtherDesksEnd())
        return;
    // What the restore replaces is kept first; without that copy nothing is replaced.
    QString kept;
    QString why;
    if (!BackupDatabaseFile(&kept, &why)) {
        ShowErrorBox(QStringLiteral("恢复数据库失败！\r\r无法先备份当前数据库，没有还原。") +
                     (why.isEmpty() ? QString() : QStringLiteral("\r") + why));
        return;
    }
    const QString keptText =
        QStringLiteral("还原前的数据库已备份为：\r") + QDir::toNativeSeparators(kept);
    if (!ReplaceDatabaseFile(chosen, &why, kept)) {
        ShowErrorBox(QStringLiteral("恢复数据库失败！\r\r") + why + QStringLiteral("\r\r") +
                     keptText);
        return;
    }
    ShowDoneBox(QStringLiteral("恢复数据库成功，请重新运行程序！\r\r") + keptText);
    EndProgram();
}

bool ConfirmOtherDesksEnd() {
    ServerSettings server;
    QString why;
    QStringList desks;
    // This desk's own kept connections are closed first: they are not other desks.
    DbEngine::closeIdleConnections();
    if (!ReadServerSettings(server, &why) || !ServerBackup::OtherSessions(server, desks, &why)) {
        ShowErrorBox(QStringLiteral("恢复数据库失败！\r\r") + why);
        return false;
    }
    return desks.isEmpty() || ConfirmBox(OtherDesksText(desks));
}

QString OtherDesksText(const QStringList& desks) {
    return QStringLiteral("以下 %1 个连接正在使用这个数据库：\r%2\r\r还原时将断开这些连接，"
                          "这些操作台上尚未保存的内容会丢失；还原后它们会重新读取数据。\r\r"
                          "先【是】断开连接并还原，选【否】取消操作")
        .arg(desks.size())
        .arg(desks.join(u'\r'));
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
