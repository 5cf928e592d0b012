// Several programs storing receipts on one database at the same time: on the local file a
// clerk who starts the program twice; on the server several desks. Every store must wait its
// turn, none may fail, and no two receipts may get the same number. Changing or deleting a
// receipt that another desk changed or deleted meanwhile is refused.
#include "../tools/ReceiptWriterProcess.h"
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"

#include <QSet>
#include <QtTest>
#include <functional>
#include <memory>
#include <utility>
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

// A clerk who leaves the first message box open: while it is shown, `whileShown` runs (other
// desks store meanwhile), then the box is noted as usual.
class HeldBoxes : public DialogRecorder {
public:
    std::function<void()> whileShown;
    void message(Kind kind, const QString& caption, const QString& text) override {
        if (const auto run = std::exchange(whileShown, nullptr))
            run();
        DialogRecorder::message(kind, caption, text);
    }
};

// What the other desks did while the box was open.
struct OtherDesks {
    QStringList failures;
    int stored = 0;
};

// Desks B-D on the server, the second copy on the local file, each storing `count` receipts;
// waits for all of them.
OtherDesks otherDesksStore(const QString& appDir, int count) {
    OtherDesks result;
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int i = 1; i < writerCount(); ++i) {
        desks.push_back(std::make_unique<QProcess>());
        startReceiptWriter(*desks.back(), appDir, count);
    }
    for (const auto& desk : desks) {
        if (!desk->waitForFinished(kWriterTimeoutMs) ||
            desk->exitStatus() != QProcess::NormalExit || desk->exitCode() != 0) {
            result.failures << writerFailure(*desk);
            continue;
        }
        result.stored += int(acknowledgedNumbers(*desk).size());
    }
    return result;
}

// The receipt of `key` as the editor would store it again.
ReceiptDraft draftOf(const ReceiptKey& key) {
    const std::optional<LoadedReceipt> loaded = ReadStoredReceipt(key);
    ReceiptDraft draft = loaded ? loaded->draft : ReceiptDraft{};
    draft.lines.resize(40);
    draft.remark = QStringLiteral("桌面A的修改");
    return draft;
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

    // Desk A changes, voids or deletes a receipt that desk B changed meanwhile: refused. While
    // A's clerk leaves the refusal open, the other desks store: every receipt, no error, as the
    // box is shown only after A's transaction (and its lock) has ended.
    void refusalOpenOnOneDeskHoldsNoOtherDesk_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("change") << "change"
                                << "正在修改的收据（单号: %1）已不存在";
        QTest::newRow("void") << "void"
                              << "收据（单号: %1）已被修改或删除，没有作废";
        QTest::newRow("delete") << "delete"
                                << "收据（单号: %1）已被修改或删除，没有删除任何收据";
    }
    void refusalOpenOnOneDeskHoldsNoOtherDesk() {
        QFETCH(QString, action);
        QFETCH(QString, refusal);
        constexpr int kStoredWhileOpen = 20;
        TestAppFolder folder;
        Session::set(QStringLiteral("admin"), Permissions::kAdministrator);
        QProcess seed;
        startReceiptWriter(seed, folder.appDir(), 1);
        QVERIFY(seed.waitForFinished(kWriterTimeoutMs));
        QVERIFY2(seed.exitCode() == 0, qPrintable(writerFailure(seed)));
        const ReceiptKey seen = newestReceipt(); // what desk A's list shows
        const ReceiptDraft edited = draftOf(seen);
        QProcess deskB;
        startReceiptWriter(deskB, folder.appDir(), WriterAction::Change, seen.id, seen.receiptNO);
        QVERIFY(deskB.waitForFinished(kWriterTimeoutMs));
        QVERIFY2(deskB.exitCode() == 0, qPrintable(writerFailure(deskB)));

        HeldBoxes boxes;
        OtherDesks others;
        boxes.whileShown = [&] { others = otherDesksStore(folder.appDir(), kStoredWhileOpen); };
        bool done = true;
        if (action == "change")
            done = StoreEditedReceipt(EditingReceipt{seen}, edited).stored;
        else if (action == "void")
            done = VoidReceipt(seen, QStringLiteral("开错了"));
        else
            done = DeleteSelectedReceipt(seen);
        Session::clear();

        QVERIFY2(others.failures.isEmpty(), qPrintable(others.failures.join(u'\n')));
        QVERIFY(!done);
        QCOMPARE(boxes.messages.size(), 1);
        QVERIFY2(boxes.lastText().startsWith(refusal.arg(seen.receiptNO)),
                 qPrintable(boxes.lastText()));
        QCOMPARE(others.stored, (writerCount() - 1) * kStoredWhileOpen);
        QCOMPARE(storedReceiptNumbers().size(), 1 + (writerCount() - 1) * kStoredWhileOpen);
        const QStringList faults = receiptFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestConcurrentStore)
#include "tst_concurrentstore.moc"
