#pragma once
#include <QString>
#include <initializer_list>

// Which texts the database keeps exactly as given. Text is kept as UTF-8, and SQLite compares
// (COLLATE NOCASE), measures and matches (LIKE) it only up to a NUL. So two kinds of character
// are refused instead of being stored altered: the NUL (U+0000), after which two names that
// differ would count as equal, and a UTF-16 surrogate without its partner, which has no UTF-8
// form and would be replaced. Everything else (quotes, backslashes, emoji, 中文) is stored as is.

// Empty when the text can be stored; else which character stands in the way and where, e.g.
// "第 3 个字符是空字符 (U+0000)".
QString UnstorableCharacter(const QString& text);
inline bool IsStorableText(const QString& text) {
    return UnstorableCharacter(text).isEmpty();
}

// The texts a store is about to write, each with the caption the clerk knows it by. The first
// one that cannot be stored is named in an error box and false returned; nothing is written.
struct CaptionedText {
    const char* caption; // UTF-8
    const QString& text;
};
bool RequireStorableTexts(std::initializer_list<CaptionedText> texts);
