#pragma once
#include "app/ui/ScreenBase.h"
#include "masterdata/StudentStore.h"

class MessageLine;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;
class QToolButton;
class RecordPageModel;

// Fills the grid (a QTableView over a RecordPageModel) with the first page of the students and
// sets the group box caption to "记录总数: n" (one count); the rest is read as the grid scrolls,
// and a sort chosen by a caption click stays. A select that fails throws AppError and leaves
// both as they were.
void LoadStudentList(QTableView* grid, QGroupBox* box);

// The student archive. Each of the four named lists has a visible name picker and a hidden ID
// picker filled from one select; the ID picker always stands on the position of the name
// picker, and its text is the ID that is stored.
class TfrmStudent : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmStudent(QWidget* parent = nullptr);
    QString selectedId() const { return selectedId_; }

    void sgListClick();
    void btnAddClick();
    void btnUpdateClick();
    void btnDeleteClick();
    void btnInactiveClick();
    void btnCleanClick();
    void btnImportClick();
    void btnExportTemplateClick();
    void btnAccountClick(); // 缴费记录 of the selected student
    void btnRefreshStudentClick();
    void cbbSchoolChange();
    void cbbMajorChange();
    void cbbTeacherChange();
    void cbbStudyTimeChange();
    void imgRefreshSchoolClick();
    void imgRefreshMajorClick();
    void imgRefreshStuTypeClick();
    void imgRefreshStudyTimeClick();

protected:
    void FormShow() override;

private:
    struct ListPickers {
        QComboBox* names;
        QComboBox* ids;
    };
    bool ReadFields(StudentFields& fields);
    void Clear();
    void AfterSelectedStudentGone();
    void ShowSelectedState(bool inactive);
    void sgListContextMenu(const QPoint& pos);
    void RefreshList(const ListPickers& pickers, const QString& table, const QString& message);
    static void FollowPicker(const ListPickers& pickers);

    QString selectedId_;
    QString selectedCardNo_;
    bool selectedInactive_ = false;

    QGroupBox* grpCtrl;
    QComboBox* cbbSchool;
    QComboBox* cbbMajor;
    QComboBox* cbbTeacher;
    QComboBox* cbbStudyTime;
    QToolButton* imgRefreshSchool;
    QToolButton* imgRefreshMajor;
    QToolButton* imgRefreshStuType;
    QToolButton* imgRefreshStudyTime;
    QLineEdit* edtCardNo;
    QLineEdit* edtName;
    QLineEdit* edtPhone;
    QLineEdit* edtQQ;
    QLineEdit* edtIDcard;
    QLineEdit* edtAddr;
    QRadioButton* rbBoy;
    QRadioButton* rbGirl;
    QLabel* lblMsg;
    QPushButton* btnAdd;
    QPushButton* btnUpdate;
    QPushButton* btnDelete;
    QPushButton* btnInactive; // 停用 or 启用 the selected student
    QPushButton* btnClean;
    QPushButton* btnImport;
    QPushButton* btnExportTemplate;
    QPushButton* btnRefreshStudent;
    QPushButton* btnAccount; // 缴费记录
    QMenu* pmList;           // the grid's context menu
    QGroupBox* sGroupBox1;
    QComboBox* cbbSchoolID;
    QComboBox* cbbMajorID;
    QComboBox* cbbTeacherID;
    QComboBox* cbbStudyTimeID;
    QGroupBox* grpList;
    QTableView* sgList;
    RecordPageModel* model_;
    QTimer* tmrAutoHideMsg;
    MessageLine* messages_;

    ListPickers school_, major_, teacher_, studyTime_;
};
