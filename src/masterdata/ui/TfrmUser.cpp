/*
 * Runs the user-account screen, registered under ScreenKind::User. An editor group with the
 * fields, two checkboxes and four buttons sits beside a fixed help text, with a grid of users
 * below it. FormShow fills the grid and caches the session's user name and role. FollowSessionUser
 * refreshes that cache when the session changes and resets the editor. A row click loads that user
 * into the editor and asks Permissions::RightsOnUserRow what the cached user may do to it; that
 * result, rights_, gates Update and Delete, while CanAddUser on the role gates Add. Each action
 * reads the fields, writes through the store functions, reloads the grid and resets the editor.
 */
#include "masterdata/ui/TfrmUser.h"

#include "app/Login.h"
#include "app/Session.h"
#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "masterdata/UserStore.h"
#include "masterdata/ui/EditorWidgets.h"
#include "storage/ui/ComboBoxHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

REGISTER_SCREEN(ScreenKind::User, TfrmUser)

using namespace EditorWidgets;

namespace {
// Shown beside the editor in lbl6; \r\n breaks the lines.
const QString kUserHelpText =
    QStringLiteral("用户帐号管理提示:\r\n\r\n1、admin\r\n      admin "
                   "是最高级管理员，可以管理包括自己在内的所有用户帐号"
                   "\r\n\r\n2、普通管理员\r\n       除 admin "
                   "之外的管理员，可以管理包括自己在内、admin除外的用户帐号"
                   "\r\n\r\n3、普通用户\r\n      只能修改自己的用户帐号\r\n\r\n4、未登录状态\r\n   "
                   "   不能修改任何用户帐号");
} // namespace

void LoadUserList(QTableWidget* grid) {
    const QVector<QStringList> rows = LoadUserRows(); // throws before touching the grid
    // Sorting is off while filling, so rows cannot move between setItem calls and mix the cells of
    // different users; the previous setting comes back afterwards.
    const bool sorting = grid->isSortingEnabled();
    grid->setSortingEnabled(false);
    // The header labels stay, and setRowCount sizes the grid to the new list, so an empty result
    // leaves zero rows.
    grid->clearContents();
    grid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    grid->setSortingEnabled(sorting);
}

TfrmUser::TfrmUser(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmUser"));
    setWindowTitle(ScreenCaption(ScreenKind::User));

    grpCtrl = editGroup(this);
    chkDirectLogin =
        new QCheckBox(QStringLiteral("下次直接进入系统（打√表示下次不再显示登录界面）"), grpCtrl);
    chkDirectLogin->setObjectName(QStringLiteral("chkDirectLogin"));
    edtUserName = edit(grpCtrl, "edtUserName");
    edtRealName = edit(grpCtrl, "edtRealName");
    edtPWD = edit(grpCtrl, "edtPWD");
    edtPWD->setEchoMode(QLineEdit::Password);
    edtConfPWD = edit(grpCtrl, "edtConfPWD");
    edtConfPWD->setEchoMode(QLineEdit::Password);
    chkClearPWD = new QCheckBox(QStringLiteral("清空密码（此用户以后用空密码登录）"), grpCtrl);
    chkClearPWD->setObjectName(QStringLiteral("chkClearPWD"));
    cbStatus = picker(grpCtrl, "cbStatus", false);
    cbStatus->addItems({QStringLiteral("有效"), QStringLiteral("失效")});
    cbPower = picker(grpCtrl, "cbPower", false);
    // The role picker offers only these two roles and starts on the ordinary one.
    cbPower->addItems({Permissions::kAdministrator, Permissions::kOrdinaryUser});
    cbPower->setCurrentText(Permissions::kOrdinaryUser);
    const EditorButtons buttons =
        editorButtons(grpCtrl, QStringLiteral("重置"), CleanButton::First);
    btnAdd = buttons.add;
    btnUpdate = buttons.update;
    btnDelete = buttons.remove;
    btnClean = buttons.clean;
    lblMsg = messageLabel(grpCtrl);
    lbl6 = new QLabel(kUserHelpText, grpCtrl);
    lbl6->setObjectName(QStringLiteral("lbl6"));
    lbl6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl6->setStyleSheet(QStringLiteral("color: #1f4e79; padding: 6px;"));
    lbl6->setFrameShape(QFrame::StyledPanel);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(label(grpCtrl, "lbl1", QStringLiteral("用户名:")), edtUserName);
    form->addRow(label(grpCtrl, "lbl2", QStringLiteral("真实姓名:")), edtRealName);
    form->addRow(label(grpCtrl, "lbl3", QStringLiteral("新密码:")), edtPWD);
    form->addRow(label(grpCtrl, "lbl4", QStringLiteral("确认密码:")), edtConfPWD);
    form->addRow(QString(), chkClearPWD);
    form->addRow(label(grpCtrl, "lbl5", QStringLiteral("状态:")), cbStatus);
    form->addRow(label(grpCtrl, "lbl7", QStringLiteral("用户权限:")), cbPower);
    auto* left = new QVBoxLayout;
    left->addWidget(chkDirectLogin);
    left->addLayout(form);
    left->addLayout(buttonRow({btnClean, btnDelete, btnUpdate, btnAdd}));
    left->addWidget(lblMsg);
    auto* editBox = new QHBoxLayout(grpCtrl);
    editBox->addLayout(left, 1);
    editBox->addSpacing(16);
    editBox->addWidget(lbl6, 1);

    gbList = listGroup(this, "gbList", QStringLiteral("已有用户"));
    // Six columns: InitListGrid names them and hides column 1, which holds the id that sgListClick
    // reads.
    sgList = new QTableWidget(0, 6, gbList);
    placeGrid(gbList, sgList);
    stackPage(this, {grpCtrl, gbList});
    messages_ = autoHideMessages(this, lblMsg, tmrAutoHideMsg);

    connectEditorButtons(this, buttons);
    connect(chkDirectLogin, &QCheckBox::clicked, this, &TfrmUser::chkDirectLoginClick);
    // Connected to toggled, not clicked, so the setChecked(false) in ShowPasswordEditing also
    // enables the password fields again.
    connect(chkClearPWD, &QCheckBox::toggled, this, &TfrmUser::chkClearPWDClick);
    connect(sgList, &QTableWidget::cellClicked, this, &TfrmUser::sgListClick);
    connect(&Session::notifier(), &SessionNotifier::changed, this, &TfrmUser::FollowSessionUser);
    for (QLineEdit* box : {edtUserName, edtRealName, edtPWD, edtConfPWD})
        enterPresses(box, btnAdd);
    // The screen starts in new-user mode, with the clear-password box hidden and no placeholder
    // hint.
    ShowPasswordEditing(false);
}

void TfrmUser::FormShow() {
    InitListGrid();
    LoadUserList(sgList);
    chkDirectLogin->setChecked(GetDirectLogin());
    // The cached name and role are what FollowSessionUser compares against and what every rights
    // check uses.
    loggedInUser_ = Session::userName();
    loggedInRole_ = Session::role();
    btnAdd->setEnabled(Permissions::CanAddUser(loggedInRole_));
}

void TfrmUser::FollowSessionUser() {
    // Nothing happens before the first show, because FormShow reads the session then, or when
    // neither name nor role changed. Otherwise the editor is reset, so no rights worked out for
    // the previous user remain.
    if (!hasBeenShown() ||
        (loggedInUser_ == Session::userName() && loggedInRole_ == Session::role()))
        return;
    loggedInUser_ = Session::userName();
    loggedInRole_ = Session::role();
    ResetEditor();
}

void TfrmUser::InitListGrid() {
    sgList->setHorizontalHeaderLabels(UserGridCaptions());
    sgList->setColumnWidth(0, 60);
    sgList->setColumnHidden(1, true);
    for (int column = 2; column < 6; ++column)
        sgList->setColumnWidth(column, 150);
}

void TfrmUser::ReadInputs() {
    userName_ = edtUserName->text().trimmed();
    realName_ = edtRealName->text().trimmed();
    // Trimmed, so a password made only of spaces counts as empty.
    password_ = edtPWD->text().trimmed();
    power_ = cbPower->currentText().trimmed();
    status_ = cbStatus->currentText().trimmed();
}

bool TfrmUser::PasswordsDiffer() const {
    return edtPWD->text().trimmed() != edtConfPWD->text().trimmed();
}

// There are three outcomes. An empty QString means clear the password; nullopt (both boxes empty)
// means keep it; anything else is the new password. E.g. editing a row with both boxes left empty
// gives nullopt.
std::optional<QString> TfrmUser::PasswordChange() const {
    if (chkClearPWD->isChecked())
        return QString();
    if (password_.isEmpty() && edtConfPWD->text().trimmed().isEmpty())
        return std::nullopt;
    return password_;
}

void TfrmUser::ShowPasswordEditing(bool editingRow) {
    // The hint appears only when editing a row, where empty means unchanged; for a new user an
    // empty password is stored as typed.
    const QString hint = editingRow ? QStringLiteral("留空则不修改") : QString();
    edtPWD->setPlaceholderText(hint);
    edtConfPWD->setPlaceholderText(hint);
    // Unchecked on every mode change; through the toggled connection this also enables the
    // password fields.
    chkClearPWD->setChecked(false);
    chkClearPWD->setVisible(editingRow);
}

// Clearing and typing a new password exclude each other.
void TfrmUser::chkClearPWDClick() {
    const bool clearing = chkClearPWD->isChecked();
    for (QLineEdit* box : {edtPWD, edtConfPWD}) {
        // Emptied as well as disabled, so no hidden text reaches PasswordsDiffer or ReadInputs.
        if (clearing)
            box->clear();
        box->setEnabled(!clearing);
    }
}

void TfrmUser::btnAddClick() {
    messages_->restartCountdown();
    ReadInputs();
    // Checked again even though the button is disabled, because the button may not have been
    // updated since a session change.
    if (!Permissions::CanAddUser(loggedInRole_))
        return; // the button is disabled then
    if (userName_.isEmpty())
        return messages_->show(QStringLiteral("提示: 用户名不能为空！"));
    if (PasswordsDiffer())
        return messages_->show(QStringLiteral("提示: 两次输入的密码不相同！"));
    // Both the user name and the real name must be unused before the insert runs.
    if (UserNameExists(userName_))
        return messages_->show(QStringLiteral("提示: 用户名已存在！"));
    if (RealNameExists(realName_))
        return messages_->show(QStringLiteral("提示: 真实姓名已存在！"));
    if (!InsertUser(userName_, realName_, password_, power_, status_))
        return messages_->show(QStringLiteral("提示: 增加失败！"));
    messages_->show(QStringLiteral("提示: 增加成功！"));
    LoadUserList(sgList);
    ResetEditor();
}

void TfrmUser::btnUpdateClick() {
    messages_->restartCountdown();
    ReadInputs();
    // rights_ comes from the last row click and is reset by ResetEditor, so an update with no row
    // loaded is refused here.
    if (!rights_.canUpdate)
        return; // the button is disabled then
    if (PasswordsDiffer())
        return messages_->show(QStringLiteral("提示: 两次输入的密码不相同！"));
    // id_ is the hidden column of the clicked row. The user name box is locked while a row is
    // loaded, so userName_ is that row's name.
    if (!UpdateUser(id_, userName_, realName_, PasswordChange(), power_, status_))
        return messages_->show(QStringLiteral("提示: 修改失败！"));
    messages_->show(QStringLiteral("提示: 修改成功！"));
    LoadUserList(sgList);
    ResetEditor();
}

void TfrmUser::btnDeleteClick() {
    messages_->restartCountdown();
    if (!rights_.canDelete)
        return; // the button is disabled then
    // id_ is still the last clicked row's id; rights_.canDelete was worked out for that same row.
    if (!DeleteUser(id_))
        return messages_->show(QStringLiteral("提示: 删除失败！"));
    messages_->show(QStringLiteral("提示: 删除成功！"));
    LoadUserList(sgList);
    btnUpdate->setEnabled(false);
    btnDelete->setEnabled(false);
    ResetEditor();
}

void TfrmUser::btnCleanClick() {
    ResetEditor();
}

void TfrmUser::ResetEditor() {
    btnAdd->setEnabled(Permissions::CanAddUser(loggedInRole_));
    btnUpdate->setEnabled(false);
    btnDelete->setEnabled(false);
    // rights_ goes back to its default, dropping the rights of the last row clicked.
    rights_ = {};
    // The explicit initializer_list is needed because the braces mix QLineEdit and QComboBox
    // pointers, which cannot be deduced as one type.
    for (QWidget* w : std::initializer_list<QWidget*>{edtUserName, cbStatus, cbPower})
        w->setEnabled(true);
    for (QLineEdit* box : {edtUserName, edtRealName, edtPWD, edtConfPWD})
        box->clear();
    ShowPasswordEditing(false);
    // A new account gets the lesser role unless an administrator is chosen on purpose.
    cbPower->setCurrentText(Permissions::kOrdinaryUser);
    // Index 0 is 有效, the first status added in the constructor.
    cbStatus->setCurrentIndex(0);
}

void TfrmUser::chkDirectLoginClick() {
    SetDirectLogin(chkDirectLogin->isChecked());
}

void TfrmUser::sgListClick() {
    const int row = sgList->currentRow();
    // A row with no item in column 1 has no id to edit and is ignored.
    if (row < 0 || !sgList->item(row, 1))
        return;
    // Name, role and status are locked first; role and status are unlocked again below only when
    // the rights allow it.
    for (QWidget* w : std::initializer_list<QWidget*>{cbPower, cbStatus, edtUserName})
        w->setEnabled(false);
    // A missing cell reads as an empty string.
    auto cell = [&](int column) {
        const QTableWidgetItem* item = sgList->item(row, column);
        return item ? item->text() : QString();
    };
    userName_ = cell(2);
    id_ = cell(1);
    realName_ = cell(3);
    power_ = cell(4);
    status_ = cell(5);
    edtUserName->setText(userName_);
    edtRealName->setText(realName_);
    SetComboBoxItemIndex(cbPower, power_);
    SetComboBoxItemIndex(cbStatus, status_);
    btnAdd->setEnabled(false);
    ShowPasswordEditing(true);
    // The rights depend on the cached role and user name and on the row's user name; they decide
    // which of the pickers and buttons below come on.
    rights_ = Permissions::RightsOnUserRow(loggedInRole_, loggedInUser_, userName_);
    cbPower->setEnabled(rights_.roleAndStatusEditable);
    cbStatus->setEnabled(rights_.roleAndStatusEditable);
    btnUpdate->setEnabled(rights_.canUpdate);
    btnDelete->setEnabled(rights_.canDelete);
}
