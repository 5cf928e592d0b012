#include "masterdata/StudentStore.h"

#include "app/AuditLog.h"

#include "masterdata/RecordPages.h"
#include "masterdata/RecordRows.h"
#include "storage/ADOHelper.h"
#include "storage/Dialogs.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <array>

namespace {
using SqlDialect::quote;

// The four list IDs, checked to be whole numbers before they go into a statement bare.
struct ListIds {
    qint64 school = 0, major = 0, teacher = 0, studyTime = 0;
};

bool checkListIds(const StudentFields& fields, ListIds& ids) {
    struct List {
        const QString* id;
        const char* picker;
        const char* screen;
    };
    const std::array<List, 4> lists{{
        {&fields.schoolId, "在读学校", "学校信息"},
        {&fields.majorId, "专业课程", "专业课程"},
        {&fields.teacherId, "专业教师", "专业教师"},
        {&fields.studyTimeId, "学习时间", "学习时间"},
    }};
    std::array<qint64*, 4> targets{&ids.school, &ids.major, &ids.teacher, &ids.studyTime};
    for (int i = 0; i < 4; ++i) {
        const auto id = RecordId(*lists[i].id);
        if (!id) {
            // A known refusal: a plain hint, not the technical error report.
            ShowHintBox(
                QStringLiteral("请选择%1；列表为空时，请先在【%2】中添加。")
                    .arg(QString::fromUtf8(lists[i].picker), QString::fromUtf8(lists[i].screen)));
            return false;
        }
        *targets[i] = *id;
    }
    return true;
}

bool storableStudentTexts(const StudentFields& f) {
    return RequireStorableTexts({{"学生编号", f.cardNo},
                                 {"学生姓名", f.name},
                                 {"学生性别", f.sex},
                                 {"联系电话", f.phone},
                                 {"QQ / 微信", f.qq},
                                 {"身份证号", f.idCard},
                                 {"现在住址", f.addr}});
}

// The texts in the order of the markers of both statements.
QVariantList studentTexts(const StudentFields& f) {
    return {f.sex, f.cardNo, f.name, f.phone, f.qq, f.idCard, f.addr};
}
} // namespace

QStringList StudentGridCaptions() {
    return {QStringLiteral("序号"),     QStringLiteral("ID"),        QStringLiteral("在读学校"),
            QStringLiteral("专业课程"), QStringLiteral("专业教师"),  QStringLiteral("学习时间"),
            QStringLiteral("学生编号"), QStringLiteral("学生姓名"),  QStringLiteral("性别"),
            QStringLiteral("联系电话"), QStringLiteral("QQ / 微信"), QStringLiteral("身份证号"),
            QStringLiteral("现在住址")};
}

QVector<QStringList> LoadStudentRows() {
    return NumberedRows(
        JoinSqlLines({QStringLiteral(" select * "), QStringLiteral(" from vb_Student ")}),
        {QStringLiteral("aID"), QStringLiteral("SchoolName"), QStringLiteral("MajorName"),
         QStringLiteral("TeacherName"), QStringLiteral("StudyTimeName"),
         QStringLiteral("StudentCardNo"), QStringLiteral("StudentName"), QStringLiteral("Sex"),
         QStringLiteral("Phone"), QStringLiteral("QQ"), QStringLiteral("IDcard"),
         QStringLiteral("Addr")});
}

RecordSource StudentRecords() {
    return {QStringLiteral(" from vb_Student "),
            QStringLiteral("aID"),
            {QStringLiteral("aID"), QStringLiteral("SchoolName"), QStringLiteral("MajorName"),
             QStringLiteral("TeacherName"), QStringLiteral("StudyTimeName"),
             QStringLiteral("StudentCardNo"), QStringLiteral("StudentName"), QStringLiteral("Sex"),
             QStringLiteral("Phone"), QStringLiteral("QQ"), QStringLiteral("IDcard"),
             QStringLiteral("Addr")},
            false};
}

bool StudentCardNoExists(const QString& cardNo) {
    return Exists(QStringLiteral("tb_Student"), QStringLiteral("StudentCardNo"), cardNo, true);
}

QString StudentCardNoTakenMessage(const QString& cardNo) {
    return QStringLiteral("提示: 学生编号已存在: ") + quote(cardNo);
}

bool InsertStudent(const StudentFields& f) {
    ListIds ids;
    if (!checkListIds(f, ids) || !storableStudentTexts(f))
        return false;
    return AuditLog::Logged(
        ExecSql(JoinSqlLines({
                    QStringLiteral(" insert into tb_Student "),
                    QStringLiteral(" (SchoolID, MajorID, TeacherID, StudyTimeID, "),
                    QStringLiteral("  Sex, StudentCardNo, StudentName, "),
                    QStringLiteral("  Phone, QQ, IDcard, Addr ) values "),
                    QStringLiteral(" (%1,%2,%3,%4")
                        .arg(ids.school)
                        .arg(ids.major)
                        .arg(ids.teacher)
                        .arg(ids.studyTime),
                    QStringLiteral(",?,?,?"),
                    QStringLiteral(",?,?,?,? )"),
                }),
                studentTexts(f)),
        AuditLog::kMasterDataChange, QStringLiteral("tb_Student 新增 ") + f.cardNo, f.name);
}

bool UpdateStudent(const QString& idText, const StudentFields& f) {
    const auto id = RecordId(idText);
    if (!id)
        return false;
    ListIds ids;
    if (!checkListIds(f, ids) || !storableStudentTexts(f))
        return false;
    return AuditLog::Logged(
        ExecSql(JoinSqlLines({
                    QStringLiteral(" update tb_Student set "),
                    QStringLiteral(" SchoolID      =") + QString::number(ids.school),
                    QStringLiteral(",MajorID       =") + QString::number(ids.major),
                    QStringLiteral(",TeacherID     =") + QString::number(ids.teacher),
                    QStringLiteral(",StudyTimeID   =") + QString::number(ids.studyTime),
                    QStringLiteral(",Sex           =?"),
                    QStringLiteral(",StudentCardNo =?"),
                    QStringLiteral(",StudentName   =?"),
                    QStringLiteral(",Phone         =?"),
                    QStringLiteral(",QQ            =?"),
                    QStringLiteral(",IDcard        =?"),
                    QStringLiteral(",Addr          =?"),
                    QStringLiteral(" where id      =") + QString::number(*id),
                }),
                studentTexts(f)),
        AuditLog::kMasterDataChange, QStringLiteral("tb_Student 修改 ID %1").arg(*id),
        f.cardNo + QStringLiteral(" ") + f.name);
}

bool DeleteStudentRecord(const QString& idText) {
    const auto id = RecordId(idText);
    if (!id)
        return false;
    return AuditLog::Logged(
        DeleteSql(JoinSqlLines({QStringLiteral(" delete from tb_Student "),
                                QStringLiteral(" where id =") + QString::number(*id)})),
        AuditLog::kMasterDataChange, QStringLiteral("tb_Student 删除 ID %1").arg(*id));
}
