/*
 * Gives the fixed moment while setFixed holds a valid one; otherwise it gives the real clock.
 */
#include "storage/Clock.h"

namespace {
QDateTime& fixedNow() {
    static QDateTime value;
    return value;
}
} // namespace

namespace Clock {
QDateTime now() {
    if (fixedNow().isValid())
        return fixedNow();
    return QDateTime::currentDateTime();
}
void setFixed(const QDateTime& fixed) { fixedNow() = fixed; }
} // namespace Clock
