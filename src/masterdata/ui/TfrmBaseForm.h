#pragma once
#include "app/ui/ScreenBase.h"
#include "masterdata/NameListKinds.h"

class MessageLine;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

// The named-list editor: one screen per list of the table of lists (schools, majors, ...,
// remarks). It adds, renames and deletes names; the lists that feed a picker of the receipt
// screen refill that picker after every change.
class TfrmBaseForm : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmBaseForm(ScreenKind kind, QWidget* parent = nullptr);
    const NameListKind& list() const { return list_; }
    QString selectedId() const { return selectedId_; }

    void sgListClick();
    void btnAddClick();
    void btnUpdateClick();
    void btnDeleteClick();
    void btnCleanClick();

protected:
    void FormShow() override;

private:
    bool ReadName();
    void AfterChange(const QString& message, bool disableButtons);
    void RefillReceiptPicker();

    const NameListKind& list_;
    QString selectedId_;
    QString currentName_;

    QGroupBox* grpCtrl;
    QLabel* lblName;
    QLineEdit* edtName;
    QLabel* lblMsg;
    QPushButton* btnAdd;
    QPushButton* btnUpdate;
    QPushButton* btnDelete;
    QPushButton* btnClean;
    QGroupBox* gbList;
    QTableWidget* sgList;
    QTimer* tmrAutoHideMsg;
    MessageLine* messages_;
};

// The ten list screens, each the editor configured for its kind.
template <ScreenKind Kind> class TfrmNameList : public TfrmBaseForm {
public:
    TfrmNameList() : TfrmBaseForm(Kind) {}
};
using TfrmSchool = TfrmNameList<ScreenKind::School>;
using TfrmMajor = TfrmNameList<ScreenKind::Major>;
using TfrmTeacher = TfrmNameList<ScreenKind::Teacher>;
using TfrmProductUnit = TfrmNameList<ScreenKind::ProductUnit>;
using TfrmStudyTime = TfrmNameList<ScreenKind::StudyTime>;
using TfrmPayType = TfrmNameList<ScreenKind::PayType>;
using TfrmAccountant = TfrmNameList<ScreenKind::Accountant>;
using TfrmReCheck = TfrmNameList<ScreenKind::ReCheck>;
using TfrmCashier = TfrmNameList<ScreenKind::Cashier>;
using TfrmRemark = TfrmNameList<ScreenKind::Remark>;
