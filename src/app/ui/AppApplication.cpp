#include "app/ui/AppApplication.h"

#include "storage/Dialogs.h"

#include <exception>

AppApplication::AppApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool AppApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowPlainBox(QString::fromStdString(e.what()));
    } catch (...) {
        ShowPlainBox(QStringLiteral("未知错误"));
    }
    return false;
}
