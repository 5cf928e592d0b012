/*
 * Registers the ten list screens and builds their shared editor: a name box with add, update,
 * delete and clean buttons and a message line, above a three-column grid of running number, hidden
 * ID and name. A grid click copies the row's ID and name into selectedId_ and the box, and enables
 * update and delete. Each command reads the name, writes through the store for list_.table and on
 * success runs AfterChange, which reloads the grid and its count and refills the receipt picker
 * where the list feeds one. Every command first restarts the countdown of messages_.
 */
#include "masterdata/ui/TfrmBaseForm.h"

#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "masterdata/NameListStore.h"
#include "masterdata/ui/EditorWidgets.h"
#include "storage/NameList.h"
#include "storage/ui/NameListWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

REGISTER_SCREEN(ScreenKind::School, TfrmSchool)
REGISTER_SCREEN(ScreenKind::Major, TfrmMajor)
REGISTER_SCREEN(ScreenKind::Teacher, TfrmTeacher)
REGISTER_SCREEN(ScreenKind::ProductUnit, TfrmProductUnit)
REGISTER_SCREEN(ScreenKind::StudyTime, TfrmStudyTime)
REGISTER_SCREEN(ScreenKind::PayType, TfrmPayType)
REGISTER_SCREEN(ScreenKind::Accountant, TfrmAccountant)
REGISTER_SCREEN(ScreenKind::ReCheck, TfrmReCheck)
REGISTER_SCREEN(ScreenKind::Cashier, TfrmCashier)
REGISTER_SCREEN(ScreenKind::Remark, TfrmRemark)

using namespace EditorWidgets;

// list_ is bound by reference to what NameListKindOf returns; its table, refusesEmptyName,
// disablesButtons and receiptPicker decide how this screen behaves.
TfrmBaseForm::TfrmBaseForm(ScreenKind kind, QWidget* parent)
    : ScreenBase(parent), list_(NameListKindOf(kind)) {
    setObjectName(ScreenClassName(kind));
    setWindowTitle(ScreenCaption(kind));

    grpCtrl = editGroup(this);
    lblName = label(grpCtrl, "lblName", QStringLiteral("名称:"));
    edtName = edit(grpCtrl, "edtName");
    edtName->setMinimumWidth(280);
    const EditorButtons buttons = editorButtons(grpCtrl, QStringLiteral("清空"));
    btnAdd = buttons.add;
    btnUpdate = buttons.update;
    btnDelete = buttons.remove;
    btnClean = buttons.clean;
    lblMsg = messageLabel(grpCtrl);
    auto* editRow = new QHBoxLayout(grpCtrl);
    editRow->addWidget(lblName);
    editRow->addWidget(edtName);
    editRow->addSpacing(12);
    editRow->addLayout(buttonRow({btnAdd, btnUpdate, btnDelete, btnClean}, lblMsg), 1);

    gbList = listGroup(this, "gbList", RecordCountCaption(0));
    // The three columns get their captions and widths in FormShow; column 1 holds the ID that
    // sgListClick reads.
    sgList = new QTableWidget(0, 3, gbList);
    placeGrid(gbList, sgList);
    stackPage(this, {grpCtrl, gbList});
    messages_ = autoHideMessages(this, lblMsg, tmrAutoHideMsg);

    connect(sgList, &QTableWidget::cellClicked, this, &TfrmBaseForm::sgListClick);
    connectEditorButtons(this, buttons);
    enterPresses(edtName, btnAdd);
}

void TfrmBaseForm::FormShow() {
    // The name column is captioned with the screen's own title.
    sgList->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("ID"), windowTitle()});
    sgList->setColumnWidth(0, 60);
    sgList->setColumnHidden(1, true);
    sgList->setColumnWidth(2, 1020);
    LoadNameList(list_.table, sgList, gbList);
}

// The trimmed text is kept in currentName_ whether or not it passes; an empty name is refused only
// for lists with refusesEmptyName.
bool TfrmBaseForm::ReadName() {
    currentName_ = edtName->text().trimmed();
    if (list_.refusesEmptyName && currentName_.isEmpty()) {
        messages_->show(QStringLiteral("提示: 请填写名称！"));
        edtName->setFocus();
        return false;
    }
    return true;
}

void TfrmBaseForm::sgListClick() {
    const int row = sgList->currentRow();
    // No current row (-1) or a row without an ID cell leaves the selection and the buttons as they
    // were.
    if (row < 0 || !sgList->item(row, 1))
        return;
    selectedId_ = sgList->item(row, 1)->text();
    currentName_ = sgList->item(row, 2) ? sgList->item(row, 2)->text() : QString();
    edtName->setText(currentName_);
    btnUpdate->setEnabled(true);
    btnDelete->setEnabled(true);
}

void TfrmBaseForm::btnAddClick() {
    messages_->restartCountdown();
    if (!ReadName())
        return;
    // The duplicate test runs on the trimmed name before the insert; adding passes false, so it
    // never disables update and delete.
    if (NameExists(list_.table, currentName_)) {
        messages_->show(QStringLiteral("提示: 名称已存在: ") + currentName_);
        return;
    }
    if (!InsertName(list_.table, currentName_)) {
        messages_->show(QStringLiteral("提示: 增加失败！"));
        return;
    }
    AfterChange(QStringLiteral("提示: 增加成功！"), false);
}

void TfrmBaseForm::btnUpdateClick() {
    messages_->restartCountdown();
    if (!ReadName())
        return;
    // selectedId_ is the ID of the last clicked row, and it is kept after a change when
    // disablesButtons leaves the buttons enabled.
    if (!UpdateName(list_.table, selectedId_, currentName_)) {
        messages_->show(QStringLiteral("提示: 修改失败！"));
        return;
    }
    AfterChange(QStringLiteral("提示: 修改成功！"), list_.disablesButtons);
}

void TfrmBaseForm::btnDeleteClick() {
    messages_->restartCountdown();
    // Deletes the last clicked row's ID without asking and without reading the box.
    if (!DeleteName(list_.table, selectedId_)) {
        messages_->show(QStringLiteral("提示: 删除失败！"));
        return;
    }
    AfterChange(QStringLiteral("提示: 删除成功！"), list_.disablesButtons);
}

void TfrmBaseForm::btnCleanClick() {
    // Only the box is emptied: selectedId_ and the buttons stay as they were.
    edtName->clear();
}

// In this order: the message, the reloaded list (an error there ends the command), the receipt
// picker, the buttons, the empty name box.
void TfrmBaseForm::AfterChange(const QString& message, bool disableButtons) {
    messages_->show(message);
    LoadNameList(list_.table, sgList, gbList);
    RefillReceiptPicker();
    if (disableButtons) {
        btnUpdate->setEnabled(false);
        btnDelete->setEnabled(false);
    }
    edtName->clear();
}

// The receipt screen is created hidden in its slot when it was never opened, so that its
// picker exists; the work area later shows that same screen.
void TfrmBaseForm::RefillReceiptPicker() {
    // Lists without a receipt picker, or a run with no screen host, skip the refill.
    if (list_.receiptPicker.isEmpty() || !ScreenHost::instance())
        return;
    QWidget* screen = ScreenHost::instance()->ScreenInSlot(ScreenKind::Print);
    // The cast yields null when the slot's screen does not implement ReceiptScreenHooks, and then
    // nothing is refilled.
    if (auto* receipt = dynamic_cast<ReceiptScreenHooks*>(screen))
        receipt->RefreshPicker(list_.table);
}
