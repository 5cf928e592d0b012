#include "receipts/ui/SplitterMemory.h"

#include "storage/IniHelper.h"

#include <QSplitter>
#include <QStringList>
#include <QTimer>

SplitterMemory::SplitterMemory(QSplitter* splitter, const QString& section, const QString& key)
    : QObject(splitter), splitter_(splitter), section_(section), key_(key) {
    restore();
    pending_ = new QTimer(this);
    pending_->setSingleShot(true);
    pending_->setInterval(kWriteDelayMs);
    connect(pending_, &QTimer::timeout, this, &SplitterMemory::write);
    // A drag moves the handle many times a second: the file is written once it rests.
    connect(splitter, &QSplitter::splitterMoved, this, [this] {
        moved_ = sizesText();
        pending_->start();
    });
}

// The splitter may be gone already: what it last showed was kept as it moved.
SplitterMemory::~SplitterMemory() {
    if (pending_->isActive())
        write();
}

QString SplitterMemory::sizesText() const {
    QStringList texts;
    for (const int size : splitter_->sizes())
        texts << QString::number(size);
    return texts.join(QLatin1Char(','));
}

void SplitterMemory::restore() {
    const QStringList texts =
        ReadIniString(section_, key_, QString(), kConfigIni).split(QLatin1Char(','));
    if (texts.size() != splitter_->count())
        return;
    QList<int> sizes;
    for (const QString& text : texts) {
        bool ok = false;
        const int size = text.trimmed().toInt(&ok);
        if (!ok || size <= 0)
            return;
        sizes << size;
    }
    splitter_->setSizes(sizes);
}

void SplitterMemory::write() {
    pending_->stop();
    WriteIniString(section_, key_, moved_, kConfigIni);
}
