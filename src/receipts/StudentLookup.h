#pragma once
#include <QString>
#include <QVariantList>
#include <QVector>
#include <optional>

// The student lookup of the receipt editor: an exact match of the whole student number or the
// whole name (letters A-Z without regard to case) in the student view; one indexed query. The
// number is matched in half-width form (Ｓ１０８ finds S108), a student whose number is the text
// comes before one whose name is, and students set inactive (停用) are not found.
struct StudentDetails {
    QString cardNo, name, school, major, teacher, studyTime, phone, qq, addr;
    bool operator==(const StudentDetails&) const = default;
};

struct StudentLookupResult {
    bool searched = false;                 // false: the trimmed text was empty, nothing happens
    std::optional<StudentDetails> student; // the first match when searched
};
StudentLookupResult LookupStudent(const QString& text);

// The candidate list under the search boxes: students whose number or name begins with the text
// (letters A-Z without regard to case; every character stands for itself), at most `limit`:
// first an exact match of the whole number, then of the whole name, then the numbers that begin
// with the text in the order of the numbers, then the names that begin with it in the order of the
// names (the same name: in the order the students were entered). Numbers are matched in half-width
// form; inactive students are left out. Nothing for an empty text or a failed select.
struct StudentCandidate {
    QString cardNo, name, school;
    bool operator==(const StudentCandidate&) const = default;
};
QVector<StudentCandidate> FindStudentCandidates(const QString& text, int limit = 8);

// The selects behind the two above for a trimmed, non-empty text (also timed by the benches
// beside the database's own command line).
struct StudentStatement {
    QString sql;
    QVariantList binds;
};
StudentStatement StudentLookupStatement(const QString& wanted);
StudentStatement StudentCandidatesStatement(const QString& wanted, int limit);
