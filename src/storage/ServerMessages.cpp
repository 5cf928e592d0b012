/*
 * Turns a message from the database server's library or tools into text that leads with Chinese
 * words for a known case and keeps the trimmed original after a full-width colon. The table's
 * patterns are tried in order as case-insensitive regular expressions, and the first hit decides
 * the words. A message no pattern knows gets a general lead-in instead.
 */
#include "storage/ServerMessages.h"

#include <QRegularExpression>

namespace {

struct KnownMessage {
    const char* pattern; // matched without regard to letter case
    const char* chinese;
};

// Ordered: the first pattern that matches wins, so the narrower SSL cases stand before the
// general one and a lock timeout before a cancelled statement.
const KnownMessage kKnownMessages[] = {
    {"lock timeout", "等待其他收费台超时"},
    {"deadlock detected", "与其他收费台的操作互相等待（死锁），本次操作已取消，请稍后再试"},
    {"password authentication failed|no password supplied|password is required",
     "数据库服务器拒绝了用户名或密码"},
    {"database \"[^\"]*\" does not exist", "数据库服务器上没有这个数据库"},
    {"role \"[^\"]*\" does not exist", "数据库服务器上没有这个用户（角色）"},
    {"does not match host name|certificate verify failed|root certificate file|"
     "certificate present, but not private key|self[- ]signed certificate",
     "无法验证数据库服务器的证书（安全连接被拒绝）"},
    {"server does not support SSL|SSL connection is required|SSL off|no encryption",
     "数据库服务器与本机的安全连接（SSL）设置不一致"},
    {"SSL|TLS", "安全连接（SSL）失败"},
    {"no pg_hba\\.conf entry", "数据库服务器不允许本机以此方式连接（pg_hba.conf）"},
    {"permission denied|must be owner|must be superuser", "数据库用户没有这项权限"},
    {"Connection refused|No such file or directory|could not connect|Network is unreachable|"
     "No route to host",
     "无法连接数据库服务器（服务器没有运行，或地址、端口不对，或被防火墙挡住）"},
    {"could not translate host name|Name or service not known|Temporary failure in name resolution",
     "找不到数据库服务器的名称"},
    {"timeout expired|timed out", "连接数据库服务器超时"},
    {"idle-in-transaction timeout", "事务长时间没有完成，数据库服务器已断开连接"},
    {"terminating connection|server closed the connection|connection to server was lost|"
     "no connection to the server|could not receive data|could not send data",
     "与数据库服务器的连接已断开"},
    {"too many connections|remaining connection slots", "数据库服务器的连接数已满"},
    {"duplicate key value", "数据重复，违反了唯一约束"},
};

} // namespace

QString ServerMessageInChinese(const QString& original) {
    // Leading and trailing whitespace and line breaks of the message are dropped, both for
    // matching and in the result; a message of only whitespace comes back empty, with no Chinese
    // added.
    const QString text = original.trimmed();
    if (text.isEmpty())
        return text;
    for (const KnownMessage& known : kKnownMessages) {
        // Each entry is a regular expression, so | separates alternatives and \\. stands for a
        // literal dot.
        const QRegularExpression pattern(QString::fromUtf8(known.pattern),
                                         QRegularExpression::CaseInsensitiveOption);
        // The match is searched anywhere in the text: "FATAL:  password authentication failed for
        // user x" hits the third entry and comes back as its Chinese words, then "：", then that
        // whole line.
        if (pattern.match(text).hasMatch())
            return QString::fromUtf8(known.chinese) + QStringLiteral("：") + text;
    }
    return QStringLiteral("数据库服务器报告错误：") + text;
}
