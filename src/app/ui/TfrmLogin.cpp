/*
 * Runs the full-screen, frameless login dialog: a fixed-size picture panel is centred on a
 * background scaled to the window and holds the name box, the password field, the direct-login
 * choice and two picture buttons. Enter in either text field, or on the dialog itself, tries a
 * login, and Escape is swallowed. Whenever the typed name changes, the dialog is shown or a login
 * fails, RefreshWait reads that name's throttle state. ShowWait then disables the login button and
 * runs a one-second countdown until no wait is left. A successful login accepts the dialog; the
 * close button ends the program.
 */
#include "app/ui/TfrmLogin.h"

#include "app/Login.h"
#include "app/ui/AppIcons.h"
#include "app/ui/AppStyle.h"
#include "app/ui/PictureButton.h"
#include "maintenance/DatabaseMaintenance.h"
#include "storage/Clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmLogin"));
    setWindowTitle(QStringLiteral("登录"));
    // With no frame there is no title-bar close button, so "关闭" and a successful login are the
    // only ways out.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setStyleSheet(AppStyle::loginStyleSheet());

    imgBackground = new QLabel(this);
    imgBackground->setObjectName(QStringLiteral("imgBackground"));
    imgBackground->setScaledContents(true);

    spnlLoginUI = new QLabel(this);
    spnlLoginUI->setObjectName(QStringLiteral("spnlLoginUI"));
    // The panel's size is fixed, so the absolute positions given to its children below always land
    // on the same spots of its picture.
    spnlLoginUI->setFixedSize(kPanelWidth, kPanelHeight);
    spnlLoginUI->setPixmap(AppIcons::loginPanel(spnlLoginUI->size()));

    cbUserName = new QComboBox(spnlLoginUI);
    cbUserName->setObjectName(QStringLiteral("cbUserName"));
    cbUserName->setEditable(true);
    // Names typed into the box are never added to its list; the list holds only ValidUserNames.
    cbUserName->setInsertPolicy(QComboBox::NoInsert);
    cbUserName->setGeometry(130, 118, 280, 34);

    edtPWD = new QLineEdit(spnlLoginUI);
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    edtPWD->setToolTip(QStringLiteral("初始密码为空"));
    edtPWD->setPlaceholderText(QStringLiteral("初始密码为空"));
    edtPWD->setGeometry(130, 166, 280, 34);

    chkDirectLogin = new QCheckBox(spnlLoginUI);
    chkDirectLogin->setObjectName(QStringLiteral("chkDirectLogin"));
    chkDirectLogin->setGeometry(130, 213, 20, 24);
    // The tick box never takes keyboard focus, so Tab moves only between the name and the
    // password.
    chkDirectLogin->setFocusPolicy(Qt::NoFocus);

    lblDirectLoginTxt = new QLabel(QStringLiteral("下次直接进入系统"), spnlLoginUI);
    lblDirectLoginTxt->setObjectName(QStringLiteral("lblDirectLoginTxt"));
    lblDirectLoginTxt->setGeometry(152, 213, 200, 24);
    lblDirectLoginTxt->setCursor(Qt::PointingHandCursor);
    // The filter turns a left click on the text into a toggle of the tick box, since a QLabel has
    // no click signal.
    lblDirectLoginTxt->installEventFilter(this);

    imgLogin = new PictureButton(
        [](PictureButton::State state) { return AppIcons::loginButton(QSize(280, 42), state); },
        QSize(280, 42), spnlLoginUI);
    imgLogin->setObjectName(QStringLiteral("imgLogin"));
    imgLogin->setToolTip(QStringLiteral("登录"));
    imgLogin->move(130, 256);
    connect(imgLogin, &QAbstractButton::clicked, this, &TfrmLogin::imgLoginClick);

    imgExit = new PictureButton(
        [](PictureButton::State state) { return AppIcons::exitButton(26, state); }, QSize(26, 26),
        spnlLoginUI);
    imgExit->setObjectName(QStringLiteral("imgExit"));
    imgExit->setToolTip(QStringLiteral("关闭"));
    // This puts the button 10 pixels from the top right corner: 450 - 26 - 10 = 414 across, 10
    // down.
    imgExit->move(kPanelWidth - 26 - 10, 10);
    connect(imgExit, &QAbstractButton::clicked, this, &TfrmLogin::imgExitClick);

    // After five failed logins of a name: the wait, counting down, with "登录" disabled.
    lblWait = new QLabel(spnlLoginUI);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setGeometry(130, 300, 280, 22);
    lblWait->setAlignment(Qt::AlignCenter);
    lblWait->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    lblWait->hide();
    tmrWait = new QTimer(this);
    tmrWait->setObjectName(QStringLiteral("tmrWait"));
    tmrWait->setInterval(1000);
    connect(tmrWait, &QTimer::timeout, this, &TfrmLogin::tmrWaitTimer);
    // Each change of the typed name re-reads that name's throttle, so the wait shown always
    // belongs to the name in the box.
    connect(cbUserName, &QComboBox::currentTextChanged, this, &TfrmLogin::RefreshWait);

    edtPWD->installEventFilter(this);
    // Enter in either editor is caught here, before the editor can use it, and turned into a
    // login; other keys go on to the editor.
    cbUserName->lineEdit()->installEventFilter(this);
    setTabOrder(cbUserName, edtPWD);
    // FormCreate runs last because it fills the name list and sizes the window, which needs every
    // widget built above.
    FormCreate();
}

void TfrmLogin::FormCreate() {
    BindUserNames();
    chkDirectLogin->setChecked(false);
    // The window covers the whole screen from its top left corner.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    centrePanel();
}

void TfrmLogin::BindUserNames() {
    cbUserName->clear();
    cbUserName->addItems(ValidUserNames());
    if (cbUserName->count() > 0)
        cbUserName->setCurrentIndex(0);
}

void TfrmLogin::centrePanel() {
    imgBackground->setGeometry(rect());
    // The background picture is rebuilt only when the window's size differs from the picture's
    // size.
    if (imgBackground->pixmap().size() != size())
        imgBackground->setPixmap(AppIcons::loginBackground(size()));
    // For example, on a 1920×1080 screen the panel's top left corner lands at ((1920-450)/2,
    // (1080-330)/2) = (735, 375).
    spnlLoginUI->move((width() - spnlLoginUI->width()) / 2, (height() - spnlLoginUI->height()) / 2);
}

void TfrmLogin::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    centrePanel();
}

void TfrmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TfrmLogin::FormShow() {
    edtPWD->clear(); // shown again to switch user: the last password is not offered
    edtPWD->setFocus();
    RefreshWait();
}

int TfrmLogin::secondsToWait() const {
    // This works from the cached throttle_ and the current clock, so the countdown ticks never
    // read the stored state again; only RefreshWait does.
    return LoginThrottle::SecondsToWait(throttle_, Clock::now());
}

void TfrmLogin::RefreshWait() {
    throttle_ = LoginThrottle::ReadState(cbUserName->currentText());
    ShowWait();
}

void TfrmLogin::tmrWaitTimer() {
    ShowWait();
}

void TfrmLogin::ShowWait() {
    const int seconds = secondsToWait();
    imgLogin->setEnabled(seconds == 0);
    lblWait->setVisible(seconds > 0);
    lblWait->setText(seconds > 0 ? LoginThrottle::WaitText(seconds) : QString());
    // The timer is started only when it is not running, so repeated refreshes do not shift its
    // one-second rhythm; it stops as soon as the wait reaches 0.
    if (seconds > 0 && !tmrWait->isActive())
        tmrWait->start();
    else if (seconds == 0)
        tmrWait->stop();
}

bool TfrmLogin::FormKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        imgLoginClick();
        return true;
    }
    return false;
}

void TfrmLogin::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(event->key()))
        return;
    if (event->key() == Qt::Key_Escape)
        return; // the window is left only by logging in or by "关闭"
    QDialog::keyPressEvent(event);
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* event) {
    // The cast is valid because the event type was checked first. Returning the FormKeyDown result
    // lets every key except Enter reach the editor.
    if (event->type() == QEvent::KeyPress &&
        (watched == edtPWD || watched == cbUserName->lineEdit()))
        return FormKeyDown(static_cast<QKeyEvent*>(event)->key());
    if (watched == lblDirectLoginTxt && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        lblDirectLoginTxtClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLogin::lblDirectLoginTxtClick() {
    chkDirectLogin->setChecked(!chkDirectLogin->isChecked());
}

bool TfrmLogin::DoLogin() {
    const LoginOutcome outcome =
        ::DoLogin(cbUserName->currentText(), edtPWD->text(), chkDirectLogin->isChecked());
    if (!outcome.ok) {
        edtPWD->clear();
        edtPWD->setFocus();
        // Reading the throttle again at once shows any wait this failure has just started.
        RefreshWait();
    }
    return outcome.ok;
}

void TfrmLogin::imgLoginClick() {
    // The dialog is accepted only on success; on failure DoLogin has already reset the fields and
    // the window stays open.
    if (DoLogin())
        accept();
}

void TfrmLogin::imgExitClick() {
    EndProgram();
}
