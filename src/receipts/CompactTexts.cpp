#include "receipts/CompactTexts.h"

#include <QStringDecoder>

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
