#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// The student archive: tb_Student written, vb_Student read (it puts the names of school,
// major, teacher and study time beside each student).

// Grid columns: 序号, ID (hidden), then the view's fields, then the state (状态).
namespace StudentColumns {
enum {
    Number,
    ID,
    School,
    Major,
    Teacher,
    StudyTime,
    CardNo,
    Name,
    Sex,
    Phone,
    QQ,
    IDcard,
    Addr,
    State, // 停用, or empty for a student receipts may name
    Count
};
}
QStringList StudentGridCaptions();

// Every student in the order of the view, as grid rows (running number, aID, SchoolName,
// MajorName, TeacherName, StudyTimeName, StudentCardNo, StudentName, Sex, Phone, QQ, IDcard,
// Addr). A select that cannot run throws AppError.
QVector<QStringList> LoadStudentRows();
// The same records for a grid that reads them a page at a time (RecordPages.h), in the order of
// the view's key.
struct RecordSource;
RecordSource StudentRecords();

// What Add and Update write. The IDs are those of the four named lists; the texts are stored
// exactly as given, but for the number, which is stored half-width (HalfWidth.h).
struct StudentFields {
    QString schoolId, majorId, teacherId, studyTimeId;
    QString sex, cardNo, name, phone, qq, idCard, addr;
};

// True when a student has that number (in half-width form), ignoring the letter case of A to
// Z. The number is passed raw.
bool StudentCardNoExists(const QString& cardNo);
// "提示: 学生编号已存在: 'S01'": the number between single quotes (inner quotes doubled).
QString StudentCardNoTakenMessage(const QString& cardNo);

// A list ID that is no whole number (an empty list leaves it empty) writes nothing: the error
// report names the list, and the result is false.
bool InsertStudent(const StudentFields& fields);
bool UpdateStudent(const QString& idText, const StudentFields& fields);
// A student's state: inactive students (停用) are not offered for new receipts; stored
// receipts and reprints keep showing them.
inline const QString kInactiveStudentText = QStringLiteral("停用");

// The receipts stored for the student with that ID (voided ones too); nothing when the ID is
// no whole number, the student is gone or the select failed.
std::optional<qint64> StudentReceiptCount(const QString& idText);
// Asked instead of the deletion when the student has receipts: it cannot be deleted, and may
// be set inactive instead.
QString StudentHasReceiptsQuestion(qint64 receipts);

// Deletes without asking (the screen asks first), and only a student no receipt names; the
// log row names the student (number and name). False when nothing was deleted.
bool DeleteStudentRecord(const QString& idText);
// Sets the student inactive (停用) or active again (启用), logged with the number and name.
bool SetStudentInactive(const QString& idText, bool inactive);

inline const QString kDeleteStudentQuestion =
    QStringLiteral("即将删除所选学生档案，删除后无法恢复！\r\r选【是】执行删除，选【否】取消操作");
