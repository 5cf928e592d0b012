// Two copies of the program storing receipts on one Data folder at the same time (a clerk who
// starts it twice, two users on one PC): every store must wait its turn, none may fail, and no
// two receipts may get the same number.
#include "../tools/ReceiptWriterProcess.h"
#include "TestSupport.h"

#include <QSet>
#include <QtTest>

namespace {
constexpr int kReceiptsPerWriter = 500;
constexpr int kWriterTimeoutMs = 120000;
} // namespace

class TestConcurrentStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { keepTemporaryFoldersInMemory(); }

    void twoProcessesStoreAtOnce() {
        TestAppFolder folder;
        QProcess first, second;
        startReceiptWriter(first, folder.appDir(), kReceiptsPerWriter);
        startReceiptWriter(second, folder.appDir(), kReceiptsPerWriter);
        for (QProcess* writer : {&first, &second}) {
            QVERIFY(writer->waitForFinished(kWriterTimeoutMs));
            QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                     qPrintable(writerFailure(*writer)));
        }
        const QStringList fromFirst = acknowledgedNumbers(first);
        const QStringList fromSecond = acknowledgedNumbers(second);
        QCOMPARE(fromFirst.size(), kReceiptsPerWriter);
        QCOMPARE(fromSecond.size(), kReceiptsPerWriter);

        const QSet<QString> acknowledged = QSet<QString>(fromFirst.begin(), fromFirst.end()) +
                                           QSet<QString>(fromSecond.begin(), fromSecond.end());
        QCOMPARE(acknowledged.size(), 2 * kReceiptsPerWriter); // no number given out twice
        const QStringList stored = storedReceiptNumbers();
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()), acknowledged);
        QCOMPARE(stored.size(), 2 * kReceiptsPerWriter);
        const QStringList faults = receiptFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestConcurrentStore)
#include "tst_concurrentstore.moc"
