#pragma once
#include <QMap>
#include <QStringList>

struct sqlite3;

// The tables, views, columns and triggers of this program's database, as the delivered
// data/schema.sql makes them, compared with those of another database file.
namespace DatabaseSchema {

// One line for each way the open database `db` differs from the program's schema, naming what
// is wrong ("缺少表: tb_X", "表 tb_X 缺少列: Y", "含有未知的触发器: trg"); empty when its
// tables, views, their columns and the statements of its views and triggers (layout aside) are
// exactly the program's. Names are compared without regard to letter case, as SQLite does.
// Indexes are not compared: an extra one changes no data.
QStringList Differences(sqlite3* db);

// The program's tables (or, with `views`, its views) and their columns, as schema.sql makes
// them; names and columns in lower case, keyed by the name. Empty when it cannot be read.
QMap<QString, QStringList> ProgramColumns(bool views);

} // namespace DatabaseSchema
