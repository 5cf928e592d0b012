#include "app/ui/AppApplication.h"
#include "app/ui/TfrmMain.h"
#include "storage/Dialogs.h"
#include "storage/ui/QtDialogs.h"

#include <QFont>

int main(int argc, char** argv) {
    AppApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 10));
    QtDialogs dialogs;
    Dialogs::install(&dialogs);
    TfrmMain mainWindow;
    mainWindow.showMaximized();
    return app.exec();
}
