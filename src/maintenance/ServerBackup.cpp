#include "maintenance/ServerBackup.h"

#include "maintenance/ServerSchema.h"
#include "storage/DbEngine.h"
#include "storage/PgEngine.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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
    bool succeeded() const { return finished && exitCode == 0; }
    // The tool's last lines on standard error, for the user.
    QString reason() const {
        QStringList lines = errors.trimmed().split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() > kMaxReasonLines)
            lines = lines.mid(lines.size() - kMaxReasonLines);
        return lines.join(u'\r').trimmed();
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

ToolRun runTool(const QString& name, const QStringList& arguments, const ServerSettings& server) {
    ToolRun run;
    const QString program = ServerBackup::ToolPath(name);
    if (program.isEmpty()) {
        run.errors = QStringLiteral("找不到 %1（请安装 postgresql-client-15）").arg(name);
        return run;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    if (!server.password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), server.password);
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kStartTimeoutMs)) {
        run.errors = QStringLiteral("无法运行 %1：%2").arg(program, process.errorString());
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
        run.errors = QStringLiteral("%1 没有正常结束").arg(name);
    return run;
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

bool RestoreFrom(const ServerSettings& server, const QString& source, QString* why) {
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
    const QStringList differences = ServerSchema::DumpListDifferences(list.output);
    if (!differences.isEmpty())
        return setReason(why, QStringLiteral("文件不是本程序的数据库备份：\r") +
                                  differences.join(u'\r'));
    // Kept connections are idle and hold no locks; they are dropped so that none of them
    // remembers the replaced tables.
    DbEngine::closeIdleConnections();
    const ToolRun restore =
        runTool(QStringLiteral("pg_restore"),
                QStringList{QStringLiteral("--single-transaction"), QStringLiteral("--clean"),
                            QStringLiteral("--if-exists"), QStringLiteral("--exit-on-error"),
                            QStringLiteral("--no-owner"), QStringLiteral("--no-privileges")}
                    << connectionArguments(server) << path,
                server);
    if (!restore.succeeded())
        return setReason(why, restore.reason());
    const auto conn = PgEngine::open(
        PgEngine::connInfo(server.dataSource, server.database, server.userId, server.password), 10);
    if (!conn->isOpen())
        return setReason(why, conn->lastError());
    const QStringList after = ServerSchema::Differences(*conn);
    if (!after.isEmpty())
        return setReason(why, QStringLiteral("恢复后服务器上的数据库结构与本程序不符：\r") +
                                  after.join(u'\r'));
    return true;
}

} // namespace ServerBackup
