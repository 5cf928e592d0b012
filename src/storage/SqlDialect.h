#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// How statement pieces are written: the one quoting function for text values and the date-time
// literal form, the same on both engines. ReceiptDate is kept as text 'yyyy-MM-dd hh:mm:ss', so
// comparing literals of this form compares dates correctly. The pieces that differ between the
// engines come from the dialect of the configured kind (DbEngine.h).
namespace SqlDialect {
QString quote(const QString& value);              // 'value' with inner quotes doubled
QString dateTimeLiteral(const QDateTime& moment); // '2015-07-03 14:05:09'
QString dayStartLiteral(const QDate& day);        // '2015-07-03 00:00:00'
QString dayEndLiteral(const QDate& day);          // '2015-07-03 23:59:59'
QString dateTimeText(const QDateTime& moment);    // 2015-07-03 14:05:09 (for binding)
QString lowerAscii(const QString& text);          // only A-Z are folded, as LCase does
QString number(double value);                     // a checked number written bare
// An expression giving a date-time text column as 'yyyy-MM-dd hh:mm:ss'.
QString dateTimeTextOf(const QString& column);
// The select reading the ID of the row just inserted, on the same connection.
QString lastInsertIdSql();
// A text typed by a user as a piece of a like pattern that stands for itself: \, % and _ get a
// backslash before them. For likeEscapedParameter() only.
QString likeLiteral(const QString& text);
QString likeContainsPattern(const QString& text);   // %text%, the text taken literally
QString likeStartsWithPattern(const QString& text); // text%, the text taken literally
// " like ? escape '\'" on either engine: % and _ are wildcards, a backslash takes the next
// character as itself (patterns made by the three functions above).
QString likeEscapedParameter();
// A case-insensitive text column as its index keeps it (letters A-Z folded), for "like" with a
// lowerAscii() pattern and for "order by": the column on the local file, LCase(column) in byte
// order on the server. The same order on both engines.
QString foldedKeyOf(const QString& column);
} // namespace SqlDialect

// The statement pieces are joined as lines, each followed by CR LF.
QString JoinSqlLines(const QStringList& lines);
