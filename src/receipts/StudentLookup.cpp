#include "receipts/StudentLookup.h"

#include "storage/ADOHelper.h"
#include "storage/HalfWidth.h"
#include "storage/SqlDialect.h"

StudentStatement StudentLookupStatement(const QString& wanted) {
    // Both columns are indexed, so every keystroke costs two index probes. A student whose
    // number is the text comes before one whose name is; a student set inactive is not offered.
    const QString number = HalfWidth(wanted);
    return {
        JoinSqlLines({
            QStringLiteral(" select  * "),
            QStringLiteral("   from  vb_Student a   "),
            QStringLiteral("  where  (a.StudentCardNo = ?"),
            QStringLiteral("     or  a.StudentName   = ?)"),
            QStringLiteral("    and  a.Inactive = 0"),
            QStringLiteral("  order  by case when a.StudentCardNo = ? then 0 else 1 end, a.aID"),
        }),
        {number, wanted, number}};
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

namespace {
// One group of candidates, at most `limit` of them in the order of an index: the statement
// reads a few rows of each group, never the whole table. Inactive students are left out.
QString candidateGroup(int group, const QString& key, const QString& where, int limit) {
    return QStringLiteral("  select * from (select %1 as Grp, %2 as SortKey, s.ID as SID "
                          "from tb_Student s where s.Inactive = 0 and (%3) order by %2, s.ID "
                          "limit %4) g%1 ")
        .arg(QString::number(group), key, where, QString::number(limit));
}
} // namespace

StudentStatement StudentCandidatesStatement(const QString& wanted, int limit) {
    // The number is matched as it is stored: half-width.
    const QString cardNo = HalfWidth(wanted);
    const QString number = SqlDialect::foldedKeyOf(QStringLiteral("s.StudentCardNo"));
    const QString name = SqlDialect::foldedKeyOf(QStringLiteral("s.StudentName"));
    const QString like = SqlDialect::likeEscapedParameter();
    const QString numberPrefix = SqlDialect::lowerAscii(SqlDialect::likeStartsWithPattern(cardNo));
    const QString namePrefix = SqlDialect::lowerAscii(SqlDialect::likeStartsWithPattern(wanted));
    const QString notExact = QStringLiteral(
        " and s.StudentCardNo <> ? and (s.StudentName is null or s.StudentName <> ?)");
    // Four groups, each served by an index: the exact number, the exact name, the numbers that
    // begin with the text, then the names that begin with it (and whose number does not).
    return {JoinSqlLines({
                QStringLiteral(" select  v.StudentCardNo, v.StudentName, v.SchoolName from ("),
                candidateGroup(0, number, QStringLiteral("s.StudentCardNo = ?"), limit),
                QStringLiteral("  union all"),
                candidateGroup(1, name,
                               QStringLiteral("s.StudentName = ? and s.StudentCardNo <> ?"), limit),
                QStringLiteral("  union all"),
                candidateGroup(2, number, number + like + notExact, limit),
                QStringLiteral("  union all"),
                candidateGroup(3, name,
                               name + like + QStringLiteral(" and not ") + number + like + notExact,
                               limit),
                QStringLiteral(" ) c join vb_Student v on v.aID = c.SID "),
                QStringLiteral("  order  by c.Grp, c.SortKey, c.SID "),
                QStringLiteral("  limit  ") + QString::number(limit),
            }),
            {cardNo, wanted, cardNo, numberPrefix, cardNo, wanted, namePrefix, numberPrefix, cardNo,
             wanted}};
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
