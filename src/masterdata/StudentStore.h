#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// The student archive: tb_Student written, vb_Student read (it puts the names of school,
// major, teacher and study time beside each student).

// Grid columns: 序号, ID (hidden), then the view's fields.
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
// exactly as given.
struct StudentFields {
    QString schoolId, majorId, teacherId, studyTimeId;
    QString sex, cardNo, name, phone, qq, idCard, addr;
};

// True when a student has that number, ignoring the letter case of A to Z. The number is
// passed raw.
bool StudentCardNoExists(const QString& cardNo);
// "提示: 学生编号已存在: 'S01'": the number between single quotes (inner quotes doubled).
QString StudentCardNoTakenMessage(const QString& cardNo);

// A list ID that is no whole number (an empty list leaves it empty) writes nothing: the error
// report names the list, and the result is false.
bool InsertStudent(const StudentFields& fields);
bool UpdateStudent(const QString& idText, const StudentFields& fields);
// Deletes without asking (the screen asks first).
bool DeleteStudentRecord(const QString& idText);

inline const QString kDeleteStudentQuestion =
    QStringLiteral("即将删除所选学生档案，删除后无法恢复！\r\r选【是】执行删除，选【否】取消操作");
