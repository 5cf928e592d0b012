/*
 * Reads the student archive for grids from vb_Student and writes tb_Student. Inserts and updates
 * run in a fixed order: make the number half-width, check the four list IDs as whole numbers,
 * check that the texts can be stored, then run one statement through AuditLog::Logged. The seven
 * texts are bound in the order studentTexts gives them. Deletion and the inactive flag each run in
 * one DbTransaction: read the student, write, append the log row, commit. Their outcome comes back
 * as a StudentWrite and is shown by showStudentWrite only after the transaction object has gone
 * out of scope.
 */
#include "masterdata/StudentStore.h"

#include "audit/AuditLog.h"

#include "masterdata/RecordPages.h"
#include "masterdata/RecordRows.h"
#include "storage/ADOHelper.h"
#include "storage/Dialogs.h"
#include "storage/HalfWidth.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <array>

namespace {
using SqlDialect::quote;

// The four list IDs, checked to be whole numbers before they go into a statement bare.
struct ListIds {
    qint64 school = 0, major = 0, teacher = 0, studyTime = 0;
};

// Walks the lists in order (school, major, teacher, study time) and stops at the first ID that
// RecordId rejects, after showing a hint that names that list's picker and screen. The IDs after
// it stay unfilled, so `ids` may be used only when the result is true.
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
    // Paired with `lists` by index: entry i of the loop writes target i, so both arrays must keep
    // the same order.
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

// Each text goes with the caption of its field; a false result stops InsertStudent and
// UpdateStudent before anything is written.
bool storableStudentTexts(const StudentFields& f) {
    return RequireStorableTexts({{"学生编号", f.cardNo},
                                 {"学生姓名", f.name},
                                 {"学生性别", f.sex},
                                 {"联系电话", f.phone},
                                 {"QQ / 微信", f.qq},
                                 {"身份证号", f.idCard},
                                 {"现在住址", f.addr}});
}

// The number is kept half-width, as the counter matches it.
StudentFields withHalfWidthNumber(StudentFields f) {
    f.cardNo = HalfWidth(f.cardNo);
    return f;
}

// The number and name of the student with that ID, read in `tx`: "S01 张三". Nothing when the
// student is gone (*failed tells a select that did not run).
std::optional<QString> describeStudent(DbTransaction& tx, qint64 id, bool* failed) {
    // Two outcomes give no value: a query that failed sets *failed, while a missing row leaves it
    // false. Callers use the flag to tell a failure apart from a student who is gone.
    AdoQuery query;
    *failed = !tx.query(
        query, QStringLiteral("select StudentCardNo, StudentName from tb_Student where ID = ?"),
        {id});
    if (*failed || query.RecordCount() == 0)
        return std::nullopt;
    query.First();
    return query.AsString(QStringLiteral("StudentCardNo")) + QStringLiteral(" ") +
           query.AsString(QStringLiteral("StudentName"));
}

// What the user is told of a failed write; shown once the transaction has ended, so no other
// desk waits for a box open on this one.
QString studentWriteFailure(const DbTransaction& tx, const QString& lead) {
    // The failure text and the transaction's last error are joined by two carriage returns, so the
    // technical error follows the plain text.
    return tx.failureText(lead, QStringLiteral("学生档案保持原样！")) + QStringLiteral("\r\r") +
           tx.lastError();
}

// The outcome of a write: done, or the text to show (empty: nothing to show).
struct StudentWrite {
    bool done = false;
    QString told;
};

bool showStudentWrite(const StudentWrite& write) {
    if (!write.told.isEmpty())
        ShowErrorBox(write.told);
    return write.done;
}

// The receipts of the student with that ID: they name the student by number.
const QString kReceiptsOfStudent =
    QStringLiteral(" from tb_ReceiptMain r where r.CardNo = tb_Student.StudentCardNo ");

// The texts in the order of the markers of both statements.
QVariantList studentTexts(const StudentFields& f) {
    // Matches the markers of the insert and of the update: Sex, StudentCardNo, StudentName, Phone,
    // QQ, IDcard, Addr. Both statements must list the fields in this order.
    return {f.sex, f.cardNo, f.name, f.phone, f.qq, f.idCard, f.addr};
}
} // namespace

// Fourteen captions, one per StudentColumns value from Number to State, in the same order.
QStringList StudentGridCaptions() {
    return {QStringLiteral("序号"),     QStringLiteral("ID"),        QStringLiteral("在读学校"),
            QStringLiteral("专业课程"), QStringLiteral("专业教师"),  QStringLiteral("学习时间"),
            QStringLiteral("学生编号"), QStringLiteral("学生姓名"),  QStringLiteral("性别"),
            QStringLiteral("联系电话"), QStringLiteral("QQ / 微信"), QStringLiteral("身份证号"),
            QStringLiteral("现在住址"), QStringLiteral("状态")};
}

// The field list starts at aID because the grid's running number is put before it, matching the 序号
// caption.
QVector<QStringList> LoadStudentRows() {
    return NumberedRows(
        JoinSqlLines({QStringLiteral(" select * "), QStringLiteral(" from vb_Student ")}),
        {QStringLiteral("aID"), QStringLiteral("SchoolName"), QStringLiteral("MajorName"),
         QStringLiteral("TeacherName"), QStringLiteral("StudyTimeName"),
         QStringLiteral("StudentCardNo"), QStringLiteral("StudentName"), QStringLiteral("Sex"),
         QStringLiteral("Phone"), QStringLiteral("QQ"), QStringLiteral("IDcard"),
         QStringLiteral("Addr")});
}

// Wraps the view in a subselect that adds StateText, so the state can be read like any other
// field. The records are keyed and ordered by aID.
RecordSource StudentRecords() {
    // The state as the grid shows it: 停用 for an inactive student, nothing for an active one.
    return {QStringLiteral(" from (select v.*, case when v.Inactive <> 0 then '") +
                kInactiveStudentText + QStringLiteral("' else '' end as StateText ") +
                QStringLiteral(" from vb_Student v) students "),
            QStringLiteral("aID"),
            {QStringLiteral("aID"), QStringLiteral("SchoolName"), QStringLiteral("MajorName"),
             QStringLiteral("TeacherName"), QStringLiteral("StudyTimeName"),
             QStringLiteral("StudentCardNo"), QStringLiteral("StudentName"), QStringLiteral("Sex"),
             QStringLiteral("Phone"), QStringLiteral("QQ"), QStringLiteral("IDcard"),
             QStringLiteral("Addr"), QStringLiteral("StateText")},
            false};
}

bool StudentCardNoExists(const QString& cardNo) {
    // The number is made half-width as InsertStudent stores it, so a full-width entry still finds
    // the stored number.
    return Exists(QStringLiteral("tb_Student"), QStringLiteral("StudentCardNo"), HalfWidth(cardNo),
                  true);
}

QString StudentCardNoTakenMessage(const QString& cardNo) {
    return QStringLiteral("提示: 学生编号已存在: ") + quote(cardNo);
}

bool InsertStudent(const StudentFields& given) {
    // Done first, so the stored number, the audit text and the bound value all carry the
    // half-width form.
    const StudentFields f = withHalfWidthNumber(given);
    ListIds ids;
    if (!checkListIds(f, ids) || !storableStudentTexts(f))
        return false;
    // The list IDs go into the statement as bare numbers, which checkListIds made sure of, while
    // the texts are bound. The log row reads e.g. "tb_Student 新增 S01", with the name as detail.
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

// An idText that is no whole number returns false before the list check, so no hint box is shown
// in that case.
bool UpdateStudent(const QString& idText, const StudentFields& given) {
    const StudentFields f = withHalfWidthNumber(given);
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

std::optional<qint64> StudentReceiptCount(const QString& idText) {
    const auto id = RecordId(idText);
    if (!id)
        return std::nullopt;
    // A scalar subquery counts every receipt whose CardNo is the student's number, voided ones
    // included. A student who is gone yields no row, and that ends as nothing, like a failed
    // select.
    const auto counted = GetFirstColumnList(JoinSqlLines(
        {QStringLiteral(" select (select count(*) ") + kReceiptsOfStudent + QStringLiteral(") "),
         QStringLiteral(" from tb_Student where ID = ") + QString::number(*id)}));
    if (!counted || counted->isEmpty())
        return std::nullopt;
    // Exactly one value per matched student ID, so the first entry is the count.
    return counted->first().toLongLong();
}

QString StudentHasReceiptsQuestion(qint64 receipts) {
    return QStringLiteral(
               "该学生有 %1 张收据，不能删除，可以停用。\r\r停用后开收据时不再能选到该学生，"
               "已有的收据和补打不受影响。\r\r选【是】停用该学生，选【否】取消操作")
        .arg(receipts);
}

namespace {
// Returns {} (not done, nothing to show) when the student is already gone or a receipt keeps it.
// It returns a failure text when the transaction did not open, the read or delete failed, the log
// row failed or the commit failed.
StudentWrite deleteStudentInTransaction(qint64 id) {
    const QString failure = QStringLiteral("删除学生档案失败");
    DbTransaction tx;
    bool failed = !tx.isOpen();
    const std::optional<QString> student = failed ? std::nullopt : describeStudent(tx, id, &failed);
    if (!failed && !student)
        return {}; // already gone
    // Counted: a receipt stored meanwhile on another desk keeps the student.
    const int deleted = failed
                            ? -1
                            : tx.exec(JoinSqlLines({QStringLiteral(" delete from tb_Student "),
                                                    QStringLiteral(" where id = ?"),
                                                    QStringLiteral("   and not exists (select 1 ") +
                                                        kReceiptsOfStudent + QStringLiteral(")")}),
                                      {id});
    // Zero rows: the guarded delete found a receipt naming the student, or the row went meanwhile;
    // the result is false with no box.
    if (deleted == 0)
        return {};
    // The short-circuit means *student is only read when exactly one row was deleted, and that is
    // only possible when the read found the student.
    if (deleted != 1 ||
        !AuditLog::Append(tx, AuditLog::kMasterDataChange,
                          QStringLiteral("tb_Student 删除 ID %1").arg(id), *student) ||
        !tx.commit())
        return {false, studentWriteFailure(tx, failure)};
    return {true, QString()};
}
} // namespace

bool DeleteStudentRecord(const QString& idText) {
    const auto id = RecordId(idText);
    // An ID that is no whole number gives false without any box.
    return id && showStudentWrite(deleteStudentInTransaction(*id));
}

namespace {
StudentWrite setInactiveInTransaction(qint64 id, bool inactive) {
    // The same word serves the log row and the failure text, e.g. "tb_Student 停用 ID 7" and
    // "停用学生失败".
    const QString what = inactive ? kInactiveStudentText : QStringLiteral("启用");
    DbTransaction tx;
    bool failed = !tx.isOpen();
    const std::optional<QString> student = failed ? std::nullopt : describeStudent(tx, id, &failed);
    if (!failed && !student)
        return {};
    // The update must touch exactly one row; anything else, like a failed log append or commit,
    // gives the failure text built from the same word.
    if (failed ||
        tx.exec(QStringLiteral(" update tb_Student set Inactive = ? where ID = ?"),
                {inactive ? 1 : 0, id}) != 1 ||
        !AuditLog::Append(tx, AuditLog::kMasterDataChange,
                          QStringLiteral("tb_Student %1 ID %2").arg(what).arg(id), *student) ||
        !tx.commit())
        return {false, studentWriteFailure(tx, QStringLiteral("%1学生失败").arg(what))};
    return {true, QString()};
}
} // namespace

bool SetStudentInactive(const QString& idText, bool inactive) {
    const auto id = RecordId(idText);
    // Same pattern as DeleteStudentRecord: a bad ID is false and silent, and otherwise any failure
    // text is shown after the transaction has ended.
    return id && showStudentWrite(setInactiveInTransaction(*id, inactive));
}
