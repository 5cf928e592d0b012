#pragma once
#include "storage/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QTemporaryDir>

// A private copy of the delivered Data folder; the program's paths point at it while it lives.
class TestAppFolder {
public:
    TestAppFolder();
    ~TestAppFolder();
    QString appDir() const { return dir_.path(); }
    QString dataDir() const;
    QString backupDir() const;

private:
    QTemporaryDir dir_;
};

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
    QString openFileName(const QString& caption, const QString& dir, const QString& filter,
                         const QString& defaultSuffix) override;
    QString saveFileName(const QString& caption, const QString& proposedPath, const QString& filter,
                         const QString& defaultSuffix) override;

    QList<Message> messages;
    QStringList confirmations; // texts of the questions asked
    QQueue<bool> confirmAnswers; // empty queue answers Yes
    QQueue<QString> fileAnswers; // empty queue cancels
    QStringList fileDialogs;     // captions (and proposed paths) of the file dialogs shown
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear();
};
