#pragma once
#include <QString>

// The keys the counter matches (student numbers, course-item codes) are kept half-width: a
// number typed with a Chinese input method in full-width mode (Ｓ１０８) is the same number as
// S108. Full-width ASCII forms (U+FF01 to U+FF5E) become their ASCII characters and the
// ideographic space (U+3000) a plain space; every other character stays as it is (unlike
// compatibility normalisation, which would also turn ① into 1 or half-width katakana into
// full-width ones).
QString HalfWidth(const QString& text);
// True when HalfWidth would change the text.
bool HasFullWidthForms(const QString& text);
