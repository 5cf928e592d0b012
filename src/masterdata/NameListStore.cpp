/*
 * Writes the add, rename and delete statements of a named-list table. Each one first checks the
 * table against the known lists, then wraps the statement's result in an audit log entry. The
 * table name and the ID are spliced into the SQL text, so the table is checked by
 * NameTables::requireKnown and the ID is rewritten as plain digits. The name always goes in as a
 * bound value.
 */
#include "masterdata/NameListStore.h"

#include "audit/AuditLog.h"
#include "storage/ADOHelper.h"
#include "storage/NameList.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <optional>

namespace {
// The ID as a whole number written afresh, or nothing: only digits go into the statement.
std::optional<QString> wholeNumberText(const QString& text) {
    // Examples: " 42 " becomes "42" and "007" becomes "7". "4.2", "" and "12abc" give nothing.
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return QString::number(id);
}
} // namespace

bool InsertName(const QString& table, const QString& name) {
    NameTables::requireKnown(table);
    // When RequireStorableTexts refuses the name, no statement runs and nothing is logged.
    if (!RequireStorableTexts({{"名称", name}}))
        return false;
    return AuditLog::Logged(
        ExecSql(JoinSqlLines({QStringLiteral(" insert into ") + table + QStringLiteral("(Name)"),
                              QStringLiteral(" values(?)")}),
                QVariantList{name}),
        AuditLog::kMasterDataChange, table + QStringLiteral(" 新增"), name);
}

bool UpdateName(const QString& table, const QString& idText, const QString& name) {
    NameTables::requireKnown(table);
    const auto id = wholeNumberText(idText);
    // An ID that is not a whole number returns false before the name is checked or any statement
    // runs.
    if (!id || !RequireStorableTexts({{"名称", name}}))
        return false;
    return AuditLog::Logged(
        ExecSql(JoinSqlLines({QStringLiteral(" update ") + table, QStringLiteral(" set Name=?"),
                              QStringLiteral(" where ID=") + *id}),
                QVariantList{name}),
        AuditLog::kMasterDataChange, table + QStringLiteral(" 修改 ID ") + *id, name);
}

bool DeleteName(const QString& table, const QString& idText) {
    NameTables::requireKnown(table);
    const auto id = wholeNumberText(idText);
    if (!id)
        return false;
    // The log entry of a deletion carries only the table and the ID, with no detail text.
    return AuditLog::Logged(DeleteSql(JoinSqlLines({QStringLiteral(" delete from ") + table,
                                                    QStringLiteral(" where ID=") + *id})),
                            AuditLog::kMasterDataChange, table + QStringLiteral(" 删除 ID ") + *id);
}

