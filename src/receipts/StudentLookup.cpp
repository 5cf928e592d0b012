#include "receipts/StudentLookup.h"

#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"

StudentStatement StudentLookupStatement(const QString& wanted) {
    // Both columns are indexed, so every keystroke costs two index probes.
    return {JoinSqlLines({
                QStringLiteral(" select  * "),
                QStringLiteral("   from  vb_Student a   "),
                QStringLiteral("  where  a.StudentCardNo = ?"),
                QStringLiteral("     or  a.StudentName   = ?"),
            }),
            {wanted, wanted}};
}

StudentLookupResult LookupStudent(const QString& text) {
    StudentLookupResult result;
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return result;
    result.searched = true;
    const StudentStatement statement = StudentLookupStatement(wanted);
    AdoQuery query;
    GetQuery(query, statement.sql, statement.binds);
    if (!query.isOpen() || query.RecordCount() == 0)
        return result;
    query.First();
    StudentDetails s;
    s.cardNo = query.AsString(QStringLiteral("StudentCardNo"));
    s.name = query.AsString(QStringLiteral("StudentName"));
    s.school = query.AsString(QStringLiteral("SchoolName"));
    s.major = query.AsString(QStringLiteral("MajorName"));
    s.teacher = query.AsString(QStringLiteral("TeacherName"));
    s.studyTime = query.AsString(QStringLiteral("StudytimeName"));
    s.phone = query.AsString(QStringLiteral("Phone"));
    s.qq = query.AsString(QStringLiteral("QQ"));
    s.addr = query.AsString(QStringLiteral("Addr"));
    result.student = s;
    return result;
}

StudentStatement StudentCandidatesStatement(const QString& wanted, int limit) {
    const QString pattern = u'%' + wanted + u'%';
    // The exact matches are asked for first, so the limit never leaves them out.
    return {JoinSqlLines({
                QStringLiteral(" select  a.StudentCardNo, a.StudentName, a.SchoolName "),
                QStringLiteral("   from  vb_Student a "),
                QStringLiteral("  where  a.StudentCardNo") + SqlDialect::likeParameter() +
                    QStringLiteral(" or a.StudentName") + SqlDialect::likeParameter(),
                QStringLiteral("  order  by case when a.StudentCardNo = ? or a.StudentName = ? "),
                QStringLiteral("           then 0 else 1 end, a.StudentCardNo "),
                QStringLiteral("  limit  ") + QString::number(limit),
            }),
            {pattern, pattern, wanted, wanted}};
}

QVector<StudentCandidate> FindStudentCandidates(const QString& text, int limit) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty() || limit <= 0)
        return {};
    const StudentStatement statement = StudentCandidatesStatement(wanted, limit);
    AdoQuery query;
    GetQuery(query, statement.sql, statement.binds);
    QVector<StudentCandidate> found;
    if (!query.isOpen())
        return found;
    for (query.First(); !query.Eof(); query.Next())
        found.push_back({query.AsString(QStringLiteral("StudentCardNo")),
                         query.AsString(QStringLiteral("StudentName")),
                         query.AsString(QStringLiteral("SchoolName"))});
    return found;
}
