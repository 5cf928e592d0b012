/*
 * Imports students or products from a table of text cells whose first row holds headings, in two
 * steps. GuessImportMapping matches headings to the fields of ImportFields; BuildImportPreview
 * loads the stored keys and list names and marks each file row to add, update or refuse, with a
 * reason. CommitImport then writes that preview in one transaction: it rereads the keys to make
 * sure nothing changed since the preview, adds the noted list names, rereads the list IDs, writes
 * the rows and appends audit rows before committing. RefusedRowsTable and WriteImportTemplate give
 * the user the refused rows with their reasons, and an empty sheet with the headings.
 */
#include "masterdata/MasterDataImport.h"

#include "audit/AuditLog.h"
#include "masterdata/ProductStore.h"
#include "storage/ADOHelper.h"
#include "storage/FieldLengths.h"
#include "storage/AppError.h"
#include "storage/HalfWidth.h"
#include "storage/NameList.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <xlsxwriter.h>

namespace {

// Texts compared as the database compares them: the letters A to Z in either case.
QString folded(const QString& text) {
    // Only ASCII capitals are lowered: "ABC" becomes "abc", while full-width or non-Latin letters
    // stay as they are.
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

// A heading as matched: without blanks, letters A to Z in lower case.
QString headingKey(const QString& text) {
    // " Student Name" and "studentname" give the same key.
    QString key;
    for (const QChar c : text)
        if (!c.isSpace())
            key += c;
    return folded(key);
}

// The columns each field is also known by in a file made from a database of the described
// layout.
QStringList otherNames(ImportKind kind, int field) {
    // Indexed by field position, so the order must follow ImportFields; for students, index 6
    // (Sex) also accepts 学生性别. value() gives an empty list for an index past the end.
    static const QVector<QStringList> students{
        {"SchoolName"},  {"MajorName"},       {"TeacherName"}, {"StudyTimeName"}, {"StudentCardNo"},
        {"StudentName"}, {"Sex", "学生性别"}, {"Phone"},       {"QQ", "QQ/微信"}, {"IDcard"},
        {"Addr"}};
    static const QVector<QStringList> products{{"Code"}, {"Name"}, {"Unit"}, {"Price"}, {"Remark"}};
    const auto& names = kind == ImportKind::Students ? students : products;
    return names.value(field);
}

// Indexes of the fields within ImportFields.
namespace S {
// Same order as ImportFields, otherNames and columnsOf: moving a field means changing all of them.
enum { School, Major, Teacher, StudyTime, CardNo, Name, Sex, Phone, QQ, IDcard, Addr };
}
namespace P {
enum { Code, Name, Unit, Price, Remark };
}

// Rows are matched to stored records and to each other by this field: the student number, or the
// product's name.
int keyField(ImportKind kind) {
    return kind == ImportKind::Students ? int(S::CardNo) : int(P::Name);
}

QString table(ImportKind kind) {
    return kind == ImportKind::Students ? QStringLiteral("tb_Student")
                                        : QStringLiteral("tb_Product");
}

QString keyColumn(ImportKind kind) {
    return kind == ImportKind::Students ? QStringLiteral("StudentCardNo") : QStringLiteral("Name");
}

// Folded key -> IDs of the stored records holding it.
using StoredKeys = QHash<QString, QStringList>;
// List table -> folded name -> ID.
using ListIds = QHash<QString, QHash<QString, qint64>>;

// A key as compared: a student number also in half-width form, as it is stored.
QString keyOf(ImportKind kind, const QString& key) {
    return folded(kind == ImportKind::Students ? HalfWidth(key) : key);
}

// Several stored records may share a key; every ID is kept, and BuildImportPreview refuses rows
// with such a key. Column 0 is the ID and column 1 the key, as both selects order them.
void fillStoredKeys(ImportKind kind, AdoQuery& query, StoredKeys& keys) {
    for (const auto& row : query.rows())
        keys[keyOf(kind, row.value(1).toString())] << row.value(0).toString();
}

// The field the counter matches, written half-width: the student number or the item's code.
int counterKeyField(ImportKind kind) {
    // For products this differs from keyField: the code is made half-width, though rows are
    // matched by name.
    return kind == ImportKind::Students ? int(S::CardNo) : int(P::Code);
}

StoredKeys loadStoredKeys(ImportKind kind) {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select ID, %1 from %2").arg(keyColumn(kind), table(kind)));
    query.RecordCount(); // a select that did not run throws here
    StoredKeys keys;
    fillStoredKeys(kind, query, keys);
    return keys;
}

// Names are trimmed and folded, so " ABC " and "abc" map to one ID; when two stored names fold
// alike, the later row's ID replaces the earlier.
QHash<QString, qint64> idsByName(const AdoQuery& query) {
    QHash<QString, qint64> ids;
    for (const auto& row : query.rows())
        ids.insert(folded(row.value(1).toString().trimmed()), row.value(0).toLongLong());
    return ids;
}

// One query per field that holds list names; product fields have none, so products load no lists.
ListIds loadListIds(ImportKind kind) {
    ListIds lists;
    for (const ImportField& field : ImportFields(kind)) {
        if (field.list.isEmpty())
            continue;
        AdoQuery query;
        GetQuery(query, QStringLiteral("select ID, Name from ") + field.list);
        query.RecordCount();
        lists.insert(field.list, idsByName(query));
    }
    return lists;
}

// The first field in field order with a character that cannot be stored gives the reason, prefixed
// by its caption.
QString refusalOfTexts(const QVector<ImportField>& fields, const QStringList& values) {
    for (int i = 0; i < fields.size(); ++i) {
        const QString why = UnstorableCharacter(values[i]);
        if (!why.isEmpty())
            return fields[i].caption + QStringLiteral("：") + why;
    }
    return QString();
}

// Length is counted in UTF-16 units, so a character outside the basic plane counts twice.
QString refusalOfLengths(const QVector<ImportField>& fields, const QStringList& values) {
    for (int i = 0; i < fields.size(); ++i)
        if (values[i].size() > FieldLength::Text)
            return QStringLiteral("%1超过 %2 个字符（%3 个）")
                .arg(fields[i].caption)
                .arg(FieldLength::Text)
                .arg(values[i].size());
    return QString();
}

// A spreadsheet shows long digit strings with an exponent and drops a phone's leading zero
// (an area code such as 010): such a cell no longer holds what was typed.
bool madeANumber(int field, const QString& value) {
    // The first pattern matches forms such as "1.23E+17"; the second matches nine or more digits
    // not starting with 0.
    static const QRegularExpression exponent(QStringLiteral("^[+-]?\\d+(\\.\\d+)?[eE][+-]?\\d+$"));
    static const QRegularExpression digits(QStringLiteral("^[1-9]\\d{8,}$"));
    if (exponent.match(value).hasMatch())
        return true;
    // Eleven digits starting with 1 are taken as a mobile number. For the phone any other such run
    // is refused: "01012345678" saved as a number becomes "1012345678", ten digits, and is caught.
    // QQ and ID card cells are refused only in exponent form.
    const bool mobile = value.size() == 11 && value.startsWith(QLatin1Char('1'));
    return field == S::Phone && !mobile && digits.match(value).hasMatch();
}

// Indexes values by the student positions, so it is called only for students.
QString refusalOfNumbers(const QVector<ImportField>& fields, const QStringList& values) {
    for (int field : {int(S::Phone), int(S::QQ), int(S::IDcard)})
        if (madeANumber(field, values[field]))
            return QStringLiteral("%1被表格软件改成了数字（%2）：请将该列设为文本后重新导出")
                .arg(fields[field].caption, values[field]);
    return QString();
}

// The reason a row cannot go in whatever is stored; empty when it can.
QString refusalOfRow(ImportKind kind, const QVector<ImportField>& fields,
                     const QVector<int>& mapping, const QStringList& values) {
    // Checks in order: required cells, lengths, characters, numbers for students, then price for
    // products; the first reason wins.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].required && values[i].isEmpty())
            return QStringLiteral("缺少") + fields[i].caption;
    QString text = refusalOfLengths(fields, values);
    if (text.isEmpty())
        text = refusalOfTexts(fields, values);
    if (text.isEmpty() && kind == ImportKind::Students)
        text = refusalOfNumbers(fields, values);
    if (!text.isEmpty())
        return text;
    // The price is checked only when its column is mapped; an empty cell that fails is shown as
    // （空）.
    if (kind == ImportKind::Products && mapping[P::Price] >= 0 && !ParsePrice(values[P::Price]))
        return QStringLiteral("单价不是数字：") +
               (values[P::Price].isEmpty() ? QStringLiteral("（空）") : values[P::Price]);
    return QString();
}

// Rows sharing a key are all refused: which of them is right cannot be told.
void refuseDuplicates(ImportKind kind, QVector<ImportRow>& rows) {
    // Rows with an empty key are not counted. Keys are folded but not converted here; a student
    // number was already made half-width in BuildImportPreview.
    const int key = keyField(kind);
    QHash<QString, QVector<int>> lines;
    for (const ImportRow& row : rows)
        if (!row.values[key].isEmpty())
            lines[folded(row.values[key])] << row.line;
    for (ImportRow& row : rows) {
        const auto& same = lines.value(folded(row.values[key]));
        if (same.size() < 2 || row.action == ImportAction::Refuse)
            continue;
        QStringList others;
        for (int line : same)
            if (line != row.line)
                others << QString::number(line);
        row.action = ImportAction::Refuse;
        // The refusal is now the duplicate, not a missing list name.
        row.nameNotInList = false;
        row.reason = QStringLiteral("文件中重复的%1（第 %2 行）")
                         .arg(ImportFields(kind)[key].caption, others.join(QStringLiteral("、")));
    }
}

// Names not in their list: refused, or noted to be added.
QString checkListNames(const QVector<ImportField>& fields, const QStringList& values,
                       const ListIds& lists, const ImportOptions& options, ImportPreview& preview) {
    // When names may be added, a missing name is noted once per list, comparing A to Z in either
    // case, and the row passes; otherwise the first missing name refuses the row. A list absent
    // from lists makes every name of it missing.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].list.isEmpty() || values[i].isEmpty() ||
            lists.value(fields[i].list).contains(folded(values[i])))
            continue;
        if (!options.addMissingNames)
            return QStringLiteral("%1「%2」不在列表中").arg(fields[i].caption, values[i]);
        // operator[] creates the list's entry on first use.
        QStringList& missing = preview.missingNames[fields[i].list];
        bool noted = false;
        for (const QString& name : missing)
            noted = noted || folded(name) == folded(values[i]);
        if (!noted)
            missing << values[i];
    }
    return QString();
}

// ---- writing ------------------------------------------------------------------------------

QVariant listIdValue(const ListIds& lists, const QString& list, const QString& name) {
    // An empty cell gives a null of type qint64, so the ID column is written as NULL.
    if (name.isEmpty())
        return QVariant(QMetaType::fromType<qint64>());
    return lists.value(list).value(folded(name));
}

// The columns written for each field, with the value a row gives it.
struct Column {
    QString name;
    int field;
};

// Every field is written, in the order of ImportFields; the first four student fields go to ID
// columns through their lists.
QVector<Column> columnsOf(ImportKind kind) {
    if (kind == ImportKind::Students)
        return {{"SchoolID", S::School},
                {"MajorID", S::Major},
                {"TeacherID", S::Teacher},
                {"StudyTimeID", S::StudyTime},
                {"StudentCardNo", S::CardNo},
                {"StudentName", S::Name},
                {"Sex", S::Sex},
                {"Phone", S::Phone},
                {"QQ", S::QQ},
                {"IDcard", S::IDcard},
                {"Addr", S::Addr}};
    return {{"Code", P::Code},
            {"Name", P::Name},
            {"Unit", P::Unit},
            {"Price", P::Price},
            {"Remark", P::Remark}};
}

// List fields become the ID of the name and the price its parsed number; a price reaches here only
// after refusalOfRow accepted it or the preview refused new products without one. Everything else
// is written as the text.
QVariant valueOf(ImportKind kind, const ImportField& field, int index, const QString& value,
                 const ListIds& lists) {
    if (!field.list.isEmpty())
        return listIdValue(lists, field.list, value);
    if (kind == ImportKind::Products && index == P::Price)
        return *ParsePrice(value);
    return value;
}

// Inserts each noted name into its list table; each table name passes NameTables::requireKnown
// before it goes into the statement text. Stops at the first insert that does not affect exactly
// one row, with added counting those already inserted.
bool addMissingNames(DbTransaction& tx, const ImportPreview& preview, int& added) {
    for (auto it = preview.missingNames.cbegin(); it != preview.missingNames.cend(); ++it) {
        NameTables::requireKnown(it.key());
        for (const QString& name : it.value()) {
            if (tx.exec(QStringLiteral("insert into %1(Name) values(?)").arg(it.key()),
                        QVariantList{name}) != 1)
                return false;
            ++added;
        }
    }
    return true;
}

// The list names an import adds, for its log row: "在读学校（tb_School）：一中、二中；...".
QString addedNamesDetail(const ImportPreview& preview) {
    // Lists appear in field order; fields without a list or without added names are left out.
    QStringList lists;
    for (const ImportField& field : ImportFields(preview.kind)) {
        const QStringList names = preview.missingNames.value(field.list);
        if (!field.list.isEmpty() && !names.isEmpty())
            lists << QStringLiteral("%1（%2）：%3")
                         .arg(field.caption, field.list, names.join(QStringLiteral("、")));
    }
    return lists.join(QStringLiteral("；"));
}

// Runs after the names are added, so the IDs of the new names are known; the preview's IDs would
// lack them.
bool readListIds(DbTransaction& tx, ImportKind kind, ListIds& lists) {
    for (const ImportField& field : ImportFields(kind)) {
        if (field.list.isEmpty())
            continue;
        AdoQuery query;
        if (!tx.query(query, QStringLiteral("select ID, Name from ") + field.list))
            return false;
        lists.insert(field.list, idsByName(query));
    }
    return true;
}

// The stored keys, read again inside the transaction, still give what the preview found.
bool previewStillHolds(DbTransaction& tx, const ImportPreview& preview, bool& failed) {
    AdoQuery query;
    failed = !tx.query(
        query,
        QStringLiteral("select ID, %1 from %2").arg(keyColumn(preview.kind), table(preview.kind)));
    if (failed)
        return false;
    StoredKeys keys;
    fillStoredKeys(preview.kind, query, keys);
    const int key = keyField(preview.kind);
    for (const ImportRow& row : preview.rows) {
        const QStringList ids = keys.value(keyOf(preview.kind, row.values[key]));
        if (row.action == ImportAction::Add && !ids.isEmpty())
            return false;
        if (row.action == ImportAction::Update && ids != QStringList{row.existingId})
            return false;
    }
    return true;
}

// Updates a stored record with the row's mapped fields: the non-empty ones, or all of them
// when empty cells clear. The key is left as stored (its letter case may differ in the file).
bool updateRow(DbTransaction& tx, const ImportPreview& preview, const ImportRow& row,
               const ListIds& lists) {
    // Unmapped fields and the key are skipped. With emptyCellsClear off, an empty phone cell
    // leaves the stored phone; with it on, the phone becomes empty text and an empty list cell
    // sets its ID column to NULL. The update must touch exactly one row.
    const QVector<ImportField> fields = ImportFields(preview.kind);
    QStringList sets;
    QVariantList binds;
    for (const Column& column : columnsOf(preview.kind)) {
        const QString& value = row.values[column.field];
        if (preview.mapping[column.field] < 0 || column.field == keyField(preview.kind) ||
            (value.isEmpty() && !preview.emptyCellsClear))
            continue;
        sets << column.name + QStringLiteral(" =?");
        binds << valueOf(preview.kind, fields[column.field], column.field, value, lists);
    }
    if (sets.isEmpty())
        return true; // nothing to change
    // The ID is bound last, for the where clause.
    binds << row.existingId.toLongLong();
    return tx.exec(QStringLiteral("update %1 set %2 where ID =?")
                       .arg(table(preview.kind), sets.join(QLatin1Char(','))),
                   binds) == 1;
}

} // namespace

// The order fixes the field indexes used throughout (S and P, otherNames, columnsOf). Each entry
// gives the caption, whether the cell is required, and the list table whose names the cell holds
// (empty for plain text).
QVector<ImportField> ImportFields(ImportKind kind) {
    if (kind == ImportKind::Students)
        return {{QStringLiteral("在读学校"), false, NameTables::School},
                {QStringLiteral("专业课程"), false, NameTables::Major},
                {QStringLiteral("专业教师"), false, NameTables::Teacher},
                {QStringLiteral("学习时间"), false, NameTables::StudyTime},
                {QStringLiteral("学生编号"), true, {}},
                {QStringLiteral("学生姓名"), true, {}},
                {QStringLiteral("性别"), false, {}},
                {QStringLiteral("联系电话"), false, {}},
                {QStringLiteral("QQ / 微信"), false, {}},
                {QStringLiteral("身份证号"), false, {}},
                {QStringLiteral("现在住址"), false, {}}};
    return {{QStringLiteral("助记码"), false, {}},
            {QStringLiteral("课程项目"), true, {}},
            {QStringLiteral("单位"), false, {}},
            {QStringLiteral("单价"), false, {}},
            {QStringLiteral("备注"), false, {}}};
}

// Each field, in order, takes the first column whose heading matches its caption or another of its
// names and that no earlier field took; -1 when none does. Headings "StudentName" and "学生 编号" map
// the number to column 1 and the name to column 0.
QVector<int> GuessImportMapping(ImportKind kind, const QStringList& headings) {
    const QVector<ImportField> fields = ImportFields(kind);
    QVector<int> mapping(fields.size(), -1);
    for (int f = 0; f < fields.size(); ++f) {
        QStringList keys{headingKey(fields[f].caption)};
        for (const QString& name : otherNames(kind, f))
            keys << headingKey(name);
        for (int c = 0; c < headings.size() && mapping[f] < 0; ++c)
            if (keys.contains(headingKey(headings[c])) && !mapping.contains(c))
                mapping[f] = c;
    }
    return mapping;
}

int ImportPreview::count(ImportAction action) const {
    int n = 0;
    for (const ImportRow& row : rows)
        n += row.action == action ? 1 : 0;
    return n;
}

// Row 0 of table is the headings; each later row becomes one ImportRow unless all its cells are
// blank.
ImportPreview BuildImportPreview(ImportKind kind, const QVector<QStringList>& table,
                                 const QVector<int>& mapping, const ImportOptions& options) {
    const QVector<ImportField> fields = ImportFields(kind);
    ImportPreview preview;
    preview.kind = kind;
    preview.mapping = mapping;
    // A shorter mapping from the caller is padded with -1, leaving the remaining fields unmapped.
    preview.mapping.resize(fields.size(), -1);
    preview.emptyCellsClear = options.emptyCellsClear;
    const StoredKeys stored = loadStoredKeys(kind);
    const ListIds lists = loadListIds(kind);
    const int key = keyField(kind);
    for (int r = 1; r < table.size(); ++r) {
        ImportRow row;
        row.line = r + 1;
        bool blank = true;
        for (int f = 0; f < fields.size(); ++f) {
            const int column = preview.mapping[f];
            // value() gives an empty cell when a row is shorter than the mapped column.
            row.values << (column >= 0 ? table[r].value(column).trimmed() : QString());
        }
        // Made half-width and trimmed before any check, so lengths, matching and duplicates all
        // see the converted value.
        QString& counterKey = row.values[counterKeyField(kind)];
        counterKey = HalfWidth(counterKey).trimmed();
        // Blankness is judged over the whole file row, unmapped cells included.
        for (const QString& cell : table[r])
            blank = blank && cell.trimmed().isEmpty();
        if (blank)
            continue; // an empty line of the file is no record
        // With no key column, every row is refused for the same reason.
        row.reason = preview.mapping[key] < 0
                         ? QStringLiteral("文件中没有「%1」列").arg(fields[key].caption)
                         : refusalOfRow(kind, fields, preview.mapping, row.values);
        if (row.reason.isEmpty()) {
            // More than one stored match refuses the row; one match refuses it unless updates are
            // allowed; no match refuses a new product when no price column is mapped. existingId
            // is kept whenever exactly one record matched.
            const QStringList ids = stored.value(keyOf(kind, row.values[key]));
            if (ids.size() > 1)
                row.reason = QStringLiteral("已有多条记录使用此%1").arg(fields[key].caption);
            else if (ids.size() == 1 && !options.updateExisting)
                row.reason = QStringLiteral("%1已存在").arg(fields[key].caption);
            else if (ids.isEmpty() && kind == ImportKind::Products && mapping.value(P::Price) < 0)
                row.reason = QStringLiteral("缺少单价");
            if (ids.size() == 1)
                row.existingId = ids[0];
        }
        if (row.reason.isEmpty()) {
            // List names are checked last, only for otherwise acceptable rows; nameNotInList marks
            // a refusal caused by a missing name alone.
            row.reason = checkListNames(fields, row.values, lists, options, preview);
            row.nameNotInList = !row.reason.isEmpty();
        }
        row.action = !row.reason.isEmpty()      ? ImportAction::Refuse
                     : row.existingId.isEmpty() ? ImportAction::Add
                                                : ImportAction::Update;
        preview.rows << row;
    }
    // Duplicates can be found only after all rows are read.
    refuseDuplicates(kind, preview.rows);
    // Names are added only for rows that go in.
    if (options.addMissingNames) {
        // The row loop noted names also for rows then refused as duplicates; collecting again from
        // the accepted rows keeps those names out.
        preview.missingNames.clear();
        for (const ImportRow& row : preview.rows)
            if (row.action != ImportAction::Refuse)
                checkListNames(fields, row.values, lists, options, preview);
    }
    return preview;
}

// refused comes from the preview and stays set on failure; the other counts are zeroed by fail.
ImportResult CommitImport(const ImportPreview& preview) {
    ImportResult result;
    result.refused = preview.count(ImportAction::Refuse);
    const QVector<ImportField> fields = ImportFields(preview.kind);
    const QVector<Column> columns = columnsOf(preview.kind);
    DbTransaction tx;
    // An empty reason takes the transaction's last error; the lambda returns a copy of result.
    const auto fail = [&](const QString& why) {
        result.error = why.isEmpty() ? tx.lastError() : why;
        result.added = result.updated = result.namesAdded = 0;
        return result;
    };
    bool failed = false;
    // A transaction that did not open fails before anything is read.
    if (!tx.isOpen())
        return fail(QString());
    if (!previewStillHolds(tx, preview, failed))
        return fail(
            failed ? QString()
                   : QStringLiteral("预览之后数据已被修改（可能在另一台电脑上），请重新导入。"));
    ListIds lists;
    // Names must be inserted before the IDs are read, so rows can refer to them.
    if (!addMissingNames(tx, preview, result.namesAdded) || !readListIds(tx, preview.kind, lists))
        return fail(QString());

    // The insert writes every column, so an unmapped student text field is stored as empty text
    // and an unmapped list field as NULL.
    QStringList insertNames;
    QStringList markers;
    for (const Column& column : columns) {
        insertNames << column.name;
        markers << QStringLiteral("?");
    }
    const QString insert = QStringLiteral("insert into %1(%2) values(%3)")
                               .arg(table(preview.kind), insertNames.join(QLatin1Char(',')),
                                    markers.join(QLatin1Char(',')));
    for (const ImportRow& row : preview.rows) {
        if (row.action == ImportAction::Refuse)
            continue;
        const bool adding = row.action == ImportAction::Add;
        bool written = true;
        if (adding) {
            QVariantList binds;
            for (const Column& column : columns)
                binds << valueOf(preview.kind, fields[column.field], column.field,
                                 row.values[column.field], lists);
            // Each insert must report exactly one affected row.
            written = tx.exec(insert, binds) == 1;
        } else {
            written = updateRow(tx, preview, row, lists);
        }
        // The reason names the file line, so the user can find the row.
        if (!written)
            return fail(QStringLiteral("第 %1 行无法写入：%2").arg(row.line).arg(tx.lastError()));
        (adding ? result.added : result.updated) += 1;
    }
    // The import's audit rows go in with the rows they describe.
    if (result.namesAdded > 0 &&
        !AuditLog::Append(tx, AuditLog::kMasterDataChange,
                          table(preview.kind) + QStringLiteral(" 导入 新增列表名称"),
                          addedNamesDetail(preview)))
        return fail(QString());
    if (!AuditLog::Append(tx, AuditLog::kMasterDataChange,
                          table(preview.kind) + QStringLiteral(" 导入"),
                          ImportSummary(result.added, result.updated, result.refused)) ||
        !tx.commit())
        return fail(QString());
    // ok is set only after the commit succeeded.
    result.ok = true;
    return result;
}

// Gives the detail of the import's audit row.
QString ImportSummary(int added, int updated, int refused) {
    return QStringLiteral("新增 %1 条，更新 %2 条，拒绝 %3 条")
        .arg(added)
        .arg(updated)
        .arg(refused);
}

// Each refused row is taken from the original table by its line (index line − 1) and padded to the
// heading width: with five headings, a row of three cells gets two empty ones, and the reason
// lands in the sixth column under 拒绝原因.
QVector<QStringList> RefusedRowsTable(const ImportPreview& preview,
                                      const QVector<QStringList>& table) {
    QVector<QStringList> out;
    out << table.value(0) + QStringList{QStringLiteral("拒绝原因")};
    const int width = int(table.value(0).size());
    for (const ImportRow& row : preview.rows) {
        if (row.action != ImportAction::Refuse)
            continue;
        QStringList cells = table.value(row.line - 1);
        while (cells.size() < width)
            cells << QString();
        out << cells + QStringList{row.reason};
    }
    return out;
}

// Writes a one-sheet workbook whose first row holds the captions in field order, each column 14
// wide, so GuessImportMapping matches every column by caption. Returns false when the workbook
// cannot be created or saving it fails.
bool WriteImportTemplate(ImportKind kind, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new(name.constData());
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    const QVector<ImportField> fields = ImportFields(kind);
    for (int c = 0; c < fields.size(); ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), fields[c].caption.toUtf8().constData(),
                               nullptr);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), 14, nullptr);
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}
