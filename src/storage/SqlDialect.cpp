/*
 * Builds pieces of statement text: quoted literals and fixed-format date-time text the same on
 * both engines, and like patterns with escaped characters. The forwarders ask the dialect of the
 * configured engine kind for the pieces that differ, so callers never branch on the engine.
 */
#include "storage/SqlDialect.h"

#include "storage/DbEngine.h"

#include <QStringList>

namespace SqlDialect {
QString quote(const QString& value) {
    QString doubled = value;
    // Doubling is SQL's own escape: O'Brien becomes 'O''Brien', which the server reads back as
    // O'Brien.
    doubled.replace('\'', QLatin1String("''"));
    return '\'' + doubled + '\'';
}
QString dateTimeText(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
QString dateTimeLiteral(const QDateTime& moment) {
    return quote(dateTimeText(moment));
}
QString dayStartLiteral(const QDate& day) {
    return quote(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
}
QString dayEndLiteral(const QDate& day) {
    return quote(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
}
// Unlike QString::toLower, accented or other non-ASCII letters stay as they are, so a pattern
// folded here agrees with LCase on either engine.
QString lowerAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= 'A' && c <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}
// 17 significant digits are enough for a double to read back as the same value: 0.1 is written
// 0.10000000000000001.
QString number(double value) {
    return QString::number(value, 'g', 17);
}
QString dateTimeTextOf(const QString& column) {
    return DbEngine::dialect(DbEngine::configuredKind()).dateTimeTextOf(column);
}
QString lastInsertIdSql() {
    return DbEngine::dialect(DbEngine::configuredKind()).lastInsertIdSql();
}
QString likeLiteral(const QString& text) {
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        // With this, 50%_off becomes 50\%\_off, and likeContainsPattern makes it %50\%\_off%,
        // which matches only that literal text.
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}
QString likeContainsPattern(const QString& text) {
    return u'%' + likeLiteral(text) + u'%';
}
QString likeStartsWithPattern(const QString& text) {
    return likeLiteral(text) + u'%';
}
QString likeEscapedParameter() {
    return QStringLiteral(" like ? escape '\\'");
}
QString foldedKeyOf(const QString& column) {
    return DbEngine::dialect(DbEngine::configuredKind()).foldedKeyOf(column);
}
} // namespace SqlDialect

// Every line gets its CR LF, the last one too.
QString JoinSqlLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}
