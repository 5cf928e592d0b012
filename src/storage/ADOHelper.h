#pragma once
#include "storage/AdoQuery.h"
#include "storage/DbEngine.h"
#include "storage/PgEngine.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

// Database helpers. Every caller passes the kind "access": the program's own database, of the
// kind named in Config.ini ([Database] Kind: "access", the local file Data/Data.db, by default;
// "postgresql", a server named in the section [postgresql]). See DbEngine.h. A local file is
// opened afresh for each call; server connections are kept for reuse. Values reach statements only
// through SqlDialect::quote or bound parameters ("?"). Failures are reported with the error report
// box and turned into failure results. Pass bound values as QVariantList{...}: a lone braced value
// {x} would be taken for the kind.

inline const QString kAccess = QStringLiteral("access");

QString GetConnString(const QString& kind);
// [<kind>] SSLMode and SSLRootCert of Config.ini (a relative certificate path is taken from the
// Data folder).
PgEngine::TlsSettings ServerTlsSettings(const QString& section = DbEngine::kPostgreSql);
bool OpenConnection(int timeoutSeconds, const QString& kind);

void GetQuery(AdoQuery& query, const QString& sql, const QString& kind = kAccess);
void GetQuery(AdoQuery& query, const QString& sql, const QVariantList& binds,
              const QString& kind = kAccess);

// Runs a select and hands its rows one at a time to `visit` (DbConnection::selectEach), for a
// result too large to hold as values. False (after the error report, as GetQuery) when it
// failed; the rows handed over before the failure are to be dropped.
bool SelectEach(const QString& sql, const QVariantList& binds, const DbRowVisitor& visit,
                const QString& kind = kAccess);

bool ExecSql(const QString& sql, const QString& kind = kAccess);
bool ExecSql(const QString& sql, const QVariantList& binds, const QString& kind = kAccess);
bool InsertSql(const QString& sql, const QString& kind = kAccess);
bool UpdateSql(const QString& sql, const QString& kind = kAccess);
bool DeleteSql(const QString& sql, const QString& kind = kAccess);

// True when a row of the table holds the value in the column. The value is always bound
// here: callers pass it raw. Ignoring case folds only the letters A to Z. A value the database
// cannot store (StorableText.h) is held by no row.
bool Exists(const QString& table, const QString& column, const QString& value, bool ignoreCase);

// First column of every row; nothing when the database cannot be opened.
std::optional<QStringList> GetFirstColumnList(const QString& sql, const QString& kind = kAccess);

// The values of one column for a drop-down list; nothing (after the error report named
// "BindComboBox1") when the select fails. The widget adapter lives in the UI library.
std::optional<QStringList> ColumnValuesForComboBox(const QString& sql, const QString& column,
                                                   const QString& kind = kAccess);
// Which item SetComboBoxItemIndex selects: the first equal item; else the first item for a
// non-empty text, or none (-1) for the empty text.
int ComboBoxIndexForText(const QStringList& items, const QString& text);

// Decodes a settings value enciphered as pairs of hexadecimal digits. On a bad text the error
// report named "DecryptString" is shown, false returned and `plain` left unchanged.
bool DecryptString(const QString& enciphered, const QString& key, QString& plain);
// The inverse: enciphers `plain` for a settings value (an empty text stays empty). The first
// pair is the starting offset, random unless given (0-255). False when the key or a character
// cannot be enciphered (only the codes 1 to 254 can).
bool EncryptString(const QString& plain, const QString& key, QString& enciphered,
                   int startOffset = -1);
QString DecryptKey(); // the key text, a setting whose default is the fixed key

// "函数名：" + helper + "\r异常类名：" + class + "\r异常信息：" + message, in a plain box.
QString ErrorReportText(const QString& helper, const QString& className, const QString& message);
void ShowErrorReport(const QString& helper, const QString& className, const QString& message);

// Another desk (or another program on the local file) held the database past the wait.
inline const QString kBusyText = QStringLiteral("其他收费台正在保存，请稍后再试。");

// One connection for a write of several statements. Nothing is stored until commit();
// destroying an uncommitted transaction rolls it back.
class DbTransaction {
public:
    DbTransaction();
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    bool isOpen() const;
    int exec(const QString& sql, const QVariantList& binds = {}); // rows changed, -1 on error
    bool query(AdoQuery& result, const QString& sql, const QVariantList& binds = {});
    bool commit();
    QString lastError() const;
    DbErrorKind errorKind() const; // of lastError()
    // What the user is told when the write failed: `lead` (what the caller says went wrong, e.g.
    // "无法打开数据库") and `outcome` (what was not done, "收据没有保存！"), joined by a comma;
    // when another desk held the database past the wait, kBusyText instead of the lead.
    QString failureText(const QString& lead, const QString& outcome) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
