/*
 * Builds the print setting screen, which has two independent parts. The first is the receipt
 * template form: logo and QR code picture paths with previews, title, right remark and bottom
 * remark. FormShow fills it from LoadPrintSetting, and btnSaveClick writes it back through
 * SavePrintSetting. The second is the offset group, which reads and writes report::PrinterOffset
 * for each printer name and has its own save button. Both picture rows share selectPicture and
 * showPicture, which keep logoPath_ and qrCodePath_ in step with the edits. Status texts go
 * through message_, and each save starts the auto-hide timer first if it is not running.
 */
#include "receipts/ui/TfrmPrintSetting.h"

#include "app/ScreenKinds.h"
#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/PrintSetting.h"
#include "receipts/ReceiptPrinting.h"
#include "report/PrinterOffset.h"
#include "report/ReportRenderer.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/AppPaths.h"
#include "storage/Dialogs.h"
#include "storage/FieldLengths.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

REGISTER_SCREEN(ScreenKind::PrintSetting, TfrmPrintSetting)

namespace {
// These defaults stay in the controls until loadSettings gets a stored row; when no row loads,
// they remain.
const QString kDefaultTitle = QStringLiteral("收 款 收 据");
const QString kDefaultRightRemark = QStringLiteral("①存根(白)  ②客户(红)  ③财务(黄)");
// Uses CR LF line breaks, the form btnSaveClick stores; the constructor turns them into LF before
// showing them.
const QString kDefaultBottomRemark =
    QStringLiteral("欢迎您选择蓝杉教育培训学校，祝您学习进步！\r\n"
                   "(下方备注可通过按钮[打印收据]->[打印设置]窗口进行设置)");
// Each filter pairs a label with its patterns; both letter cases are listed so that file systems
// which tell case apart still match.
const QString kPictureFilter =
    QStringLiteral("jpg (*.jpg *.jpeg *.JPG *.JPEG);;png (*.png *.PNG);;bmp (*.bmp *.BMP)");

// Labels for the form's left column are right-aligned and vertically centred; the captions of
// multi-line fields are reset to top alignment by their callers.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}
} // namespace

// Scaled contents stretch any picture to the box's fixed size, so the aspect ratio is not kept
// (the logo box is 240×80, the QR box 110×110).
PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    setFrameShape(QFrame::StyledPanel);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("单击选择图片"));
    setStyleSheet(QStringLiteral("background:#ffffff;"));
}

// Only a left press emits clicked; every press still goes on to QLabel's own handling.
void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

// Builds both groups and wires the picture boxes and their folder buttons to the same handlers, so
// clicking the preview or the button opens the same picker.
TfrmPrintSetting::TfrmPrintSetting(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmPrintSetting"));
    setWindowTitle(ScreenCaption(ScreenKind::PrintSetting));

    auto* group = new QGroupBox(QStringLiteral("模板设置"), this);
    group->setObjectName(QStringLiteral("gbTemplateSetting"));

    // Sets the caller's edit and button pointers through the reference parameters, so the members
    // exist once the row widget is returned for the grid.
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
    // Without wrapping, each shown line is one stored remark line; both scrollbars stay visible
    // for long or many lines.
    mmBottomRemark_->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmBottomRemark_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmBottomRemark_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // QPlainTextEdit works with LF line breaks; replacing CR LF keeps stray CR characters out of
    // the editor.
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
    // Only the field column stretches, so the captions keep their width while the edits take the
    // extra space.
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
    // The form and the previews share the group's width at a ratio of 3 to 2.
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
    // The message line is given both the label and the timer; tmrAutoHideMsgTimer forwards each
    // tick to it.
    message_ = new MessageLine(lblMsg_, tmrAutoHideMsg_, this);

    auto* bottom = new QHBoxLayout();
    bottom->addWidget(btnSave_);
    bottom->addSpacing(16);
    bottom->addWidget(lblMsg_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(group);
    layout->addLayout(bottom);
    layout->addSpacing(12);
    layout->addWidget(buildOffsetGroup()); // its own save button: per desk, not in the database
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

// Every spin box shares one range, precision and step; the printer combo is filled before its
// change signal is connected.
QWidget* TfrmPrintSetting::buildOffsetGroup() {
    auto* group = new QGroupBox(QStringLiteral("打印位置校准"), this);
    group->setObjectName(QStringLiteral("grpOffset"));
    cbPrinter_ = new QComboBox(group);
    cbPrinter_->setObjectName(QStringLiteral("cbPrinter"));
    cbPrinter_->setMinimumWidth(220);
    auto spin = [group](const QString& name) {
        auto* box = new QDoubleSpinBox(group);
        box->setObjectName(name);
        // The offset is limited to ±report::kMaxPrinterOffsetMm, in steps of 0.5 mm with one
        // decimal shown.
        box->setRange(-report::kMaxPrinterOffsetMm, report::kMaxPrinterOffsetMm);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setSuffix(QStringLiteral(" 毫米"));
        return box;
    };
    edtOffsetX_ = spin(QStringLiteral("edtOffsetX"));
    edtOffsetY_ = spin(QStringLiteral("edtOffsetY"));
    btnSaveOffset_ = new QPushButton(QStringLiteral("保存偏移"), group);
    btnSaveOffset_->setObjectName(QStringLiteral("btnSaveOffset"));
    btnPrintCalibration_ = new QPushButton(QStringLiteral("打印校准页"), group);
    btnPrintCalibration_->setObjectName(QStringLiteral("btnPrintCalibration"));
    auto* note = new QLabel(QStringLiteral("[收据纸放偏时，按打印机分别设置：向右、向下为正。"
                                           "先打印校准页，量出红色十字偏离标注位置多少毫米]"),
                            group);
    note->setWordWrap(true);
    auto* row = new QGridLayout(group);
    row->setContentsMargins(16, 18, 16, 12);
    row->setHorizontalSpacing(10);
    row->addWidget(caption(QStringLiteral("打印机:"), group), 0, 0);
    row->addWidget(cbPrinter_, 0, 1);
    row->addWidget(caption(QStringLiteral("向右偏移:"), group), 0, 2);
    row->addWidget(edtOffsetX_, 0, 3);
    row->addWidget(caption(QStringLiteral("向下偏移:"), group), 0, 4);
    row->addWidget(edtOffsetY_, 0, 5);
    row->addWidget(btnSaveOffset_, 0, 6);
    row->addWidget(btnPrintCalibration_, 0, 7);
    row->setColumnStretch(8, 1);
    row->addWidget(note, 1, 1, 1, 8);
    // Filling happens before the connect below, so clearing and refilling the combo here triggers
    // no cbPrinterChange through the signal.
    fillPrinters();
    connect(cbPrinter_, &QComboBox::currentIndexChanged, this, &TfrmPrintSetting::cbPrinterChange);
    connect(btnSaveOffset_, &QPushButton::clicked, this, &TfrmPrintSetting::btnSaveOffsetClick);
    connect(btnPrintCalibration_, &QPushButton::clicked, this,
            &TfrmPrintSetting::btnPrintCalibrationClick);
    return group;
}

// The system's printers, the default one chosen, then PDF output.
void TfrmPrintSetting::fillPrinters() {
    cbPrinter_->clear();
    cbPrinter_->addItems(QPrinterInfo::availablePrinterNames());
    cbPrinter_->addItem(report::kPdfOutputName);
    // findText gives -1 when the default printer name is not listed, and qMax then picks index 0.
    // For example, with printers A and B and default B the index is 1; with no printers the list
    // holds only the PDF entry, which becomes index 0.
    const int defaultIndex = cbPrinter_->findText(QPrinterInfo::defaultPrinterName());
    cbPrinter_->setCurrentIndex(qMax(0, defaultIndex));
    // Called directly, because the signal is not connected yet on the first fill.
    cbPrinterChange();
}

void TfrmPrintSetting::cbPrinterChange() {
    // The offset is looked up by the combo's text, so the PDF entry has an offset of its own,
    // which the PDF branch of the calibration print uses.
    const QPointF offset = report::PrinterOffset(cbPrinter_->currentText());
    edtOffsetX_->setValue(offset.x());
    edtOffsetY_->setValue(offset.y());
}

void TfrmPrintSetting::btnSaveOffsetClick() {
    // A timer that is already running is left alone rather than restarted.
    if (!tmrAutoHideMsg_->isActive())
        tmrAutoHideMsg_->start();
    const bool saved = report::SetPrinterOffset(
        cbPrinter_->currentText(), QPointF(edtOffsetX_->value(), edtOffsetY_->value()));
    message_->show(saved ? QStringLiteral("提示: 打印偏移保存成功！")
                         : QStringLiteral("提示: 打印偏移保存失败！"),
                   false);
}

// Saves the offset shown, then prints the calibration page with it on the chosen printer (or
// into a PDF file the clerk names).
void TfrmPrintSetting::btnPrintCalibrationClick() {
    // Stores the spin boxes' values first, so the page prints with what is shown; printing goes on
    // even when that save reports failure.
    btnSaveOffsetClick();
    report::ReportDocument document;
    // A one-page document: the calibration template with empty report data.
    document.append(std::make_shared<report::ReportTemplate>(report::CalibrationTemplate()),
                    report::ReportData());
    const QString printer = cbPrinter_->currentText();
    QString error;
    bool done = false;
    // For PDF output the clerk names a file, starting in the documents folder; cancelling returns
    // with nothing printed, although the offset was already saved above.
    if (printer == report::kPdfOutputName) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString file = Dialogs::handler()->saveFileName(
            QStringLiteral("保存校准页"), QDir(folder).filePath(QStringLiteral("打印校准页.pdf")),
            QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("pdf"));
        if (file.isEmpty())
            return;
        // Here the PDF entry's stored offset is passed to the renderer explicitly.
        done = report::RenderToPdf(document, file, &error, report::PrinterOffset(printer));
    } else {
        done =
            report::PrintReportDocumentOn(document, printer, QStringLiteral("打印校准页"), &error);
    }
    // The error text is whatever the render or print call filled in.
    if (!done)
        ShowErrorBox(QStringLiteral("打印校准页失败：%1").arg(error));
    else
        message_->show(QStringLiteral("提示: 校准页已打印。"), false);
}

void TfrmPrintSetting::FormShow() {
    loadSettings();
}

void TfrmPrintSetting::loadSettings() {
    const std::optional<PrintSettingRow> row = LoadPrintSetting();
    if (!row)
        return; // the controls keep what they show
    // The paths are kept in members so the next picture selection starts from the stored file's
    // folder.
    logoPath_ = row->logo;
    qrCodePath_ = row->qrCode;
    showPicture(logoPath_, edtLogo_, imgLogo_);
    showPicture(qrCodePath_, edtQRCode_, imgQRCode_);
    edtRecepitTitle_->setText(row->receiptTitle);
    edtRightRemark_->setText(row->rightRemark);
    mmBottomRemark_->clear();
    mmBottomRemark_->setPlainText(QString(row->bottomRemark).replace(QLatin1String("\r\n"), "\n"));
}

// The edit always takes the path, but the preview changes only for an existing file that loads as
// an image; an unreadable file brings up an error box instead.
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

// The picker opens in the current picture's folder; with an empty path, or a folder that no longer
// exists, it opens in the data directory's Image folder instead.
void TfrmPrintSetting::selectPicture(QString& currentPath, QLineEdit* edit, PictureBox* preview) {
    QString folder = QFileInfo(currentPath).absolutePath();
    if (currentPath.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir(AppPaths::dataDir()).filePath(QStringLiteral("Image"));
    const QString chosen = Dialogs::handler()->openFileName(QStringLiteral("选择 Logo 图片"),
                                                            folder, kPictureFilter, QString());
    // The path is kept as chosen: the statement quotes it, so a quote in it is harmless.
    if (!chosen.isEmpty())
        currentPath = QFileInfo(chosen).absoluteFilePath();
    // This also runs after a cancelled dialog, so a non-empty current path is shown and loaded
    // again.
    if (!currentPath.trimmed().isEmpty())
        showPicture(currentPath, edit, preview);
}

void TfrmPrintSetting::imgSelectLogoClick() {
    selectPicture(logoPath_, edtLogo_, imgLogo_);
}

void TfrmPrintSetting::imgSelectQRCodeClick() {
    selectPicture(qrCodePath_, edtQRCode_, imgQRCode_);
}

// Every field is trimmed before it is stored; the result message reports whether SavePrintSetting
// succeeded.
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
    // The path members follow the trimmed values whether or not the save succeeded, so the next
    // picture selection starts from them.
    logoPath_ = row.logo;
    qrCodePath_ = row.qrCode;
}

// All auto-hide handling of the message lives in MessageLine; this only passes the timer's tick
// on.
void TfrmPrintSetting::tmrAutoHideMsgTimer() {
    message_->tick();
}
