/*
 * Sends every message box and question through one replaceable DialogHandler. Until install sets
 * another, a console handler writes texts to stderr, answers "No" to confirmations and gives empty
 * file names. The free functions fix the caption and the kind and forward to the current handler,
 * so each caller depends only on the handler chosen at the time of the call.
 */
#include "storage/Dialogs.h"

#include <cstdio>

namespace {
// Without a window system nothing can be asked: texts go to stderr and questions get "No".
class ConsoleDialogs : public DialogHandler {
public:
    void message(Kind, const QString& caption, const QString& text) override {
        // Message texts break their lines with CR, as boxes show them; a terminal needs LF.
        const QString lines = QString(text).replace(u'\r', u'\n');
        // qPrintable converts through the local 8-bit encoding for stderr.
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(lines));
    }
    bool confirm(const QString& caption, const QString& text) override {
        message(Kind::Plain, caption, text);
        // With nobody to answer, the text is shown and the answer is "No", so a command that asks
        // before acting does not go on.
        return false;
    }
    QString openFileName(const QString&, const QString&, const QString&, const QString&) override {
        // An empty name means that no file was chosen.
        return {};
    }
    QString saveFileName(const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
};

DialogHandler*& current() {
    static ConsoleDialogs console;
    // The pointer is a function-local static, so install can reassign it through the returned
    // reference.
    static DialogHandler* handler = &console;
    return handler;
}
} // namespace

namespace Dialogs {
void install(DialogHandler* handler) {
    static ConsoleDialogs console;
    // A null handler returns to console output.
    current() = handler ? handler : &console;
}
DialogHandler* handler() {
    return current();
}
QString applicationTitle() {
    return QStringLiteral("蓝杉教育培训学校收据打印软件 V3.0");
}
} // namespace Dialogs

void ShowDoneBox(const QString& text) {
    // Each kind of box carries its own fixed caption.
    Dialogs::handler()->message(DialogHandler::Kind::Done, QStringLiteral("完成"), text);
}
void ShowErrorBox(const QString& text) {
    Dialogs::handler()->message(DialogHandler::Kind::Error, QStringLiteral("错误"), text);
}
bool ConfirmBox(const QString& text) {
    return Dialogs::handler()->confirm(QStringLiteral("确认"), text);
}

std::optional<QString> AskTextBox(const QString& caption, const QString& label) {
    return Dialogs::handler()->askText(caption, label);
}

DialogHandler::Choice ConfirmOrCancelBox(const QString& text) {
    return Dialogs::handler()->confirmOrCancel(QStringLiteral("确认"), text);
}
DialogHandler::Choice ConfirmOrCancelBox(const QString& text, const QString& yesText,
                                         const QString& noText) {
    return Dialogs::handler()->confirmOrCancelNamed(QStringLiteral("确认"), text, yesText, noText);
}
std::optional<QString> AskRequiredTextBox(const QString& caption, const QString& label,
                                          const QString& emptyHint) {
    return Dialogs::handler()->askRequiredText(caption, label, emptyHint);
}
void ShowHintBox(const QString& text) {
    Dialogs::handler()->message(DialogHandler::Kind::Hint, QStringLiteral("提示"), text);
}
void ShowPlainBox(const QString& text) {
    // Unlike the other boxes, a plain box is captioned with the application's title.
    Dialogs::handler()->message(DialogHandler::Kind::Plain, Dialogs::applicationTitle(), text);
}
