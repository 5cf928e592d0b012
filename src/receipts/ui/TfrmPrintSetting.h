#pragma once
#include "app/ui/ScreenBase.h"

#include <QLabel>

class MessageLine;
class QComboBox;
class QDoubleSpinBox;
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
// remarks of every printed receipt, in tb_PrintSetting row id 1. Below them the printer offset:
// per printer (PDF output counts as one) millimetres to move the print right and down, kept in
// Config.ini, and a calibration page to measure it.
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
    void cbPrinterChange();
    void btnSaveOffsetClick();
    void btnPrintCalibrationClick();

protected:
    void FormShow() override;

private:
    void loadSettings();
    // Shows a path in its box and, when the file exists, its picture in the preview.
    void showPicture(const QString& path, QLineEdit* edit, PictureBox* preview);
    void selectPicture(QString& currentPath, QLineEdit* edit, PictureBox* preview);
    QWidget* buildOffsetGroup();
    void fillPrinters();

    PictureBox* imgLogo_;
    PictureBox* imgQRCode_;
    QLineEdit* edtLogo_;
    QLineEdit* edtQRCode_;
    QToolButton* imgSelectLogo_;
    QToolButton* imgSelectQRCode_;
    QLineEdit* edtRecepitTitle_;
    QLineEdit* edtRightRemark_;
    QPlainTextEdit* mmBottomRemark_;
    QComboBox* cbPrinter_;
    QDoubleSpinBox* edtOffsetX_;
    QDoubleSpinBox* edtOffsetY_;
    QPushButton* btnSaveOffset_;
    QPushButton* btnPrintCalibration_;
    QLabel* lblMsg_;
    QPushButton* btnSave_;
    QTimer* tmrAutoHideMsg_;
    MessageLine* message_;
    QString logoPath_;
    QString qrCodePath_;
};
