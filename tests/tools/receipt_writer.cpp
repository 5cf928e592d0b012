// Stores receipts through the receipt store, the way the receipt screen does, on the Data
// folder of a given app folder. Tests start it as a separate process: two at once to store
// concurrently, or one killed at random moments.
//
//   receipt_writer <app folder> <count>   stores <count> receipts (0: until killed)
//   receipt_writer <app folder> change|delete <id> <number>
//                                         stores the receipt of that ID and number again
//                                         (changed), or deletes it, as another desk would
//
// After each store that returned success it prints the receipt number on its own line and
// flushes, so a reader knows which receipts were acknowledged. Any message box (the store shows
// its failures in one) is written to stderr and ends the program with exit code 1. A change or
// delete that the store refused prints the message and ends with exit code 3.
#include "ReceiptWriterProcess.h"
#include "TestSupport.h"
#include "receipts/Money.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptStore.h"
#include "storage/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

ReceiptDraft receiptDraft(int serial) {
    ReceiptDraft d;
    d.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(14, 5, 9));
    d.cardNo = QStringLiteral("S001");
    d.payType = QStringLiteral("现金");
    d.accountant = QStringLiteral("会计甲");
    d.recheck = QStringLiteral("复核乙");
    d.cashier = QStringLiteral("出纳丙");
    qint64 total = 0;
    for (int i = 0; i < kWriterLinesPerReceipt; ++i) {
        const QString price = QString::number(100 + serial % 50 + i);
        const qint64 cents = MultiplyMoney(QStringLiteral("2"), price).cents;
        total += cents;
        d.lines << ReceiptLine{QStringLiteral("钢琴课 %1").arg(i + 1),
                               QStringLiteral("课时"),
                               QStringLiteral("2"),
                               price,
                               FigureText(cents),
                               QStringLiteral("学费")};
    }
    d.lines.resize(40);
    d.totalMoney = FigureText(total);
    d.totalMoneyBig = MoneyToCapitalCents(total);
    return d;
}

int fail(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return 1;
}

int changeOrDelete(const QString& action, const ReceiptKey& key) {
    DialogRecorder dialogs;
    bool done = false;
    if (action == QStringLiteral("change")) {
        ReceiptDraft draft = receiptDraft(int(key.id));
        draft.receiptNO = key.receiptNO;
        draft.remark = QStringLiteral("改于进程 %1").arg(QCoreApplication::applicationPid());
        done = StoreEditedReceipt(EditingReceipt{key}, draft).stored;
    } else {
        done = DeleteReceipts({key});
    }
    if (done) {
        std::printf("done\n");
        return dialogs.messages.isEmpty() ? 0 : fail(dialogs.lastText());
    }
    std::printf("%s\n", dialogs.lastText().toUtf8().constData());
    return kWriterRefused;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && QFileInfo(args[1]).isDir()) {
        AppPaths::setAppDir(args[1]);
        return changeOrDelete(args[2], ReceiptKey{args[3].toLongLong(), args[4]});
    }
    bool countOk = false;
    const int count = args.size() == 3 ? args[2].toInt(&countOk) : -1;
    if (!countOk || count < 0 || !QFileInfo(args[1]).isDir())
        return fail(QStringLiteral("usage: receipt_writer <app folder> <count, 0 = until killed>"));
    AppPaths::setAppDir(args[1]);
    DialogRecorder dialogs;

    QString box = GetNewReceiptNO();
    for (int serial = 1; count == 0 || serial <= count; ++serial) {
        ReceiptDraft draft = receiptDraft(serial);
        draft.receiptNO = box;
        const StoreResult result = StoreNewReceipt(draft);
        if (!dialogs.messages.isEmpty())
            return fail(QStringLiteral("message box: ") +
                        QString(dialogs.lastText()).replace(u'\r', u'\n'));
        if (!result.stored)
            return fail(QStringLiteral("receipt %1 was not stored").arg(serial));
        std::printf("%s\n", result.receiptNO.toUtf8().constData());
        std::fflush(stdout);
        box = result.boxReceiptNO;
    }
    return 0;
}
