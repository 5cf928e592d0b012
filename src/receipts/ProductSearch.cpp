#include "receipts/ProductSearch.h"

QString SearchProductsSql(const QString&) { return {}; }
std::optional<QVector<ProductRow>> FindProducts(const QString&) { return {}; }
std::optional<QStringList> GetProductUnitNames() { return {}; }
std::optional<QStringList> GetRemarkNames() { return {}; }
QStringList ProductPickerModel::captions() { return {}; }
QVector<int> ProductPickerModel::columnWidths() { return {}; }
bool ProductPickerModel::search(const QString&) { return false; }
void ProductPickerModel::setRows(QVector<ProductRow> rows) { rows_ = std::move(rows); }
const ProductRow& ProductPickerModel::rowAt(int row) const { return rows_.at(row); }
int ProductPickerModel::rowCount(const QModelIndex&) const { return 0; }
int ProductPickerModel::columnCount(const QModelIndex&) const { return 6; }
QVariant ProductPickerModel::data(const QModelIndex&, int) const { return {}; }
QVariant ProductPickerModel::headerData(int, Qt::Orientation, int) const { return {}; }
