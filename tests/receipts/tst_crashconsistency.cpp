// A program killed in the middle of storing receipts (power switch, killed from the task
// list) leaves a sound database, the local file as the server: the receipt writer is killed with
// SIGKILL at random moments, over and over, on one Data folder; afterwards every receipt it
// acknowledged is there with all its lines, nothing is half-stored, on the server no running number
// was taken by a store that did not finish, and storing goes on as before.
//
// The delays come from a seeded generator; the seed is printed, and CRASH_SEED=<seed> runs
// the same delays again.
#include "../tools/ReceiptWriterProcess.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QtTest>

namespace {
constexpr int kCycles = 30;
constexpr int kLongestDelayMs = 200;
constexpr int kWaitMs = 30000;
constexpr quint32 kDefaultSeed = 20240315;

quint32 seed() {
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("CRASH_SEED").toUInt(&ok);
    return ok ? fromEnvironment : kDefaultSeed;
}
} // namespace

class TestCrashConsistency : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        keepTemporaryFoldersInMemory();
    }

    void killedWriterLeavesEveryAcknowledgedReceiptWhole() {
        TestAppFolder folder;
        const quint32 usedSeed = seed();
        qInfo("random delays from seed %u (CRASH_SEED=%u repeats them)", usedSeed, usedSeed);
        QRandomGenerator random(usedSeed);
        QSet<QString> acknowledged;
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            QProcess writer;
            startReceiptWriter(writer, folder.appDir(), 0);
            // Kill only once it stores: its first acknowledgement has arrived.
            QVERIFY2(writer.waitForReadyRead(kWaitMs), qPrintable(writerFailure(writer)));
            const int delayMs = int(random.bounded(kLongestDelayMs + 1));
            QThread::msleep(delayMs);
            writer.kill();
            QVERIFY(writer.waitForFinished(kWaitMs));
            QVERIFY2(writer.exitStatus() == QProcess::CrashExit,
                     qPrintable(QStringLiteral("cycle %1: ").arg(cycle) + writerFailure(writer)));
            const QStringList numbers = acknowledgedNumbers(writer);
            acknowledged.unite(QSet<QString>(numbers.begin(), numbers.end()));
        }

        // Storing goes on after the last kill.
        QProcess writer;
        startReceiptWriter(writer, folder.appDir(), 5);
        QVERIFY(writer.waitForFinished(kWaitMs));
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                 qPrintable(writerFailure(writer)));
        const QStringList last = acknowledgedNumbers(writer);
        QCOMPARE(last.size(), 5);
        acknowledged.unite(QSet<QString>(last.begin(), last.end()));

        const QStringList faults = receiptFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        const QString counter = counterFault();
        QVERIFY2(counter.isEmpty(), qPrintable(counter));
        const QStringList storedList = storedReceiptNumbers();
        const QSet<QString> stored(storedList.begin(), storedList.end());
        QStringList missing = (acknowledged - stored).values();
        missing.sort();
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("acknowledged, not stored: ") + missing.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(TestCrashConsistency)
#include "tst_crashconsistency.moc"
