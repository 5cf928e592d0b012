#pragma once
#include "app/ui/ScreenBase.h"

#include <QLabel>

class MessageLine;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QToolButton;

// A picture box that stretches its picture and reports clicks.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    bool hasPicture() const { return !pixmap().isNull(); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// 打印设置: the logo and QR-code pictures (kept as file paths), the receipt title and the two
// remarks of every printed receipt, in tb_PrintSetting row id 1.
class TfrmPrintSetting : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmPrintSetting(QWidget* parent = nullptr);

    QString currentLogoPath() const { return logoPath_; }
    QString currentQRCodePath() const { return qrCodePath_; }

    void imgSelectLogoClick();
    void imgSelectQRCodeClick();
    void btnSaveClick();
    void tmrAutoHideMsgTimer();

protected:
    void FormShow() override;

private:
    void loadSettings();
    // Shows a path in its box and, when the file exists, its picture in the preview.
    void showPicture(const QString& path, QLineEdit* edit, PictureBox* preview);
    void selectPicture(QString& currentPath, QLineEdit* edit, PictureBox* preview);

    PictureBox* imgLogo_;
    PictureBox* imgQRCode_;
    QLineEdit* edtLogo_;
    QLineEdit* edtQRCode_;
    QToolButton* imgSelectLogo_;
    QToolButton* imgSelectQRCode_;
    QLineEdit* edtRecepitTitle_;
    QLineEdit* edtRightRemark_;
    QPlainTextEdit* mmBottomRemark_;
    QLabel* lblMsg_;
    QPushButton* btnSave_;
    QTimer* tmrAutoHideMsg_;
    MessageLine* message_;
    QString logoPath_;
    QString qrCodePath_;
};
