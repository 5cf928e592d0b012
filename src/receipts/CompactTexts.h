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

// Texts that repeat (a pay type, a clerk's name): each distinct text is kept once and a row
// keeps its index. The index of a text stays the same for the life of the table.
class InternedTexts {
public:
    quint32 add(QStringView text);
    QStringView at(quint32 index) const { return texts_.at(index); }
    int size() const { return texts_.size(); }
    void clear();

private:
    void grow();
    PackedTexts texts_;
    QVector<quint32> slots_; // open addressing: index + 1 of a text, 0 for a free slot
};
