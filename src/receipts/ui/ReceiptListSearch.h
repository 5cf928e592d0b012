#pragma once
#include <QLineEdit>

class QTimer;

// The receipt list's search box: the list is searched a moment after the clerk stops typing
// (never once per key on a large table), at once on Enter; Esc empties the box. While an input
// method is composing, nothing is searched until its text is committed.
class ReceiptListSearch : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kPauseMs = 300;

    explicit ReceiptListSearch(QWidget* parent = nullptr);

    QString searched() const { return searched_; } // the text the list was last searched by

signals:
    void searchRequested(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void searchNow();

    QTimer* pause_ = nullptr;
    QString searched_;
};
