#pragma once
#include "receipts/CompactTexts.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <limits>
#include <optional>

class DbRow;

// The course-item picker's search: codes and names containing the text (letters A-Z without
// regard to case; %, _ and \ typed by the clerk stand for themselves; a code typed full-width
// matches its half-width form), the items whose whole code is the text first, then newest first;
// an empty text lists the newest course items. At most kPickerRowLimit rows are listed; the result
// tells when more items match.
constexpr int kPickerRowLimit = 50;
struct ProductRow {
    QString code, name, unit;
    QString price; // figure text
    QString remark;
};
// The text searched for: trimmed and cut to the size of a code or name (FieldLengths.h), as the
// search box cuts a pasted text. SQLite refuses a LIKE pattern of more than 50,000 bytes.
QString SearchedProductText(const QString& text);
// The statement with the pattern bound to its two markers (none for an empty text).
struct ProductSearchStatement {
    QString sql;
    QVariantList binds;
};
ProductSearchStatement SearchProductsStatement(const QString& text);
// The rows of a search kept compactly (their texts one after another in one buffer, prices as
// cents): a keystroke may list every course item, of which the picker shows a dozen.
class FoundProducts {
public:
    int size() const { return int(priceCents_.size()); }
    // More items matched than the rows kept.
    bool hasMore() const { return more_; }
    void setMore() { more_ = true; }
    ProductRow row(int index) const;
    // The texts of a row: 0 code, 1 name, 2 unit, 3 price (figure text), 4 remark.
    QString text(int index, int field) const;
    void add(const DbRow& row, const int (&columns)[5]);

private:
    static constexpr qint64 kNoPrice = std::numeric_limits<qint64>::min();
    PackedTexts texts_; // code, name, unit, remark of each row
    QVector<qint64> priceCents_;
    bool more_ = false;
};
// The rows found; nothing when the select failed (the database layer has reported it). A text
// no item can hold (StorableText.h) finds no rows.
std::optional<FoundProducts> SearchProducts(const QString& text);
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
    ProductRow rowAt(int row) const;
    // More items matched than the picker lists (kPickerRowLimit).
    bool hasMore() const { return rows_.hasMore(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    FoundProducts rows_;
};
