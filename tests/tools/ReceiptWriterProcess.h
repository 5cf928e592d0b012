#pragma once
// Starting the receipt writer (receipt_writer.cpp) as a process of its own, and checking the
// receipts it left in the database of the current app folder.
#include "TestSupport.h"
#include "storage/ADOHelper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

// Every receipt the writer stores has this many lines.
inline constexpr int kWriterLinesPerReceipt = 3;

// Every store waits for the disk when it commits; temporary folders in memory, where the
// system has them, keep runs of many stores to seconds. Locks, and what a killed process
// leaves behind, are the same there as on disk.
inline void keepTemporaryFoldersInMemory() {
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

// count 0: the writer stores until it is killed.
inline void startReceiptWriter(QProcess& process, const QString& appDir, int count) {
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/receipt_writer"));
    process.setArguments({appDir, QString::number(count)});
    process.start();
}

// What the writer does to one stored receipt (its ID and number as the list knew them).
enum class WriterAction { Change, Delete };
// Exit code of a writer whose change or delete was refused; the message is its output.
inline constexpr int kWriterRefused = 3;

inline void startReceiptWriter(QProcess& process, const QString& appDir, WriterAction action,
                               qint64 id, const QString& receiptNO) {
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/receipt_writer"));
    process.setArguments(
        {appDir,
         action == WriterAction::Change ? QStringLiteral("change") : QStringLiteral("delete"),
         QString::number(id), receiptNO});
    process.start();
}

// The receipt numbers a finished writer acknowledged: its complete output lines. A line cut
// off by a kill has no newline yet and is no acknowledgement.
inline QStringList acknowledgedNumbers(QProcess& process) {
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    QStringList numbers;
    for (int i = 0; i + 1 < lines.size(); ++i)
        numbers << QString::fromUtf8(lines[i]);
    return numbers;
}

inline QString writerFailure(QProcess& process) {
    return QStringLiteral("writer exit status %1, code %2: %3")
        .arg(process.exitStatus())
        .arg(process.exitCode())
        .arg(QString::fromUtf8(process.readAllStandardError()));
}

inline QStringList firstColumn(const QString& sql) {
    AdoQuery query;
    GetQuery(query, sql);
    QStringList values;
    for (int row = 0; query.isOpen() && row < query.RecordCount(); ++row)
        values << query.value(row, 0).toString();
    return query.isOpen() ? values : QStringList{QStringLiteral("select failed: ") + sql};
}

inline QStringList storedReceiptNumbers() {
    return firstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain"));
}

// On the server the writers' numbers (no prefix, running number from 0000001) come from the
// counter one by one: the stored numbers are exactly 0000001 up to the one before the counter.
// A store that failed or was killed took no number. Empty when that holds, or on the local file.
inline QString counterFault() {
    if (!TestEngine::usesServer())
        return QString();
    const QStringList counter = firstColumn(
        QStringLiteral("select RunningNumber from tb_ReceiptNOCounter where Prefix = ''"));
    const QStringList stored = firstColumn(QStringLiteral("select count(*) from tb_ReceiptMain"));
    const QStringList highest =
        firstColumn(QStringLiteral("select max(ReceiptNO) from tb_ReceiptMain"));
    if (counter.size() != 1 || stored.size() != 1 || highest.size() != 1)
        return QStringLiteral("counter row or receipts unreadable: ") + counter.join(u' ');
    const int next = counter[0].toInt();
    if (stored[0].toInt() != next - 1 ||
        highest[0] != QStringLiteral("%1").arg(next - 1, 7, 10, QLatin1Char('0')))
        return QStringLiteral("counter %1, but %2 receipts stored, the highest %3")
            .arg(counter[0], stored[0], highest[0]);
    return QString();
}

// What is wrong with the stored receipts, one text per fault; empty when they are sound: the
// local file passes SQLite's integrity check, no number is stored twice, every header has all
// its lines and its total is their sum, no line lacks its header.
inline QStringList receiptFaults() {
    QStringList faults;
    if (!TestEngine::usesServer()) {
        const QStringList integrity = firstColumn(QStringLiteral("pragma integrity_check"));
        if (integrity != QStringList{QStringLiteral("ok")})
            faults << QStringLiteral("integrity check: ") + integrity.join(u'|');
    }
    const auto report = [&faults](const QString& what, const QString& sql) {
        const QStringList found = firstColumn(sql);
        if (!found.isEmpty())
            faults << what + found.mid(0, 10).join(u' ');
    };
    report(QStringLiteral("numbers stored twice: "),
           QStringLiteral("select ReceiptNO from tb_ReceiptMain group by ReceiptNO "
                          "having count(*) > 1"));
    report(QStringLiteral("headers without all their lines: "),
           QStringLiteral("select m.ReceiptNO from tb_ReceiptMain m where (select count(*) "
                          "from tb_ReceiptDetail d where d.ReceiptNO = m.ReceiptNO) <> %1")
               .arg(kWriterLinesPerReceipt));
    report(QStringLiteral("headers whose total is not their lines' sum: "),
           QStringLiteral("select m.ReceiptNO from tb_ReceiptMain m where abs(m.TotalMoney - "
                          "(select sum(SubTotal) from tb_ReceiptDetail d "
                          "where d.ReceiptNO = m.ReceiptNO)) > 0.005"));
    report(QStringLiteral("lines without their header: "),
           QStringLiteral("select d.ReceiptNO from tb_ReceiptDetail d where not exists "
                          "(select 1 from tb_ReceiptMain m where m.ReceiptNO = d.ReceiptNO)"));
    return faults;
}
