/*
 * The DialogHandler that shows real modal Qt windows. Each override waits for the user and returns
 * what was chosen; dismissing comes back as false, Choice::Cancel, nullopt or an empty string. The
 * file dialogs are Qt's own, not the platform's, with Chinese sizes, dates and folder types.
 */
#pragma once
#include "storage/Dialogs.h"

// The real message boxes and file dialogs.
class QtDialogs : public DialogHandler {
public:
    void message(Kind kind, const QString& caption, const QString& text) override;
    bool confirm(const QString& caption, const QString& text) override;
    // Yes, No or Cancel, with Yes as the default button; confirm instead defaults to No.
    Choice confirmOrCancel(const QString& caption, const QString& text) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter,
                         const QString& defaultSuffix) override;
    QString saveFileName(const QString& caption, const QString& proposedPath, const QString& filter,
                         const QString& defaultSuffix) override;
    std::optional<QString> askText(const QString& caption, const QString& label) override;
    // The Yes and No buttons carry yesText and noText; a third button, 取消, and Esc both give
    // Choice::Cancel.
    Choice confirmOrCancelNamed(const QString& caption, const QString& text, const QString& yesText,
                                const QString& noText) override;
    // nullopt on cancel. 确定 stays refused, with emptyHint shown, while the entry is empty or only
    // spaces.
    std::optional<QString> askRequiredText(const QString& caption, const QString& label,
                                           const QString& emptyHint) override;
};
