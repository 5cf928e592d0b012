#pragma once
#include "storage/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Which database the tests work on. By default the local file; with the environment variable
// RECEIPT_TEST_ENGINE=postgresql a fresh database on the throwaway PostgreSQL test server that
// scripts/pg-test-server.sh started in the folder RECEIPT_TEST_PG_DIR (CTest does both for the
// tests named *_pg).
namespace TestEngine {
bool usesServer();
// Why the test server cannot be used; empty when it can.
QString serverProblem();
} // namespace TestEngine

// For initTestCase: a run on the server skips everything when the server cannot be used.
#define SKIP_WITHOUT_TEST_SERVER()                                                                 \
    do {                                                                                           \
        if (TestEngine::usesServer() && !TestEngine::serverProblem().isEmpty())                    \
            QSKIP(qPrintable(QStringLiteral("PostgreSQL test server unavailable: ") +              \
                             TestEngine::serverProblem()));                                        \
    } while (false)
// For a test that needs the server whatever the run.
#define REQUIRE_TEST_SERVER()                                                                      \
    do {                                                                                           \
        if (!TestEngine::serverProblem().isEmpty())                                                \
            QSKIP(qPrintable(QStringLiteral("PostgreSQL test server unavailable: ") +              \
                             TestEngine::serverProblem()));                                        \
    } while (false)
// For a test of what only the local file has (the file itself, its pragmas).
#define SKIP_ON_SERVER(why)                                                                        \
    do {                                                                                           \
        if (TestEngine::usesServer())                                                              \
            QSKIP("the local database file only: " why);                                           \
    } while (false)

// A database of its own on the test server, dropped again when this goes away. It is made
// from schema-postgresql.sql (through a template database built once per server), or empty.
class TestServerDatabase {
public:
    enum Content { Delivered, Empty };
    explicit TestServerDatabase(Content content = Delivered);
    ~TestServerDatabase();
    TestServerDatabase(const TestServerDatabase&) = delete;
    TestServerDatabase& operator=(const TestServerDatabase&) = delete;

    bool isReady() const { return ready_; }
    QString error() const { return error_; }
    QString name() const { return name_; }
    QString dataSource() const; // socket folder:port
    QString userId() const;
    QString password() const;
    QString connInfo() const;
    // Runs a file of several statements (such as a schema) in the database.
    bool runScript(const QString& path, QString* error) const;

private:
    QString name_;
    QString error_;
    bool ready_ = false;
};

// A private copy of the delivered Data folder; the program's paths point at it while it lives.
// On the server (TestEngine::usesServer) its Config.ini names a fresh database of its own and
// the local file is removed, so nothing can reach it unnoticed.
class TestAppFolder {
public:
    TestAppFolder();
    ~TestAppFolder();
    QString appDir() const { return dir_.path(); }
    QString dataDir() const;
    QString backupDir() const;
    const TestServerDatabase* serverDatabase() const { return server_.get(); }
    // The program's database can no longer be reached: the local file is removed, or the
    // server settings name a socket folder where no server listens.
    bool makeDatabaseUnreachable() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<TestServerDatabase> server_;
};

// Points the settings in the folder's Config.ini at the server database.
void WriteServerSettings(const QString& configFile, const TestServerDatabase& database);

// Notes every message box and answers questions and file choices from queues.
class DialogRecorder : public DialogHandler {
public:
    struct Message {
        Kind kind;
        QString caption;
        QString text;
    };
    DialogRecorder();
    ~DialogRecorder() override;

    void message(Kind kind, const QString& caption, const QString& text) override;
    bool confirm(const QString& caption, const QString& text) override;
    Choice confirmOrCancel(const QString& caption, const QString& text) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter,
                         const QString& defaultSuffix) override;
    QString saveFileName(const QString& caption, const QString& proposedPath, const QString& filter,
                         const QString& defaultSuffix) override;
    std::optional<QString> askText(const QString& caption, const QString& label) override;

    QList<Message> messages;
    QStringList confirmations;    // texts of the questions asked
    QQueue<bool> confirmAnswers;  // empty queue answers Yes
    QQueue<Choice> choiceAnswers; // 是/否/取消 questions; empty: as confirmAnswers
    QQueue<QString> fileAnswers;  // empty queue cancels
    QStringList fileDialogs;      // captions (and proposed paths) of the file dialogs shown
    QQueue<QString> textAnswers;  // texts asked for; empty queue cancels
    QStringList textQuestions;    // labels of the texts asked for
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear();
};
