/*
 * FormShow runs on first show; ReloadData repeats it only once shown and without unsaved work.
 */
#include "app/ui/ScreenBase.h"

void ScreenBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void ScreenBase::ReloadData() {
    if (shown_ && !HasUnsavedWork())
        FormShow();
}
