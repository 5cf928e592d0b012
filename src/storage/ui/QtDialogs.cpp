/*
 * Implements the DialogHandler calls with modal Qt windows parented to the program's active
 * window. These are message and question boxes, a line-input dialog, a dialog that refuses an
 * empty reason, and Qt's own file dialog, whose list shows sizes, folder types and dates in
 * Chinese through a proxy model. Each call blocks in exec() until the window closes. Dismissing it
 * comes back as false, Choice::Cancel, nullopt or an empty file name. Texts shown in boxes first
 * pass through displayText, so "\r" acts as a line break.
 */
#include "storage/ui/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {
// Null when none of the program's windows is active; the dialogs are then top-level windows of
// their own.
QWidget* parentWindow() {
    return QApplication::activeWindow();
}

// "\r" in the program's texts is a line break.
QString displayText(const QString& text) {
    QString shown = text;
    // The "\r\n" pairs are replaced first, so "a\r\nb" becomes one break and not two.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    return shown;
}

// The file list of Qt's own file dialog writes sizes and times in the system's locale (here
// often C: "4.88 KiB", "13 Dec 2024") and a folder's type untranslated; this shows them in
// Chinese: "4.9 KB", the date as the program's locale writes it, "文件夹".
class ChineseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of columns 1 to 3 of a QFileSystemModel is rewritten: size, type and
    // date modified. The name column, every other role and any other source model pass through
    // unchanged.
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == 0)
            return QIdentityProxyModel::data(index, role);
        // mapToSource turns the proxy index into the file model's index; as an identity proxy, row
        // and column stay the same.
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case 1:
            // A folder shows no size at all instead of a byte count.
            return info.isDir() ? QString() : sizeText(info.size());
        case 2:
            return info.isDir() ? QStringLiteral("文件夹")
                                : QIdentityProxyModel::data(index, role);
        case 3:
            // The default QLocale, i.e. the program's locale, in its short date-and-time form.
            return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    // 1023 bytes gives "1023 字节". 5000 bytes is 4.88 after one division and is shown "4.9 KB".
    // 1048576 bytes reaches 1024 KB, is divided once more and shows "1.0 MB". The loop stops at
    // index 3, so anything larger stays in TB.
    static QString sizeText(qint64 bytes) {
        if (bytes < 1024)
            return QStringLiteral("%1 字节").arg(bytes);
        static const char* const units[] = {"KB", "MB", "GB", "TB"};
        double value = double(bytes) / 1024;
        int unit = 0;
        for (; value >= 1024 && unit < 3; ++unit)
            value /= 1024;
        return QLocale().toString(value, 'f', 1) + u' ' + QLatin1String(units[unit]);
    }
};

QString runFileDialog(QFileDialog::AcceptMode mode, const QString& caption, const QString& path,
                      const QString& filter, const QString& defaultSuffix) {
    QFileDialog dialog(parentWindow(), caption, path, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog); // the proxy needs Qt's own dialog
    // The dialog is the proxy's parent, so the proxy is destroyed with the stack dialog when this
    // function returns.
    dialog.setProxyModel(new ChineseFileList(&dialog));
    dialog.setAcceptMode(mode);
    // Opening accepts only a file that exists; saving accepts any name, new or existing.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // Qt wants the default suffix without its dot, so ".html" and "html" both become "html". Qt
    // adds it when the typed name has no suffix.
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix.startsWith('.') ? defaultSuffix.mid(1)
                                                              : defaultSuffix);
    // Cancel, Esc, a closed window or an empty selection all give an empty string, which stands
    // for no file chosen.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
} // namespace

void QtDialogs::message(Kind kind, const QString& caption, const QString& text) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Done and Hint share the information icon and Error gets the critical one; any other kind
    // shows no icon.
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
    // No is the default button, so Enter alone does not confirm.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::askText(const QString& caption, const QString& label) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parentWindow(), caption, label, QLineEdit::Normal, QString(), &ok);
    // ok is false only when the dialog was cancelled. An accepted empty entry comes back as an
    // empty string, not nullopt.
    return ok ? std::optional<QString>(text) : std::nullopt;
}

DialogHandler::Choice QtDialogs::confirmOrCancel(const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, displayText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parentWindow());
    // Unlike confirm, Yes is the default button here.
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

DialogHandler::Choice QtDialogs::confirmOrCancelNamed(const QString& caption, const QString& text,
                                                      const QString& yesText,
                                                      const QString& noText) {
    // Starts without standard buttons, so the three buttons added below are the only ones and
    // carry the caller's labels.
    QMessageBox box(QMessageBox::Question, caption, displayText(text), QMessageBox::NoButton,
                    parentWindow());
    QPushButton* yes = box.addButton(yesText, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noText, QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    // Fixed object names let the buttons be found by name.
    yes->setObjectName(QStringLiteral("btnChoiceYes"));
    no->setObjectName(QStringLiteral("btnChoiceNo"));
    cancel->setObjectName(QStringLiteral("btnChoiceCancel"));
    box.setDefaultButton(yes);
    // Esc and closing the window count as a click on 取消.
    box.setEscapeButton(cancel);
    box.exec();
    // The choice is read from clickedButton rather than from exec(), whose result is not a
    // standard button value when custom buttons are used.
    if (box.clickedButton() == yes)
        return Choice::Yes;
    if (box.clickedButton() == no)
        return Choice::No;
    return Choice::Cancel; // 取消, Esc or the window closed
}

namespace {
// A reason that may not stay empty: 确定 on an empty box keeps the dialog open, marks the box
// and shows the hint beneath it.
class RequiredTextDialog : public QDialog {
public:
    // The hint stays hidden until 确定 is pressed with nothing but spaces in the edit. The next edit
    // by the user hides it and removes the red border again.
    RequiredTextDialog(const QString& caption, const QString& label, const QString& emptyHint,
                       QWidget* parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("dlgRequiredText"));
        setWindowTitle(caption);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(label, this));
        edit_ = new QLineEdit(this);
        edit_->setObjectName(QStringLiteral("edtRequiredText"));
        edit_->setMinimumWidth(320);
        layout->addWidget(edit_);
        hint_ = new QLabel(emptyHint, this);
        hint_->setObjectName(QStringLiteral("lblRequiredHint"));
        hint_->setStyleSheet(QStringLiteral("color:#c0392b;"));
        hint_->hide();
        layout->addWidget(hint_);
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)
            ->setObjectName(QStringLiteral("btnRequiredOk"));
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("btnRequiredCancel"));
        layout->addWidget(buttons);
        // accept is virtual, so the button box reaches the override below, where the emptiness
        // check takes place.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // textEdited fires only on the user's typing, not on setText, so only the user's input
        // clears the mark.
        connect(edit_, &QLineEdit::textEdited, this, [this] { markEmpty(false); });
    }
    QString text() const { return edit_->text(); }

    void accept() override {
        // Text of spaces only counts as empty. The text handed back through text() is not trimmed.
        if (edit_->text().trimmed().isEmpty()) {
            markEmpty(true);
            edit_->setFocus();
            return;
        }
        QDialog::accept();
    }

private:
    void markEmpty(bool empty) {
        // The mark is kept as the dynamic property "missing" as well as shown by the border and
        // the hint.
        edit_->setProperty("missing", empty);
        edit_->setStyleSheet(empty ? QStringLiteral("border:2px solid #c0392b;") : QString());
        hint_->setVisible(empty);
    }

    QLineEdit* edit_;
    QLabel* hint_;
};
} // namespace

std::optional<QString> QtDialogs::askRequiredText(const QString& caption, const QString& label,
                                                  const QString& emptyHint) {
    RequiredTextDialog dialog(caption, label, emptyHint, parentWindow());
    // Cancel, Esc or closing gives nullopt. After an accept the text holds at least one character
    // that is not a space.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.text();
}

QString QtDialogs::openFileName(const QString& caption, const QString& dir, const QString& filter,
                                const QString& defaultSuffix) {
    // Both file calls go through runFileDialog; only the accept mode differs, and it also picks
    // the file mode.
    return runFileDialog(QFileDialog::AcceptOpen, caption, dir, filter, defaultSuffix);
}

QString QtDialogs::saveFileName(const QString& caption, const QString& proposedPath,
                                const QString& filter, const QString& defaultSuffix) {
    return runFileDialog(QFileDialog::AcceptSave, caption, proposedPath, filter, defaultSuffix);
}
