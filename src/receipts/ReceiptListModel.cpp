#include "receipts/ReceiptListModel.h"

QStringList ReceiptListModel::captions() { return {}; }
QVector<int> ReceiptListModel::columnWidths() { return {}; }
int ReceiptListModel::load(ReceiptListRange) { return -1; }
void ReceiptListModel::setResult(const AdoQuery&) {}
void ReceiptListModel::clear() {}
int ReceiptListModel::rowCount(const QModelIndex&) const { return 0; }
int ReceiptListModel::columnCount(const QModelIndex&) const { return ColumnCount; }
QVariant ReceiptListModel::data(const QModelIndex&, int) const { return {}; }
QVariant ReceiptListModel::headerData(int, Qt::Orientation, int) const { return {}; }
void ReceiptListModel::sort(int, Qt::SortOrder) {}
QString ReceiptListModel::textAt(int, int) const { return {}; }
ReceiptKey ReceiptListModel::keyAt(int) const { return {}; }
QVector<ReceiptKey> ReceiptListModel::allKeys() const { return {}; }
