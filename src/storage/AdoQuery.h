#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The whole result of one select. A query that did not open offers nothing: reading it throws
// AppError, which ends the command at the application-wide handler.
class AdoQuery {
public:
    bool isOpen() const { return open_; }
    int RecordCount() const;
    void First();
    void Next();
    bool Eof() const;
    int FieldCount() const;
    QStringList FieldNames() const;

    // Field of the current row by column name, matched without regard to letter case.
    QVariant FieldByName(const QString& name) const;
    QString AsString(const QString& name) const;
    qint64 AsInteger(const QString& name) const;
    double AsFloat(const QString& name) const;

    // Direct access for bulk loading into models.
    const QVariant& value(int row, int column) const;
    int columnIndex(const QString& name) const; // -1 when absent
    const QVector<QVector<QVariant>>& rows() const { return rows_; }

    // Filled by the database helpers.
    void setResult(QStringList columns, QVector<QVector<QVariant>> rows);
    void close();

private:
    void requireOpen() const;
    bool open_ = false;
    int current_ = 0;
    QStringList columns_;
    QHash<QString, int> columnByLowerName_;
    QVector<QVector<QVariant>> rows_;
};
