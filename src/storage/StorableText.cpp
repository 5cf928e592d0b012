/*
 * Finds the first character of a text that cannot be stored unchanged and describes it in Chinese:
 * a NUL or a surrogate without its partner. The text is read one UTF-16 unit at a time.
 * RequireStorableTexts runs this check over captioned texts in the order given and reports only
 * the first failure, in an error box.
 */
#include "storage/StorableText.h"

#include "storage/Dialogs.h"

namespace {
QString codePoint(char16_t unit) {
    // Four hex digits, zero-padded and upper case: unit 0 gives "U+0000", and a lone high
    // surrogate such as 0xD800 gives "U+D800".
    return QStringLiteral("U+%1").arg(uint(unit), 4, 16, QLatin1Char('0')).toUpper();
}

QString characterAt(int position, const QString& what, char16_t unit) {
    // The position is zero-based, so the unit at index 2 is reported as the 3rd character (第 3 个).
    return QStringLiteral("第 %1 个字符是%2 (%3)").arg(position + 1).arg(what, codePoint(unit));
}
} // namespace

QString UnstorableCharacter(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return characterAt(i, QStringLiteral("空字符"), c.unicode());
        // A high surrogate followed by a low one is skipped as a pair. A lone low surrogate, or a
        // high one that is last or is followed by anything else, falls through to the check below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a whole pair: one character outside the basic plane
            continue;
        }
        if (c.isSurrogate())
            return characterAt(i, QStringLiteral("不成对的代理字符"), c.unicode());
    }
    return QString();
}

bool RequireStorableTexts(std::initializer_list<CaptionedText> texts) {
    for (const CaptionedText& t : texts) {
        const QString problem = UnstorableCharacter(t.text);
        if (problem.isEmpty())
            continue;
        ShowErrorBox(QStringLiteral("【%1】中%2，无法保存。\r请删去这个字符后再试。")
                         .arg(QString::fromUtf8(t.caption), problem));
        return false;
    }
    return true;
}
