#pragma once
#include <QString>

// Single-value access to an INI settings file. Every call opens the file, reads or writes one
// value and closes it: nothing is cached, so the file is always current. Section and key names
// match without regard to letter case. The name "Data\Config.ini" (or "Data/Config.ini")
// means the settings file in the program's Data folder; any other name is used as given.
// The helpers never show anything: failures become the documented failure results.
// A file is read in its own encoding (UTF-8 with or without BOM, UTF-16 with BOM, else the
// Chinese code page GB18030/GBK) and a write keeps its encoding, BOM and line ends, leaving
// every other line's bytes as they were. A UTF-8 file with a few lines of other bytes (a comment
// pasted from a GBK file, a stray byte) is still UTF-8: those bytes read as U+FFFD and are
// written back as they were. A write that would lose what the file holds (bytes
// that do not decode, a value that cannot be encoded) fails and leaves the file untouched.
// The first use of a file in a process removes stale temporary files of killed writes.
// A file written is left readable and writable by its owner only (0600): it may hold the
// server's password.

inline const QString kConfigIni = QStringLiteral("Data\\Config.ini");

QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue,
                      const QString& fileName); // failure: empty text
int ReadIniInteger(const QString& section, const QString& key, int defaultValue,
                   const QString& fileName); // failure: -1
bool ReadIniBool(const QString& section, const QString& key, bool defaultValue,
                 const QString& fileName); // failure: false
bool WriteIniString(const QString& section, const QString& key, const QString& value,
                    const QString& fileName);
bool WriteIniInteger(const QString& section, const QString& key, int value,
                     const QString& fileName);
bool WriteIniBool(const QString& section, const QString& key, bool value,
                  const QString& fileName); // "1" / "0"

QString ResolveIniFileName(const QString& fileName);

// Why the calling thread's last failed write failed, for the user ("无法在 … 中写入文件：…").
QString LastIniWriteProblem();
// False when a value read holds bytes that did not decode (U+FFFD): it is not what the file's
// author wrote and must not be used where it would be stored (a receipt number's prefix).
bool IsCleanIniValue(const QString& value);

// Boolean text, as kept by the numbering rule and the DirectLogin row: "-1" is written for true,
// "0" for false. Reading: "0" is false, any other number true, "True"/"False" in any letter
// case; anything else (the empty text included) throws AppError (a conversion error).
bool BoolTextToBool(const QString& text);
QString BoolToBoolText(bool value);
