/*
 * Builds and runs the form that edits the receipt and refund numbering rules. The widgets of each
 * rule are members of the form. receiptBoxes and refundBoxes bundle them into a NumberRuleBoxes,
 * so the free helpers ruleGroup, showRule, showPreview and ruleOf work on either rule in the same
 * way. Any tick or text change calls UpdatePreview, which recomputes both previews, and showEvent
 * loads the stored rules through LoadRule. Each save button turns its boxes into a
 * ReceiptNumberRule and stores it; on success it asks for a new number, and the receipt number is
 * also passed to the print screen when the host holds one. ShowReceiptNOForm finds or creates the
 * single form and shows it either as a tab page or as a centred window.
 */
#include "receipts/ui/TfrmReceiptNO.h"

#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/ReceiptNumber.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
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
// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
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

// The boxes of one numbering rule, laid out in a group of their own.
struct NumberRuleBoxes {
    // Plain pointers to widgets owned by the form; a bundle is rebuilt on every call of
    // receiptBoxes or refundBoxes and owns nothing.
    QCheckBox* chkCustom;
    QLineEdit* edtCustom;
    QCheckBox* chkDate;
    QLineEdit* edtDate;
    QLineEdit* edtBegin;
    QLabel* preview;
    QPushButton* save;
};

namespace {

// The constructor creates the seven boxes on the panel; this moves them into a new group and lays
// them out in five rows: custom prefix, date prefix, start number, preview and save button. The
// date box is read-only because showRule always fills it from the clock.
QGroupBox* ruleGroup(const QString& title, const char* name, const NumberRuleBoxes& boxes,
                     QWidget* parent) {
    auto* group = named(new QGroupBox(title, parent), name);
    for (QWidget* child : std::initializer_list<QWidget*>{
             boxes.chkCustom, boxes.edtCustom, boxes.chkDate, boxes.edtDate, boxes.edtBegin,
             boxes.preview, boxes.save})
        child->setParent(group);
    boxes.edtDate->setReadOnly(true);
    // Typed or pasted characters other than the digits 0 to 9 are dropped.
    boxes.edtBegin->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), boxes.edtBegin));
    boxes.preview->setStyleSheet(
        QStringLiteral("font-weight: bold; font-size: 16px; color: #0050a0;"));
    boxes.preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLineEdit* edit : {boxes.edtCustom, boxes.edtDate, boxes.edtBegin})
        edit->setMinimumWidth(180);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->addWidget(boxes.chkCustom, 0, 0, Qt::AlignRight);
    grid->addWidget(boxes.edtCustom, 0, 1);
    grid->addWidget(boxes.chkDate, 1, 0, Qt::AlignRight);
    grid->addWidget(boxes.edtDate, 1, 1);
    grid->addWidget(captionLabel(QStringLiteral("自定义起始数:"), group), 2, 0);
    grid->addWidget(boxes.edtBegin, 2, 1);
    grid->addWidget(captionLabel(QStringLiteral("最终编号预览:"), group), 3, 0);
    grid->addWidget(boxes.preview, 3, 1);
    grid->addWidget(boxes.save, 4, 1, Qt::AlignRight);
    return group;
}

// The date box shows today's prefix whatever the stored rule holds, since the rule keeps the date
// only as a flag. The custom tick follows whether a custom prefix is stored, so an empty stored
// prefix opens unticked.
void showRule(const ReceiptNumberRule& rule, const NumberRuleBoxes& boxes) {
    boxes.edtDate->setText(DatePrefix(Clock::now().date()));
    boxes.edtCustom->setText(rule.preCustom);
    boxes.chkCustom->setChecked(!rule.preCustom.isEmpty());
    boxes.chkDate->setChecked(rule.preDate);
    boxes.edtBegin->setText(rule.beginNum);
}

// Each prefix box is enabled only while its tick is on, and only ticked prefixes enter the
// preview, each trimmed, followed by the start number. Custom "A" ticked with date unticked and
// start "0000001" gives "A0000001"; ticking the date inserts the date box text between them.
void showPreview(const NumberRuleBoxes& boxes) {
    boxes.edtCustom->setEnabled(boxes.chkCustom->isChecked());
    boxes.edtDate->setEnabled(boxes.chkDate->isChecked());
    const QString custom =
        boxes.chkCustom->isChecked() ? boxes.edtCustom->text().trimmed() : QString();
    const QString date = boxes.chkDate->isChecked() ? boxes.edtDate->text().trimmed() : QString();
    boxes.preview->setText(custom + date + boxes.edtBegin->text().trimmed());
}

// An unticked custom prefix is stored as empty, which showRule reads back as unticked; the start
// number is kept as text, so leading zeros survive.
ReceiptNumberRule ruleOf(const NumberRuleBoxes& boxes) {
    ReceiptNumberRule rule;
    rule.preCustom = boxes.chkCustom->isChecked() ? boxes.edtCustom->text().trimmed() : QString();
    rule.preDate = boxes.chkDate->isChecked();
    rule.beginNum = boxes.edtBegin->text().trimmed();
    return rule;
}

// The short line under the groups for a refused save; empty when it was saved.
QString refusedLine(RuleSave saved) {
    switch (saved) {
    case RuleSave::Saved:
        return QString();
    case RuleSave::NotWritten:
        return QStringLiteral("提示: 保存失败！");
    case RuleSave::NumberTaken:
        return QStringLiteral("提示: 起始数已被使用，没有保存！");
    case RuleSave::Overlaps:
        return QStringLiteral("提示: 两个编号规则的前缀会生成相同的编号，没有保存！");
    }
    // Reached only for a value outside the enumerators listed in the switch.
    return QString();
}
} // namespace

// The starting texts given here show until LoadRule replaces them on the first show; ruleGroup
// then reparents the rule widgets from the panel into their groups.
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
    edtBeginNum_ = named(new QLineEdit(QStringLiteral("0000001"), panel), "edtBeginNum");
    lblPreview_ = named(new QLabel(QStringLiteral("A0000001"), panel), "lblPreview");
    btnSave_ = named(new QPushButton(QStringLiteral("保存"), panel), "btnSave");

    chkRefundPreCustom_ =
        named(new QCheckBox(QStringLiteral("自定义前缀:"), panel), "chkRefundNOPreCustom");
    chkRefundPreCustom_->setChecked(true);
    edtRefundPreCustom_ = named(new QLineEdit(QStringLiteral("TF"), panel), "edtRefundNOPreCustom");
    chkRefundPreDate_ =
        named(new QCheckBox(QStringLiteral("加日期前缀:"), panel), "chkRefundNOPreDate");
    edtRefundPreDate_ = named(new QLineEdit(panel), "edtRefundNOPreDate");
    edtRefundBeginNum_ = named(new QLineEdit(QStringLiteral("0001"), panel), "edtRefundBeginNum");
    lblRefundPreview_ = named(new QLabel(QStringLiteral("TF0001"), panel), "lblRefundPreview");
    btnSaveRefund_ = named(new QPushButton(QStringLiteral("保存"), panel), "btnSaveRefund");

    // The label and its timer are handed to MessageLine, which shows the outcome of each save
    // below the groups.
    lblMsg_ = named(new QLabel(panel), "lblMsg");
    tmrAutoHideMsg_ = named(new QTimer(this), "tmrAutoHideMsg");
    msg_ = new MessageLine(lblMsg_, tmrAutoHideMsg_, this);

    auto* groups = new QHBoxLayout;
    groups->setSpacing(16);
    groups->addWidget(ruleGroup(QStringLiteral("收据编号"), "grpReceiptNO", receiptBoxes(), panel));
    groups->addWidget(ruleGroup(QStringLiteral("退费单编号"), "grpRefundNO", refundBoxes(), panel));
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(10);
    column->addWidget(lbl1_);
    column->addLayout(groups);
    column->addWidget(lblMsg_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->addWidget(panel, 0, Qt::AlignLeft | Qt::AlignTop);
    outer->addStretch(1);

    // Every tick and text change of either rule, including the changes made by showRule,
    // recomputes both previews and the enabled state of the boxes.
    for (QCheckBox* box : {chkNOPreCustom_, chkNOPreDate_, chkRefundPreCustom_, chkRefundPreDate_})
        connect(box, &QCheckBox::toggled, this, &TfrmReceiptNO::UpdatePreview);
    for (QLineEdit* edit : {edtNOPreCustom_, edtNOPreDate_, edtBeginNum_, edtRefundPreCustom_,
                            edtRefundPreDate_, edtRefundBeginNum_})
        connect(edit, &QLineEdit::textChanged, this, &TfrmReceiptNO::UpdatePreview);
    connect(btnSave_, &QPushButton::clicked, this, &TfrmReceiptNO::btnSaveClick);
    connect(btnSaveRefund_, &QPushButton::clicked, this, &TfrmReceiptNO::btnSaveRefundClick);
    // Fills both previews from the starting texts before any stored rule is loaded.
    UpdatePreview();
}

// Prefers the form held in the host's ReceiptNO slot. Without a host, or with an empty slot, it
// falls back to a static form that is created once and created again if it was deleted. That
// fallback has no parent and is always a window, so the page branch below is reached only for a
// form taken from the host.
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
    // The flags are set on every call. The fixed size from sizeHint stops resizing, and the frame
    // is centred on the available area of the primary screen.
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

NumberRuleBoxes TfrmReceiptNO::receiptBoxes() const {
    return {chkNOPreCustom_, edtNOPreCustom_, chkNOPreDate_, edtNOPreDate_,
            edtBeginNum_,    lblPreview_,     btnSave_};
}

NumberRuleBoxes TfrmReceiptNO::refundBoxes() const {
    return {chkRefundPreCustom_, edtRefundPreCustom_, chkRefundPreDate_, edtRefundPreDate_,
            edtRefundBeginNum_,  lblRefundPreview_,   btnSaveRefund_};
}

// Calls UpdatePreview explicitly because setChecked with an unchanged state emits no toggled, so
// enabled states and previews might otherwise stay stale.
void TfrmReceiptNO::LoadRule() {
    showRule(ReadReceiptNumberRule(), receiptBoxes());
    showRule(ReadRefundNumberRule(), refundBoxes());
    UpdatePreview();
}

void TfrmReceiptNO::UpdatePreview() {
    showPreview(receiptBoxes());
    showPreview(refundBoxes());
}

// A refused save says why in a box and leaves the running number selected.
bool TfrmReceiptNO::saved(RuleSave result, const QString& problem, QLineEdit* beginNum) {
    const QString line = refusedLine(result);
    if (line.isEmpty())
        return true;
    msg_->show(line);
    ShowErrorBox(problem);
    if (result == RuleSave::NumberTaken) {
        // A number already used would only be skipped silently at the next store.
        beginNum->setFocus();
        beginNum->selectAll();
    }
    return false;
}

// After a successful save, GetNewReceiptNO gives the next number under the new rule. That number
// goes to the receipt screen when the host's Print slot holds a ReceiptScreenHooks, and any
// problem it reports follows the success line as a hint.
void TfrmReceiptNO::btnSaveClick() {
    QString refused;
    if (!saved(SaveReceiptNumberRule(ruleOf(receiptBoxes()), &refused), refused, edtBeginNum_))
        return;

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

// Works like btnSaveClick for the refund rule, except that the new refund number is only requested
// for its problem text and is not passed to any screen.
void TfrmReceiptNO::btnSaveRefundClick() {
    QString refused;
    if (!saved(SaveRefundNumberRule(ruleOf(refundBoxes()), &refused), refused,
               edtRefundBeginNum_))
        return;
    QString problem;
    GetNewRefundNO(&problem);
    msg_->show(QStringLiteral("提示: 退费单编号规则保存成功！"));
    if (!problem.isEmpty())
        ShowHintBox(problem);
}

REGISTER_SCREEN(ScreenKind::ReceiptNO, TfrmReceiptNO)
