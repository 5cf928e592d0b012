/*
 * Reads course items for the grid and writes added, changed and deleted ones, each write logged as
 * a master data change. The code is made half-width before it is checked or stored. The price is
 * checked by ParsePrice and written into the statement as a number, while code, name, unit and
 * remark go in as bound values. LoadProductRows reads every item at once, and ProductRecords
 * describes the same table for paged reading. PriceKeyAccepted filters keys as they are typed;
 * ParsePrice then checks the finished text.
 */
#include "masterdata/ProductStore.h"

#include "masterdata/RecordPages.h"

#include "audit/AuditLog.h"

#include "masterdata/RecordRows.h"
#include "storage/ADOHelper.h"
#include "storage/HalfWidth.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <QRegularExpression>
#include <cmath>

QStringList ProductGridCaptions() {
    // These seven captions match ProductColumns from Number to Remark. The field lists below hold
    // only six names, because the reader writes the running number itself.
    return {QStringLiteral("序号"),     QStringLiteral("ID"),   QStringLiteral("助记码"),
            QStringLiteral("课程项目"), QStringLiteral("单位"), QStringLiteral("单价"),
            QStringLiteral("备注")};
}

QVector<QStringList> LoadProductRows() {
    // The six field names fill grid columns 1 to 6 in order. NumberedRows throws AppError when the
    // select fails or a field is missing.
    return NumberedRows(
        JoinSqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Product "),
                      QStringLiteral(" order by ID desc ")}),
        {QStringLiteral("ID"), QStringLiteral("Code"), QStringLiteral("Name"),
         QStringLiteral("Unit"), QStringLiteral("Price"), QStringLiteral("Remark")});
}

RecordSource ProductRecords() {
    // The parts are: the from clause, the ID field, the fields with the ID first, and newestFirst
    // set to true. So before any caption click the order is ID descending.
    return {QStringLiteral(" from tb_Product "),
            QStringLiteral("ID"),
            {QStringLiteral("ID"), QStringLiteral("Code"), QStringLiteral("Name"),
             QStringLiteral("Unit"), QStringLiteral("Price"), QStringLiteral("Remark")},
            true};
}

std::optional<double> ParsePrice(const QString& text) {
    // The pattern is static, so it is compiled once. The text is matched as given, without
    // trimming, so " 12" is refused.
    static const QRegularExpression plainDecimal(
        QStringLiteral("^-?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    if (!plainDecimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool PriceKeyAccepted(const QString& currentText, QChar typed) {
    // Backspace and digits are always kept, and "-" is kept at any place, so the box can hold
    // "1-2". ParsePrice refuses such text afterwards.
    if (typed == QChar('\b') || (typed >= QChar('0') && typed <= QChar('9')) || typed == QChar('-'))
        return true;
    // Example: with "12.5" in the box a second "." is dropped; with "125" it is kept.
    return typed == QChar('.') && !currentText.contains(QChar('.'));
}

bool ProductNameExists(const QString& name) {
    return Exists(kProductTable, QStringLiteral("Name"), name, true);
}

namespace {
// One check covers the four texts, each labelled with the caption the user knows it by. A false
// result stops the insert or update.
bool storableProductTexts(const QString& code, const QString& name, const QString& unit,
                          const QString& remark) {
    return RequireStorableTexts(
        {{"助记码", code}, {"名称", name}, {"单位", unit}, {"备注", remark}});
}
} // namespace

bool InsertProduct(const QString& typedCode, const QString& name, const QString& unit,
                   const QString& price, const QString& remark) {
    // The code is converted before the check, so the check and the stored value see the same
    // half-width text.
    const QString code = HalfWidth(typedCode);
    const auto value = ParsePrice(price);
    if (!value || !storableProductTexts(code, name, unit, remark))
        return false;
    return AuditLog::Logged(
        ExecSql(JoinSqlLines(
                    {QStringLiteral(" insert into tb_Product(Code, Name, Unit, Price, Remark) "),
                     QStringLiteral(" values(?,?,?,") + SqlDialect::number(*value) +
                         QStringLiteral(",?)")}),
                QVariantList{code, name, unit, remark}),
        AuditLog::kMasterDataChange, QStringLiteral("tb_Product 新增"),
        QStringList{code, name, unit, price, remark}.join(QStringLiteral(" | ")));
}

bool UpdateProduct(const QString& idText, const QString& typedCode, const QString& name,
                   const QString& unit, const QString& price, const QString& remark) {
    const QString code = HalfWidth(typedCode);
    const auto id = RecordId(idText);
    const auto value = ParsePrice(price);
    // If any of the three checks fails, the function returns false before a statement runs.
    if (!id || !value || !storableProductTexts(code, name, unit, remark))
        return false;
    return AuditLog::Logged(
        ExecSql(JoinSqlLines({QStringLiteral(" update tb_Product "), QStringLiteral(" set Code=?"),
                              QStringLiteral("    ,Name=?"), QStringLiteral("    ,Unit=?"),
                              QStringLiteral("    ,Price=") + SqlDialect::number(*value),
                              QStringLiteral("    ,Remark=?"),
                              QStringLiteral(" where ID=") + QString::number(*id)}),
                QVariantList{code, name, unit, remark}),
        AuditLog::kMasterDataChange, QStringLiteral("tb_Product 修改 ID %1").arg(*id),
        QStringList{code, name, unit, price, remark}.join(QStringLiteral(" | ")));
}

bool DeleteProduct(const QString& idText) {
    const auto id = RecordId(idText);
    if (!id)
        return false;
    // The log names the item, which is gone afterwards.
    AdoQuery item;
    // The item is read before the delete because its row is gone afterwards. The ID is a bound
    // value here.
    GetQuery(item, QStringLiteral("select Code, Name from tb_Product where ID = ?"),
             QVariantList{*id});
    QString described;
    // If the item is not found or the select fails, the delete still runs and the log gets an
    // empty description.
    if (item.isOpen() && item.RecordCount() > 0) {
        item.First();
        described = item.AsString(QStringLiteral("Code")) + QStringLiteral(" | ") +
                    item.AsString(QStringLiteral("Name"));
    }
    return AuditLog::Logged(
        DeleteSql(JoinSqlLines({QStringLiteral(" delete from tb_Product "),
                                QStringLiteral(" where ID=") + QString::number(*id)})),
        AuditLog::kMasterDataChange, QStringLiteral("tb_Product 删除 ID %1").arg(*id), described);
}
