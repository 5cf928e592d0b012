#pragma once
#include <QApplication>

// The application-wide error handler: an error escaping a command is shown in a message box,
// that command ends and the program goes on.
class AppApplication : public QApplication {
public:
    AppApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
