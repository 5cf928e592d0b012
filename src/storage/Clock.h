#pragma once
#include <QDateTime>

// "Now" for every rule that depends on it; tests fix it to test midnight and same-second cases.
namespace Clock {
QDateTime now();
void setFixed(const QDateTime& fixed); // an invalid value returns to the real clock
} // namespace Clock
