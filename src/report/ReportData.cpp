/*
 * Stores report data sets under their names lower-cased, so lookup and replacement ignore letter
 * case while each set keeps its own spelling for listing. Field lookup scans the field names in
 * order without regard to case, and pictures are kept under the exact object name.
 */
#include "report/ReportData.h"

namespace report {

int DataSet::fieldIndex(const QString& field) const {
    // With duplicate field names the first one wins.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DataSet::value(int row, const QString& field) const {
    if (row < 0 || row >= rows.size())
        return QVariant();
    const int column = fieldIndex(field);
    // An unknown field, or a row shorter than the field list, gives an invalid QVariant.
    if (column < 0 || column >= rows[row].size())
        return QVariant();
    return rows[row][column];
}

void ReportData::setDataSet(DataSet set) {
    const QString key = set.name.toLower();
    sets_.insert(key, std::move(set));
}

const DataSet* ReportData::dataSet(const QString& name) const {
    const auto it = sets_.constFind(name.toLower());
    return it == sets_.constEnd() ? nullptr : &it.value();
}

// Gives the sets' own spellings, sorted.
QStringList ReportData::dataSetNames() const {
    QStringList names;
    for (const DataSet& set : sets_)
        names << set.name;
    names.sort();
    return names;
}

void ReportData::setPicture(const QString& objectName, const QImage& image) {
    // A null image removes any picture kept earlier under that name.
    if (image.isNull())
        pictures_.remove(objectName);
    else
        pictures_.insert(objectName, image);
}

QImage ReportData::picture(const QString& objectName) const {
    return pictures_.value(objectName);
}

QMap<QString, QStringList> FieldCatalogOf(const ReportData& data) {
    QMap<QString, QStringList> catalog;
    for (const QString& name : data.dataSetNames())
        if (const DataSet* set = data.dataSet(name))
            catalog.insert(set->name, set->fields);
    return catalog;
}

} // namespace report
