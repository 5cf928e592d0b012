// Stores refunds through the refund store, the way the refund dialog does, on the Data folder
// of a given app folder. Tests start it as a separate process: two at once refunding the same
// receipt line, or one killed at random moments.
//
//   refund_writer <app folder> <receipt id> <receipt number> <count> <cents>
//       refunds <cents> of line 1 of the receipt, <count> times (0: until killed)
//
// After each refund stored it prints the refund number on its own line; after a refusal
// because the line has too little left, the line "refused". Both are flushed at once. Any other
// message box ends the program with exit code 1, its text on stderr.
#include "TestSupport.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "audit/AuditLog.h"
#include "receipts/RefundStore.h"
#include "storage/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

int fail(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return 1;
}

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool countOk = false;
    bool centsOk = false;
    const int count = args.size() == 6 ? args[4].toInt(&countOk) : -1;
    const qint64 cents = args.size() == 6 ? args[5].toLongLong(&centsOk) : 0;
    if (!countOk || !centsOk || count < 0 || !QFileInfo(args[1]).isDir())
        return fail(QStringLiteral(
            "usage: refund_writer <app folder> <receipt id> <receipt number> <count> <cents>"));
    AppPaths::setAppDir(args[1]);
    Session::set(QStringLiteral("writer"), Permissions::kAdministrator);
    AuditLog::SetUserName(QStringLiteral("writer"));
    DialogRecorder dialogs;

    RefundRequest request;
    request.receipt = ReceiptKey{args[2].toLongLong(), args[3]};
    request.payType = QStringLiteral("现金");
    request.reason = QStringLiteral("退课 %1").arg(QCoreApplication::applicationPid());
    RefundLineRequest line;
    line.lineIndex = 1;
    line.amountCents = cents;
    request.lines = {line};
    for (int serial = 1; count == 0 || serial <= count; ++serial) {
        const RefundResult result = StoreRefund(request);
        if (result.stored && dialogs.messages.isEmpty()) {
            say(result.refundNO);
            continue;
        }
        if (!result.stored && dialogs.messages.size() == 1 &&
            dialogs.lastText().contains(QStringLiteral("最多还可退"))) {
            dialogs.clear();
            say(QStringLiteral("refused"));
            continue;
        }
        return fail(QStringLiteral("message box: ") +
                    QString(dialogs.lastText()).replace(u'\r', u'\n'));
    }
    return 0;
}
