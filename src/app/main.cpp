#include "app/ui/AppApplication.h"
#include "app/ui/AppStyle.h"
#include "app/ui/TfrmLogin.h"
#include "app/ui/TfrmMain.h"
#include "maintenance/DatabaseMaintenance.h"
#include "storage/Dialogs.h"
#include "storage/ui/QtDialogs.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    AppApplication app(argc, argv);
    AppStyle::apply(app);
    QtDialogs dialogs;
    Dialogs::install(&dialogs);
    SetEndProgramHandler([] { QCoreApplication::exit(0); });

    TfrmMain mainWindow;
    // Checked once here: without a usable database the start shows one clear message and
    // skips the steps that need it (the user list, DirectLogin, the login window).
    const QString databaseProblem = DatabaseStartProblem();
    if (databaseProblem.isEmpty())
        mainWindow.setLoginWindow(new TfrmLogin(&mainWindow));
    else
        mainWindow.setDatabaseProblem(databaseProblem);
    mainWindow.showMaximized();
    return app.exec();
}
