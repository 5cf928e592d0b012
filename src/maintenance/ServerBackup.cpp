#include "maintenance/ServerBackup.h"
#include "maintenance/ServerGrants.h"

#include "maintenance/DatabaseCompletion.h"
#include "maintenance/RestoreKeeping.h"
#include "maintenance/ServerSchema.h"
#include "receipts/ReceiptNumber.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/PgEngine.h"
#include "storage/ServerMessages.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

const QString kClientDir = QStringLiteral("/usr/lib/postgresql/15/bin");
constexpr int kStartTimeoutMs = 10000;
constexpr int kToolTimeoutMs = 30 * 60 * 1000;
constexpr int kMaxReasonLines = 6;

bool setReason(QString* why, const QString& text) {
    if (why)
        *why = text;
    return false;
}

struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString errors;
    QString problem; // why the tool did not run or end, in the program's own words
    bool succeeded() const { return finished && exitCode == 0; }
    // The tool's last lines on standard error, for the user: in Chinese words with the
    // original after them.
    QString reason() const {
        if (!problem.isEmpty())
            return problem;
        QStringList lines = errors.trimmed().split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() > kMaxReasonLines)
            lines = lines.mid(lines.size() - kMaxReasonLines);
        return ServerMessageInChinese(lines.join(u'\r'));
    }
};

// --host, --port, --username, --dbname as set; --no-password: a tool never waits for a prompt.
QStringList connectionArguments(const ServerSettings& server) {
    QStringList args;
    if (!server.host().isEmpty())
        args << QStringLiteral("--host=") + server.host();
    if (!server.port().isEmpty())
        args << QStringLiteral("--port=") + server.port();
    if (!server.userId.trimmed().isEmpty())
        args << QStringLiteral("--username=") + server.userId.trimmed();
    args << QStringLiteral("--dbname=") + server.database.trimmed()
         << QStringLiteral("--no-password");
    return args;
}

// The tool's environment: the desk's password (never on the command line), its TLS settings
// and its name. TLS settings left empty in Config.ini are left to libpq's defaults, as for the
// desk's own connections.
QProcessEnvironment toolEnvironment(const ServerSettings& server) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            environment.insert(QString::fromLatin1(name), value);
    };
    environment.remove(QStringLiteral("PGPASSWORD"));
    set("PGPASSWORD", server.password);
    set("PGSSLMODE", server.tls.sslMode.trimmed());
    set("PGSSLROOTCERT", server.tls.sslRootCert.trimmed());
    set("PGAPPNAME", PgEngine::applicationName());
    set("PGCONNECT_TIMEOUT", QStringLiteral("10"));
    return environment;
}

ToolRun runTool(const QString& name, const QStringList& arguments, const ServerSettings& server) {
    ToolRun run;
    const QString program = ServerBackup::ToolPath(name);
    if (program.isEmpty()) {
        run.problem = QStringLiteral("找不到 %1（请安装 postgresql-client-15）").arg(name);
        return run;
    }
    const QProcessEnvironment environment = toolEnvironment(server);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kStartTimeoutMs)) {
        run.problem = QStringLiteral("无法运行 %1：%2").arg(program, process.errorString());
        return run;
    }
    run.finished = process.waitForFinished(kToolTimeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.finished = run.finished && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    if (!run.finished && run.errors.trimmed().isEmpty())
        run.problem = QStringLiteral("%1 没有正常结束").arg(name);
    return run;
}

std::unique_ptr<DbConnection> openServer(const ServerSettings& server) {
    return PgEngine::open(server.connInfo(), 10);
}

// The other client connections to the same database.
const QString kOtherSessions = QStringLiteral(
    " select pid, coalesce(application_name, '') as program, "
    "        coalesce(host(client_addr), '') as address, coalesce(usename, '') as username "
    " from pg_stat_activity "
    " where datname = current_database() and backend_type = 'client backend' "
    "   and pid <> pg_backend_pid() ");

// How long pg_terminate_backend waits for a session to be gone.
constexpr int kTerminateWaitMs = 5000;
// A restore that still meets a desk's lock (a desk that connected again at that moment) is
// tried again after the connections are ended once more.
constexpr int kRestoreAttempts = 3;

// Ends every other connection to the database except `keep`. False, with the reason, when one
// cannot be ended (another user's session without the right to end it).
bool endOtherSessions(DbConnection& db, const QList<qint64>& keep, QString* why) {
    AdoQuery sessions;
    if (!db.select(sessions, kOtherSessions))
        return setReason(why, db.lastError());
    for (int r = 0; r < sessions.RecordCount(); ++r) {
        const qint64 pid = sessions.value(r, 0).toLongLong();
        if (keep.contains(pid))
            continue;
        AdoQuery ended;
        if (!db.select(ended, QStringLiteral(" select pg_terminate_backend(?::integer, %1) ")
                                  .arg(kTerminateWaitMs),
                       {pid}))
            return setReason(why, QStringLiteral("无法断开其他连接：") + db.lastError());
    }
    return true;
}

qint64 backendPid(DbConnection& db) {
    AdoQuery pid;
    return db.select(pid, QStringLiteral(" select pg_backend_pid() ")) && pid.RecordCount() == 1
               ? pid.value(0, 0).toLongLong()
               : -1;
}

// The dump's contents list without the extension and its comment: the database keeps its own
// citext, whoever owns it, and the restore never drops or creates it.
QString listWithoutExtensions(const QString& list) {
    static const QRegularExpression extension(
        QStringLiteral("^\\s*\\d+;\\s+\\d+\\s+\\d+\\s+(EXTENSION|COMMENT - EXTENSION)\\s"));
    QStringList kept;
    for (const QString& line : list.split(u'\n'))
        if (!extension.match(line).hasMatch())
            kept << line;
    return kept.join(u'\n');
}

bool writeListFile(QTemporaryFile& file, const QString& list) {
    if (!file.open())
        return false;
    const QByteArray bytes = list.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written;
}

const QString kKeptLog = QStringLiteral("pg_temp.tb_AuditLogKept");

// Before the restore, on the connection that outlives it: citext when missing, a copy of the log
// in a table of this session only, the running numbers and the other roles' rights.
bool prepareRestore(DbConnection& keeper, RestoreKeeping::Counters& counters, QString* why) {
    const bool done =
        keeper.exec(QStringLiteral(" create extension if not exists citext ")) >= 0 &&
        keeper.exec(QStringLiteral(" drop table if exists %1 ").arg(kKeptLog)) >= 0 &&
        keeper.exec(QStringLiteral(" create table %1 as select * from tb_AuditLog ").arg(kKeptLog)) >=
            0 &&
        RestoreKeeping::ReadCounters(keeper, counters) && ServerGrants::Keep(keeper);
    return done || setReason(why, keeper.lastError());
}

// A dump made by an earlier version gets what the program adds to such a database at start:
// the later columns, views and indexes (the log's chain follows as its rows are carried).
bool completeRestoredSchema(DbConnection& keeper) {
    for (const QString& statement : DatabaseCompletion::LaterServerStatements(keeper))
        if (keeper.exec(statement) < 0)
            return false;
    return true;
}

// A dump of an earlier version leaves the later tables as they were before the restore (pg_restore
// replaces only what the dump holds): they go, and come back empty with the completion, so the
// database holds no refund of receipts the backup does not know.
bool dropLaterTablesTheDumpLacks(DbConnection& keeper, const QStringList& tablesOfTheDump) {
    for (const QString& table : DatabaseCompletion::LaterServerTables())
        if (!tablesOfTheDump.contains(table.toLower()) &&
            keeper.exec(QStringLiteral(" drop table if exists %1 ").arg(table)) < 0)
            return false;
    return true;
}

// After the restore, in one transaction: the restored schema brought up to date, the newer log
// rows, the identity of the log past them, the running numbers, the restore's own row, the
// other roles' rights as they were.
bool keepAfterRestore(DbConnection& keeper, const RestoreKeeping::Counters& counters,
                      const QStringList& tablesOfTheDump, const QString& source,
                      const QString& keptBackup, QString* why) {
    const QDate today = Clock::now().date();
    const ReceiptNumberRule rule = ReadReceiptNumberRuleFromSettings();
    const ReceiptNumberRule refundRule = ReadRefundNumberRuleFromSettings();
    const QVector<RestoreKeeping::Counter> todays{{RulePrefix(rule, today), rule.beginNum},
                                                  {RulePrefix(refundRule, today), refundRule.beginNum}};
    int carried = -1;
    AdoQuery identity;
    const bool done =
        keeper.exec(QStringLiteral("BEGIN")) >= 0 &&
        dropLaterTablesTheDumpLacks(keeper, tablesOfTheDump) && completeRestoredSchema(keeper) &&
        (carried = RestoreKeeping::CarryNewerLogRows(keeper, kKeptLog)) >= 0 &&
        keeper.select(identity,
                      QStringLiteral(" select setval(pg_get_serial_sequence('tb_auditlog', 'id'), "
                                     " (select coalesce(max(ID), 0) + 1 from tb_AuditLog), false) ")) &&
        RestoreKeeping::KeepCounters(keeper, counters, todays) &&
        RestoreKeeping::AppendRestoreRow(keeper, source, keptBackup, carried) &&
        ServerGrants::PutBack(keeper) &&
        keeper.commit();
    if (done)
        return true;
    const QString error = keeper.lastError();
    keeper.rollback();
    return setReason(why, QStringLiteral("数据已还原，但无法保留还原前的操作日志和收据编号：") +
                              error);
}

} // namespace

namespace ServerBackup {

QString ToolPath(const QString& name) {
    const QFileInfo bundled(kClientDir + u'/' + name);
    if (bundled.isExecutable())
        return bundled.filePath();
    return QStandardPaths::findExecutable(name);
}

bool DumpTo(const ServerSettings& server, const QString& target, QString* why) {
    const ToolRun run =
        runTool(QStringLiteral("pg_dump"),
                QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file=") + target}
                    << connectionArguments(server),
                server);
    if (!run.succeeded())
        return setReason(why, run.reason());
    if (QFileInfo(target).size() == 0)
        return setReason(why, QStringLiteral("pg_dump 没有写出任何内容"));
    return true;
}

QString SessionProgramText(const QString& applicationName) {
    static const QString kDeskPrefix = QStringLiteral("ReceiptDesk@");
    if (applicationName.startsWith(kDeskPrefix) && applicationName.size() > kDeskPrefix.size())
        return QStringLiteral("收费台 ") + applicationName.mid(kDeskPrefix.size());
    return applicationName.isEmpty() ? QStringLiteral("未知程序") : applicationName;
}

bool RestoreUnderWay() {
    if (DbEngine::usesLocalFile())
        return false;
    const auto conn = DbEngine::open(DbEngine::kLocalFile); // the database in use
    return !conn->isOpen() || PgEngine::writeLockTaken(*conn);
}

bool OtherSessions(const ServerSettings& server, QStringList& sessions, QString* why) {
    const auto db = openServer(server);
    AdoQuery rows;
    if (!db->isOpen() || !db->select(rows, kOtherSessions + QStringLiteral(" order by backend_start ")))
        return setReason(why, db->lastError());
    for (int r = 0; r < rows.RecordCount(); ++r) {
        const QString address = rows.value(r, 2).toString();
        sessions << QStringLiteral("%1（%2，用户 %3）")
                        .arg(SessionProgramText(rows.value(r, 1).toString()),
                             address.isEmpty() ? QStringLiteral("本机") : address,
                             rows.value(r, 3).toString());
    }
    return true;
}

bool RestoreFrom(const ServerSettings& server, const QString& source, const QString& keptBackup,
                 QString* why) {
    const QFileInfo file(source);
    if (!file.isFile())
        return setReason(why, QStringLiteral("文件不存在。"));
    // An absolute path never starts with "-", so it is never taken for an option.
    const QString path = file.absoluteFilePath();
    const ToolRun list =
        runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), path}, server);
    if (!list.succeeded())
        return setReason(why, list.finished ? QStringLiteral("文件不是数据库服务器的备份文件"
                                                             "（pg_dump 自定义格式）。")
                                            : list.reason());
    const QStringList differences =
        ServerSchema::DumpListDifferences(list.output, DatabaseCompletion::LaterServerTables());
    if (!differences.isEmpty())
        return setReason(why, QStringLiteral("文件不是本程序的数据库备份：\r") +
                                  differences.join(u'\r'));
    QTemporaryFile listFile;
    if (!writeListFile(listFile, listWithoutExtensions(list.output)))
        return setReason(why, listFile.errorString());
    // Kept connections are idle and hold no locks; they are dropped so that none of them
    // remembers the replaced tables.
    DbEngine::closeIdleConnections();
    // The restore's connections are not kept for reuse: they hold its lock and its copy of the
    // log until they end.
    const struct CloseWhenDone {
        ~CloseWhenDone() { DbEngine::closeIdleConnections(); }
    } closeWhenDone;
    // `guard` holds the desks' write lock from here to the end: a desk that connects again
    // waits at its next write instead of meeting the restore's locks. `keeper` lives through
    // the restore and carries what must outlive it.
    const auto guard = openServer(server);
    const auto keeper = openServer(server);
    if (!guard->isOpen())
        return setReason(why, guard->lastError());
    if (!keeper->isOpen())
        return setReason(why, keeper->lastError());
    // The other desks go first, so that none of them holds the write lock; one that connects
    // again before the lock is taken is ended with the rest after it.
    const QList<qint64> ours{backendPid(*guard), backendPid(*keeper)};
    if (!endOtherSessions(*keeper, ours, why))
        return false;
    if (!guard->beginWrite())
        return setReason(why, QStringLiteral("其他操作台正在保存，请稍后再试：") +
                                  guard->lastError());
    RestoreKeeping::Counters counters;
    if (!endOtherSessions(*keeper, ours, why) || !prepareRestore(*keeper, counters, why))
        return false;
    ToolRun restore;
    for (int attempt = 1; attempt <= kRestoreAttempts; ++attempt) {
        if (attempt > 1 && !endOtherSessions(*keeper, ours, why))
            return false;
        restore = runTool(
            QStringLiteral("pg_restore"),
            QStringList{QStringLiteral("--single-transaction"), QStringLiteral("--clean"),
                        QStringLiteral("--if-exists"), QStringLiteral("--exit-on-error"),
                        QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                        QStringLiteral("--use-list=") + listFile.fileName()}
                << connectionArguments(server) << path,
            server);
        if (restore.succeeded() || !restore.errors.contains(QLatin1String("deadlock detected")))
            break;
    }
    if (!restore.succeeded())
        return setReason(why, restore.reason());
    if (!keepAfterRestore(*keeper, counters, ServerSchema::DumpListTables(list.output), path,
                          keptBackup, why))
        return false;
    keeper->exec(QStringLiteral(" drop table if exists %1 ").arg(kKeptLog));
    guard->commit();
    const auto conn = openServer(server);
    if (!conn->isOpen())
        return setReason(why, conn->lastError());
    const QStringList after = ServerSchema::Differences(*conn);
    if (!after.isEmpty())
        return setReason(why, QStringLiteral("恢复后服务器上的数据库结构与本程序不符：\r") +
                                  after.join(u'\r'));
    return true;
}

} // namespace ServerBackup
