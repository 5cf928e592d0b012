#pragma once
#include <QHash>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// What a report is fed: named data sets (rows of named fields) and named pictures. The engine
// knows nothing of where they come from.
namespace report {

struct DataSet {
    QString name;
    QStringList fields;
    QVector<QVector<QVariant>> rows;

    int rowCount() const { return rows.size(); }
    int fieldIndex(const QString& field) const; // without regard to letter case; -1 when absent
    QVariant value(int row, const QString& field) const; // invalid outside the rows
};

class ReportData {
public:
    void setDataSet(DataSet set); // replaces a set of the same name (letter case ignored)
    const DataSet* dataSet(const QString& name) const;
    QStringList dataSetNames() const;

    // The picture for the picture object of that name; a null image is not kept.
    void setPicture(const QString& objectName, const QImage& image);
    QImage picture(const QString& objectName) const;

private:
    QHash<QString, DataSet> sets_; // by lower-case name
    QHash<QString, QImage> pictures_;
};

// The data sets' names and fields, as the designer offers them to insert.
QMap<QString, QStringList> FieldCatalogOf(const ReportData& data);

} // namespace report
