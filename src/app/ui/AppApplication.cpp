/*
 * Shows any C++ exception escaping event delivery in a message box, and switches the program to
 * Chinese with Qt's translations loaded once.
 */
#include "app/ui/AppApplication.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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
    // Reached only after a caught exception; the event counts as unhandled.
    return false;
}

bool UseChineseTexts(QCoreApplication& app) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    static QTranslator qtTexts; // lives as long as the program
    // Later calls find the translator loaded and return true without installing it twice.
    if (!qtTexts.isEmpty())
        return true;
    if (!qtTexts.load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return app.installTranslator(&qtTexts);
}
