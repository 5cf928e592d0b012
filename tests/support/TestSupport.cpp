/*
 * Gives each test a throwaway application folder and, when RECEIPT_TEST_ENGINE names PostgreSQL, a
 * fresh database of its own on the test server, plus a dialog recorder that answers from queues.
 * TestServer is built on first use and reads host, port, user and password from server.conf. It
 * holds three administrative connections: admin_ runs statements one at a time under the mutex,
 * maker_ creates the next database ahead, and dropper_ drops finished ones in the background.
 * Databases are cloned from a template named by the schema file's hash. TestAppFolder points
 * AppPaths at a copied data tree and writes the server settings into its config file.
 */
#include "TestSupport.h"

#include "app/PasswordHash.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QtTest>
#include <libpq-fe.h>
#include <unistd.h>

namespace {
// A password hash at the program's count takes about a second; the tests make and check many.
// A test of the count itself sets it back.
void lowerPasswordHashIterations() {
    PasswordHash::setIterationsForTesting(1000);
}
// Runs lowerPasswordHashIterations when the program starts, before main, so before any test hashes
// a password.
Q_CONSTRUCTOR_FUNCTION(lowerPasswordHashIterations)

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // Keeps the path below `from`: from /p and source /p/sub/a.db give to + /sub/a.db.
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite an existing target, so a folder copied into twice keeps
        // its first files.
        QFile::copy(source, target);
        // The copies are made owner-writable, so tests can change them even when the pristine
        // files are read-only.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::ReadOther);
    }
}
// The test server named in RECEIPT_TEST_PG_DIR/server.conf, and one administrative
// connection to it (to its database "postgres") for making and dropping databases.
class TestServer {
public:
    static TestServer& instance() {
        // A function-local static, so it is built once, on first use, and destroyed at program
        // exit.
        static TestServer server;
        return server;
    }
    ~TestServer() {
        // Waits for a drop still under way, then drops the database made ahead, so no spare
        // database outlives the run.
        finish(dropper_, nullptr);
        const QString spare = finishMaking(nullptr);
        if (!spare.isEmpty())
            run(dropStatement(spare), nullptr);
        PQfinish(maker_);
        PQfinish(dropper_);
        PQfinish(admin_);
    }

    QString problem() const { return problem_; }
    QString host() const { return settings_.value("host"); }
    QString port() const { return settings_.value("port"); }
    QString user() const { return settings_.value("user"); }
    QString password() const { return settings_.value("password"); }

    QString connInfo(const QString& database) const {
        return PgEngine::connInfo(host() + ':' + port(), database, user(), password());
    }

    // Runs one or more statements on the administrative connection.
    bool run(const QString& sql, QString* error) {
        // The mutex keeps admin_ to one statement at a time; exists takes the same lock itself.
        QMutexLocker lock(&mutex_);
        return runOn(admin_, sql, error);
    }

    static bool runOn(PGconn* conn, const QString& sql, QString* error) {
        PGresult* res = PQexec(conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(res);
        // A select counts as success too, so run can carry calls such as pg_advisory_lock.
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!ok && error)
            *error =
                QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
        PQclear(res);
        return ok;
    }

    bool exists(const QString& database) {
        QMutexLocker lock(&mutex_);
        const QByteArray name = database.toUtf8();
        // The name goes in as a parameter, not spliced into the statement text.
        const char* values[] = {name.constData()};
        PGresult* res = PQexecParams(admin_, "select 1 from pg_database where datname = $1", 1,
                                     nullptr, values, nullptr, nullptr, 0);
        const bool found = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1;
        PQclear(res);
        return found;
    }

    // The template with the delivered schema, built once for this schema file's content.
    QString deliveredTemplate(QString* error) {
        const QString schema = QStringLiteral(SOURCE_DATA_DIR "/schema-postgresql.sql");
        QFile file(schema);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + schema;
            return QString();
        }
        // The first 12 hex digits of the schema file's SHA-1: a changed schema gets a new
        // template, while an unchanged one is reused by later runs.
        const QString name =
            QStringLiteral("rdt_template_") +
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex().left(12);
        // Test programs running side by side build it only once.
        if (!run(QStringLiteral("select pg_advisory_lock(7411)"), error))
            return QString();
        QString made = name;
        if (!exists(name)) {
            // Built under a _building name and renamed only after the schema loaded, so a
            // half-built template never has the final name, and a failed build is dropped and
            // redone next time.
            const QString building = name + QStringLiteral("_building");
            bool ok =
                run(QStringLiteral("drop database if exists %1").arg(building), error) &&
                run(QStringLiteral("create database %1 template template0").arg(building), error);
            // The schema is loaded over a connection of its own to the new database.
            ok = ok && loadScript(connInfo(building), schema, error);
            ok = ok &&
                 run(QStringLiteral("alter database %1 rename to %2").arg(building, name), error);
            if (!ok)
                made.clear();
        }
        run(QStringLiteral("select pg_advisory_unlock(7411)"), nullptr);
        return made;
    }

    static QString newDatabaseName() {
        static int counter = 0;
        // Example: the third database of process 4321 is rdt_4321_3; the process id keeps test
        // programs running side by side apart.
        return QStringLiteral("rdt_%1_%2").arg(::getpid()).arg(++counter);
    }

    static QString createStatement(const QString& name, const QString& source) {
        return QStringLiteral("create database %1 template %2 strategy file_copy")
            .arg(name, source);
    }
    static QString dropStatement(const QString& name) {
        // With (force) ends sessions still connected to the database, so the drop does not fail on
        // them.
        return QStringLiteral("drop database if exists %1 with (force)").arg(name);
    }

    // A fresh database with the delivered schema. The next one is made ahead, on a connection
    // of its own, while the test runs.
    QString takeDeliveredDatabase(QString* error) {
        // Checked on every take, so the template exists before anything is cloned from it.
        const QString source = deliveredTemplate(error);
        if (source.isEmpty())
            return QString();
        // Takes the database made ahead; when there is none, or its creation failed, one is
        // created here and the test waits for it.
        QString name = finishMaking(nullptr);
        if (name.isEmpty()) {
            name = newDatabaseName();
            if (!run(createStatement(name, source), error))
                return QString();
        }
        // The next database is only sent on maker_; its result is read by the next finishMaking.
        // When sending fails, pending_ is cleared so nothing is waited on.
        pending_ = newDatabaseName();
        if (!PQsendQuery(maker_, createStatement(pending_, source).toUtf8().constData()))
            pending_.clear();
        return name;
    }

    // Dropped behind: the test goes on while the server removes it.
    void dropLater(const QString& name) {
        // Reads the previous drop's results first: libpq takes one query at a time per connection,
        // so a new send before them would fail.
        finish(dropper_, nullptr);
        if (!PQsendQuery(dropper_, dropStatement(name).toUtf8().constData()))
            run(dropStatement(name), nullptr);
    }

    static bool loadScript(const QString& connInfo, const QString& path, QString* error) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + path;
            return false;
        }
        PGconn* conn = PQconnectdb(connInfo.toUtf8().constData());
        bool ok = PQstatus(conn) == CONNECTION_OK;
        if (!ok)
            *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        // The whole file goes in one PQexec, which runs several statements separated by
        // semicolons.
        ok = ok && runOn(conn, QString::fromUtf8(file.readAll()), error);
        PQfinish(conn);
        return ok;
    }

private:
    TestServer() {
        const QString dir = qEnvironmentVariable("RECEIPT_TEST_PG_DIR");
        // Each problem is recorded and ends the constructor, leaving the connections null, and the
        // tests skip with problem_ as the reason.
        if (dir.isEmpty()) {
            problem_ = QStringLiteral("RECEIPT_TEST_PG_DIR is not set (ctest starts the test "
                                      "server and sets it)");
            return;
        }
        QFile unavailable(QDir(dir).filePath(QStringLiteral("unavailable")));
        // A file named unavailable in that folder gives, as its content, the reason no server
        // runs.
        if (unavailable.open(QIODevice::ReadOnly)) {
            problem_ = QString::fromUtf8(unavailable.readAll()).trimmed();
            return;
        }
        QFile conf(QDir(dir).filePath(QStringLiteral("server.conf")));
        if (!conf.open(QIODevice::ReadOnly)) {
            problem_ = QStringLiteral("no test server is running in ") + dir;
            return;
        }
        // Reads key=value lines; the value is trimmed, the key is not, and lines without '=' or
        // starting with it are skipped.
        for (const QString& line : QString::fromUtf8(conf.readAll()).split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                settings_.insert(line.left(eq), line.mid(eq + 1).trimmed());
        }
        admin_ = connect(QStringLiteral("postgres"));
        maker_ = connect(QStringLiteral("postgres"));
        dropper_ = connect(QStringLiteral("postgres"));
        // Only the first connection failure becomes problem_.
        for (PGconn* conn : {admin_, maker_, dropper_})
            if (PQstatus(conn) != CONNECTION_OK && problem_.isEmpty())
                problem_ = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    }

    // Waits for what was sent on the connection; true when it all went well.
    static bool finish(PGconn* conn, QString* error) {
        bool ok = true;
        // PQgetResult yields results until null; all are read so the connection is free for its
        // next send.
        while (PGresult* res = PQgetResult(conn)) {
            // Only PGRES_COMMAND_OK counts, which suits the create and drop statements sent this
            // way.
            if (PQresultStatus(res) != PGRES_COMMAND_OK) {
                ok = false;
                if (error)
                    *error = QString::fromUtf8(PQresultErrorMessage(res)).trimmed();
            }
            PQclear(res);
        }
        return ok;
    }

    // The database made ahead, once it is there; empty when there is none.
    QString finishMaking(QString* error) {
        if (pending_.isEmpty())
            return QString();
        const QString name = pending_;
        pending_.clear();
        // The name is returned only once the create succeeded; either way pending_ is emptied, so
        // it is waited on once.
        return finish(maker_, error) ? name : QString();
    }

    PGconn* connect(const QString& database) {
        PGconn* conn = PQconnectdb(connInfo(database).toUtf8().constData());
        // Notices, such as those from "drop database if exists", are dropped instead of printed.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        return conn;
    }

    QMutex mutex_;
    QHash<QString, QString> settings_;
    PGconn* admin_ = nullptr;
    PGconn* maker_ = nullptr;
    PGconn* dropper_ = nullptr;
    QString pending_;
    QString problem_;
};

} // namespace

namespace TestEngine {
bool usesServer() {
    // Case-insensitive, so "postgresql" and "PostgreSQL" both select the server.
    return qEnvironmentVariable("RECEIPT_TEST_ENGINE")
               .compare(DbEngine::kPostgreSql, Qt::CaseInsensitive) == 0;
}
QString serverProblem() {
    return TestServer::instance().problem();
}
} // namespace TestEngine

TestServerDatabase::TestServerDatabase(Content content) {
    TestServer& server = TestServer::instance();
    error_ = server.problem();
    if (!error_.isEmpty())
        return;
    // Delivered databases carry the schema; any other content gets an empty database from
    // template0.
    if (content == Delivered) {
        name_ = server.takeDeliveredDatabase(&error_);
        ready_ = !name_.isEmpty();
        return;
    }
    name_ = TestServer::newDatabaseName();
    ready_ = server.run(TestServer::createStatement(name_, QStringLiteral("template0")), &error_);
}

TestServerDatabase::~TestServerDatabase() {
    // A database that was never made is not dropped.
    if (!ready_)
        return;
    // Closes the engine's kept sessions before the drop.
    DbEngine::closeIdleConnections();
    TestServer::instance().dropLater(name_);
}

QString TestServerDatabase::dataSource() const {
    return TestServer::instance().host() + ':' + TestServer::instance().port();
}
QString TestServerDatabase::userId() const {
    return TestServer::instance().user();
}
QString TestServerDatabase::password() const {
    return TestServer::instance().password();
}
QString TestServerDatabase::connInfo() const {
    return TestServer::instance().connInfo(name_);
}

bool TestServerDatabase::runScript(const QString& path, QString* error) const {
    return TestServer::loadScript(connInfo(), path, error);
}

void WriteServerSettings(const QString& configFile, const TestServerDatabase& database) {
    QString password;
    EncryptString(database.password(), DecryptKey(), password);
    WriteIniString(QStringLiteral("Database"), QStringLiteral("Kind"), DbEngine::kPostgreSql,
                   configFile);
    WriteIniString(DbEngine::kPostgreSql, QStringLiteral("DataSource"), database.dataSource(),
                   configFile);
    WriteIniString(DbEngine::kPostgreSql, QStringLiteral("Database"), database.name(), configFile);
    WriteIniString(DbEngine::kPostgreSql, QStringLiteral("UserID"), database.userId(), configFile);
    WriteIniString(DbEngine::kPostgreSql, QStringLiteral("Password"), password, configFile);
}

TestAppFolder::TestAppFolder() {
    copyTree(QStringLiteral(PRISTINE_DATA_DIR), dataDir());
    AppPaths::setAppDir(dir_.path());
    AppPaths::setBackupDir(backupDir());
    Clock::setFixed(QDateTime());
    if (!TestEngine::usesServer())
        return;
    // With the server in use, the folder's local database file is removed.
    QFile::remove(AppPaths::databaseFile());
    server_ = std::make_unique<TestServerDatabase>();
    if (server_->isReady())
        WriteServerSettings(AppPaths::configFile(), *server_);
    else
        qWarning("No test database on the server: %s", qPrintable(server_->error()));
}

TestAppFolder::~TestAppFolder() {
    // Reset first, so the database is dropped while AppPaths still point at this folder.
    server_.reset();
    AppPaths::setAppDir(QString());
    AppPaths::setBackupDir(QString());
    Clock::setFixed(QDateTime());
}

bool TestAppFolder::makeDatabaseUnreachable() const {
    // Without a server, removing the database file makes it unreachable.
    if (!server_)
        return QFile::remove(AppPaths::databaseFile());
    // Kept sessions are closed first, so the next open reads the changed DataSource instead of
    // reusing one.
    DbEngine::closeIdleConnections();
    return WriteIniString(DbEngine::kPostgreSql, QStringLiteral("DataSource"),
                          dir_.filePath(QStringLiteral("no-server")) + QStringLiteral(":5432"),
                          AppPaths::configFile());
}

QString TestAppFolder::dataDir() const {
    return QDir(dir_.path()).filePath("Data");
}
QString TestAppFolder::backupDir() const {
    return QDir(dir_.path()).filePath("backup");
}

DialogRecorder::DialogRecorder() {
    Dialogs::install(this);
}
DialogRecorder::~DialogRecorder() {
    Dialogs::install(nullptr);
}

void DialogRecorder::message(Kind kind, const QString& caption, const QString& text) {
    messages.append({kind, caption, text});
}

bool DialogRecorder::confirm(const QString&, const QString& text) {
    confirmations << text;
    // An empty queue answers yes.
    return confirmAnswers.isEmpty() ? true : confirmAnswers.dequeue();
}

DialogHandler::Choice DialogRecorder::confirmOrCancel(const QString& caption, const QString& text) {
    // Without queued choices it answers Yes or No through confirm; the text is recorded once
    // either way.
    if (choiceAnswers.isEmpty())
        return confirm(caption, text) ? Choice::Yes : Choice::No;
    confirmations << text;
    return choiceAnswers.dequeue();
}

std::optional<QString> DialogRecorder::askText(const QString&, const QString& label) {
    textQuestions << label;
    return textAnswers.isEmpty() ? std::nullopt : std::optional<QString>(textAnswers.dequeue());
}

QString DialogRecorder::openFileName(const QString& caption, const QString& dir, const QString&,
                                     const QString&) {
    fileDialogs << caption + '|' + dir;
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

QString DialogRecorder::saveFileName(const QString& caption, const QString& proposedPath,
                                     const QString&, const QString&) {
    fileDialogs << caption + '|' + proposedPath;
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

void DialogRecorder::clear() {
    // Clears what was recorded but not textQuestions or the queued answers.
    messages.clear();
    confirmations.clear();
    fileDialogs.clear();
}
