#include "receipts/ui/TfrmPrintSetting.h"

#include "app/ScreenKinds.h"
#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/PrintSetting.h"
#include "receipts/ReceiptPrinting.h"
#include "storage/AppPaths.h"
#include "storage/Dialogs.h"
#include "storage/FieldLengths.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

REGISTER_SCREEN(ScreenKind::PrintSetting, TfrmPrintSetting)

namespace {
const QString kDefaultTitle = QStringLiteral("收 款 收 据");
const QString kDefaultRightRemark = QStringLiteral("①存根(白)  ②客户(红)  ③财务(黄)");
const QString kDefaultBottomRemark =
    QStringLiteral("欢迎您选择蓝杉教育培训学校，祝您学习进步！\r\n"
                   "(下方备注可通过按钮[打印收据]->[打印设置]窗口进行设置)");
const QString kPictureFilter =
    QStringLiteral("jpg (*.jpg *.jpeg *.JPG *.JPEG);;png (*.png *.PNG);;bmp (*.bmp *.BMP)");

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}
} // namespace

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("单击选择图片"));
    setStyleSheet(QStringLiteral("background:#ffffff;"));
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

TfrmPrintSetting::TfrmPrintSetting(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmPrintSetting"));
    setWindowTitle(ScreenCaption(ScreenKind::PrintSetting));

    auto* group = new QGroupBox(QStringLiteral("模板设置"), this);
    group->setObjectName(QStringLiteral("gbTemplateSetting"));

    auto pictureRow = [&](const QString& name, QLineEdit*& edit, QToolButton*& select,
                          const QString& selectName) {
        auto* row = new QWidget(group);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        edit = new QLineEdit(row);
        edit->setObjectName(name);
        edit->setMaxLength(FieldLength::PicturePath);
        select = new QToolButton(row);
        select->setObjectName(selectName);
        select->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        select->setToolTip(QStringLiteral("选择图片"));
        select->setCursor(Qt::PointingHandCursor);
        layout->addWidget(edit, 1);
        layout->addWidget(select);
        return row;
    };
    QWidget* logoRow = pictureRow(QStringLiteral("edtLogo"), edtLogo_, imgSelectLogo_,
                                  QStringLiteral("imgSelectLogo"));
    QWidget* qrRow = pictureRow(QStringLiteral("edtQRCode"), edtQRCode_, imgSelectQRCode_,
                                QStringLiteral("imgSelectQRCode"));
    edtRecepitTitle_ = new QLineEdit(kDefaultTitle, group);
    edtRecepitTitle_->setObjectName(QStringLiteral("edtRecepitTitle"));
    edtRightRemark_ = new QLineEdit(kDefaultRightRemark, group);
    edtRightRemark_->setObjectName(QStringLiteral("edtRightRemark"));
    for (QLineEdit* edit : {edtRecepitTitle_, edtRightRemark_})
        edit->setMaxLength(FieldLength::Text);
    mmBottomRemark_ = new QPlainTextEdit(group);
    mmBottomRemark_->setObjectName(QStringLiteral("mmBottomRemark"));
    mmBottomRemark_->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmBottomRemark_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmBottomRemark_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmBottomRemark_->setPlainText(
        QString(kDefaultBottomRemark).replace(QLatin1String("\r\n"), "\n"));
    mmBottomRemark_->setMinimumHeight(110);
    auto* note = new QLabel(QStringLiteral("[如地址、电话等显示于收据最下方]"), group);
    note->setObjectName(QStringLiteral("lblBottomRemarkNote"));
    note->setStyleSheet(QStringLiteral("color:#6b7480;"));

    imgLogo_ = new PictureBox(group);
    imgLogo_->setObjectName(QStringLiteral("imgLogo"));
    imgLogo_->setFixedSize(240, 80);
    imgQRCode_ = new PictureBox(group);
    imgQRCode_->setObjectName(QStringLiteral("imgQRCode"));
    imgQRCode_->setFixedSize(110, 110);

    auto* form = new QGridLayout();
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(10);
    form->addWidget(caption(QStringLiteral("LOGO:"), group), 0, 0);
    form->addWidget(logoRow, 0, 1);
    form->addWidget(caption(QStringLiteral("二维码:"), group), 1, 0);
    form->addWidget(qrRow, 1, 1);
    form->addWidget(caption(QStringLiteral("收据标题:"), group), 2, 0);
    form->addWidget(edtRecepitTitle_, 2, 1);
    form->addWidget(caption(QStringLiteral("右侧备注:"), group), 3, 0);
    form->addWidget(edtRightRemark_, 3, 1);
    auto* bottomCaption = caption(QStringLiteral("下方备注:"), group);
    bottomCaption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    form->addWidget(bottomCaption, 4, 0);
    form->addWidget(mmBottomRemark_, 4, 1);
    form->addWidget(note, 5, 1);
    form->setColumnStretch(1, 1);

    auto* previews = new QGridLayout();
    previews->setHorizontalSpacing(8);
    previews->setVerticalSpacing(14);
    auto* logoCaption = caption(QStringLiteral("LOGO\n预览图:"), group);
    auto* qrCaption = caption(QStringLiteral("二维码\n预览图:"), group);
    logoCaption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    qrCaption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    previews->addWidget(logoCaption, 0, 0);
    previews->addWidget(imgLogo_, 0, 1, Qt::AlignLeft | Qt::AlignTop);
    previews->addWidget(qrCaption, 1, 0);
    previews->addWidget(imgQRCode_, 1, 1, Qt::AlignLeft | Qt::AlignTop);
    previews->setRowStretch(2, 1);

    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(16, 18, 16, 16);
    groupLayout->setSpacing(28);
    groupLayout->addLayout(form, 3);
    groupLayout->addLayout(previews, 2);

    btnSave_ = new QPushButton(QStringLiteral("保存"), this);
    btnSave_->setObjectName(QStringLiteral("btnSave"));
    btnSave_->setDefault(true);
    btnSave_->setMinimumWidth(110);
    lblMsg_ = new QLabel(this);
    lblMsg_->setObjectName(QStringLiteral("lblMsg"));
    tmrAutoHideMsg_ = new QTimer(this);
    tmrAutoHideMsg_->setObjectName(QStringLiteral("tmrAutoHideMsg"));
    message_ = new MessageLine(lblMsg_, tmrAutoHideMsg_, this);

    auto* bottom = new QHBoxLayout();
    bottom->addWidget(btnSave_);
    bottom->addSpacing(16);
    bottom->addWidget(lblMsg_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(group);
    layout->addLayout(bottom);
    layout->addStretch(1);

    connect(imgLogo_, &PictureBox::clicked, this, &TfrmPrintSetting::imgSelectLogoClick);
    connect(imgSelectLogo_, &QToolButton::clicked, this, &TfrmPrintSetting::imgSelectLogoClick);
    connect(imgQRCode_, &PictureBox::clicked, this, &TfrmPrintSetting::imgSelectQRCodeClick);
    connect(imgSelectQRCode_, &QToolButton::clicked, this, &TfrmPrintSetting::imgSelectQRCodeClick);
    connect(btnSave_, &QPushButton::clicked, this, &TfrmPrintSetting::btnSaveClick);
    // Enter saves, except inside the multi-line box.
    for (QLineEdit* edit : {edtLogo_, edtQRCode_, edtRecepitTitle_, edtRightRemark_})
        connect(edit, &QLineEdit::returnPressed, this, &TfrmPrintSetting::btnSaveClick);
}

void TfrmPrintSetting::FormShow() {
    loadSettings();
}

void TfrmPrintSetting::loadSettings() {
    const std::optional<PrintSettingRow> row = LoadPrintSetting();
    if (!row)
        return; // the controls keep what they show
    logoPath_ = row->logo;
    qrCodePath_ = row->qrCode;
    showPicture(logoPath_, edtLogo_, imgLogo_);
    showPicture(qrCodePath_, edtQRCode_, imgQRCode_);
    edtRecepitTitle_->setText(row->receiptTitle);
    edtRightRemark_->setText(row->rightRemark);
    mmBottomRemark_->clear();
    mmBottomRemark_->setPlainText(QString(row->bottomRemark).replace(QLatin1String("\r\n"), "\n"));
}

void TfrmPrintSetting::showPicture(const QString& path, QLineEdit* edit, PictureBox* preview) {
    edit->setText(path);
    if (path.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return; // the preview keeps what it showed
    const QImage image = LoadPictureFile(path);
    if (image.isNull()) {
        ShowErrorBox(QStringLiteral("无法读取图片文件：%1").arg(path));
        return;
    }
    preview->setPixmap(QPixmap::fromImage(image));
}

void TfrmPrintSetting::selectPicture(QString& currentPath, QLineEdit* edit, PictureBox* preview) {
    QString folder = QFileInfo(currentPath).absolutePath();
    if (currentPath.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir(AppPaths::dataDir()).filePath(QStringLiteral("Image"));
    const QString chosen = Dialogs::handler()->openFileName(QStringLiteral("选择 Logo 图片"),
                                                            folder, kPictureFilter, QString());
    // The path is kept as chosen: the statement quotes it, so a quote in it is harmless.
    if (!chosen.isEmpty())
        currentPath = QFileInfo(chosen).absoluteFilePath();
    if (!currentPath.trimmed().isEmpty())
        showPicture(currentPath, edit, preview);
}

void TfrmPrintSetting::imgSelectLogoClick() {
    selectPicture(logoPath_, edtLogo_, imgLogo_);
}

void TfrmPrintSetting::imgSelectQRCodeClick() {
    selectPicture(qrCodePath_, edtQRCode_, imgQRCode_);
}

void TfrmPrintSetting::btnSaveClick() {
    if (!tmrAutoHideMsg_->isActive())
        tmrAutoHideMsg_->start();
    PrintSettingRow row;
    row.logo = TrimBlanks(edtLogo_->text());
    row.qrCode = TrimBlanks(edtQRCode_->text());
    row.receiptTitle = TrimBlanks(edtRecepitTitle_->text());
    row.rightRemark = TrimBlanks(edtRightRemark_->text());
    // The memo's lines are kept with CR LF, as the remark is printed and stored.
    row.bottomRemark =
        TrimBlanks(mmBottomRemark_->toPlainText().replace(u'\n', QStringLiteral("\r\n")));
    const bool saved = SavePrintSetting(row);
    message_->show(saved ? QStringLiteral("提示: 保存成功！") : QStringLiteral("提示: 保存失败！"),
                   false);
    logoPath_ = row.logo;
    qrCodePath_ = row.qrCode;
}

void TfrmPrintSetting::tmrAutoHideMsgTimer() {
    message_->tick();
}
