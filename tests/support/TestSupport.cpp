#include "TestSupport.h"

#include "storage/AppPaths.h"
#include "storage/Clock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

namespace {
void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                     QFile::ReadOther);
    }
}
} // namespace

TestAppFolder::TestAppFolder() {
    copyTree(QStringLiteral(PRISTINE_DATA_DIR), dataDir());
    AppPaths::setAppDir(dir_.path());
    AppPaths::setBackupDir(backupDir());
    Clock::setFixed(QDateTime());
}

TestAppFolder::~TestAppFolder() {
    AppPaths::setAppDir(QString());
    AppPaths::setBackupDir(QString());
    Clock::setFixed(QDateTime());
}

QString TestAppFolder::dataDir() const { return QDir(dir_.path()).filePath("Data"); }
QString TestAppFolder::backupDir() const { return QDir(dir_.path()).filePath("backup"); }

DialogRecorder::DialogRecorder() { Dialogs::install(this); }
DialogRecorder::~DialogRecorder() { Dialogs::install(nullptr); }

void DialogRecorder::message(Kind kind, const QString& caption, const QString& text) {
    messages.append({kind, caption, text});
}

bool DialogRecorder::confirm(const QString&, const QString& text) {
    confirmations << text;
    return confirmAnswers.isEmpty() ? true : confirmAnswers.dequeue();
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
    messages.clear();
    confirmations.clear();
    fileDialogs.clear();
}
