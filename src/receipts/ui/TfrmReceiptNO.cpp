#include "receipts/ui/TfrmReceiptNO.h"

#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/ReceiptNumber.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
template <typename T> T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}
} // namespace

TfrmReceiptNO::TfrmReceiptNO(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmReceiptNO"));
    setWindowTitle(QStringLiteral("收据编号"));

    auto* panel = named(new QWidget(this), "pnlRule");
    lbl1_ = named(new QLabel(QStringLiteral("注意: 收据编号不允许出现重复！"), panel), "lbl1");
    lbl1_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    chkNOPreCustom_ = named(new QCheckBox(QStringLiteral("自定义前缀:"), panel), "chkNOPreCustom");
    chkNOPreCustom_->setChecked(true);
    edtNOPreCustom_ = named(new QLineEdit(QStringLiteral("A"), panel), "edtNOPreCustom");
    chkNOPreDate_ = named(new QCheckBox(QStringLiteral("加日期前缀:"), panel), "chkNOPreDate");
    edtNOPreDate_ = named(new QLineEdit(QStringLiteral("A"), panel), "edtNOPreDate");
    edtNOPreDate_->setReadOnly(true);
    edtBeginNum_ = named(new QLineEdit(QStringLiteral("0000001"), panel), "edtBeginNum");
    // Typed or pasted characters other than the digits 0 to 9 are dropped.
    edtBeginNum_->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), edtBeginNum_));
    lblPreview_ = named(new QLabel(QStringLiteral("A0000001"), panel), "lblPreview");
    lblPreview_->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: 16px; color: #0050a0;"));
    lblPreview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblMsg_ = named(new QLabel(panel), "lblMsg");
    btnSave_ = named(new QPushButton(QStringLiteral("保存"), panel), "btnSave");
    tmrAutoHideMsg_ = named(new QTimer(this), "tmrAutoHideMsg");
    msg_ = new MessageLine(lblMsg_, tmrAutoHideMsg_, this);

    for (QLineEdit* edit : {edtNOPreCustom_, edtNOPreDate_, edtBeginNum_})
        edit->setMinimumWidth(180);

    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(lbl1_, 0, 0, 1, 2);
    grid->addWidget(chkNOPreCustom_, 1, 0, Qt::AlignRight);
    grid->addWidget(edtNOPreCustom_, 1, 1);
    grid->addWidget(chkNOPreDate_, 2, 0, Qt::AlignRight);
    grid->addWidget(edtNOPreDate_, 2, 1);
    grid->addWidget(captionLabel(QStringLiteral("自定义起始数:"), panel), 3, 0);
    grid->addWidget(edtBeginNum_, 3, 1);
    grid->addWidget(captionLabel(QStringLiteral("最终编号预览:"), panel), 4, 0);
    grid->addWidget(lblPreview_, 4, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblMsg_, 1);
    bottom->addWidget(btnSave_);
    grid->addLayout(bottom, 5, 0, 1, 2);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->addWidget(panel, 0, Qt::AlignLeft | Qt::AlignTop);
    outer->addStretch(1);

    connect(chkNOPreCustom_, &QCheckBox::toggled, this, &TfrmReceiptNO::UpdatePreview);
    connect(chkNOPreDate_, &QCheckBox::toggled, this, &TfrmReceiptNO::UpdatePreview);
    for (QLineEdit* edit : {edtNOPreCustom_, edtNOPreDate_, edtBeginNum_})
        connect(edit, &QLineEdit::textChanged, this, &TfrmReceiptNO::UpdatePreview);
    connect(btnSave_, &QPushButton::clicked, this, &TfrmReceiptNO::btnSaveClick);
    UpdatePreview();
}

TfrmReceiptNO* TfrmReceiptNO::ShowReceiptNOForm() {
    static QPointer<TfrmReceiptNO> ownForm; // used only when no host holds the slot
    ScreenHost* host = ScreenHost::instance();
    auto* form =
        host ? qobject_cast<TfrmReceiptNO*>(host->ScreenInSlot(ScreenKind::ReceiptNO)) : nullptr;
    if (!form) {
        if (!ownForm)
            ownForm = new TfrmReceiptNO();
        form = ownForm;
    }
    if (!form->isWindow()) { // a page of the work area
        host->OpenFormInTab(ScreenKind::ReceiptNO);
        return form;
    }
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
    form->setFixedSize(form->sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = form->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        form->move(frame.topLeft());
    }
    form->showNormal();
    form->raise();
    form->activateWindow();
    return form;
}

void TfrmReceiptNO::showEvent(QShowEvent* event) {
    // Every showing as a window reloads the stored rule; as a page of the work area only the
    // first showing does, so switching tabs keeps what the user typed.
    if (!event->spontaneous() && (isWindow() || !hasBeenShown()))
        LoadRule();
    ScreenBase::showEvent(event);
}

void TfrmReceiptNO::LoadRule() {
    const ReceiptNumberRule rule = ReadReceiptNumberRule();
    edtNOPreDate_->setText(DatePrefix(Clock::now().date()));
    edtNOPreCustom_->setText(rule.preCustom);
    chkNOPreCustom_->setChecked(!rule.preCustom.isEmpty());
    chkNOPreDate_->setChecked(rule.preDate);
    edtBeginNum_->setText(rule.beginNum);
    UpdatePreview();
}

void TfrmReceiptNO::UpdatePreview() {
    edtNOPreCustom_->setEnabled(chkNOPreCustom_->isChecked());
    edtNOPreDate_->setEnabled(chkNOPreDate_->isChecked());
    const QString custom =
        chkNOPreCustom_->isChecked() ? edtNOPreCustom_->text().trimmed() : QString();
    const QString date = chkNOPreDate_->isChecked() ? edtNOPreDate_->text().trimmed() : QString();
    lblPreview_->setText(custom + date + edtBeginNum_->text().trimmed());
}

void TfrmReceiptNO::btnSaveClick() {
    ReceiptNumberRule rule;
    rule.preCustom = chkNOPreCustom_->isChecked() ? edtNOPreCustom_->text().trimmed() : QString();
    rule.preDate = chkNOPreDate_->isChecked();
    rule.beginNum = edtBeginNum_->text().trimmed();
    QString refused;
    const RuleSave saved = SaveReceiptNumberRule(rule, &refused);
    if (saved == RuleSave::NotWritten) {
        msg_->show(QStringLiteral("提示: 保存失败！"));
        ShowErrorBox(refused);
        return;
    }
    if (saved == RuleSave::NumberTaken) {
        // A number already used would only be skipped silently at the next store.
        msg_->show(QStringLiteral("提示: 起始数已被使用，没有保存！"));
        ShowErrorBox(refused);
        edtBeginNum_->setFocus();
        edtBeginNum_->selectAll();
        return;
    }

    QString problem;
    const QString receiptNO = GetNewReceiptNO(&problem);
    if (ScreenHost* host = ScreenHost::instance()) {
        // The receipt screen is created hidden when it does not exist yet.
        if (auto* hooks = dynamic_cast<ReceiptScreenHooks*>(host->ScreenInSlot(ScreenKind::Print)))
            hooks->SetReceiptNumber(receiptNO);
    }
    msg_->show(QStringLiteral("提示: 保存成功！"));
    if (!problem.isEmpty())
        ShowHintBox(problem);
}

REGISTER_SCREEN(ScreenKind::ReceiptNO, TfrmReceiptNO)
