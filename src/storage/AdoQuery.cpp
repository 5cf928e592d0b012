/*
 * Holds one select's whole result in memory as column names and rows, with a cursor moved by First
 * and Next and typed readers for the current row by field name. setResult fills and opens it, and
 * close empties it. Every reader except isOpen, columnIndex and rows passes through requireOpen,
 * so reading a query that is not open throws AppError. Field names are looked up in a lower-case
 * hash that is built once per result.
 */
#include "storage/AdoQuery.h"

#include "storage/AppError.h"

void AdoQuery::setResult(QStringList columns, QVector<QVector<QVariant>> rows) {
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    columnByLowerName_.clear();
    // Walking backwards lets the first of two columns with the same lower-cased name win, because
    // later inserts overwrite earlier ones: columns "ID", "id" map "id" to 0.
    for (int i = columns_.size() - 1; i >= 0; --i)
        columnByLowerName_.insert(columns_[i].toLower(), i);
    current_ = 0;
    open_ = true;
}

void AdoQuery::close() {
    open_ = false;
    columns_.clear();
    rows_.clear();
    columnByLowerName_.clear();
    current_ = 0;
}

void AdoQuery::requireOpen() const {
    if (!open_)
        throw AppError(QStringLiteral("数据集未打开，无法读取数据"));
}

int AdoQuery::RecordCount() const {
    requireOpen();
    return rows_.size();
}

void AdoQuery::First() {
    requireOpen();
    current_ = 0;
}

void AdoQuery::Next() {
    requireOpen();
    // current_ stops at rows_.size(), so extra Next calls leave Eof true and never move past the
    // end.
    if (current_ < rows_.size())
        ++current_;
}

bool AdoQuery::Eof() const {
    requireOpen();
    return current_ >= rows_.size();
}

int AdoQuery::FieldCount() const {
    requireOpen();
    return columns_.size();
}

QStringList AdoQuery::FieldNames() const {
    requireOpen();
    return columns_;
}

int AdoQuery::columnIndex(const QString& name) const {
    // No open check: a closed query has an empty hash, so every name gives -1.
    return columnByLowerName_.value(name.toLower(), -1);
}

const QVariant& AdoQuery::value(int row, int column) const {
    requireOpen();
    // Row and column are not checked here; callers keep them within RecordCount and FieldCount.
    return rows_.at(row).at(column);
}

QVariant AdoQuery::FieldByName(const QString& name) const {
    requireOpen();
    const int column = columnIndex(name);
    if (column < 0)
        throw AppError(QStringLiteral("找不到字段 '%1'").arg(name));
    // An empty result, or a cursor that Next moved past the last row, has no current record.
    if (current_ >= rows_.size())
        throw AppError(QStringLiteral("数据集没有当前记录"));
    return rows_[current_][column];
}

QString AdoQuery::AsString(const QString& name) const {
    const QVariant v = FieldByName(name);
    if (v.isNull())
        return QString();
    // A double prints with 15 significant digits, so 0.1 + 0.2 reads "0.3" rather than the
    // shortest exact form.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

qint64 AdoQuery::AsInteger(const QString& name) const {
    const QVariant v = FieldByName(name);
    // NULL reads as 0; a text that does not convert throws, quoting the value.
    if (v.isNull())
        return 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("'%1' 不是有效的整数").arg(v.toString()));
    return n;
}

double AdoQuery::AsFloat(const QString& name) const {
    const QVariant v = FieldByName(name);
    if (v.isNull())
        return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw AppError(QStringLiteral("'%1' 不是有效的浮点数").arg(v.toString()));
    return d;
}
