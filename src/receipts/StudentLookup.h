#pragma once
#include <QString>
#include <optional>

// The student lookup of the receipt editor: an exact match of the whole student number or the
// whole name (letters A-Z without regard to case) in the student view; one indexed query.
struct StudentDetails {
    QString cardNo, name, school, major, teacher, studyTime, phone, qq, addr;
    bool operator==(const StudentDetails&) const = default;
};

struct StudentLookupResult {
    bool searched = false;                 // false: the trimmed text was empty, nothing happens
    std::optional<StudentDetails> student; // the first match when searched
};
StudentLookupResult LookupStudent(const QString& text);
