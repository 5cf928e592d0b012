/*
 * A receipt search box that debounces typing. Each text change restarts a single-shot timer of
 * kPauseMs. Its timeout, Enter, and Esc on a non-empty box all call searchNow, which emits
 * searchRequested only when the trimmed text differs from the last text searched.
 */
#include "receipts/ui/ReceiptListSearch.h"

#include "storage/FieldLengths.h"

#include <QKeyEvent>
#include <QTimer>

ReceiptListSearch::ReceiptListSearch(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("edtListSearch"));
    setPlaceholderText(QStringLiteral("按收据编号、学生编号或姓名查找"));
    setToolTip(QStringLiteral("收据编号、学生编号: 以输入的文字开头；学生姓名: 包含输入的文字\n"
                              "Enter: 立即查找　Esc: 清空，显示全部"));
    setClearButtonEnabled(true);
    setMaxLength(FieldLength::Text);
    setMinimumWidth(260);
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(kPauseMs);
    connect(pause_, &QTimer::timeout, this, &ReceiptListSearch::searchNow);
    // qOverload selects the argument-free start(), so every change restarts the full interval set
    // above instead of passing the text as a time.
    connect(this, &QLineEdit::textChanged, pause_, qOverload<>(&QTimer::start));
}

void ReceiptListSearch::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        searchNow();
        return;
    }
    // Esc on an already empty box falls through to QLineEdit, so it searches nothing.
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        searchNow();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The same text again (a pause after typing back what was there) reads nothing.
void ReceiptListSearch::searchNow() {
    // Stopped first so a pause still running after Enter cannot fire a second search. searched_
    // starts empty, so an empty box at the start emits nothing.
    pause_->stop();
    const QString wanted = text().trimmed();
    if (wanted == searched_)
        return;
    searched_ = wanted;
    emit searchRequested(wanted);
}
