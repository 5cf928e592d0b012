#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// The named lists: tables of ID and Name (schools, majors, teachers, study times, units,
// pay types, accountants, recheckers, cashiers, remarks). Callers trim names before passing.

namespace NameTables {
inline const QString School = QStringLiteral("tb_School");
inline const QString Major = QStringLiteral("tb_Major");
inline const QString Teacher = QStringLiteral("tb_Teacher");
inline const QString StudyTime = QStringLiteral("tb_StudyTime");
inline const QString ProductUnit = QStringLiteral("tb_ProductUnit");
inline const QString PayType = QStringLiteral("tb_PayType");
inline const QString Accountant = QStringLiteral("tb_Accountant");
inline const QString ReCheck = QStringLiteral("tb_ReCheck");
inline const QString Cashier = QStringLiteral("tb_Cashier");
inline const QString Remark = QStringLiteral("tb_Remark");
// Throws AppError for a table that is not one of the ten: table names go into statements bare.
void requireKnown(const QString& table);
} // namespace NameTables

struct NameRecord {
    qint64 id = 0;
    QString name;
};

// True when the name is in the table, ignoring the letter case of A to Z.
bool NameExists(const QString& table, const QString& name);
// Every record, newest ID first. A select that cannot run throws AppError (the command ends).
QVector<NameRecord> LoadNameRecords(const QString& table);
// IDs and names of a table from one select, so entry i of one belongs to entry i of the other.
// Nothing when the select fails (after the error reports).
struct NamePickerEntries {
    QStringList ids;
    QStringList names;
};
bool LoadNamePickerEntries(const QString& table, NamePickerEntries& entries);

// "记录总数: n"
QString RecordCountCaption(int count);
