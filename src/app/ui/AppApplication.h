#pragma once
#include <QApplication>

// The application-wide error handler: an error escaping a command is shown in a message box,
// that command ends and the program goes on.
class AppApplication : public QApplication {
public:
    AppApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Chinese whatever the system's language: the Chinese locale for every widget (calendars of
// the date boxes, dates in file dialogs) and Qt's own Chinese texts (dialog buttons, file
// dialogs) from Qt's translations folder. False when those translations are not installed.
bool UseChineseTexts(QCoreApplication& app);
