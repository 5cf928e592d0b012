#pragma once
#include <QString>
#include <QVariant>

// Amounts of the statistics: rounded to cents as the receipts round them (CentsOf: half away
// from zero on the value's 15 significant digits, so a stored 1.005 gives 1.01) and shown
// fixed-point with two decimals, no thousands separators (FigureText).

// Cents of a stored amount; a value that is no finite number (or NULL) counts as 0.
qint64 AmountToCents(double value);
qint64 AmountToCents(const QVariant& value);
// "1234.50", "-0.05", "0.00"
QString CentsText(qint64 cents);
// The amount's text as the grids show it: AmountToCents then CentsText.
QString AmountText(const QVariant& value);
// A stored number as the database renders it as text: 3 for 3.0, 2.5, empty for NULL.
QString DbNumberText(const QVariant& value);
