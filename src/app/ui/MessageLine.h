#pragma once
#include <QObject>

class QLabel;
class QTimer;

// The message line of editor screens: it rests at "提示:", shows a result such as
// "提示: 增加成功！", and a timer ticking once a second counts down from 5 and puts the line
// back to "提示:" at 0 (then starts from 5 again).
class MessageLine : public QObject {
    Q_OBJECT
public:
    MessageLine(QLabel* lblMsg, QTimer* tmrAutoHideMsg, QObject* parent = nullptr);
    void show(const QString& text, bool restartCountdown = true);
    void restartCountdown() { countdown_ = 5; }
    int countdown() const { return countdown_; }
    void tick(); // tmrAutoHideMsgTimer

    static QString rest() { return QStringLiteral("提示:"); }

private:
    QLabel* label_;
    int countdown_ = 5;
};
