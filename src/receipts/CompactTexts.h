#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVector>

// Many short texts kept one after another in one buffer: a text costs its characters and one
// offset, not an allocation of its own. Texts are numbered in the order they were added.
class PackedTexts {
public:
    quint32 add(QStringView text);
    // Adds the text of UTF-8 bytes as QString::fromUtf8 reads them, without a QString between.
    quint32 addUtf8(QByteArrayView bytes);
    QStringView at(quint32 index) const;
    int size() const { return int(ends_.size()); }
    void clear();

private:
    QString chars_;
    QVector<quint32> ends_;
};
