#pragma once
#include <QString>
#include <stdexcept>

// The one exception type of the program: a command that cannot go on throws it, and the
// application-wide handler shows its message; the program itself goes on.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};
