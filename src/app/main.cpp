#include "app/ui/AppApplication.h"
#include "app/ui/AppStyle.h"
#include "app/ui/TfrmLogin.h"
#include "app/ui/TfrmMain.h"
#include "maintenance/DatabaseMaintenance.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Dialogs.h"
#include "storage/ui/QtDialogs.h"

#include <QCoreApplication>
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
} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--encipher-password") == 0)
        return encipherPassword(argc, argv);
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
    const QString databaseProblem = DatabaseStartProblem();
    if (databaseProblem.isEmpty())
        mainWindow.setLoginWindow(new TfrmLogin(&mainWindow));
    else
        mainWindow.setDatabaseProblem(databaseProblem);
    // Fill the screen even where no window manager maximises windows.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        mainWindow.setGeometry(screen->availableGeometry());
    mainWindow.showMaximized();
    return app.exec();
}
