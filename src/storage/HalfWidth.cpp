/*
 * Full-width ASCII forms become ASCII by one fixed offset, and the ideographic space becomes a
 * plain space. HalfWidth first asks HasFullWidthForms, so text with nothing to change is returned
 * as it came.
 */
#include "storage/HalfWidth.h"

namespace {
constexpr char16_t kFullWidthFirst = 0xFF01; // ！
constexpr char16_t kFullWidthLast = 0xFF5E;  // ～
// Offset 0xFEE0: Ｓ (U+FF33) minus 0xFEE0 gives U+0053, S.
constexpr char16_t kFullWidthOffset = 0xFF01 - 0x21;
constexpr char16_t kIdeographicSpace = 0x3000;

bool isFullWidthForm(QChar c) {
    const char16_t u = c.unicode();
    return (u >= kFullWidthFirst && u <= kFullWidthLast) || u == kIdeographicSpace;
}
} // namespace

QString HalfWidth(const QString& text) {
    if (!HasFullWidthForms(text))
        return text;
    QString out = text;
    for (QChar& c : out) {
        // Tested first because U+3000 lies outside the offset range: subtracting the offset from
        // it would not give a space.
        if (c.unicode() == kIdeographicSpace)
            c = QLatin1Char(' ');
        else if (isFullWidthForm(c))
            c = QChar(char16_t(c.unicode() - kFullWidthOffset));
    }
    return out;
}

bool HasFullWidthForms(const QString& text) {
    for (const QChar c : text)
        if (isFullWidthForm(c))
            return true;
    return false;
}
