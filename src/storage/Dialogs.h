#pragma once
#include <QString>
#include <optional>

// Every message box and file choice of the program goes through this seam. The program
// installs the real Qt dialogs; tests install a recorder that notes texts and gives answers.
class DialogHandler {
public:
    enum class Kind { Plain, Done, Error, Hint };
    virtual ~DialogHandler() = default;
    virtual void message(Kind kind, const QString& caption, const QString& text) = 0;
    virtual bool confirm(const QString& caption, const QString& text) = 0;
    // A question with 是 / 否 / 取消 (a change not saved: save, drop it, or stay). Handlers that
    // cannot offer 取消 answer as confirm() does.
    enum class Choice { Yes, No, Cancel };
    virtual Choice confirmOrCancel(const QString& caption, const QString& text) {
        return confirm(caption, text) ? Choice::Yes : Choice::No;
    }
    // The same question with its first two answers named for what they do (存储 / 放弃), the
    // third being 取消. Handlers that cannot name their buttons ask confirmOrCancel().
    virtual Choice confirmOrCancelNamed(const QString& caption, const QString& text,
                                        const QString& yesText, const QString& noText) {
        (void)yesText;
        (void)noText;
        return confirmOrCancel(caption, text);
    }
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filter,
                                 const QString& defaultSuffix) = 0;
    virtual QString saveFileName(const QString& caption, const QString& proposedPath,
                                 const QString& filter, const QString& defaultSuffix) = 0;
    // A line of text asked for (a reason); nothing when cancelled. Handlers that cannot ask
    // cancel.
    virtual std::optional<QString> askText(const QString& caption, const QString& label) {
        (void)caption;
        (void)label;
        return std::nullopt;
    }
    // A line of text that may not stay empty (a reason); nothing when cancelled. The real
    // dialog stays open on an empty text with its box marked; a handler that cannot keep it
    // open is asked again, the hint before the label.
    virtual std::optional<QString> askRequiredText(const QString& caption, const QString& label,
                                                   const QString& emptyHint) {
        QString shown = label;
        for (;;) {
            std::optional<QString> text = askText(caption, shown);
            if (!text || !text->trimmed().isEmpty())
                return text;
            shown = emptyHint + QLatin1Char('\n') + label;
        }
    }
};

namespace Dialogs {
void install(DialogHandler* handler); // not owned; nullptr restores the console fallback
DialogHandler* handler();
QString applicationTitle();
} // namespace Dialogs

// The four standard boxes.
void ShowDoneBox(const QString& text);  // caption "完成"
void ShowErrorBox(const QString& text); // caption "错误"
bool ConfirmBox(const QString& text);   // caption "确认", Yes/No
void ShowHintBox(const QString& text);  // caption "提示"
// Caption "确认", 是 / 否 / 取消.
DialogHandler::Choice ConfirmOrCancelBox(const QString& text);
// Caption "确认", the first two answers named (yesText / noText), then 取消.
DialogHandler::Choice ConfirmOrCancelBox(const QString& text, const QString& yesText,
                                         const QString& noText);
// A line of text asked for; nothing when cancelled.
std::optional<QString> AskTextBox(const QString& caption, const QString& label);
// A line of text that may not stay empty; nothing when cancelled.
std::optional<QString> AskRequiredTextBox(const QString& caption, const QString& label,
                                          const QString& emptyHint);
// A plain box captioned with the application title (the database error report).
void ShowPlainBox(const QString& text);
