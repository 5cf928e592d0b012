/*
 * Draws a button entirely from three pictures, one per state, made by the painter function during
 * construction; paintEvent picks one from the pressed and hover flags.
 */
#include "app/ui/PictureButton.h"

#include <QPainter>

PictureButton::PictureButton(Painter painter, const QSize& size, QWidget* parent)
    : QAbstractButton(parent), painter_(std::move(painter)), size_(size) {
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The painter runs only here, once per state; painting later reuses the stored pictures.
    for (State state : {State::Normal, State::Hover, State::Pressed})
        pictures_[int(state)] = painter_(state);
}

void PictureButton::paintEvent(QPaintEvent*) {
    State state = State::Normal;
    // Pressed takes precedence over hover, since the mouse is usually over the button while it is
    // held.
    if (isDown())
        state = State::Pressed;
    else if (hovered_)
        state = State::Hover;
    QPainter p(this);
    if (!isEnabled())
        p.setOpacity(0.45); // faded while it cannot be used (a login that must wait)
    p.drawPixmap(0, 0, pictures_[int(state)]);
}

void PictureButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}
