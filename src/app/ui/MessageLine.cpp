/*
 * Ties a label to a one-second timer: show writes the text and normally restarts a five-tick
 * countdown, and tick puts the resting text back when it runs out.
 */
#include "app/ui/MessageLine.h"

#include <QLabel>
#include <QTimer>

MessageLine::MessageLine(QLabel* lblMsg, QTimer* tmrAutoHideMsg, QObject* parent)
    : QObject(parent), label_(lblMsg) {
    label_->setText(rest());
    tmrAutoHideMsg->setInterval(1000);
    connect(tmrAutoHideMsg, &QTimer::timeout, this, &MessageLine::tick);
    tmrAutoHideMsg->start();
}

void MessageLine::show(const QString& text, bool restart) {
    // With restart false, the new text is cleared on the countdown already running.
    if (restart)
        countdown_ = 5;
    label_->setText(text);
}

void MessageLine::tick() {
    --countdown_;
    if (countdown_ <= 0) {
        label_->setText(rest());
        countdown_ = 5;
    }
}
