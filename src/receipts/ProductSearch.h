#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <optional>

// The course-item picker's search: codes and names containing the text ("%text%", so a % or _
// typed by the clerk matches any text or any one character), newest first; an empty text lists
// every course item.
struct ProductRow {
    QString code, name, unit;
    QString price; // figure text
    QString remark;
};
Q_DECLARE_TYPEINFO(ProductRow, Q_RELOCATABLE_TYPE);
// The text searched for: trimmed and cut to the size of a code or name (FieldLengths.h), as the
// search box cuts a pasted text. SQLite refuses a LIKE pattern of more than 50,000 bytes.
QString SearchedProductText(const QString& text);
// The statement with the pattern bound to its two markers (none for an empty text).
struct ProductSearchStatement {
    QString sql;
    QVariantList binds;
};
ProductSearchStatement SearchProductsStatement(const QString& text);
// The rows found; nothing when the select failed (the database layer has reported it). A text
// no item can hold (StorableText.h) finds no rows.
std::optional<QVector<ProductRow>> FindProducts(const QString& text);

// True when a course item of exactly this name (trimmed) is stored: a line takes only those.
bool IsKnownProduct(const QString& name);

// The unit and line-remark drop-downs, read afresh each time their editor opens.
std::optional<QStringList> GetProductUnitNames();
std::optional<QStringList> GetRemarkNames();

// The picker's rows for a QTableView: 序号, 助记码, 课程项目, 单位, 单价, 明细备注; centred.
class ProductPickerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    static QStringList captions();
    static QVector<int> columnWidths(); // 45, 100, 200, 70, 100, 100

    // Searches and takes the result; false (rows kept) when the select failed.
    bool search(const QString& text);
    void setRows(QVector<ProductRow> rows);
    const ProductRow& rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVector<ProductRow> rows_;
};
