#include "stats/StatFormat.h"

#include "receipts/Money.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSignificantDigits = 15;
// Far beyond any amount of a receipt desk: a stored value too large for qint64 cents.
constexpr qint64 kMaxCents = 900'000'000'000'000'000LL;
} // namespace

// The rounding is the receipts' own (CentsOf), so a statistic and a receipt show one amount
// alike.
qint64 AmountToCents(double value) {
    if (!std::isfinite(value))
        return 0;
    if (const std::optional<qint64> cents = CentsOf(value))
        return std::clamp(*cents, -kMaxCents, kMaxCents);
    return value < 0 ? -kMaxCents : kMaxCents;
}

qint64 AmountToCents(const QVariant& value) {
    if (value.isNull())
        return 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? AmountToCents(number) : 0;
}

QString CentsText(qint64 cents) {
    return FigureText(cents);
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
