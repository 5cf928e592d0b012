#include "receipts/Money.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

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

namespace {

int capitalDigit(QChar c) {
    const int digit = kDigits.indexOf(c);
    return digit >= 0 ? digit : (c == u'〇' ? 0 : -1);
}

// 拾 1, 佰 2, 仟 3 (the power of ten) in their usual spellings; 0 for anything else.
int placeUnit(QChar c) {
    switch (c.unicode()) {
    case u'拾': case u'十': return 1;
    case u'佰': case u'百': return 2;
    case u'仟': case u'千': return 3;
    default: return 0;
    }
}

// One digit of the yuan with the power of ten it stands for; zeroBefore: a 零 was written
// between it and the digit before.
struct CapitalTerm {
    int digit;
    int power;
    bool zeroBefore;
};

// The yuan before 元, read as the written rules have it: higher places first, a 零 wherever
// places are skipped inside the number (壹仟零伍拾, not 壹仟伍拾), 万 and 亿 closing their group of
// four places, "拾" alone at the start for ten.
std::optional<qint64> capitalYuan(const QString& text) {
    std::vector<CapitalTerm> terms;
    qsizetype groupStart = 0; // first term that 万 lifts
    int pending = -1;         // a digit waiting for its unit
    bool zero = false, sawWan = false, sawYi = false;
    const auto closeDigit = [&](int power) {
        terms.push_back({pending, power, zero});
        zero = pending == 0; // 零拾, as MoneyToCapitalCents writes it, is a skipped place
        pending = -1;
    };
    const auto lift = [&](qsizetype from, int powers) {
        if (pending >= 0)
            closeDigit(0);
        for (qsizetype i = from; i < qsizetype(terms.size()); ++i)
            terms[i].power += powers;
        return from < qsizetype(terms.size()) || zero;
    };
    for (const QChar c : text) {
        if (const int digit = capitalDigit(c); digit >= 0) {
            if (pending > 0)
                return std::nullopt; // two digits in a row: only 零 stands alone
            if (pending == 0)
                zero = true;
            pending = digit;
        } else if (const int power = placeUnit(c); power > 0) {
            if (pending < 0) {
                if (!terms.empty() || zero)
                    return std::nullopt; // a unit without its digit
                pending = 1;
            }
            closeDigit(power);
        } else if ((c == u'万' || c == u'萬') && !sawWan) {
            if (!lift(groupStart, 4))
                return std::nullopt;
            groupStart = terms.size();
            sawWan = true;
        } else if ((c == u'亿' || c == u'億') && !sawYi && !sawWan) {
            if (!lift(0, 8))
                return std::nullopt;
            groupStart = terms.size();
            sawYi = true;
        } else {
            return std::nullopt;
        }
    }
    if (pending >= 0)
        closeDigit(0);
    if (terms.empty())
        return std::nullopt;
    qint64 yuan = 0;
    int lastNonZero = -1; // power of the last digit that was not 零
    for (const CapitalTerm& term : terms) {
        if (term.digit == 0)
            continue;
        if (lastNonZero >= 0 &&
            (term.power >= lastNonZero || (term.power < lastNonZero - 1 && !term.zeroBefore)))
            return std::nullopt;
        lastNonZero = term.power;
        qint64 place = 1;
        for (int i = 0; i < term.power; ++i)
            place *= 10;
        yuan += term.digit * place;
    }
    return yuan;
}

// The cents after 元: 角 then 分, each after its digit; a 零 may stand for a left-out 角.
std::optional<qint64> capitalFraction(const QString& text) {
    qint64 cents = 0;
    int pending = -1;
    int lastUnit = 100; // 角 10, 分 1
    for (const QChar c : text) {
        if (const int digit = capitalDigit(c); digit >= 0) {
            if (pending > 0)
                return std::nullopt;
            pending = digit;
        } else if (c == u'角' || c == u'分') {
            const int unit = c == u'角' ? 10 : 1;
            if (pending < 0 || unit >= lastUnit)
                return std::nullopt;
            cents += qint64(pending) * unit;
            lastUnit = unit;
            pending = -1;
        } else {
            return std::nullopt;
        }
    }
    return pending > 0 ? std::nullopt : std::optional<qint64>(cents);
}

} // namespace

std::optional<qint64> CentsOfCapital(const QString& capital) {
    QString text = capital;
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    const bool negative = text.startsWith(u'负');
    if (negative)
        text.remove(0, 1);
    const bool whole = text.endsWith(u'整') || text.endsWith(u'正');
    if (whole)
        text.chop(1);
    const qsizetype yuanAt = std::max(text.indexOf(u'元'), text.indexOf(u'圆'));
    if (text.isEmpty() || (whole && yuanAt != text.size() - 1 && !text.endsWith(u'角')))
        return std::nullopt; // 整 closes the yuan or the jiao
    std::optional<qint64> yuan = 0;
    if (yuanAt >= 0)
        yuan = capitalYuan(text.left(yuanAt));
    const std::optional<qint64> fraction = capitalFraction(text.mid(yuanAt + 1));
    if (!yuan || !fraction || *yuan >= kMoneyLimitCents / 100)
        return std::nullopt;
    const qint64 cents = *yuan * 100 + *fraction;
    return negative ? -cents : cents;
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
