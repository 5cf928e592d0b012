#include "app/Session.h"
#include "app/ui/AppApplication.h"
#include "app/ui/AppStyle.h"
#include "app/ui/TfrmLogin.h"
#include "app/ui/TfrmMain.h"
#include "audit/AuditLog.h"
#include "maintenance/DatabaseCompletion.h"
#include "maintenance/DatabaseMaintenance.h"
#include "maintenance/ServerMove.h"
#include "maintenance/ui/StartCompletionUi.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Dialogs.h"
#include "storage/ui/QtDialogs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <cstring>
#include <iostream>
#include <string>

namespace {
// "--encipher-password": reads the server password from standard input and prints it
// enciphered with this desk's key, for the Password line of Config.ini. No window is opened.
int encipherPassword(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    AppPaths::layOutUserData();
    std::string line;
    std::getline(std::cin, line);
    QString enciphered;
    if (!EncryptString(QString::fromStdString(line), DecryptKey(), enciphered)) {
        std::cerr << "The password holds a character that cannot be enciphered.\n";
        return 1;
    }
    std::cout << enciphered.toStdString() << '\n';
    return 0;
}
// Messages use "\r" between lines, as the message boxes do; a terminal wants "\n".
std::string consoleText(QString text) {
    return text.replace(u'\r', u'\n').toStdString();
}

// "--move-to-server": copies the local database into the empty server database named in the
// [postgresql] section of Config.ini, checks it and then switches [Database] Kind to it. For
// scripts: the exit code is 0 only when the copy was verified and the settings switched.
int moveToServer(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    const QString layoutProblem = AppPaths::layOutUserData();
    if (!layoutProblem.isEmpty()) {
        std::cerr << consoleText(layoutProblem) << '\n';
        return 1;
    }
    // The local database is first brought up to date as any start of the program would, so
    // that a desk's data from an earlier version moves up whole.
    QString localProblem = DatabaseStartProblem();
    if (localProblem.isEmpty())
        localProblem = CompleteDatabaseAtStart();
    if (!localProblem.isEmpty()) {
        std::cerr << consoleText(QStringLiteral("迁移到数据库服务器失败！\r") + localProblem) << '\n';
        return 1;
    }
    ServerSettings server;
    QString why;
    if (!ReadServerSettings(server, &why)) {
        std::cerr << consoleText(QStringLiteral("迁移到数据库服务器失败！\r") + why) << '\n';
        return 1;
    }
    std::cout << consoleText(QStringLiteral("正在把本机数据库复制到数据库服务器（%1）…")
                                 .arg(server.describe()))
              << std::endl;
    // A line when a table starts and then about once a second, so a large table shows it moves.
    QString lastTable;
    QElapsedTimer sinceLastLine;
    const MoveResult result =
        MoveLocalDatabaseToServer(server, [&](const QString& table, qint64 done, qint64 total) {
            if (table == lastTable && sinceLastLine.isValid() && sinceLastLine.elapsed() < 1000)
                return;
            lastTable = table;
            sinceLastLine.start();
            std::cout << consoleText(QStringLiteral("正在复制 %1（已复制 %2 / %3 行）")
                                         .arg(table)
                                         .arg(done)
                                         .arg(total))
                      << std::endl;
        });
    if (!result.tables.isEmpty())
        std::cout << consoleText(MoveReportLines(result).join(u'\n')) << '\n';
    if (!result.verified || !result.error.isEmpty()) {
        std::cerr << consoleText(QStringLiteral("迁移到数据库服务器失败！\r") + result.error)
                  << '\n';
        return 1;
    }
    std::cout << consoleText(QStringLiteral("迁移完成，核对无误。Config.ini 已改用数据库服务器。"))
              << '\n';
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--encipher-password") == 0)
        return encipherPassword(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--move-to-server") == 0)
        return moveToServer(argc, argv);
    AppApplication app(argc, argv);
    // Desktops match the window to receiptdesk.desktop (its name and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("receiptdesk"));
    // An installed copy works on the user's own Data folder; lay out what is missing first.
    const QString dataLayoutProblem = AppPaths::layOutUserData();
    AppStyle::apply(app);
    UseChineseTexts(app);
    QtDialogs dialogs;
    Dialogs::install(&dialogs);
    SetEndProgramHandler([] { QCoreApplication::exit(0); });
    if (!dataLayoutProblem.isEmpty())
        ShowErrorBox(dataLayoutProblem);

    TfrmMain mainWindow;
    // Checked once here: without a usable database the start shows one clear message and
    // skips the steps that need it (the user list, DirectLogin, the login window).
    QString databaseProblem = DatabaseStartProblem();
    if (databaseProblem.isEmpty())
        databaseProblem = CompleteDatabaseShowingProgress();
    if (databaseProblem.isEmpty())
        mainWindow.setLoginWindow(new TfrmLogin(&mainWindow));
    else
        mainWindow.setDatabaseProblem(databaseProblem);
    // Fill the screen even where no window manager maximises windows.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow.setGeometry(screen->availableGeometry());
    mainWindow.showMaximized();
    const int exitCode = app.exec();
    if (databaseProblem.isEmpty() && !Session::userName().isEmpty())
        AuditLog::Append(AuditLog::kLogout, Session::userName());
    return exitCode;
}
