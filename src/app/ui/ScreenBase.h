#pragma once
#include <QWidget>

// Base of every work screen: FormShow runs once, when the screen first becomes visible;
// bringing its page to the front again later does not run it again.
class ScreenBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool hasBeenShown() const { return shown_; }

    // Work typed on the screen and not yet stored, which leaving the screen would lose.
    virtual bool HasUnsavedWork() const { return false; }
    // Asked before the screen's tab closes or the program ends. A screen holding unsaved work
    // asks the user (store, discard or stay) and says false when the user stays.
    virtual bool MayLeave() { return true; }
    // Reads again from the database what the screen shows, once the database was restored on
    // the server by another desk. By default the show steps run again when nothing typed on
    // the screen would be lost; a screen not shown yet reads everything when it is.
    virtual void ReloadData();

protected:
    virtual void FormShow() {}
    void showEvent(QShowEvent* event) override;

private:
    bool shown_ = false;
};
