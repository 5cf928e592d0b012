#pragma once
#include "app/ui/AppIcons.h"

#include <QAbstractButton>
#include <QPixmap>
#include <functional>

// A button that is only a picture, with its own forms for hover and press.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    using State = AppIcons::ButtonState;
    using Painter = std::function<QPixmap(State)>;

    PictureButton(Painter painter, const QSize& size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Painter painter_;
    QSize size_;
    QPixmap pictures_[3];
    bool hovered_ = false;
};
