#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Bringing students or course items in from a table (TableFile): the first row names the
// columns, matched to the fields by the captions the screens show; every further row becomes
// an add, an update or a refusal with its reason. Nothing is written until CommitImport.

enum class ImportKind { Students, Products };

struct ImportField {
    QString caption; // as the screen shows it: 学生编号, 课程项目, ...
    bool required;   // a row without it is refused
    QString list;    // the named list (tb_School, ...) a value must be in; empty for free text
};
// The fields in the order of the screen's grid.
QVector<ImportField> ImportFields(ImportKind kind);

// For each field, the file column (0-based) whose heading matches its caption (ignoring blanks
// and the letter case of A to Z), or -1.
QVector<int> GuessImportMapping(ImportKind kind, const QStringList& headings);

struct ImportOptions {
    bool updateExisting = false;  // a row whose key is stored updates that record
    bool addMissingNames = false; // list names not in their list are added, not refused
    bool emptyCellsClear = false; // on update an empty cell clears the field (else keeps it)
};

enum class ImportAction { Add, Update, Refuse };

struct ImportRow {
    int line = 0; // row number in the file (the heading is row 1)
    ImportAction action = ImportAction::Refuse;
    QString reason;             // why it is refused
    QStringList values;         // one per field, trimmed; empty for fields with no column
    QString existingId;         // the record an update writes
    bool nameNotInList = false; // refused only for a list name that could be added
};

struct ImportPreview {
    ImportKind kind = ImportKind::Students;
    QVector<int> mapping;
    bool emptyCellsClear = false;
    QVector<ImportRow> rows;
    QHash<QString, QStringList> missingNames; // list table -> names not in it, in file order
    int count(ImportAction action) const;
};

// Reads the stored keys and list names and sorts every data row of `table` (its first row is
// the headings). A field mapped to no column keeps, on update, the stored value. A key field
// must be mapped: without it every row is refused. A value longer than its box takes, or a
// number a spreadsheet made of a phone, QQ or ID card (an exponent, a lost leading zero),
// refuses its row. A select that cannot run throws AppError.
ImportPreview BuildImportPreview(ImportKind kind, const QVector<QStringList>& table,
                                 const QVector<int>& mapping, const ImportOptions& options);

struct ImportResult {
    bool ok = false;
    QString error; // why nothing was written
    int added = 0;
    int updated = 0;
    int refused = 0;
    int namesAdded = 0;
};
// Writes the accepted rows, and the missing list names they need, in one transaction: all or,
// on any failure, nothing. An update writes the mapped fields whose cells are not empty (all
// mapped ones with emptyCellsClear); the key keeps its stored letter case.
ImportResult CommitImport(const ImportPreview& preview);

// "新增 N 条，更新 M 条，拒绝 K 条".
QString ImportSummary(int added, int updated, int refused);

// The refused rows as a table to fix and import again: the headings of `table` plus 拒绝原因,
// then each refused row as the file had it.
QVector<QStringList> RefusedRowsTable(const ImportPreview& preview,
                                      const QVector<QStringList>& table);

// An empty workbook whose first row holds the fields' captions.
bool WriteImportTemplate(ImportKind kind, const QString& path);
