#pragma once
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

// What was made from the files read last (a parsed template, a decoded picture), by file. It is
// found again only for the very bytes it was made from, so an edited file is never stale;
// reading a small file costs far less than parsing or decoding it again.
template <typename Parsed, int kKept = 8> class ParsedFileCache {
public:
    bool find(const QString& fileName, const QByteArray& bytes, Parsed& parsed) {
        const QMutexLocker lock(&mutex_);
        for (const Entry& entry : entries_)
            if (entry.fileName == fileName && entry.bytes == bytes) {
                parsed = entry.parsed;
                return true;
            }
        return false;
    }
    void keep(const QString& fileName, const QByteArray& bytes, const Parsed& parsed) {
        const QMutexLocker lock(&mutex_);
        entries_.removeIf([&](const Entry& entry) { return entry.fileName == fileName; });
        if (entries_.size() >= kKept)
            entries_.removeFirst();
        entries_.append({fileName, bytes, parsed});
    }

private:
    struct Entry {
        QString fileName;
        QByteArray bytes;
        Parsed parsed;
    };
    QMutex mutex_;
    QList<Entry> entries_;
};
