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
// " like ?" where only % and _ are wildcards, on either engine.
QString likeParameter();
} // namespace SqlDialect

// The statement pieces are joined as lines, each followed by CR LF.
QString JoinSqlLines(const QStringList& lines);
