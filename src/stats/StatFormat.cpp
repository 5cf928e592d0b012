#include "stats/StatFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kSignificantDigits = 15;
constexpr qint64 kMaxCents = 900'000'000'000'000'000LL;

qint64 pow10(int n) {
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}
} // namespace

qint64 AmountToCents(double value) {
    if (!std::isfinite(value) || value == 0)
        return 0;
    // Fast path: away from a half cent the binary value rounds as its decimal digits do.
    if (std::fabs(value) < 1e9) {
        const double scaled = value * 100;
        const double fraction = std::fabs(scaled - std::trunc(scaled));
        if (std::fabs(fraction - 0.5) > 1e-4)
            return std::llround(scaled);
    }
    // d.dddddddddddddde±x: the value as typed, to 15 significant digits.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value),
                                      std::chars_format::scientific, kSignificantDigits - 1);
    *result.ptr = '\0'; // the exponent is read up to here
    const char* e = std::find(buffer, result.ptr, 'e');
    qint64 digits = 0;
    for (const char* p = buffer; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits = digits * 10 + (*p - '0');
    const int exponent = std::atoi(e + 1);
    // value = digits * 10^(exponent - 14); cents = digits * 10^(exponent - 12)
    const int shift = exponent - (kSignificantDigits - 1) + 2;
    qint64 cents = 0;
    if (shift >= 0) {
        if (shift > 3) // beyond 10^18 cents: no amount of a receipt desk
            return value < 0 ? -kMaxCents : kMaxCents;
        cents = digits * pow10(shift);
    } else if (shift >= -kSignificantDigits - 1) {
        const qint64 divisor = pow10(-shift);
        cents = digits / divisor;
        if ((digits % divisor) * 2 >= divisor)
            ++cents; // half away from zero (on the magnitude)
    }
    return value < 0 ? -cents : cents;
}

qint64 AmountToCents(const QVariant& value) {
    if (value.isNull())
        return 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? AmountToCents(number) : 0;
}

QString CentsText(qint64 cents) {
    const qint64 magnitude = cents < 0 ? -cents : cents;
    QString text = QString::number(magnitude / 100) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return cents < 0 ? QLatin1Char('-') + text : text;
}

QString AmountText(const QVariant& value) {
    return CentsText(AmountToCents(value));
}

QString DbNumberText(const QVariant& value) {
    if (value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', kSignificantDigits);
    return value.toString();
}
