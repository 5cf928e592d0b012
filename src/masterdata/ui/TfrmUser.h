#pragma once
#include "app/Permissions.h"
#include "app/ui/ScreenBase.h"

#include <optional>

class MessageLine;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

// Fills the grid with every user in ID order (number, ID, user name, full name, role, status);
// passwords are never read into it.
void LoadUserList(QTableWidget* grid);

// The user editor: who may add, change or delete which account follows the logged-in user and
// role copied when the screen is first shown (Permissions::RightsOnUserRow). It also carries the
// DirectLogin check box, which anyone may use.
class TfrmUser : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmUser(QWidget* parent = nullptr);

    void btnAddClick();
    void btnUpdateClick();
    void btnDeleteClick();
    void btnCleanClick();
    void chkDirectLoginClick();
    void sgListClick();

protected:
    void FormShow() override;

private:
    void InitListGrid();
    void ReadInputs();
    void ResetEditor();
    bool PasswordsDiffer() const;
    // What a change does with the password: nothing when both boxes are empty, the empty
    // password only when "清空密码" is ticked, else the typed one.
    std::optional<QString> PasswordChange() const;
    // Editing a stored row: the boxes say they may stay empty and clearing becomes a choice.
    void ShowPasswordEditing(bool editingRow);
    void chkClearPWDClick();
    // Another user logged in or out: the rights are those of the new user, the editor fresh.
    void FollowSessionUser();

    // Values of the last read or clicked row.
    QString id_, userName_, realName_, password_, power_, status_;
    QString loggedInUser_, loggedInRole_;
    Permissions::UserRowRights rights_;

    QGroupBox* grpCtrl;
    QCheckBox* chkDirectLogin;
    QLineEdit* edtUserName;
    QLineEdit* edtRealName;
    QLineEdit* edtPWD;
    QLineEdit* edtConfPWD;
    QCheckBox* chkClearPWD;
    QComboBox* cbStatus;
    QComboBox* cbPower;
    QLabel* lblMsg;
    QLabel* lbl6;
    QPushButton* btnClean;
    QPushButton* btnDelete;
    QPushButton* btnUpdate;
    QPushButton* btnAdd;
    QGroupBox* gbList;
    QTableWidget* sgList;
    QTimer* tmrAutoHideMsg;
    MessageLine* messages_;
};
