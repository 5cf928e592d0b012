#pragma once
#include <QWidget>

// Base of every work screen: FormShow runs once, when the screen first becomes visible;
// bringing its page to the front again later does not run it again.
class ScreenBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool hasBeenShown() const { return shown_; }

protected:
    virtual void FormShow() {}
    void showEvent(QShowEvent* event) override;

private:
    bool shown_ = false;
};
