#include "storage/SqlTrace.h"

#include <QRegularExpression>
#include <QtGlobal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The trace file, opened once for appending; -1 when no trace is asked for or it cannot open.
int openTraceFile() {
    const QByteArray path = qgetenv("RECEIPTDESK_SQL_TRACE");
    if (path.isEmpty())
        return -1;
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

int traceFile() {
    static const int fd = openTraceFile();
    return fd;
}

} // namespace

namespace SqlTrace {

bool enabled() {
    return traceFile() >= 0;
}

// A user's stored password hash is a secret too: a write of the users' table is noted
// without its values.
bool writesUsers(const QByteArray& statement) {
    static const QRegularExpression write(
        QStringLiteral("^\\s*(insert\\s+into|update)\\s+tb_User\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return write.match(QString::fromUtf8(statement)).hasMatch();
}

void record(const QByteArray& statement) {
    QByteArray line = writesUsers(statement)
                          ? QByteArrayLiteral("-- a change of tb_User, its values not recorded")
                          : statement.trimmed();
    if (!line.startsWith("--") && !line.endsWith(';'))
        line += ';';
    line += '\n';
    // One write per statement: with O_APPEND a reader that notes the file's size before and
    // after an action gets exactly the statements run in between.
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(traceFile(), data, size_t(left));
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

} // namespace SqlTrace
