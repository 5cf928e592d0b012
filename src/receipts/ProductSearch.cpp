/*
 * Finds products in tb_Product for the product picker. SearchProductsStatement builds the SQL and
 * its binds from the typed text. SearchProducts runs it row by row, keeping at most
 * kPickerRowLimit rows in a FoundProducts and marking when one more arrives. FoundProducts keeps
 * four texts per row in one flat text store and the price as cents. FindProducts copies the rows
 * out, and ProductPickerModel shows them in a six-column table.
 */
#include "receipts/ProductSearch.h"

#include "receipts/Money.h"
#include "storage/ADOHelper.h"
#include "storage/DbEngine.h"
#include "storage/FieldLengths.h"
#include "storage/HalfWidth.h"
#include "storage/SqlDialect.h"

// Trims the text and cuts it to FieldLength::Text code units. When the cut would separate a
// surrogate pair, it cuts one unit earlier so the result is one unit shorter.
QString SearchedProductText(const QString& text) {
    QString wanted = text.trimmed();
    if (wanted.size() > FieldLength::Text) {
        int cut = FieldLength::Text;
        if (wanted.at(cut - 1).isHighSurrogate() && wanted.at(cut).isLowSurrogate())
            --cut; // the cut would split a character of two code units
        wanted.truncate(cut);
    }
    return wanted;
}

ProductSearchStatement SearchProductsStatement(const QString& text) {
    const QString wanted = SearchedProductText(text);
    ProductSearchStatement statement;
    const QString columns = QStringLiteral("Code, Name, Unit, Price, Remark, ID");
    // One row more than the picker lists; its arrival tells that more matches exist.
    const QString rows = QString::number(kPickerRowLimit + 1);
    if (wanted.isEmpty()) {
        // Newest first along the key, so a keystroke stops after the rows the picker lists; one
        // more than those tells that there are more.
        statement.sql =
            JoinSqlLines({QStringLiteral(" select ") + columns, QStringLiteral(" from tb_Product "),
                          QStringLiteral(" order by id desc "), QStringLiteral(" limit ") + rows});
        return statement;
    }
    // Codes are kept half-width, so the typed code is matched that way; names as typed. The
    // items whose whole code is the text come first (typing a code and Enter takes that item),
    // then every other match newest first. Each group stops after the rows the picker lists.
    const QString code = HalfWidth(wanted);
    const QString like = SqlDialect::likeEscapedParameter();
    statement.sql = JoinSqlLines({
        QStringLiteral(" select ") + columns + QStringLiteral(" from ("),
        QStringLiteral("  select * from (select 0 as Grp, ") + columns +
            QStringLiteral(" from tb_Product where Code = ? order by id desc limit ") + rows +
            QStringLiteral(") exact "),
        QStringLiteral("  union all "),
        QStringLiteral("  select * from (select 1 as Grp, ") + columns +
            QStringLiteral(" from tb_Product where (Code") + like + QStringLiteral(" or Name") +
            like + QStringLiteral(") and (Code is null or Code <> ?) order by id desc limit ") +
            rows + QStringLiteral(") other "),
        QStringLiteral(" ) found "),
        QStringLiteral(" order by Grp, ID desc "),
        QStringLiteral(" limit ") + rows,
    });
    // Binds in placeholder order: the exact code, the code pattern, the name pattern, then the
    // code again. The last one leaves exact matches out of the second group so none is listed
    // twice; products with a null code stay in that group because "<>" is never true for null.
    statement.binds = {code, SqlDialect::likeContainsPattern(code),
                       SqlDialect::likeContainsPattern(wanted), code};
    return statement;
}

void FoundProducts::add(const DbRow& row, const int (&columns)[5]) {
    // Fields 0, 1, 2 and 4 (code, name, unit, remark) go to slots 0 to 3 of the row. Raw UTF-8
    // bytes are taken when the row offers them, otherwise the text value.
    for (const int field : {0, 1, 2, 4}) {
        if (const std::optional<QByteArrayView> bytes = row.utf8Text(columns[field]))
            texts_.addUtf8(*bytes);
        else
            texts_.add(row.text(columns[field]));
    }
    const QVariant price = row.value(columns[3]);
    // A null price, or one that CentsOf cannot turn into cents, is stored as kNoPrice.
    const std::optional<qint64> cents = price.isNull() ? std::nullopt : CentsOf(price.toDouble());
    priceCents_.push_back(cents.value_or(kNoPrice));
}

QString FoundProducts::text(int index, int field) const {
    // The price field is rebuilt as figure text from cents; kNoPrice gives an empty text.
    if (field == 3)
        return priceCents_[index] == kNoPrice ? QString() : FigureText(priceCents_[index]);
    // Field 4 lives in slot 3, so the store index is index*4+slot; for example, row 2's remark is
    // entry 11.
    const int slot = field < 3 ? field : 3;
    return texts_.at(quint32(index * 4 + slot)).toString();
}

ProductRow FoundProducts::row(int index) const {
    return {text(index, 0), text(index, 1), text(index, 2), text(index, 3), text(index, 4)};
}

std::optional<FoundProducts> SearchProducts(const QString& text) {
    const ProductSearchStatement statement = SearchProductsStatement(text);
    FoundProducts found;
    int columns[5] = {-1, -1, -1, -1, -1};
    const bool read = SelectEach(statement.sql, statement.binds, [&](const DbRow& row) {
        // Column positions are looked up by name once, on the first row, and reused for the rest.
        if (columns[0] < 0) {
            const char* names[5] = {"Code", "Name", "Unit", "Price", "Remark"};
            for (int f = 0; f < 5; ++f)
                columns[f] = row.columnIndex(QLatin1String(names[f]));
        }
        // Rows past the limit are not stored; setMore only records that they exist.
        if (found.size() < kPickerRowLimit)
            found.add(row, columns);
        else
            found.setMore();
    });
    // A failed select gives none, which is told apart from an empty result.
    if (!read)
        return std::nullopt;
    return found;
}

std::optional<QVector<ProductRow>> FindProducts(const QString& text) {
    const std::optional<FoundProducts> found = SearchProducts(text);
    if (!found)
        return std::nullopt;
    QVector<ProductRow> rows;
    rows.reserve(found->size());
    for (int r = 0; r < found->size(); ++r)
        rows.push_back(found->row(r));
    return rows;
}

bool IsKnownProduct(const QString& name) {
    const QString wanted = name.trimmed();
    // A blank name is never looked up and counts as unknown.
    if (wanted.isEmpty())
        return false;
    return Exists(QStringLiteral("tb_Product"), QStringLiteral("Name"), wanted, true);
}

std::optional<QStringList> GetProductUnitNames() {
    return GetFirstColumnList(
        JoinSqlLines({QStringLiteral(" select Name "), QStringLiteral(" from tb_ProductUnit")}));
}

std::optional<QStringList> GetRemarkNames() {
    return GetFirstColumnList(
        JoinSqlLines({QStringLiteral(" select Name "), QStringLiteral(" from tb_Remark ")}));
}

// Six captions: column 0 is the row's serial number, columns 1 to 5 are the product's fields.
QStringList ProductPickerModel::captions() {
    return {QStringLiteral("序号"), QStringLiteral("助记码"), QStringLiteral("课程项目"),
            QStringLiteral("单位"), QStringLiteral("单价"),   QStringLiteral("明细备注")};
}

QVector<int> ProductPickerModel::columnWidths() {
    return {45, 100, 200, 70, 100, 100};
}

bool ProductPickerModel::search(const QString& text) {
    std::optional<FoundProducts> found = SearchProducts(text);
    if (!found)
        return false;
    // The reset brackets the swap so attached views drop their old rows before the new ones
    // arrive.
    beginResetModel();
    rows_ = std::move(*found);
    endResetModel();
    return true;
}

ProductRow ProductPickerModel::rowAt(int row) const {
    return rows_.row(row);
}

int ProductPickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.size();
}

int ProductPickerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 6;
}

QVariant ProductPickerModel::data(const QModelIndex& index, int role) const {
    // Rows beyond the stored results give no data.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const int column = index.column();
    // Column 0 shows a 1-based serial number; columns 1 to 5 map to fields 0 to 4.
    if (column == 0)
        return QString::number(index.row() + 1);
    if (column >= 1 && column <= 5)
        return rows_.text(index.row(), column - 1);
    return {};
}

QVariant ProductPickerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display captions come from captions(); centring applies to headers in either
    // orientation.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return captions().at(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}
