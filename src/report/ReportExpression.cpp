/*
 * Expands bracket expressions in report text: [Set.Field] or [Set."Field"], [Page#],
 * [TotalPages#], [Line#], [Date], [Time] and [PageSum(Set."Field")]. EvaluateText scans for '['
 * and parseExpression recognises an expression and finds its closing ']'. The value comes from the
 * ExpressionContext (data, current row, page numbers, rows placed on the page) or from Clock, and
 * FormatValue turns it into text with either a printf-like number format or a date/time pattern.
 * Numbers are handled as decimal text (DecimalTextOf, RoundDecimalText) rather than doubles, so
 * rounding works on the written digits. A '[' that starts no expression is copied as it stands.
 */
#include "report/ReportExpression.h"

#include "storage/Clock.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

// Every character except whitespace and . " [ ] # can belong to a name, including parentheses and
// any script.
bool isIdentChar(QChar c) {
    return !(c.isSpace() || c == u'.' || c == u'"' || c == u'[' || c == u']' || c == u'#');
}

// One parsed bracket expression.
struct Expression {
    enum class Kind { Field, Page, TotalPages, Line, Date, Time, PageSum } kind = Kind::Field;
    QString dataSet;
    QString field;
    bool quotedField = false;
};

// Parses the expression that starts after '[' at `pos`; on success sets `end` to the index of
// the closing ']'.
bool parseExpression(const QString& text, int pos, Expression& expr, int& end);

// PageSum(Set."Field")] after the '[' at `pos`: the field summed over the page's rows.
bool parsePageSum(const QString& text, int pos, Expression& expr, int& end) {
    // The match is case-insensitive and leading spaces are allowed. The first ')' after the head
    // closes the argument.
    static const QLatin1String head("PageSum(");
    int i = pos;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (QStringView(text).mid(i, head.size()).compare(head, Qt::CaseInsensitive) != 0)
        return false;
    const int close = text.indexOf(u')', i + head.size());
    if (close < 0)
        return false;
    // The inner field is parsed as a field expression closed by ']'.
    const QString inner = text.mid(i + head.size(), close - i - head.size()) + u']';
    int innerEnd = -1;
    if (!parseExpression(inner, 0, expr, innerEnd) || expr.kind != Expression::Kind::Field ||
        innerEnd != inner.size() - 1)
        return false;
    int j = close + 1;
    while (j < text.size() && text[j].isSpace())
        ++j;
    if (j >= text.size() || text[j] != u']')
        return false;
    expr.kind = Expression::Kind::PageSum;
    end = j;
    return true;
}

bool parseExpression(const QString& text, int pos, Expression& expr, int& end) {
    // PageSum is tried first because '(' counts as a name character, so the general path would
    // read "PageSum(Items" as a data set name.
    if (parsePageSum(text, pos, expr, end))
        return true;
    const int n = text.size();
    auto skipSpaces = [&](int i) {
        while (i < n && text[i].isSpace())
            ++i;
        return i;
    };
    int i = skipSpaces(pos);
    const int identStart = i;
    while (i < n && isIdentChar(text[i]))
        ++i;
    const QString ident = text.mid(identStart, i - identStart);
    // An empty name, or text that ends right after the name, is not an expression.
    if (ident.isEmpty() || i >= n)
        return false;
    // The '#' must follow the name directly: "[Page #]" fails, because the name stops at the
    // space. Spaces are allowed between '#' and ']'.
    if (text[i] == u'#') {
        const int close = skipSpaces(i + 1);
        if (close >= n || text[close] != u']')
            return false;
        if (ident.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
            expr.kind = Expression::Kind::Page;
        else if (ident.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0)
            expr.kind = Expression::Kind::TotalPages;
        else if (ident.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
            expr.kind = Expression::Kind::Line;
        else
            return false;
        end = close;
        return true;
    }
    i = skipSpaces(i);
    // A bare name before ']' is only accepted for Date or Time; "[Total]" fails and stays literal
    // text.
    if (i < n && text[i] == u']') {
        if (ident.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            expr.kind = Expression::Kind::Date;
        else if (ident.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
            expr.kind = Expression::Kind::Time;
        else
            return false;
        end = i;
        return true;
    }
    if (i >= n || text[i] != u'.')
        return false;
    i = skipSpaces(i + 1);
    if (i >= n)
        return false;
    QString field;
    bool quoted = false;
    // A quoted field may hold any character but '"', including spaces and ']'. An empty pair of
    // quotes is rejected below because the field is empty.
    if (text[i] == u'"') {
        const int closeQuote = text.indexOf(u'"', i + 1);
        if (closeQuote < 0)
            return false;
        field = text.mid(i + 1, closeQuote - i - 1);
        quoted = true;
        i = closeQuote + 1;
    } else {
        const int fieldStart = i;
        while (i < n && isIdentChar(text[i]))
            ++i;
        field = text.mid(fieldStart, i - fieldStart);
    }
    i = skipSpaces(i);
    if (field.isEmpty() || i >= n || text[i] != u']')
        return false;
    expr.kind = Expression::Kind::Field;
    expr.dataSet = ident;
    expr.field = field;
    expr.quotedField = quoted;
    end = i;
    return true;
}

QVariant fieldValue(const Expression& expr, const ExpressionContext& context) {
    if (!context.data)
        return QVariant();
    const DataSet* set = context.data->dataSet(expr.dataSet);
    if (!set)
        return QVariant();
    const bool isRowSet = expr.dataSet.compare(context.rowDataSet, Qt::CaseInsensitive) == 0;
    // Only the set currently being iterated uses context.row; any other set is read at row 0, as
    // for single-row header data.
    const int row = isRowSet ? context.row : 0;
    return set->value(row, expr.field);
}

// The field summed as exact decimals over the rows of its data set placed on this page.
QVariant pageSum(const Expression& expr, const ExpressionContext& context) {
    if (!context.data)
        return QVariant();
    const DataSet* set = context.data->dataSet(expr.dataSet);
    if (!set)
        return QVariant();
    qint64 cents = 0;
    // pageRows is keyed by lower-case set name, and a set with no rows on the page sums to "0.00".
    // Each value is rounded to 2 decimals and its digits taken as cents: "12.5" becomes "12.50"
    // and so 1250, and "-0.005" becomes "-0.01" and so -1. Non-numeric values are skipped.
    for (int row : context.pageRows.value(expr.dataSet.toLower())) {
        const QString rounded = RoundDecimalText(DecimalTextOf(set->value(row, expr.field)), 2);
        if (rounded.isEmpty())
            continue;
        const bool negative = rounded.startsWith(u'-');
        bool ok = false;
        const qint64 value = QString(rounded).remove(u'-').remove(u'.').toLongLong(&ok);
        if (!ok || qAddOverflow(cents, negative ? -value : value, &cents))
            return QVariant(); // no sum a receipt could show
    }
    const qint64 whole = cents < 0 ? -cents : cents;
    // For example, -305 cents gives "-3.05".
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QChar(u'0'));
}

// Inserts a comma before each group of three digits counted from the right: "1234567" gives
// "1,234,567".
QString withThousands(const QString& integerDigits) {
    QString out;
    const int n = integerDigits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += integerDigits[i];
    }
    return out;
}

// Date and date-time values are used directly. Strings are tried against the listed patterns, then
// ISO 8601, and anything else gives an invalid QDateTime.
QDateTime dateTimeOf(const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QDateTime();
    static const char* const patterns[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd",
                                           "yyyy/M/d H:mm:ss",    "yyyy/M/d H:mm",    "yyyy/M/d"};
    for (const char* pattern : patterns) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(pattern));
        if (dt.isValid())
            return dt;
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

// "%[-][width][.precision]type" with type n, f, d, g or e.
QString formatNumber(const QVariant& value, const QRegularExpressionMatch& pattern) {
    // A value that is not numeric is shown with toString, whatever the format says.
    const QString decimal = DecimalTextOf(value);
    if (decimal.isEmpty())
        return value.toString();
    const bool leftJustify = !pattern.captured(1).isEmpty();
    const int width = pattern.captured(2).toInt();
    const bool hasPrecision = !pattern.captured(3).isEmpty();
    const int precision = pattern.captured(3).toInt();
    const QChar type = pattern.captured(4).at(0).toLower();
    QString out;
    // n and m round to the precision (2 by default) and add thousands separators; f rounds without
    // them. For example, "%10.2n" on 1234.5 gives "  1,234.50".
    if (type == u'n' || type == u'f' || type == u'm') {
        out = RoundDecimalText(decimal, hasPrecision ? precision : 2);
        if (type != u'f') {
            const bool negative = out.startsWith(u'-');
            QString digits = negative ? out.mid(1) : out;
            const int point = digits.indexOf(u'.');
            const QString integer = point < 0 ? digits : digits.left(point);
            const QString rest = point < 0 ? QString() : digits.mid(point);
            out = (negative ? QStringLiteral("-") : QString()) + withThousands(integer) + rest;
        }
    } else if (type == u'd') {
        out = RoundDecimalText(decimal, 0);
        // For d, the precision is a minimum digit count padded with zeros: "%.4d" gives "0042" for
        // 42 and "-0007" for -7.
        if (hasPrecision) {
            const bool negative = out.startsWith(u'-');
            QString digits = negative ? out.mid(1) : out;
            digits = digits.rightJustified(precision, u'0');
            out = (negative ? QStringLiteral("-") : QString()) + digits;
        }
    } else {
        // %g: shortest, or `precision` significant digits; %e: `precision` decimals (6).
        const double number = decimal.toDouble();
        if (type == u'e')
            out = QString::number(number, 'e', hasPrecision ? precision : 6);
        else
            out = QString::number(number, 'g',
                                  hasPrecision ? precision : QLocale::FloatingPointShortest);
    }
    // The width only pads and never cuts a longer result.
    if (out.size() < width)
        out = leftJustify ? out.leftJustified(width, u' ') : out.rightJustified(width, u' ');
    return out;
}

} // namespace

// Returns plain decimal text, or an empty string when the value is not a number. Integers give
// their digits. Doubles use fixed notation, so 1e20 becomes "100000000000000000000". Strings that
// are already plain decimals are kept as written apart from a leading '+', so "12.50" keeps its
// trailing zero. Other strings such as "1e3" go through double, giving "1000". Any other type
// gives an empty string.
QString DecimalTextOf(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return QString();
        // The shortest text that reads back as the same double: 37.5, 0.1, 1.005.
        return QString::number(number, 'f', QLocale::FloatingPointShortest);
    }
    default:
        break;
    }
    if (value.metaType().id() != QMetaType::QString)
        return QString();
    QString text = value.toString().trimmed();
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (plain.match(text).hasMatch()) {
        if (text.startsWith(u'+'))
            text.remove(0, 1);
        return text;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return QString();
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

// Rounds half away from zero on the digit text, carrying through nines: "9.995" to 2 gives
// "10.00", and "-2.5" to 0 gives "-3". Leading zeros are dropped, so "007.1" becomes "7.1". Text
// that is not a plain decimal, such as "", "-" or ".", gives an empty string, and a negative
// decimals count acts as 0.
QString RoundDecimalText(const QString& decimalText, int decimals) {
    static const QRegularExpression plain(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = plain.match(decimalText.trimmed());
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return QString();
    decimals = qMax(0, decimals);
    const bool negative = m.captured(1) == QLatin1String("-");
    QString integer = m.captured(2);
    QString fraction = m.captured(3);
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    bool roundUp = false;
    if (fraction.size() > decimals) {
        // Only the first dropped digit decides: "0.149" to 1 gives "0.1".
        roundUp = fraction.at(decimals) >= u'5';
        fraction.truncate(decimals);
    }
    fraction = fraction.leftJustified(decimals, u'0');
    QString digits = integer + fraction;
    if (roundUp) {
        int i = digits.size() - 1;
        for (; i >= 0; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(u'1');
    }
    QString intPart = digits.left(digits.size() - decimals);
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString fracPart = digits.right(decimals);
    QString out = intPart;
    if (decimals > 0)
        out += u'.' + fracPart;
    // A result that rounds to zero loses its sign: "-0.004" to 2 gives "0.00".
    const bool isZero =
        std::none_of(out.cbegin(), out.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    if (negative && !isZero)
        out.prepend(u'-');
    return out;
}

QString FormatValue(const QVariant& value, const QString& format) {
    // An invalid or null value always gives empty text.
    if (!value.isValid() || value.isNull())
        return QString();
    const QString trimmedFormat = format.trimmed();
    if (trimmedFormat.isEmpty()) {
        // Without a format, a double goes through DecimalTextOf, so 0.1 shows as "0.1"; other
        // types use toString.
        if (value.metaType().id() == QMetaType::Double) {
            const QString decimal = DecimalTextOf(value);
            return decimal.isEmpty() ? value.toString() : decimal;
        }
        return value.toString();
    }
    // A '%' format must match the whole pattern; anything else shows the value with toString.
    if (trimmedFormat.startsWith(u'%')) {
        static const QRegularExpression numberFormat(
            QStringLiteral("^%(-)?(\\d+)?(?:\\.(\\d+))?([nNfFdDgGeEmM])$"));
        const QRegularExpressionMatch m = numberFormat.match(trimmedFormat);
        if (!m.hasMatch())
            return value.toString();
        return formatNumber(value, m);
    }
    // A format that does not start with '%' is treated as a date/time pattern in the C locale.
    // Values that do not read as a date fall back to toString.
    const QDateTime dt = dateTimeOf(value);
    if (!dt.isValid())
        return value.toString();
    return QLocale::c().toString(dt, format);
}

QString EvaluateText(const QString& text, const QString& format, const ExpressionContext& context) {
    // Text without '[' comes back unchanged.
    if (!text.contains(u'['))
        return text;
    QString out;
    out.reserve(text.size());
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c != u'[') {
            out += c;
            ++i;
            continue;
        }
        Expression expr;
        int end = -1;
        // An unparsed '[' is copied and scanning resumes at the next character, so "[[Page#]"
        // gives "[" followed by the page number.
        if (!parseExpression(text, i + 1, expr, end)) {
            out += c;
            ++i;
            continue;
        }
        QVariant value;
        bool isExpression = true;
        switch (expr.kind) {
        case Expression::Kind::Field:
            // An unquoted field whose set is absent is left as literal text, so ordinary bracketed
            // words such as "[A.B]" survive. A quoted field always counts as an expression and
            // gives empty text when the set is missing.
            if (!expr.quotedField && (!context.data || !context.data->dataSet(expr.dataSet)))
                isExpression = false;
            else
                value = fieldValue(expr, context);
            break;
        case Expression::Kind::PageSum:
            value = pageSum(expr, context);
            break;
        case Expression::Kind::Page:
            value = context.page;
            break;
        case Expression::Kind::TotalPages:
            value = context.totalPages;
            break;
        case Expression::Kind::Line:
            // A line number of 0 or less leaves the value null, which prints as empty text.
            if (context.line > 0)
                value = context.line;
            break;
        case Expression::Kind::Date:
            value = Clock::now().date();
            break;
        case Expression::Kind::Time:
            value = Clock::now().time().toString(QStringLiteral("hh:mm:ss"));
            break;
        }
        if (!isExpression) {
            out += c;
            ++i;
            continue;
        }
        // Without a format, a date shows as yyyy-MM-dd instead of QDate's own text. One format
        // applies to every expression in the text.
        if (expr.kind == Expression::Kind::Date && format.trimmed().isEmpty())
            out += value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else
            out += FormatValue(value, format);
        i = end + 1;
    }
    return out;
}

// Lists the inner text of each expression that parses, trimmed: "Sum: [ Items.Amount ]" gives
// "Items.Amount". Unlike EvaluateText, it does not check that the data set exists.
QStringList ExpressionsIn(const QString& text) {
    QStringList found;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != u'[')
            continue;
        Expression expr;
        int end = -1;
        if (parseExpression(text, i + 1, expr, end)) {
            found << text.mid(i + 1, end - i - 1).trimmed();
            // Scanning continues after the closing ']', so brackets inside a quoted field are not
            // read again.
            i = end;
        }
    }
    return found;
}

} // namespace report
