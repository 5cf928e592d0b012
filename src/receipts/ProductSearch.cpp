#include "receipts/ProductSearch.h"

#include "receipts/Money.h"
#include "storage/ADOHelper.h"
#include "storage/ColumnTexts.h"
#include "storage/FieldLengths.h"
#include "storage/SqlDialect.h"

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
    QStringList lines{QStringLiteral(" select Code, Name, Unit, Price, Remark "),
                      QStringLiteral(" from tb_Product ")};
    if (!wanted.isEmpty()) {
        const QString pattern = u'%' + wanted + u'%';
        lines << QStringLiteral(" where Code") + SqlDialect::likeParameter()
              << QStringLiteral(" or    Name") + SqlDialect::likeParameter();
        statement.binds = {pattern, pattern};
    }
    lines << QStringLiteral(" order by id desc ");
    statement.sql = JoinSqlLines(lines);
    return statement;
}

std::optional<QVector<ProductRow>> FindProducts(const QString& text) {
    const ProductSearchStatement statement = SearchProductsStatement(text);
    // Every keystroke lists up to all course items: the rows are read one at a time straight
    // into the picker's texts.
    QVector<ProductRow> rows;
    int code = -1, name = -1, unit = -1, price = -1, remark = -1;
    ColumnTexts names, units, remarks; // names of one course at many levels, units, remarks
    const bool read = SelectEach(statement.sql, statement.binds, [&](const DbRow& row) {
        if (code < 0) {
            code = row.columnIndex(QStringLiteral("Code"));
            name = row.columnIndex(QStringLiteral("Name"));
            unit = row.columnIndex(QStringLiteral("Unit"));
            price = row.columnIndex(QStringLiteral("Price"));
            remark = row.columnIndex(QStringLiteral("Remark"));
        }
        const QVariant p = row.value(price);
        rows.push_back({row.text(code), names.of(row, name), units.of(row, unit),
                        p.isNull() ? QString() : FigureTextOf(p.toDouble()),
                        remarks.of(row, remark)});
    });
    if (!read)
        return std::nullopt;
    return rows;
}

bool IsKnownProduct(const QString& name) {
    const QString wanted = name.trimmed();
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

QStringList ProductPickerModel::captions() {
    return {QStringLiteral("序号"), QStringLiteral("助记码"), QStringLiteral("课程项目"),
            QStringLiteral("单位"), QStringLiteral("单价"),   QStringLiteral("明细备注")};
}

QVector<int> ProductPickerModel::columnWidths() {
    return {45, 100, 200, 70, 100, 100};
}

bool ProductPickerModel::search(const QString& text) {
    auto found = FindProducts(text);
    if (!found)
        return false;
    setRows(std::move(*found));
    return true;
}

void ProductPickerModel::setRows(QVector<ProductRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

const ProductRow& ProductPickerModel::rowAt(int row) const {
    return rows_.at(row);
}

int ProductPickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.size();
}

int ProductPickerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 6;
}

QVariant ProductPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const ProductRow& r = rows_[index.row()];
    switch (index.column()) {
    case 0:
        return QString::number(index.row() + 1);
    case 1:
        return r.code;
    case 2:
        return r.name;
    case 3:
        return r.unit;
    case 4:
        return r.price;
    case 5:
        return r.remark;
    }
    return {};
}

QVariant ProductPickerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return captions().at(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}
