#pragma once
#include <QString>

// Messages of the database server's client library (libpq) and of its tools (pg_dump,
// pg_restore) come in the server's language, mostly English. Before the program shows one it
// puts the common cases in Chinese words and keeps the original text after them, so a clerk
// reads what happened and the school's IT person still finds the exact message.
QString ServerMessageInChinese(const QString& original);
