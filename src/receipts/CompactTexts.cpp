#include "receipts/CompactTexts.h"

#include <QHashFunctions>
#include <QStringDecoder>

#include <algorithm>

quint32 PackedTexts::add(QStringView text) {
    chars_.append(text);
    ends_.push_back(quint32(chars_.size()));
    return quint32(ends_.size() - 1);
}

quint32 PackedTexts::addUtf8(QByteArrayView bytes) {
    // Stateless: each text stands alone; a byte-order mark that starts one is dropped, as
    // QString::fromUtf8 drops it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const qsizetype start = chars_.size();
    chars_.resize(start + decoder.requiredSpace(bytes.size())); // grows as append does
    const QChar* end = decoder.appendToBuffer(chars_.data() + start, bytes);
    chars_.resize(end - chars_.constData());
    ends_.push_back(quint32(chars_.size()));
    return quint32(ends_.size() - 1);
}

QStringView PackedTexts::at(quint32 index) const {
    const quint32 begin = index == 0 ? 0 : ends_[index - 1];
    return QStringView(chars_).mid(begin, ends_[index] - begin);
}

void PackedTexts::clear() {
    chars_ = QString();
    ends_ = QVector<quint32>();
}

quint32 InternedTexts::add(QStringView text) {
    if (qsizetype(texts_.size()) * 2 >= slots_.size())
        grow();
    const qsizetype mask = slots_.size() - 1;
    for (qsizetype slot = qsizetype(qHash(text)) & mask;; slot = (slot + 1) & mask) {
        const quint32 held = slots_[slot];
        if (held == 0) {
            const quint32 index = texts_.add(text);
            slots_[slot] = index + 1;
            return index;
        }
        if (texts_.at(held - 1) == text)
            return held - 1;
    }
}

// Doubles the slots (at most half of them are used, so a search ends soon) and places every
// text again.
void InternedTexts::grow() {
    slots_ = QVector<quint32>(std::max<qsizetype>(16, slots_.size() * 2), 0);
    const qsizetype mask = slots_.size() - 1;
    for (int index = 0; index < texts_.size(); ++index) {
        qsizetype slot = qsizetype(qHash(texts_.at(quint32(index)))) & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = quint32(index) + 1;
    }
}

void InternedTexts::clear() {
    texts_.clear();
    slots_ = QVector<quint32>();
}
