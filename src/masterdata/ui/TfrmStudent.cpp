/*
 * The student-record screen. Each of four name pickers (school, major, teacher, study time) has a
 * hidden ID picker filled alongside it; FollowPicker copies the name picker's index to its ID
 * picker, and ReadFields stores the ID pickers' texts. A grid row click loads a record into the
 * fields and remembers its ID, card number and active state. It also enables update, delete, state
 * and account buttons. After a change the RecordPageModel is told of the one record added, changed
 * or removed rather than reloaded. A student with receipts is not deleted; the delete button
 * offers to set them inactive instead.
 */
#include "masterdata/ui/TfrmStudent.h"

#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "masterdata/RecordRows.h"
#include "masterdata/ui/EditorWidgets.h"
#include "masterdata/ui/RecordPageModel.h"
#include "masterdata/ui/TfrmImport.h"
#include "masterdata/ui/TfrmStudentAccount.h"
#include "storage/Dialogs.h"
#include "storage/HalfWidth.h"
#include "storage/NameList.h"
#include "storage/ui/ComboBoxHelpers.h"
#include "storage/ui/NameListWidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

REGISTER_SCREEN(ScreenKind::Student, TfrmStudent)

using namespace EditorWidgets;

// Same contract as LoadProductList: a failed select throws before the grid or caption change.
void LoadStudentList(QTableView* grid, QGroupBox* box) {
    auto* model = qobject_cast<RecordPageModel*>(grid->model());
    model->reload(); // throws before touching the grid
    ShowRecordCount(box, *model);
}

namespace {
// Builds the red asterisk that editCell puts in the third grid column of a required field.
QLabel* requiredMark(QWidget* parent, const char* name) {
    auto* mark = new QLabel(QStringLiteral("*"), parent);
    mark->setObjectName(QLatin1String(name));
    mark->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    return mark;
}
} // namespace

TfrmStudent::TfrmStudent(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmStudent"));
    setWindowTitle(ScreenCaption(ScreenKind::Student));

    grpCtrl = editGroup(this);
    cbbSchool = picker(grpCtrl, "cbbSchool", false);
    cbbMajor = picker(grpCtrl, "cbbMajor", false);
    cbbTeacher = picker(grpCtrl, "cbbTeacher", false);
    cbbStudyTime = picker(grpCtrl, "cbbStudyTime", false);
    imgRefreshSchool =
        refreshImage(grpCtrl, "imgRefreshSchool", QStringLiteral("刷新在读学校列表"));
    imgRefreshMajor = refreshImage(grpCtrl, "imgRefreshMajor", QStringLiteral("刷新专业课程列表"));
    imgRefreshStuType =
        refreshImage(grpCtrl, "imgRefreshStuType", QStringLiteral("刷新专业教师列表"));
    imgRefreshStudyTime =
        refreshImage(grpCtrl, "imgRefreshStudyTime", QStringLiteral("刷新学习时间列表"));
    edtCardNo = edit(grpCtrl, "edtCardNo", QStringLiteral("【学生编号】必须唯一"));
    edtName = edit(grpCtrl, "edtName", QStringLiteral("【学生姓名】必填"));
    edtPhone = edit(grpCtrl, "edtPhone");
    edtQQ = edit(grpCtrl, "edtQQ");
    edtIDcard = edit(grpCtrl, "edtIDcard");
    edtAddr = edit(grpCtrl, "edtAddr");
    rbBoy = new QRadioButton(QStringLiteral("男"), grpCtrl);
    rbBoy->setObjectName(QStringLiteral("rbBoy"));
    // rbBoy starts checked, so a new record is 男 unless 女 is picked.
    rbBoy->setChecked(true);
    rbGirl = new QRadioButton(QStringLiteral("女"), grpCtrl);
    rbGirl->setObjectName(QStringLiteral("rbGirl"));
    const EditorButtons buttons = editorButtons(grpCtrl, QStringLiteral("清空"));
    btnAdd = buttons.add;
    btnUpdate = buttons.update;
    btnDelete = buttons.remove;
    btnClean = buttons.clean;
    btnInactive = button(grpCtrl, "btnInactive", kInactiveStudentText);
    // Stays disabled until a row click runs ShowSelectedState, which also sets its caption.
    btnInactive->setEnabled(false);
    btnInactive->setToolTip(QStringLiteral("停用的学生开收据时不再能选到；已有的收据不受影响"));
    btnImport = button(grpCtrl, "btnImport", QStringLiteral("导入"));
    btnExportTemplate = button(grpCtrl, "btnExportTemplate", QStringLiteral("导出导入模板"));
    btnRefreshStudent = button(grpCtrl, "btnRefreshStudent", QStringLiteral("刷新"));
    btnAccount = button(grpCtrl, "btnAccount", QStringLiteral("缴费记录"));
    btnAccount->setEnabled(false);
    btnAccount->setToolTip(QStringLiteral("所选学生的收据、退费和余额"));
    lblMsg = messageLabel(grpCtrl);

    // The ID pickers: never visible, they only hold the IDs of the name pickers' entries.
    sGroupBox1 = new QGroupBox(QStringLiteral("隐藏"), this);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    auto* hidden = new QGridLayout(sGroupBox1);
    int hiddenRow = 0;
    // Each call puts a caption and a hidden picker on the next grid row; hiddenRow is captured by
    // reference and advances per call.
    auto idPicker = [&](const char* name, const char* labelName, const QString& caption) {
        QComboBox* box = picker(sGroupBox1, name, false);
        hidden->addWidget(label(sGroupBox1, labelName, caption), hiddenRow, 0);
        hidden->addWidget(box, hiddenRow++, 1);
        return box;
    };
    cbbSchoolID = idPicker("cbbSchoolID", "lbl12", QStringLiteral("在读学校ID:"));
    cbbMajorID = idPicker("cbbMajorID", "lbl13", QStringLiteral("专业课程ID:"));
    cbbTeacherID = idPicker("cbbTeacherID", "lbl14", QStringLiteral("专业教师ID:"));
    cbbStudyTimeID = idPicker("cbbStudyTimeID", "lbl16", QStringLiteral("学习时间:"));
    // Hidden only: the ID pickers still hold entries and a current index that ReadFields reads.
    sGroupBox1->hide();

    // These pairs tie each name picker to its ID picker for FollowPicker and RefreshList.
    school_ = {cbbSchool, cbbSchoolID};
    major_ = {cbbMajor, cbbMajorID};
    teacher_ = {cbbTeacher, cbbTeacherID};
    studyTime_ = {cbbStudyTime, cbbStudyTimeID};

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    // Each logical column spans three grid columns: caption, widget, then refresh button or mark.
    // Logical column 2 therefore uses grid columns 6, 7 and 8.
    auto pickerCell = [&](int column, const char* labelName, const QString& caption, QComboBox* box,
                          QToolButton* image) {
        fields->addWidget(label(grpCtrl, labelName, caption), 0, column * 3);
        fields->addWidget(box, 0, column * 3 + 1);
        fields->addWidget(image, 0, column * 3 + 2);
    };
    pickerCell(0, "lbl1", QStringLiteral("在读学校:"), cbbSchool, imgRefreshSchool);
    pickerCell(1, "lbl5", QStringLiteral("专业课程:"), cbbMajor, imgRefreshMajor);
    pickerCell(2, "lblName", QStringLiteral("专业教师:"), cbbTeacher, imgRefreshStuType);
    pickerCell(3, "lbl15", QStringLiteral("学习时间:"), cbbStudyTime, imgRefreshStudyTime);
    auto editCell = [&](int row, int column, const char* labelName, const QString& caption,
                        QWidget* box, QLabel* mark = nullptr) {
        fields->addWidget(label(grpCtrl, labelName, caption), row, column * 3);
        fields->addWidget(box, row, column * 3 + 1);
        if (mark)
            fields->addWidget(mark, row, column * 3 + 2);
    };
    auto* sexBox = new QWidget(grpCtrl);
    auto* sexRow = new QHBoxLayout(sexBox);
    sexRow->setContentsMargins(0, 0, 0, 0);
    sexRow->addWidget(rbBoy);
    sexRow->addWidget(rbGirl);
    sexRow->addStretch();
    editCell(1, 0, "lbl2", QStringLiteral("学生编号:"), edtCardNo, requiredMark(grpCtrl, "lbl10"));
    editCell(1, 1, "lbl3", QStringLiteral("学生姓名:"), edtName, requiredMark(grpCtrl, "lbl11"));
    editCell(1, 2, "lbl9", QStringLiteral("学生性别:"), sexBox);
    editCell(1, 3, "lbl6", QStringLiteral("联系电话:"), edtPhone);
    editCell(2, 0, "lbl4", QStringLiteral("QQ / 微信:"), edtQQ);
    editCell(2, 1, "lbl7", QStringLiteral("身份证号:"), edtIDcard);
    // The address takes caption column 6 and spans grid columns 7 to 11, over the rest of row 2.
    fields->addWidget(label(grpCtrl, "lbl8", QStringLiteral("现在住址:")), 2, 6);
    fields->addWidget(edtAddr, 2, 7, 1, 5);
    // Columns 1, 4, 7 and 10 are the widget columns, so only the input widgets grow with the
    // window.
    for (int column : {1, 4, 7, 10})
        fields->setColumnStretch(column, 1);

    auto* editBox = new QVBoxLayout(grpCtrl);
    editBox->addLayout(fields);
    editBox->addLayout(buttonRow({btnAdd, btnUpdate, btnDelete, btnInactive, btnClean,
                                  btnRefreshStudent, btnAccount, btnImport, btnExportTemplate},
                                 lblMsg));

    grpList = listGroup(this, "grpList", RecordCountCaption(0));
    sgList = new QTableView(grpList);
    model_ = new RecordPageModel(StudentGridCaptions(), StudentRecords(), sgList);
    sgList->setModel(model_);
    placeGrid(grpList, sgList);
    // The hidden ID box sits between the edit group and the grid in the page.
    stackPage(this, {grpCtrl, sGroupBox1, grpList});
    messages_ = autoHideMessages(this, lblMsg, tmrAutoHideMsg);

    connect(sgList, &QTableView::clicked, this, &TfrmStudent::sgListClick);
    // The context menu's single entry runs the same handler as the 缴费记录 button.
    pmList = new QMenu(this);
    pmList->setObjectName(QStringLiteral("pmList"));
    QAction* account = pmList->addAction(QStringLiteral("缴费记录(&J)"));
    account->setObjectName(QStringLiteral("miAccount"));
    connect(account, &QAction::triggered, this, &TfrmStudent::btnAccountClick);
    // Right clicks on the grid now go to sgListContextMenu instead of a default menu.
    sgList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgList, &QWidget::customContextMenuRequested, this, &TfrmStudent::sgListContextMenu);
    connect(btnAccount, &QPushButton::clicked, this, &TfrmStudent::btnAccountClick);
    connectEditorButtons(this, buttons);
    connect(btnInactive, &QPushButton::clicked, this, &TfrmStudent::btnInactiveClick);
    connect(btnImport, &QPushButton::clicked, this, &TfrmStudent::btnImportClick);
    connect(btnExportTemplate, &QPushButton::clicked, this, &TfrmStudent::btnExportTemplateClick);
    connect(btnRefreshStudent, &QPushButton::clicked, this, &TfrmStudent::btnRefreshStudentClick);
    // Every change of position, by the user or by a row click, moves the ID picker along.
    connect(cbbSchool, &QComboBox::currentIndexChanged, this, &TfrmStudent::cbbSchoolChange);
    connect(cbbMajor, &QComboBox::currentIndexChanged, this, &TfrmStudent::cbbMajorChange);
    connect(cbbTeacher, &QComboBox::currentIndexChanged, this, &TfrmStudent::cbbTeacherChange);
    connect(cbbStudyTime, &QComboBox::currentIndexChanged, this, &TfrmStudent::cbbStudyTimeChange);
    connect(imgRefreshSchool, &QToolButton::clicked, this, &TfrmStudent::imgRefreshSchoolClick);
    connect(imgRefreshMajor, &QToolButton::clicked, this, &TfrmStudent::imgRefreshMajorClick);
    connect(imgRefreshStuType, &QToolButton::clicked, this, &TfrmStudent::imgRefreshStuTypeClick);
    connect(imgRefreshStudyTime, &QToolButton::clicked, this,
            &TfrmStudent::imgRefreshStudyTimeClick);
    for (QLineEdit* box : {edtCardNo, edtName, edtPhone, edtQQ, edtIDcard, edtAddr})
        enterPresses(box, btnAdd);
}

void TfrmStudent::FormShow() {
    // The ID column stays in the model for cell() reads, but is not shown.
    sgList->setColumnHidden(StudentColumns::ID, true);
    // Each name table fills the ID picker and the name picker together, which keeps their entries
    // in the same order.
    BindComboBoxIDsAndNames(NameTables::School, cbbSchoolID, cbbSchool);
    BindComboBoxIDsAndNames(NameTables::Major, cbbMajorID, cbbMajor);
    BindComboBoxIDsAndNames(NameTables::Teacher, cbbTeacherID, cbbTeacher);
    BindComboBoxIDsAndNames(NameTables::StudyTime, cbbStudyTimeID, cbbStudyTime);
    LoadStudentList(sgList, grpList);
}

void TfrmStudent::FollowPicker(const ListPickers& pickers) {
    // Relies on both pickers listing the same entries in the same order. An index of -1 clears the
    // ID picker too.
    pickers.ids->setCurrentIndex(pickers.names->currentIndex());
}
void TfrmStudent::cbbSchoolChange() {
    FollowPicker(school_);
}
void TfrmStudent::cbbMajorChange() {
    FollowPicker(major_);
}
void TfrmStudent::cbbTeacherChange() {
    FollowPicker(teacher_);
}
void TfrmStudent::cbbStudyTimeChange() {
    FollowPicker(studyTime_);
}

void TfrmStudent::RefreshList(const ListPickers& pickers, const QString& table,
                              const QString& message) {
    // Both pickers are rebound together, so their order stays matched.
    BindComboBoxIDsAndNames(table, pickers.ids, pickers.names);
    messages_->show(message);
}
void TfrmStudent::imgRefreshSchoolClick() {
    RefreshList(school_, NameTables::School, QStringLiteral("提示: 刷新在读学校列表成功！"));
}
void TfrmStudent::imgRefreshMajorClick() {
    RefreshList(major_, NameTables::Major, QStringLiteral("提示: 刷新专业课程列表成功！"));
}
void TfrmStudent::imgRefreshStuTypeClick() {
    RefreshList(teacher_, NameTables::Teacher, QStringLiteral("提示: 刷新专业教师列表成功！"));
}
void TfrmStudent::imgRefreshStudyTimeClick() {
    RefreshList(studyTime_, NameTables::StudyTime, QStringLiteral("提示: 刷新学习时间列表成功！"));
}

void TfrmStudent::btnRefreshStudentClick() {
    LoadStudentList(sgList, grpList);
    messages_->show(QStringLiteral("提示: 刷新学生档案列表成功！"));
}

bool TfrmStudent::ReadFields(StudentFields& f) {
    // The IDs come from the hidden pickers, which FollowPicker keeps on the entry shown by each
    // name picker.
    f.teacherId = cbbTeacherID->currentText();
    f.schoolId = cbbSchoolID->currentText();
    f.majorId = cbbMajorID->currentText();
    f.studyTimeId = cbbStudyTimeID->currentText();
    // Only the card number passes through HalfWidth; it is also the value btnAddClick checks for
    // uniqueness.
    f.cardNo = HalfWidth(edtCardNo->text()).trimmed();
    f.name = edtName->text().trimmed();
    f.phone = edtPhone->text().trimmed();
    f.qq = edtQQ->text().trimmed();
    f.idCard = edtIDcard->text().trimmed();
    f.addr = edtAddr->text().trimmed();
    f.sex = rbBoy->isChecked() ? QStringLiteral("男") : QStringLiteral("女");
    // The name is checked before the card number, and the first failure decides message and focus.
    if (f.name.isEmpty()) {
        messages_->show(QStringLiteral("提示: 请填写学生姓名！"));
        edtName->setFocus();
        return false;
    }
    if (f.cardNo.isEmpty()) {
        messages_->show(QStringLiteral("提示: 请填写学生编号！"));
        edtCardNo->setFocus();
        return false;
    }
    return true;
}

void TfrmStudent::btnAddClick() {
    messages_->restartCountdown();
    StudentFields f;
    if (!ReadFields(f))
        return;
    // Only adding checks card numbers; an update stores f.cardNo without this check.
    if (StudentCardNoExists(f.cardNo)) {
        messages_->show(StudentCardNoTakenMessage(f.cardNo));
        return;
    }
    if (!InsertStudent(f)) {
        messages_->show(QStringLiteral("提示: 增加失败！"));
        return;
    }
    messages_->show(QStringLiteral("提示: 增加成功！"));
    // The model is told of one new record instead of reloading, and the count caption is read from
    // it.
    model_->recordAdded();
    ShowRecordCount(grpList, *model_);
    Clear();
}

void TfrmStudent::btnUpdateClick() {
    messages_->restartCountdown();
    StudentFields f;
    if (!ReadFields(f))
        return;
    if (!UpdateStudent(selectedId_, f)) {
        messages_->show(QStringLiteral("提示: 修改失败！"));
        return;
    }
    messages_->show(QStringLiteral("提示: 修改成功！"));
    // Keeps the account button opening the student's current card number after the edit.
    selectedCardNo_ = f.cardNo;
    // If RecordId yields no value, the grid is not told and shows the old row until the next
    // reload.
    if (const auto id = RecordId(selectedId_))
        model_->recordChanged(*id);
    Clear();
    // The state and account buttons stay enabled with selectedId_ still set.
    btnUpdate->setEnabled(false);
    btnDelete->setEnabled(false);
}

void TfrmStudent::btnDeleteClick() {
    messages_->restartCountdown();
    // A student named by receipts stays: their reprints show the student. 停用 is offered.
    const qint64 receipts = StudentReceiptCount(selectedId_).value_or(0);
    // With receipts, an inactive student only gets a hint. An active one is asked whether to set
    // them inactive. Either way nothing is deleted.
    if (receipts > 0) {
        if (selectedInactive_)
            ShowHintBox(
                QStringLiteral("该学生有 %1 张收据，不能删除。该学生已停用。").arg(receipts));
        else if (ConfirmBox(StudentHasReceiptsQuestion(receipts)))
            btnInactiveClick();
        return;
    }
    if (!ConfirmBox(kDeleteStudentQuestion))
        return; // 否: nothing was meant to happen, so nothing failed
    if (!DeleteStudentRecord(selectedId_)) {
        // A receipt stored meanwhile (on another desk) keeps the student.
        const qint64 now = StudentReceiptCount(selectedId_).value_or(0);
        messages_->show(now > 0 ? QStringLiteral("提示: 删除失败！该学生有 %1 张收据。").arg(now)
                                : QStringLiteral("提示: 删除失败！"));
        return;
    }
    messages_->show(QStringLiteral("提示: 删除成功！"));
    if (const auto id = RecordId(selectedId_))
        model_->recordRemoved(*id);
    // Clears the fields and disables every button that acts on the removed student.
    AfterSelectedStudentGone();
}

void TfrmStudent::btnInactiveClick() {
    messages_->restartCountdown();
    // Toggles from selectedInactive_, which the last row click or toggle set. The message names
    // kInactiveStudentText when setting inactive and 启用 otherwise.
    const bool inactive = !selectedInactive_;
    const QString what = inactive ? kInactiveStudentText : QStringLiteral("启用");
    if (!SetStudentInactive(selectedId_, inactive)) {
        messages_->show(QStringLiteral("提示: %1失败！").arg(what));
        return;
    }
    messages_->show(QStringLiteral("提示: %1成功！").arg(what));
    if (const auto id = RecordId(selectedId_))
        model_->recordChanged(*id);
    // Flips the button caption so it offers the opposite state next time.
    ShowSelectedState(inactive);
}

// selectedId_ is kept but every button that uses it is disabled. Clearing selectedCardNo_ makes
// btnAccountClick do nothing.
void TfrmStudent::AfterSelectedStudentGone() {
    ShowRecordCount(grpList, *model_);
    Clear();
    btnUpdate->setEnabled(false);
    btnDelete->setEnabled(false);
    btnInactive->setEnabled(false);
    btnAccount->setEnabled(false);
    selectedCardNo_.clear();
}

// The state button offers the other state of the selected student.
void TfrmStudent::ShowSelectedState(bool inactive) {
    // btnInactiveClick and btnDeleteClick both consult this flag.
    selectedInactive_ = inactive;
    btnInactive->setText(inactive ? QStringLiteral("启用") : kInactiveStudentText);
    btnInactive->setEnabled(true);
}

void TfrmStudent::btnCleanClick() {
    Clear();
}

void TfrmStudent::Clear() {
    // The pickers and the sex choice are left as they are.
    for (QLineEdit* box : {edtCardNo, edtName, edtPhone, edtQQ, edtIDcard, edtAddr})
        box->clear();
}

void TfrmStudent::sgListClick() {
    const int row = sgList->currentIndex().row();
    if (row < 0)
        return;
    using namespace StudentColumns;
    selectedId_ = model_->cell(row, ID);
    SetComboBoxItemIndex(cbbSchool, model_->cell(row, School));
    SetComboBoxItemIndex(cbbMajor, model_->cell(row, Major));
    SetComboBoxItemIndex(cbbTeacher, model_->cell(row, Teacher));
    SetComboBoxItemIndex(cbbStudyTime, model_->cell(row, StudyTime));
    // currentIndexChanged fires only when the index changes, so a row whose names match the
    // current picks would leave the ID pickers unmoved without these calls.
    for (const ListPickers* pickers : {&school_, &major_, &teacher_, &studyTime_})
        FollowPicker(*pickers);
    selectedCardNo_ = model_->cell(row, CardNo);
    edtCardNo->setText(selectedCardNo_);
    edtName->setText(model_->cell(row, Name));
    (model_->cell(row, Sex) == QStringLiteral("男") ? rbBoy : rbGirl)->setChecked(true);
    edtPhone->setText(model_->cell(row, Phone));
    edtQQ->setText(model_->cell(row, QQ));
    edtIDcard->setText(model_->cell(row, IDcard));
    edtAddr->setText(model_->cell(row, Addr));
    btnUpdate->setEnabled(true);
    btnDelete->setEnabled(true);
    btnAccount->setEnabled(true);
    // The State cell counts as inactive only when it equals kInactiveStudentText.
    ShowSelectedState(model_->cell(row, State) == kInactiveStudentText);
}

void TfrmStudent::btnImportClick() {
    // The callback reloads the grid once the import window has written rows.
    StartImport(ImportKind::Students, this, [this] { LoadStudentList(sgList, grpList); });
}

void TfrmStudent::btnExportTemplateClick() {
    ExportImportTemplate(ImportKind::Students);
}

void TfrmStudent::btnAccountClick() {
    // The card number is empty before any row click and after a delete.
    if (!selectedCardNo_.isEmpty())
        OpenStudentAccount(selectedCardNo_, this);
}

// The menu is for the row under the pointer: that row is selected first.
void TfrmStudent::sgListContextMenu(const QPoint& pos) {
    const QModelIndex index = sgList->indexAt(pos);
    // Right clicks outside any row give an invalid index and open no menu.
    if (!index.isValid())
        return;
    sgList->setCurrentIndex(index);
    // sgListClick reads the current index, so setCurrentIndex must come first.
    sgListClick();
    // The position arrives in viewport coordinates, so it is mapped from the viewport.
    pmList->popup(sgList->viewport()->mapToGlobal(pos));
}
