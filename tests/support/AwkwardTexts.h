#pragma once
// Texts that broke statements built by quoting, for the stores' round trips. The database keeps
// all of them exactly except the NUL and the lone surrogates, which are refused with a message.
#include "TestSupport.h"

#include <QtTest>

inline QString withCharacter(char16_t unit) {
    return QStringLiteral("a") + QChar(unit) + QStringLiteral("b");
}

// Columns "text" and "refusal": empty when the text is stored as is, else the part of the
// message that names the character.
inline void addAwkwardTextRows() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("quotes") << QStringLiteral("O'Neil's \"课\"") << QString();
    QTest::newRow("emoji") << QStringLiteral("学费😀👍🏽") << QString();
    QTest::newRow("Chinese") << QStringLiteral("钢琴课（初级）") << QString();
    QTest::newRow("trailing backslash") << QStringLiteral("C:\\课程\\") << QString();
    QTest::newRow("NUL inside") << withCharacter(0)
                                << QStringLiteral("第 2 个字符是空字符 (U+0000)");
    QTest::newRow("lone high surrogate")
        << withCharacter(0xD800) << QStringLiteral("第 2 个字符是不成对的代理字符 (U+D800)");
    QTest::newRow("lone low surrogate at the end")
        << QStringLiteral("ab") + QChar(0xDC00)
        << QStringLiteral("第 3 个字符是不成对的代理字符 (U+DC00)");
}

// After a refusal: one error box that names the field and the character, and no other message
// (a database error report would mean the text reached a statement).
inline void verifyRefusal(const DialogRecorder& dialogs, const QString& caption,
                          const QString& refusal) {
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages.first().kind, DialogHandler::Kind::Error);
    const QString& text = dialogs.messages.first().text;
    QVERIFY2(text.contains(QStringLiteral("【") + caption + QStringLiteral("】")),
             qPrintable(text));
    QVERIFY2(text.contains(refusal), qPrintable(text));
}
