#include "storage/ui/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
QWidget* parentWindow() {
    return QApplication::activeWindow();
}

// "\r" in the program's texts is a line break.
QString displayText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    return shown;
}

QString runFileDialog(QFileDialog::AcceptMode mode, const QString& caption, const QString& path,
                      const QString& filter, const QString& defaultSuffix) {
    QFileDialog dialog(parentWindow(), caption, path, filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix.startsWith('.') ? defaultSuffix.mid(1)
                                                              : defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
} // namespace

void QtDialogs::message(Kind kind, const QString& caption, const QString& text) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (kind == Kind::Done || kind == Kind::Hint)
        icon = QMessageBox::Information;
    else if (kind == Kind::Error)
        icon = QMessageBox::Critical;
    QMessageBox box(icon, caption, displayText(text), QMessageBox::Ok, parentWindow());
    box.exec();
}

bool QtDialogs::confirm(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, displayText(text),
                    QMessageBox::Yes | QMessageBox::No, parentWindow());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::askText(const QString& caption, const QString& label) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parentWindow(), caption, label, QLineEdit::Normal, QString(), &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

DialogHandler::Choice QtDialogs::confirmOrCancel(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, displayText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parentWindow());
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Choice::Yes;
    case QMessageBox::No:
        return Choice::No;
    default:
        return Choice::Cancel; // 取消, Esc or the window closed
    }
}

QString QtDialogs::openFileName(const QString& caption, const QString& dir, const QString& filter,
                                const QString& defaultSuffix) {
    return runFileDialog(QFileDialog::AcceptOpen, caption, dir, filter, defaultSuffix);
}

QString QtDialogs::saveFileName(const QString& caption, const QString& proposedPath,
                                const QString& filter, const QString& defaultSuffix) {
    return runFileDialog(QFileDialog::AcceptSave, caption, proposedPath, filter, defaultSuffix);
}
