/*
 * Keeps the receipt's student in step with its two search boxes: an edit in the number or name box
 * runs a lookup that either fills the other box and the detail boxes or, when nobody matches,
 * empties them and sets lblCardNo_ to "0". That label is the shared state: "0" means no student,
 * and it decides the account button, the "无匹配" marker and whether Enter moves on to the lines.
 * While the clerk types, a floating candidate table under the active box lists matches. Arrow keys
 * move its current row, and Enter or a click chooses a row by writing its number into the number
 * box.
 */
#include "receipts/ui/TfrmPrint.h"

#include "masterdata/ui/TfrmStudentAccount.h"
#include "receipts/StudentLookup.h"
#include "receipts/ui/TfrmPrintParts.h"
#include "receipts/ui/TfrmPrintWidgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

// The receipt screen's student boxes: looking a student up by number or name, and the list of
// candidates under a box while the clerk types.

using namespace TfrmPrintParts;

// --------------------------------------------------------------------------- student lookup

void TfrmPrint::edtCardNoChange(const QString& text) {
    // The lookup runs first so that the marker check reads the lblCardNo_ value this text has just
    // set.
    LookupStudentBy(text, edtStuName_);
    ShowStudentNoMatch(edtCardNo_);
}
void TfrmPrint::edtStuNameChange(const QString& text) {
    LookupStudentBy(text, edtCardNo_);
    ShowStudentNoMatch(edtStuName_);
}

// A text that matches nobody also empties the other search box, so no number or name of an
// earlier student stands beside empty details.
void TfrmPrint::LookupStudentBy(const QString& text, QLineEdit* otherBox) {
    const StudentLookupResult result = LookupStudent(text);
    // When LookupStudent reports that it did not search, every box and the label keep what they
    // show.
    if (!result.searched)
        return;
    if (!result.student) {
        // "0" is the no-student value that the account button, the marker and StudentBoxKey all
        // test for.
        lblCardNo_->setText(QStringLiteral("0"));
        ShowStudentAccountButton();
        ClearStudentDetails();
        if (otherBox)
            otherBox->clear();
        return;
    }
    const StudentDetails& student = *result.student;
    // Filling a search box looks the student up again; it finds the same one.
    edtCardNo_->setText(student.cardNo);
    // Copied from the box after setText, so the label holds exactly the number the box now shows.
    lblCardNo_->setText(edtCardNo_->text());
    ShowStudentAccountButton();
    edtStuName_->setText(student.name);
    edtSchool_->setText(student.school);
    edtMajor_->setText(student.major);
    edtTeacher_->setText(student.teacher);
    edtStudyTime_->setText(student.studyTime);
    edtPhone_->setText(student.phone);
    edtQQ_->setText(student.qq);
    edtAddr_->setText(student.addr);
}

void TfrmPrint::ShowStudentAccountButton() {
    // For example, a label of "1023" enables the button and "0" disables it, so an account is
    // opened only for a found student.
    btnStudentAccount_->setEnabled(lblCardNo_->text() != QStringLiteral("0"));
}

void TfrmPrint::OpenAccountOfStudent() {
    if (lblCardNo_->text() != QStringLiteral("0"))
        OpenStudentAccount(lblCardNo_->text(), this);
}

// Only the detail boxes are cleared; the two search boxes and lblCardNo_ are handled by the
// caller.
void TfrmPrint::ClearStudentDetails() {
    for (QLineEdit* box :
         {edtSchool_, edtMajor_, edtTeacher_, edtStudyTime_, edtPhone_, edtQQ_, edtAddr_})
        box->clear();
}

// ------------------------------------------------------------------- student candidates

void TfrmPrint::buildStudentCandidates() {
    lstStudents_ = new QTableWidget(0, 3, this);
    lstStudents_->setObjectName(QStringLiteral("lstStudents"));
    lstStudents_->setHorizontalHeaderLabels(
        {QStringLiteral("学生编号"), QStringLiteral("学生姓名"), QStringLiteral("在读学校")});
    lstStudents_->setFocusPolicy(Qt::NoFocus); // the clerk keeps typing in the search box
    lstStudents_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstStudents_->setSelectionMode(QAbstractItemView::SingleSelection);
    lstStudents_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstStudents_->verticalHeader()->hide();
    lstStudents_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstStudents_->verticalHeader()->setDefaultSectionSize(kLineRowHeight);
    lstStudents_->horizontalHeader()->setHighlightSections(false);
    lstStudents_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstStudents_->setItemDelegate(new CentredCellDelegate(lstStudents_));
    lstStudents_->setStyleSheet(
        QStringLiteral("QTableWidget#lstStudents{border:2px solid #2e75b6;background:#ffffff;}"));
    // 110 + 100 + 160 = 370 pixels; ShowStudentCandidates sizes the table from these widths and
    // shows no horizontal scroll bar.
    setColumnWidths(lstStudents_->horizontalHeader(), {110, 100, 160});
    lstStudents_->hide();
    // Starts as a child of the number box; ShowStudentNoMatch moves it into whichever box needs
    // it.
    lblStudentNoMatch_ = new QLabel(QStringLiteral("无匹配"), edtCardNo_);
    lblStudentNoMatch_->setObjectName(QStringLiteral("lblStudentNoMatch"));
    lblStudentNoMatch_->setStyleSheet(QStringLiteral("color:#b03a2e;font-weight:bold;"));
    // Clicks pass through the marker to the box beneath it.
    lblStudentNoMatch_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblStudentNoMatch_->hide();
    connect(lstStudents_, &QTableWidget::cellClicked, this,
            [this](int row, int) { ChooseStudentCandidate(row); });
}

void TfrmPrint::ShowStudentCandidates(QLineEdit* box, const QString& text) {
    const QString wanted = text.trimmed();
    const QVector<StudentCandidate> found = FindStudentCandidates(wanted);
    // A single candidate whose number or name equals the typed text, ignoring case, is already the
    // looked-up student, so no list is needed.
    const bool onlyTheExactOne =
        found.size() == 1 && (found[0].cardNo.compare(wanted, Qt::CaseInsensitive) == 0 ||
                              found[0].name.compare(wanted, Qt::CaseInsensitive) == 0);
    if (found.isEmpty() || onlyTheExactOne) {
        HideStudentCandidates();
        ShowStudentNoMatch(box);
        return;
    }
    lstStudents_->setRowCount(int(found.size()));
    for (int row = 0; row < found.size(); ++row) {
        const QStringList texts{found[row].cardNo, found[row].name, found[row].school};
        for (int column = 0; column < 3; ++column)
            lstStudents_->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    lstStudents_->setCurrentCell(0, 0);
    // With a 2-pixel frame the width is 2 * 2 + 370 = 374, which fits all three columns exactly.
    int width = 2 * lstStudents_->frameWidth();
    for (int column = 0; column < 3; ++column)
        width += lstStudents_->columnWidth(column);
    const int height = lstStudents_->horizontalHeader()->sizeHint().height() +
                       int(found.size()) * kLineRowHeight + 2 * lstStudents_->frameWidth();
    // One pixel below the box, in screen coordinates. x is pulled left so the table ends inside
    // the screen: a screen 800 wide with the box at x 500 gives min(500, 800 - 374) = 426.
    const QPoint below = box->mapTo(this, QPoint(0, box->height() + 1));
    lstStudents_->setGeometry(std::min(below.x(), std::max(0, this->width() - width)), below.y(),
                              width, height);
    lstStudents_->show();
    lstStudents_->raise();
    ShowStudentNoMatch(box);
}

// "无匹配" stands at the right end of a search box whose text matches no student (as over an
// empty course-item picker), until the text finds one or is erased.
void TfrmPrint::ShowStudentNoMatch(QLineEdit* box) {
    // A marker needs text in the box, no student found and no visible candidate list offering
    // matches.
    const bool nobody = !box->text().trimmed().isEmpty() &&
                        lblCardNo_->text() == QStringLiteral("0") && !lstStudents_->isVisible();
    if (!nobody) {
        // A marker sitting in the other box is left alone.
        if (lblStudentNoMatch_->parentWidget() == box)
            lblStudentNoMatch_->hide();
        return;
    }
    if (lblStudentNoMatch_->parentWidget() != box)
        lblStudentNoMatch_->setParent(box);
    const QSize size = lblStudentNoMatch_->sizeHint();
    // Right-aligned with a 6-pixel gap and centred vertically inside the box.
    lblStudentNoMatch_->setGeometry(box->width() - size.width() - 6,
                                    (box->height() - size.height()) / 2, size.width(),
                                    size.height());
    lblStudentNoMatch_->show();
    lblStudentNoMatch_->raise();
}

void TfrmPrint::HideStudentCandidates() {
    lstStudents_->hide();
}

void TfrmPrint::MoveCandidate(int step) {
    const int rows = lstStudents_->rowCount();
    if (rows == 0)
        return;
    // Clamped to the table: with 3 rows, Down on row 2 stays on 2, and Up with no current row (-1)
    // gives -2, clamped to row 0.
    lstStudents_->setCurrentCell(std::clamp(lstStudents_->currentRow() + step, 0, rows - 1), 0);
}

// True when the chosen candidate is now the receipt's student.
bool TfrmPrint::ChooseStudentCandidate(int row) {
    // Read before hiding. It is null when the row has no item, as for currentRow() -1.
    const QTableWidgetItem* number = lstStudents_->item(row, 0);
    HideStudentCandidates();
    if (!number)
        return false;
    edtCardNo_->setText(number->text()); // the lookup fills the name and the details
    // If the label still differs from the chosen number after the box is filled, the lookup runs
    // here directly, with no other box to clear.
    if (lblCardNo_->text() != number->text())
        LookupStudentBy(number->text(), nullptr);
    return lblCardNo_->text() != QStringLiteral("0");
}

// Arrows and Enter choose from the candidates; Enter with a student found moves on to the
// first line's course item.
bool TfrmPrint::StudentBoxKey(QLineEdit*, QKeyEvent* key) {
    // Returns true when the key is consumed. While the list is shown, keys other than arrows,
    // Escape and Enter go on to the box.
    const int code = key->key();
    if (lstStudents_->isVisible()) {
        if (code == Qt::Key_Down || code == Qt::Key_Up) {
            MoveCandidate(code == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (code == Qt::Key_Escape) {
            HideStudentCandidates();
            return true;
        }
        if (isEnterKey(key)) {
            if (ChooseStudentCandidate(lstStudents_->currentRow()))
                MoveToCell(0, ColItem);
            return true;
        }
        return false;
    }
    // Enter is always consumed, but it moves to the first line's course item only when a student
    // is found.
    if (isEnterKey(key)) {
        if (lblCardNo_->text() != QStringLiteral("0"))
            MoveToCell(0, ColItem);
        return true;
    }
    return false;
}
