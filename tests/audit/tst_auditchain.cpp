#include "../tools/ReceiptWriterProcess.h"
#include "TestSupport.h"
#include "app/Session.h"
#include "app/ui/TfrmAuditLog.h"
#include "audit/AuditChain.h"
#include "audit/AuditLog.h"
#include "maintenance/DatabaseCompletion.h"
#include "storage/ADOHelper.h"
#include "storage/DbEngine.h"

#include <QPushButton>
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using Outcome = AuditChain::Check::Outcome;

namespace {

// Appends `count` rows, the i-th (from 1) with target "T<i>"; their IDs in order.
QList<qint64> appendRows(int count) {
    for (int i = 1; i <= count; ++i)
        AuditLog::Append(AuditLog::kPrint, QStringLiteral("T%1").arg(i),
                         QStringLiteral("第%1行\r内容").arg(i));
    QList<qint64> ids;
    for (const QString& id : firstColumn(QStringLiteral("select ID from tb_AuditLog order by ID")))
        ids << id.toLongLong();
    return ids;
}

// What another tool does with the owner's rights: switch the log's refusals off, run the
// statement, switch them on again.
void tamper(const QString& sql) {
    if (TestEngine::usesServer()) {
        ExecSql(QStringLiteral("alter table tb_AuditLog disable trigger user"));
        ExecSql(sql);
        ExecSql(QStringLiteral("alter table tb_AuditLog enable trigger user"));
        return;
    }
    const QStringList triggers = firstColumn(QStringLiteral(
        "select sql from sqlite_master where type = 'trigger' and tbl_name = 'tb_AuditLog'"));
    for (const QString& name : {"trg_AuditLog_NoUpdate", "trg_AuditLog_NoDelete"})
        ExecSql(QStringLiteral("drop trigger %1").arg(name));
    ExecSql(sql);
    for (const QString& trigger : triggers)
        if (!trigger.contains(QLatin1String("NoReplace")))
            ExecSql(trigger);
}

AuditChain::Check checkedLog(int sliceRows) {
    AuditChain::Check check;
    for (int guard = 0; !check.done() && guard < 10000; ++guard)
        check.step(sliceRows);
    return check;
}

// The log as an earlier version kept it: one row, then `more` rows, none with a hash.
void makeOlderLog(int more) {
    appendRows(1);
    if (TestEngine::usesServer()) {
        ExecSql("alter table tb_AuditLog drop column RowHash");
    } else {
        for (const QString& name :
         {"trg_AuditLog_NoUpdate", "trg_AuditLog_NoDelete", "trg_AuditLog_NoReplace"})
        ExecSql(QStringLiteral("drop trigger %1").arg(name));
        ExecSql("alter table tb_AuditLog drop column RowHash");
    }
    QVERIFY(!firstColumn("select * from tb_AuditLog").isEmpty());
    for (int i = 0; i < more; ++i)
        QVERIFY(ExecSql("insert into tb_AuditLog (LogTime, UserName, Action, Target, Detail) "
                "values ('2023-01-02 08:00:00', 'clerk', '登录', 'clerk', ?)",
                QVariantList{QString::number(i)}));
}

} // namespace

class TestAuditChain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        SKIP_WITHOUT_TEST_SERVER();
        keepTemporaryFoldersInMemory();
    }
    void init() { Session::set(QStringLiteral("admin"), QStringLiteral("管理员")); }
    void cleanup() { Session::clear(); }

    void checkNamesTheFirstBreak_data() {
        QTest::addColumn<QString>("tampering"); // %1, %2: the IDs of the 3rd and 4th rows
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("brokenRow"); // 1-based position among the rows as appended
        QTest::addColumn<QString>("said");
        QTest::newRow("whole") << QString() << int(Outcome::Whole) << 0 << "共 6 行";
        QTest::newRow("detail changed")
            << "update tb_AuditLog set Detail = '第3行\r内容。' where ID = %1"
            << int(Outcome::Changed) << 3 << "写入后被改动过";
        QTest::newRow("user changed")
            << "update tb_AuditLog set UserName = 'someone' where ID = %2" << int(Outcome::Changed)
            << 4 << "写入后被改动过";
        // The field boundaries are part of what is hashed: moving text between fields breaks it.
        QTest::newRow("text moved between fields")
            << "update tb_AuditLog set Target = 'T3第3行', Detail = '\r内容' where ID = %1"
            << int(Outcome::Changed) << 3 << "写入后被改动过";
        QTest::newRow("hash removed") << "update tb_AuditLog set RowHash = null where ID = %1"
                                      << int(Outcome::Changed) << 3 << "缺少校验值";
        QTest::newRow("row deleted") << "delete from tb_AuditLog where ID = %1"
                                     << int(Outcome::Missing) << 4 << "已缺失";
        QTest::newRow("two rows deleted") << "delete from tb_AuditLog where ID in (%1, %2)"
                                          << int(Outcome::Missing) << 5 << "已缺失";
    }
    void checkNamesTheFirstBreak() {
        QFETCH(QString, tampering);
        QFETCH(int, outcome);
        QFETCH(int, brokenRow);
        QFETCH(QString, said);
        TestAppFolder app;
        DialogRecorder dialogs;
        const QList<qint64> ids = appendRows(6);
        QCOMPARE(ids.size(), 6);
        if (!tampering.isEmpty())
            tamper(QString(tampering)
                       .replace("%1", QString::number(ids[2]))
                       .replace("%2", QString::number(ids[3])));
        for (const int slice : {2, 5, 1000}) { // a break at a slice's edge or inside one
            const AuditChain::Check check = checkedLog(slice);
            QCOMPARE(int(check.outcome()), outcome);
            QVERIFY2(check.resultText().contains(said), qPrintable(check.resultText()));
            if (brokenRow == 0) {
                QCOMPARE(check.checkedRows(), 6);
                continue;
            }
            QCOMPARE(check.brokenRow().id, ids[brokenRow - 1]);
            QCOMPARE(check.brokenRow().action, AuditLog::kPrint);
            QVERIFY(check.resultText().contains(
                QStringLiteral("序号 %1（%2，打印收据）")
                    .arg(ids[brokenRow - 1])
                    .arg(check.brokenRow().logTime)));
            if (outcome == int(Outcome::Missing)) {
                QCOMPARE(check.missingFrom(), ids[2]);
                QCOMPARE(check.missingTo(), ids[brokenRow - 1] - 1);
            }
        }
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The screen's button walks the chain and says the result in a box.
    void checkButtonSaysTheResult() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QList<qint64> ids = appendRows(3);
        TfrmAuditLog screen;
        screen.show();
        QTest::mouseClick(screen.btnCheck, Qt::LeftButton);
        QCOMPARE(dialogs.messages.size(), 1);
        QCOMPARE(dialogs.messages[0].caption, QString("完成"));
        QCOMPARE(dialogs.lastText(), QString("操作日志完整：共 3 行，校验链没有断开。"));

        tamper(QStringLiteral("update tb_AuditLog set Target = 'T9' where ID = %1").arg(ids[1]));
        QTest::mouseClick(screen.btnCheck, Qt::LeftButton);
        QCOMPARE(dialogs.messages.size(), 2);
        QCOMPARE(dialogs.messages[1].caption, QString("错误"));
        QVERIFY2(dialogs.lastText().contains(QStringLiteral("序号 %1").arg(ids[1])),
                 qPrintable(dialogs.lastText()));
        const QByteArray folder = qgetenv("RECEIPT_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            screen.grab().save(QString::fromLocal8Bit(folder) + "/auditlog-check.png");
    }

    // SQLite's REPLACE deletes the old row without the delete trigger: it is refused before.
    void replaceOfALogRowIsRefused() {
        SKIP_ON_SERVER("REPLACE is the local file's");
        TestAppFolder app;
        DialogRecorder dialogs;
        const QList<qint64> ids = appendRows(2);
        const QStringList before = firstColumn("select Target || RowHash from tb_AuditLog");
        QVERIFY(!ExecSql(QStringLiteral("insert or replace into tb_AuditLog (ID, LogTime, "
                                        "Action, Target) values (%1, 'x', 'x', 'x')")
                             .arg(ids[0])));
        QVERIFY(!ExecSql(QStringLiteral("replace into tb_AuditLog (ID, Target) values (%1, 'x')")
                             .arg(ids[1])));
        QCOMPARE(firstColumn("select Target || RowHash from tb_AuditLog"), before);
        QCOMPARE(checkedLog(100).outcome(), Outcome::Whole);
        QVERIFY(AuditLog::Append(AuditLog::kPrint, "T3")); // a new row is still added
        QCOMPARE(checkedLog(100).checkedRows(), 3);
    }

    // Two desks storing at once append in ID order, each row after the one before it.
    void concurrentAppendsChainWithoutAFork() {
        TestAppFolder app;
        constexpr int kPerWriter = 25;
        QProcess first, second;
        startReceiptWriter(first, app.appDir(), kPerWriter);
        startReceiptWriter(second, app.appDir(), kPerWriter);
        for (QProcess* writer : {&first, &second}) {
            QVERIFY(writer->waitForFinished(120000));
            QVERIFY2(writer->exitCode() == 0, qPrintable(writerFailure(*writer)));
        }
        const AuditChain::Check check = checkedLog(7);
        QVERIFY2(check.outcome() == Outcome::Whole, qPrintable(check.resultText()));
        QCOMPARE(check.checkedRows(), 2 * kPerWriter);
        QCOMPARE(firstColumn("select count(distinct RowHash) from tb_AuditLog"),
                 QStringList{QString::number(2 * kPerWriter)});
    }

    // A desk killed at start while it chains an older log leaves the log as it was (the chaining
    // is one transaction, after the added columns); the next start chains it whole.
    void chainingKilledMidwayIsDoneAgainAtTheNextStart() {
        TestAppFolder app;
        DialogRecorder dialogs;
        makeOlderLog(1600);
        int sliceWritten[2];
        QCOMPARE(::pipe(sliceWritten), 0);
        // The child opens its own connections: a kept one would be the parent's session.
        DbEngine::closeIdleConnections();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(sliceWritten[0]);
            // The start's completion, stopped after its first slice of hashes.
            CompleteDatabaseAtStart([&](qint64, qint64) {
                if (::write(sliceWritten[1], "x", 1) == 1)
                    ::pause(); // until killed, its slice written and not committed
            });
            ::_exit(1);
        }
        ::close(sliceWritten[1]);
        char byte = 0;
        const ssize_t read = ::read(sliceWritten[0], &byte, 1);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(sliceWritten[0]);
        QCOMPARE(read, ssize_t(1));

        QCOMPARE(firstColumn("select count(RowHash) from tb_AuditLog"), QStringList{"0"});
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QVERIFY2(dialogs.lastText().contains("操作日志的 1601 行已按序号计算校验值"),
                 qPrintable(dialogs.lastText()));
        const AuditChain::Check check = checkedLog(700);
        QVERIFY2(check.outcome() == Outcome::Whole, qPrintable(check.resultText()));
        QCOMPARE(check.checkedRows(), 1601);
    }

    // A log kept before rows were chained gets its hashes at the next start, once.
    void completionChainsAnOlderLog() {
        TestAppFolder app;
        DialogRecorder dialogs;
        makeOlderLog(1200); // more than one slice of the chaining
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QVERIFY2(dialogs.lastText().contains("操作日志的 1201 行已按序号计算校验值"),
                 qPrintable(dialogs.lastText()));
        AuditChain::Check check = checkedLog(500);
        QVERIFY2(check.outcome() == Outcome::Whole, qPrintable(check.resultText()));
        QCOMPARE(check.checkedRows(), 1201);
        // The refusals are back, and a row appended now follows the chained ones.
        QVERIFY(!ExecSql("update tb_AuditLog set Detail = 'x'"));
        QVERIFY(!ExecSql("delete from tb_AuditLog"));
        QVERIFY(AuditLog::Append(AuditLog::kLogin, "admin"));
        QCOMPARE(checkedLog(500).checkedRows(), 1202);
        const int boxes = int(dialogs.messages.size());
        QCOMPARE(CompleteDatabaseAtStart(), QString());
        QCOMPARE(dialogs.messages.size(), boxes); // nothing more to do
    }
};

QTEST_MAIN(TestAuditChain)
#include "tst_auditchain.moc"
