#include "receipts/Money.h"

#include <charconv>
#include <cmath>
#include <iterator>

namespace {

using Int128 = __int128;

// A decimal number read exactly: value = mantissa / 10^scale, scale >= 0.
struct Decimal {
    Int128 mantissa = 0;
    int scale = 0;
};

constexpr int kMaxDigits = 18; // significant digits kept of one operand
constexpr Int128 kMaxMantissa = Int128(1'000'000'000'000'000'000LL); // 10^18

Int128 pow10(int n) {
    Int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

enum class ReadStatus { Ok, Empty, NotANumber, TooLarge };

// [+-] digits [. digits] [e [+-] digits]; a lone "." or "-" is no number.
ReadStatus readDecimal(QStringView raw, Decimal& out) {
    const QStringView text = raw.trimmed();
    if (text.isEmpty())
        return ReadStatus::Empty;
    int pos = 0;
    const int size = text.size();
    bool negative = false;
    if (text[pos] == u'+' || text[pos] == u'-')
        negative = text[pos++] == u'-';
    Int128 mantissa = 0;
    int scale = 0;
    int significant = 0;
    int digitsSeen = 0;
    int integerOverflow = 0; // integer digits beyond the kept ones
    bool inFraction = false;
    for (; pos < size; ++pos) {
        const QChar c = text[pos];
        if (c == u'.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            break;
        ++digitsSeen;
        const int digit = c.unicode() - u'0';
        if (significant == 0 && digit == 0) {
            if (inFraction)
                ++scale;
            continue;
        }
        if (significant >= kMaxDigits) {
            if (!inFraction)
                ++integerOverflow; // a digit too many in the integer part: far too large
            continue;              // fraction digits beyond the kept ones are dropped
        }
        mantissa = mantissa * 10 + digit;
        ++significant;
        if (inFraction)
            ++scale;
    }
    if (digitsSeen == 0)
        return ReadStatus::NotANumber;
    int exponent = 0;
    if (pos < size && (text[pos] == u'e' || text[pos] == u'E')) {
        ++pos;
        bool expNegative = false;
        if (pos < size && (text[pos] == u'+' || text[pos] == u'-'))
            expNegative = text[pos++] == u'-';
        int expDigits = 0;
        for (; pos < size && text[pos] >= u'0' && text[pos] <= u'9'; ++pos, ++expDigits)
            exponent = std::min(exponent * 10 + (text[pos].unicode() - u'0'), 10000);
        if (expDigits == 0)
            return ReadStatus::NotANumber;
        if (expNegative)
            exponent = -exponent;
    }
    if (pos != size)
        return ReadStatus::NotANumber;
    if (mantissa == 0) {
        out = Decimal{};
        return ReadStatus::Ok;
    }
    scale -= exponent + integerOverflow;
    if (scale < 0) {
        if (scale < -kMaxDigits)
            return ReadStatus::TooLarge;
        mantissa *= pow10(-scale);
        scale = 0;
        if (mantissa >= kMaxMantissa * kMaxMantissa)
            return ReadStatus::TooLarge;
    }
    out.mantissa = negative ? -mantissa : mantissa;
    out.scale = scale;
    return ReadStatus::Ok;
}

// Rounds mantissa / 10^scale to cents, halves away from zero.
Int128 toCents(Int128 mantissa, int scale) {
    if (scale <= 2)
        return mantissa * pow10(2 - scale);
    const int drop = scale - 2;
    if (drop > 38)
        return 0;
    const Int128 divisor = pow10(drop);
    const bool negative = mantissa < 0;
    Int128 magnitude = negative ? -mantissa : mantissa;
    Int128 cents = magnitude / divisor;
    if ((magnitude % divisor) * 2 >= divisor)
        ++cents;
    return negative ? -cents : cents;
}

MoneyValue fromCents(Int128 cents) {
    const Int128 magnitude = cents < 0 ? -cents : cents;
    if (magnitude >= kMoneyLimitCents)
        return {MoneyValue::TooLarge, 0};
    return {MoneyValue::Ok, qint64(cents)};
}

MoneyValue::Status statusOf(ReadStatus status) {
    switch (status) {
    case ReadStatus::Empty:
        return MoneyValue::Empty;
    case ReadStatus::NotANumber:
        return MoneyValue::NotANumber;
    case ReadStatus::TooLarge:
        return MoneyValue::TooLarge;
    case ReadStatus::Ok:
        break;
    }
    return MoneyValue::Ok;
}

// Unit characters from fen upward.
const QString kUnits = QStringLiteral("分角元拾佰千万拾佰千亿十佰千");
const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

} // namespace

MoneyValue ParseMoney(const QString& text) {
    Decimal d;
    const ReadStatus status = readDecimal(text, d);
    if (status != ReadStatus::Ok)
        return {statusOf(status), 0};
    return fromCents(toCents(d.mantissa, d.scale));
}

bool IsNumberText(const QString& text) {
    Decimal d;
    const ReadStatus status = readDecimal(text, d);
    return status == ReadStatus::Ok || status == ReadStatus::TooLarge;
}

MoneyValue MultiplyMoney(const QString& quantity, const QString& price) {
    Decimal q, p;
    const ReadStatus qs = readDecimal(quantity, q);
    const ReadStatus ps = readDecimal(price, p);
    for (ReadStatus s : {qs, ps})
        if (s == ReadStatus::Empty || s == ReadStatus::NotANumber)
            return {statusOf(s), 0};
    if (qs == ReadStatus::Ok && q.mantissa == 0)
        return {MoneyValue::Ok, 0};
    if (ps == ReadStatus::Ok && p.mantissa == 0)
        return {MoneyValue::Ok, 0};
    if (qs == ReadStatus::TooLarge || ps == ReadStatus::TooLarge)
        return {MoneyValue::TooLarge, 0};
    // A mantissa reaches 10^18 only for a huge value read with an exponent; the product must
    // stay inside 128 bits.
    const Int128 a = q.mantissa, b = p.mantissa;
    const int scale = q.scale + p.scale;
    const Int128 absA = a < 0 ? -a : a, absB = b < 0 ? -b : b;
    if (absA >= kMaxMantissa && absB >= kMaxMantissa)
        return {MoneyValue::TooLarge, 0};
    const Int128 limit = (Int128(1) << 125) / (absB == 0 ? 1 : absB);
    if (absA > limit)
        return {MoneyValue::TooLarge, 0};
    return fromCents(toCents(a * b, scale));
}

QString FigureText(qint64 cents) {
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    // Written from the right into a buffer: lists show thousands of figures at a time.
    char16_t digits[24];
    char16_t* begin = std::end(digits);
    quint64 rest = magnitude;
    for (int place = 0; place < 3 || rest != 0; ++place) {
        if (place == 2)
            *--begin = u'.';
        *--begin = char16_t(u'0' + rest % 10);
        rest /= 10;
    }
    if (negative)
        *--begin = u'-';
    return QString(reinterpret_cast<const QChar*>(begin), std::end(digits) - begin);
}

std::optional<qint64> CentsOf(double amount) {
    if (!std::isfinite(amount))
        return std::nullopt;
    // The common case, whole cents, without writing the value: when the double nearest to
    // c/100 is the amount and c has at most 15 digits, its 15-digit text is exactly c/100.
    if (const double scaled = std::nearbyint(amount * 100); std::fabs(scaled) < 1e15) {
        if (scaled / 100 == amount)
            return qint64(scaled);
    }
    // The value as written with 15 significant digits, read back as a decimal.
    char written[32]; // locale-independent, unlike printf
    const auto end =
        std::to_chars(written, written + sizeof written, amount, std::chars_format::general, 15)
            .ptr;
    const int length = int(end - written);
    char16_t wide[32];
    for (int i = 0; i < length; ++i)
        wide[i] = char16_t(written[i]);
    Decimal d;
    if (readDecimal(QStringView(wide, length), d) != ReadStatus::Ok)
        return std::nullopt;
    const Int128 cents = toCents(d.mantissa, d.scale);
    if (cents >= Int128(INT64_MAX) || cents <= Int128(INT64_MIN))
        return std::nullopt;
    return qint64(cents);
}

QString FigureTextOf(double amount) {
    const std::optional<qint64> cents = CentsOf(amount);
    return cents ? FigureText(*cents) : QString();
}

QString FigureTextOf(const QString& numberText) {
    Decimal d;
    if (readDecimal(numberText, d) != ReadStatus::Ok)
        return QString();
    const Int128 cents = toCents(d.mantissa, d.scale);
    if (cents >= Int128(INT64_MAX) || cents <= Int128(INT64_MIN))
        return QString();
    return FigureText(qint64(cents));
}

QString MoneyToCapitalCents(qint64 cents) {
    if (cents >= kMoneyLimitCents || cents <= -kMoneyLimitCents)
        return QString();
    const QString figures = FigureText(cents < 0 ? -cents : cents).remove(u'.');
    QString capital;
    capital.reserve(figures.size() * 2 + 1);
    for (int i = 0; i < figures.size(); ++i) {
        const int place = figures.size() - 1 - i; // 0 = fen
        capital += kDigits[figures[i].unicode() - u'0'];
        capital += kUnits[place];
    }
    return cents < 0 ? u'负' + capital : capital;
}

QString MoneyToCapital(double amount) {
    const MoneyValue value = ParseMoney(FigureTextOf(amount));
    return value.ok() ? MoneyToCapitalCents(value.cents) : QString();
}

QString GetMoneyDigit(const QString& text, int place) {
    const int length = text.size();
    if (place >= 1 && place <= length)
        return text.mid(length - place, 1);
    if (place == length + 1)
        return QStringLiteral("￥");
    return QString();
}

QStringList MoneyDigitColumns(const QString& figureText) {
    QStringList columns;
    columns.reserve(9);
    for (int place : {1, 2, 4, 5, 6, 7, 8, 9, 10}) // place 3 is the decimal point
        columns << GetMoneyDigit(figureText, place);
    return columns;
}

QString AmountTooLargeMessage() {
    return QStringLiteral("金额超出范围！\r\r金额和总金额都必须小于一万亿元（1000000000000.00），"
                          "本次输入没有计入。");
}

ReceiptTotalResult RecalcReceiptTotal(const ReceiptTotalInput& input) {
    ReceiptTotalResult result;
    const QString quantity = input.quantity.trimmed();
    const QString price = input.price.trimmed();
    if (quantity == u'-' || price == u'-')
        return result; // a negative number still being typed
    QStringList amounts = input.amounts;
    const bool onLine = input.currentLine >= 0 && input.currentLine < amounts.size();
    if (onLine && (input.currentColumn == 3 || input.currentColumn == 4) && !quantity.isEmpty() &&
        !price.isEmpty()) {
        const MoneyValue amount = MultiplyMoney(quantity, price);
        if (amount.status == MoneyValue::NotANumber)
            return result; // "." or "1e" while typing: wait for a number
        if (amount.status == MoneyValue::TooLarge) {
            result.message = AmountTooLargeMessage();
            return result;
        }
        result.lineAmountChanged = true;
        result.lineAmount = FigureText(amount.cents);
        amounts[input.currentLine] = result.lineAmount;
    }
    qint64 sum = 0;
    for (const QString& cell : std::as_const(amounts)) {
        const MoneyValue amount = ParseMoney(cell);
        if (amount.status == MoneyValue::TooLarge) {
            result = ReceiptTotalResult{};
            result.message = AmountTooLargeMessage();
            return result;
        }
        if (amount.ok())
            sum += amount.cents;
    }
    if (sum >= kMoneyLimitCents || sum <= -kMoneyLimitCents) {
        result = ReceiptTotalResult{};
        result.message = AmountTooLargeMessage();
        return result;
    }
    result.changed = true;
    result.total = FigureText(sum);
    return result;
}
