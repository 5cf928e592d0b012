// Several programs storing receipts on one database at the same time: on the local file a
// clerk who starts the program twice; on the server several desks. Every store must wait its
// turn, none may fail, and no two receipts may get the same number. Changing or deleting a
// receipt that another desk changed or deleted meanwhile is refused.
#include "../tools/ReceiptWriterProcess.h"
#include "TestSupport.h"
#include "receipts/ReceiptStore.h"

#include <QSet>
#include <QtTest>
#include <memory>
#include <vector>

namespace {
constexpr int kReceiptsPerWriter = 500;
constexpr int kWriterTimeoutMs = 120000;
constexpr int kRacingDesks = 4;
constexpr int kRaceRounds = 5;

// Four desks on the server; two programs on the local file.
int writerCount() {
    return TestEngine::usesServer() ? 4 : 2;
}

// The receipt stored last (the writers' student is in no list, so read the table itself).
ReceiptKey newestReceipt() {
    AdoQuery newest;
    GetQuery(newest, "select ID, ReceiptNO from tb_ReceiptMain order by ID desc");
    if (!newest.isOpen() || newest.RecordCount() == 0)
        return {};
    return {newest.value(0, 0).toLongLong(), newest.value(0, 1).toString()};
}
} // namespace

class TestConcurrentStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        keepTemporaryFoldersInMemory();
    }

    void processesStoreAtOnce() {
        TestAppFolder folder;
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int i = 0; i < writerCount(); ++i) {
            writers.push_back(std::make_unique<QProcess>());
            startReceiptWriter(*writers.back(), folder.appDir(), kReceiptsPerWriter);
        }
        QSet<QString> acknowledged;
        for (const auto& writer : writers) {
            QVERIFY(writer->waitForFinished(kWriterTimeoutMs));
            QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                     qPrintable(writerFailure(*writer)));
            const QStringList numbers = acknowledgedNumbers(*writer);
            QCOMPARE(numbers.size(), kReceiptsPerWriter);
            acknowledged.unite(QSet<QString>(numbers.begin(), numbers.end()));
        }
        const int total = writerCount() * kReceiptsPerWriter;
        QCOMPARE(acknowledged.size(), total); // no number given out twice
        const QStringList stored = storedReceiptNumbers();
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()), acknowledged);
        QCOMPARE(stored.size(), total);
        const QStringList faults = receiptFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        const QString counter = counterFault();
        QVERIFY2(counter.isEmpty(), qPrintable(counter));
    }

    // Desks that all had the same receipt in their list change or delete it at once: one of
    // them does it, every other is refused with a message and changes nothing.
    void onlyOneDeskChangesAReceiptTheOthersSawBefore() {
        TestAppFolder folder;
        QProcess seed;
        startReceiptWriter(seed, folder.appDir(), 1);
        QVERIFY(seed.waitForFinished(kWriterTimeoutMs));
        QVERIFY2(seed.exitCode() == 0, qPrintable(writerFailure(seed)));
        for (int round = 1; round <= kRaceRounds; ++round) {
            const ReceiptKey key = newestReceipt();
            QVERIFY(key.isValid());
            // The last desk of every other round deletes instead of changing.
            std::vector<std::unique_ptr<QProcess>> desks;
            for (int i = 0; i < kRacingDesks; ++i) {
                const bool deletes = round % 2 == 0 && i == kRacingDesks - 1;
                desks.push_back(std::make_unique<QProcess>());
                startReceiptWriter(*desks.back(), folder.appDir(),
                                   deletes ? WriterAction::Delete : WriterAction::Change, key.id,
                                   key.receiptNO);
            }
            int done = 0;
            for (const auto& desk : desks) {
                QVERIFY(desk->waitForFinished(kWriterTimeoutMs));
                const QString output = QString::fromUtf8(desk->readAllStandardOutput()).trimmed();
                if (desk->exitCode() == 0) {
                    ++done;
                    continue;
                }
                QVERIFY2(desk->exitCode() == kWriterRefused, qPrintable(writerFailure(*desk)));
                QVERIFY2(
                    output.startsWith(
                        QStringLiteral("正在修改的收据（单号: %1）已不存在").arg(key.receiptNO)) ||
                        output.startsWith(
                            QStringLiteral("收据（单号: %1）已被修改或删除").arg(key.receiptNO)),
                    qPrintable(output));
            }
            QCOMPARE(done, 1);
            const QStringList faults = receiptFaults();
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
            if (!newestReceipt().isValid()) { // deleted: store the next one to race on
                QProcess writer;
                startReceiptWriter(writer, folder.appDir(), 1);
                QVERIFY(writer.waitForFinished(kWriterTimeoutMs));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestConcurrentStore)
#include "tst_concurrentstore.moc"
