#pragma once
#include "app/LoginThrottle.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class PictureButton;
class QTimer;

// The full-screen login window: user name, password, the "下次直接进入系统" choice, and the
// picture buttons "登录" and "关闭". Shown modally once at start unless DirectLogin is on.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* parent = nullptr);

    // Checks the typed name and password; on failure the password field is emptied and takes
    // the focus, and the window stays open.
    bool DoLogin();

    // The wait the typed name still has before its next try (0: none), as the window shows it.
    int secondsToWait() const;
    // Re-reads the typed name's failed logins, then shows the wait.
    void RefreshWait();
    // One tick of the countdown: the wait shown again from the clock.
    void tmrWaitTimer();

    static constexpr int kPanelWidth = 450;
    static constexpr int kPanelHeight = 330;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    bool FormKeyDown(int key); // true when the key was used
    void imgLoginClick();
    void imgExitClick();
    void lblDirectLoginTxtClick();
    void BindUserNames();
    void centrePanel();
    void ShowWait();

    QLabel* imgBackground = nullptr;
    QLabel* spnlLoginUI = nullptr;
    QComboBox* cbUserName = nullptr;
    QLineEdit* edtPWD = nullptr;
    QCheckBox* chkDirectLogin = nullptr;
    QLabel* lblDirectLoginTxt = nullptr;
    PictureButton* imgLogin = nullptr;
    PictureButton* imgExit = nullptr;
    QLabel* lblWait = nullptr;
    QTimer* tmrWait = nullptr;
    LoginThrottle::State throttle_;
};
