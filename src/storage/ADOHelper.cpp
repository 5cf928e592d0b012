/*
 * Opens the program's database and runs statements on it, reporting each failure in the error
 * report box and turning it into a failure value. GetQuery, SelectEach and ExecSql first open the
 * local kind as a probe and stop when it cannot open; they then run on that connection or on one
 * of the requested kind. A select whose bound texts cannot be stored still runs with those texts
 * emptied but yields no rows. GetConnString and ServerTlsSettings build connection settings from
 * the config file, decrypting the password with DecryptString. DbTransaction holds one connection
 * under the write lock from construction until commit or destruction.
 */
#include "storage/ADOHelper.h"

#include "storage/AppError.h"
#include "storage/AppPaths.h"
#include "storage/DbEngine.h"
#include "storage/Dialogs.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <QDir>
#include <QRandomGenerator>

namespace {

const QString kFixedDecryptKey = QStringLiteral("LanShanEdu@V3");

} // namespace

QString ErrorReportText(const QString& helper, const QString& className, const QString& message) {
    return QStringLiteral("函数名：") + helper + QStringLiteral("\r异常类名：") + className +
           QStringLiteral("\r") + QStringLiteral("异常信息：") + message;
}

void ShowErrorReport(const QString& helper, const QString& className, const QString& message) {
    ShowPlainBox(ErrorReportText(helper, className, message));
}

// The [Database] DecryptKey setting of kConfigIni, with kFixedDecryptKey as the default passed to
// ReadIniString.
QString DecryptKey() {
    return ReadIniString(QStringLiteral("Database"), QStringLiteral("DecryptKey"),
                         kFixedDecryptKey, kConfigIni);
}

// Only the exact text "access" gives the local file's string. Any other kind is lower-cased into a
// section of the config file, whose DataSource, Database, UserID and Password fill one of four
// connection forms; an unknown section gives an empty string.
QString GetConnString(const QString& kind) {
    if (kind == QLatin1String("access"))
        return QStringLiteral("Provider=QSQLITE;Data Source=") + AppPaths::databaseFile() +
               QStringLiteral(";");
    const QString section = kind.toLower();
    const QString config = AppPaths::configFile();
    const QString dataSource = ReadIniString(section, QStringLiteral("DataSource"), {}, config);
    const QString database = ReadIniString(section, QStringLiteral("Database"), {}, config);
    const QString userId = ReadIniString(section, QStringLiteral("UserID"), {}, config);
    const QString enciphered = ReadIniString(section, QStringLiteral("Password"), {}, config);
    QString password;
    // A blank password is used as empty without decrypting; a password that fails to decrypt gives
    // an empty string rather than a connection string with a wrong password.
    if (!enciphered.trimmed().isEmpty() && !DecryptString(enciphered, DecryptKey(), password))
        return QString(); // DecryptString has shown the report
    if (section == QLatin1String("mssql"))
        return QStringLiteral("Provider= SQLOLEDB.1; PassWord = ") + password +
               QStringLiteral(";Persist Security Info = True; User ID = ") + userId +
               QStringLiteral("; Initial Catalog = ") + database +
               QStringLiteral("; Data Source = ") + dataSource + QStringLiteral(";");
    if (section == QLatin1String("sybase_oledb"))
        return QStringLiteral("Provider=Sybase.ASEOLEDBProvider;Data Source=") + dataSource +
               QStringLiteral(";Password=") + password + QStringLiteral(";User ID=") + userId +
               QStringLiteral(";Connect Timeout=60;");
    if (section == DbEngine::kPostgreSql)
        return PgEngine::connInfo(dataSource, database, userId, password,
                                  ServerTlsSettings(section));
    if (section == QLatin1String("sybase_odbc"))
        return QStringLiteral("prodiver={Sybase ASE ODBC Driver};dsn=") + dataSource +
               QStringLiteral(";uid=") + userId + QStringLiteral(";pwd=") + password;
    return QString();
}

PgEngine::TlsSettings ServerTlsSettings(const QString& section) {
    const QString config = AppPaths::configFile();
    const QString rootCert =
        ReadIniString(section, QStringLiteral("SSLRootCert"), {}, config).trimmed();
    // A file named without a folder is looked for beside Config.ini.
    return {ReadIniString(section, QStringLiteral("SSLMode"), {}, config).trimmed(),
            rootCert.isEmpty() ? rootCert : QDir(AppPaths::dataDir()).absoluteFilePath(rootCert)};
}

bool OpenConnection(int timeoutSeconds, const QString& kind) {
    // The connection returned by DbEngine::open is released at once; only whether it opened is
    // returned.
    return DbEngine::open(kind, timeoutSeconds)->isOpen();
}

namespace {
// A select keyed on a text that no store accepts (StorableText.h) finds nothing: no row holds
// such a text. The statement still runs, with the text emptied, so the result has its columns.
bool withoutUnstorableTexts(QVariantList& binds) {
    bool replaced = false;
    for (QVariant& value : binds)
        if (value.typeId() == QMetaType::QString && !IsStorableText(value.toString())) {
            value = QString();
            replaced = true;
        }
    return replaced;
}
} // namespace

void GetQuery(AdoQuery& query, const QString& sql, const QVariantList& givenBinds,
              const QString& kind) {
    // Closed first, so an unopened probe leaves the query closed rather than holding its previous
    // result.
    query.close();
    QVariantList binds = givenBinds;
    const bool findsNothing = withoutUnstorableTexts(binds);
    // The probe: the program's database must open; when it cannot, nothing is shown.
    const auto probe = DbEngine::open(kAccess);
    if (!probe->isOpen())
        return;
    const auto other = kind == kAccess ? nullptr : DbEngine::open(kind);
    DbConnection& conn = other ? *other : *probe;
    // A failed select is reported. A successful one with an emptied text keeps the field names but
    // drops every row, so grids still get their columns.
    if (!conn.select(query, sql, binds))
        ShowErrorReport(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), conn.lastError());
    else if (findsNothing)
        query.setResult(query.FieldNames(), {});
}

void GetQuery(AdoQuery& query, const QString& sql, const QString& kind) {
    GetQuery(query, sql, QVariantList(), kind);
}

bool SelectEach(const QString& sql, const QVariantList& givenBinds, const DbRowVisitor& visit,
                const QString& kind) {
    QVariantList binds = givenBinds;
    const bool findsNothing = withoutUnstorableTexts(binds);
    const auto probe = DbEngine::open(kAccess);
    if (!probe->isOpen())
        return false;
    const auto other = kind == kAccess ? nullptr : DbEngine::open(kind);
    DbConnection& conn = other ? *other : *probe;
    // With an emptied text the statement still runs, so a bad statement is still reported, but its
    // rows go to a visitor that drops them and `visit` sees none.
    if (!conn.selectEach(sql, binds, findsNothing ? DbRowVisitor([](const DbRow&) {}) : visit)) {
        ShowErrorReport(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), conn.lastError());
        return false;
    }
    return true;
}

bool ExecSql(const QString& sql, const QVariantList& binds, const QString& kind) {
    const auto probe = DbEngine::open(kAccess);
    if (!probe->isOpen())
        return false;
    const auto other = kind == kAccess ? nullptr : DbEngine::open(kind);
    DbConnection& conn = other ? *other : *probe;
    const int changed = conn.exec(sql, binds);
    if (changed < 0) {
        ShowErrorReport(QStringLiteral("ExecSql"), QStringLiteral("QSqlError"), conn.lastError());
        return false;
    }
    // True only when some row changed: a statement that ran but matched no row returns false with
    // no report, so false alone does not mean an error was shown.
    return changed > 0;
}

bool ExecSql(const QString& sql, const QString& kind) { return ExecSql(sql, QVariantList(), kind); }
bool InsertSql(const QString& sql, const QString& kind) { return ExecSql(sql, kind); }
bool UpdateSql(const QString& sql, const QString& kind) { return ExecSql(sql, kind); }
bool DeleteSql(const QString& sql, const QString& kind) { return ExecSql(sql, kind); }

bool Exists(const QString& table, const QString& column, const QString& value, bool ignoreCase) {
    const auto conn = DbEngine::open(kAccess);
    if (!conn->isOpen())
        return false;
    // Checked before any statement is built, so no select runs for such a value.
    if (!IsStorableText(value))
        return false; // no row can hold it, and bound it would be altered or cut short
    // Both sides are folded the same way, the column through the dialect's expression and the
    // bound value through SqlDialect::lowerAscii, so "ABC" matches a stored "abc".
    const QString compared = ignoreCase ? conn->dialect().lowerAsciiOf(column) : column;
    const QString sql =
        JoinSqlLines({QStringLiteral(" select ") + column, QStringLiteral(" from ") + table,
                      QStringLiteral(" where ") + compared + QStringLiteral(" = ?")});
    AdoQuery query;
    if (!conn->select(query, sql, {ignoreCase ? SqlDialect::lowerAscii(value) : value})) {
        ShowErrorReport(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), conn->lastError());
        return false;
    }
    return query.RecordCount() > 0;
}

std::optional<QStringList> GetFirstColumnList(const QString& sql, const QString& kind) {
    // A three-second open of the local database decides between no list and a list; a later select
    // failure is reported inside GetQuery.
    if (!OpenConnection(3, kAccess))
        return std::nullopt;
    AdoQuery query;
    GetQuery(query, sql, kind);
    const int count = query.RecordCount(); // a closed query throws here
    QStringList list;
    list.reserve(count);
    for (int row = 0; row < count; ++row)
        list << query.value(row, 0).toString();
    return list;
}

std::optional<QStringList> ColumnValuesForComboBox(const QString& sql, const QString& column,
                                                   const QString& kind) {
    AdoQuery query;
    GetQuery(query, sql, kind);
    // An AppError raised while walking the rows, by moving or by reading the named column, is
    // reported and gives no list.
    try {
        query.First();
        QStringList values;
        values.reserve(query.RecordCount());
        for (; !query.Eof(); query.Next())
            values << query.AsString(column);
        return values;
    } catch (const AppError& e) {
        ShowErrorReport(QStringLiteral("BindComboBox1"), QStringLiteral("AppError"), e.message());
        return std::nullopt;
    }
}

int ComboBoxIndexForText(const QStringList& items, const QString& text) {
    const int found = items.indexOf(text);
    if (found >= 0)
        return found;
    // Worked case with items {"a","b"}: "b" gives 1 and "c" gives 0. The empty text gives -1,
    // unless one of the items is itself the empty text.
    return (!text.isEmpty() && !items.isEmpty()) ? 0 : -1;
}

// The first pair is the starting offset. Each later pair b is XORed with the next key character,
// cycling through the key, and the offset is taken off modulo 255; b then becomes the offset for
// the following pair.
bool DecryptString(const QString& enciphered, const QString& key, QString& plain) {
    auto fail = [](const QString& message) {
        ShowErrorReport(QStringLiteral("DecryptString"), QStringLiteral("AppError"), message);
        return false;
    };
    // At least the offset pair and one digit of a character are needed.
    if (enciphered.size() < 3)
        return fail(QStringLiteral("密文长度不足"));
    if (key.isEmpty())
        return fail(QStringLiteral("密钥为空"));
    auto hexAt = [&](int pos, bool* ok) { return enciphered.mid(pos, 2).toInt(ok, 16); };
    bool ok = false;
    int offset = hexAt(0, &ok);
    if (!ok)
        return fail(QStringLiteral("'%1' 不是有效的十六进制数").arg(enciphered.mid(0, 2)));
    QString result;
    int keyPos = 0;
    int pos = 2; // zero-based: the pair after the starting offset
    do {
        const int b = hexAt(pos, &ok);
        if (!ok)
            return fail(QStringLiteral("'%1' 不是有效的十六进制数").arg(enciphered.mid(pos, 2)));
        // keyPos runs 1, 2, up to the key's length and then back to 1: a three-character key is
        // used as characters 1, 2, 3, 1, 2 and so on.
        keyPos = keyPos < key.size() ? keyPos + 1 : 1;
        const int c = b ^ key.at(keyPos - 1).unicode();
        // A value at or below the offset had wrapped in EncryptString's modulo 255, so 255 is
        // added back: offset 250 and c = 5 give 10.
        result += QChar(c > offset ? c - offset : c - offset + 255);
        offset = b;
        pos += 2;
    } while (pos < enciphered.size());
    plain = result;
    return true;
}

bool EncryptString(const QString& plain, const QString& key, QString& enciphered, int startOffset) {
    if (key.isEmpty())
        return false;
    // Key codes above 0xFF are refused so that each XOR result still fits in one pair of
    // hexadecimal digits.
    for (QChar k : key)
        if (k.unicode() > 0xFF)
            return false;
    auto pair = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 16, QChar('0')).toUpper();
    };
    int offset = startOffset >= 0 && startOffset <= 0xFF ? startOffset
                                                         : QRandomGenerator::global()->bounded(256);
    // An empty text gives an empty result with no offset pair, which DecryptString would refuse as
    // too short.
    QString result = plain.isEmpty() ? QString() : pair(offset);
    int keyPos = 0;
    for (QChar ch : plain) {
        // Only the codes 1 to 254 come back unchanged through DecryptString.
        if (ch.unicode() < 1 || ch.unicode() > 0xFE)
            return false;
        keyPos = keyPos < key.size() ? keyPos + 1 : 1;
        // Worked step: offset 16, 'A' (65) and key code 3 give (65 + 16) % 255 = 81, and 81 XOR 3
        // = 82, written "52"; decrypting 82 XOR 3 = 81, minus 16, gives 65 back.
        const int b = ((ch.unicode() + offset) % 255) ^ key.at(keyPos - 1).unicode();
        result += pair(b);
        offset = b;
    }
    enciphered = result;
    return true;
}

struct DbTransaction::Impl {
    std::unique_ptr<DbConnection> conn = DbEngine::open(kAccess);
    bool begun = false;
    bool done = false;
    QString error;
    DbErrorKind errorKind = DbErrorKind::Other;

    // Keeps the failing step's error text and kind for lastError, errorKind and failureText.
    void noteFailure() {
        error = conn->lastError();
        errorKind = conn->lastErrorKind();
    }
};

// The write lock is taken at the start (on the local file BEGIN IMMEDIATE): SQLite waits its
// busy timeout for a lock it takes here, but a transaction that began deferred and read first
// cannot wait for the upgrade to writing and fails at once while another program writes. Taking
// the lock first also keeps what the transaction read (a free receipt number) true until it
// commits.
DbTransaction::DbTransaction() : d(std::make_unique<Impl>()) {
    // An unopened connection or a failed begin leaves the transaction closed from the start, so
    // every later exec, query and commit fails at once.
    d->begun = d->conn->isOpen() && d->conn->beginWrite();
    if (!d->begun)
        d->noteFailure();
}

DbTransaction::~DbTransaction() {
    // A commit that failed leaves done false, so that transaction is rolled back here too.
    if (d->begun && !d->done)
        d->conn->rollback();
}

bool DbTransaction::isOpen() const { return d->begun && !d->done; }

int DbTransaction::exec(const QString& sql, const QVariantList& binds) {
    if (!isOpen())
        return -1;
    const int changed = d->conn->exec(sql, binds);
    if (changed < 0)
        d->noteFailure();
    return changed;
}

bool DbTransaction::query(AdoQuery& result, const QString& sql, const QVariantList& binds) {
    // Closed first, so a closed transaction leaves `result` closed instead of holding an earlier
    // result.
    result.close();
    if (!isOpen())
        return false;
    if (d->conn->select(result, sql, binds))
        return true;
    d->noteFailure();
    return false;
}

bool DbTransaction::commit() {
    if (!isOpen())
        return false;
    d->done = d->conn->commit();
    if (!d->done)
        d->noteFailure();
    return d->done;
}

QString DbTransaction::lastError() const { return d->error; }

DbErrorKind DbTransaction::errorKind() const { return d->errorKind; }

QString DbTransaction::failureText(const QString& lead, const QString& outcome) const {
    // Busy puts kBusyText directly before the outcome with no comma; any other error joins lead
    // and outcome with a full-width comma.
    if (d->errorKind == DbErrorKind::Busy)
        return kBusyText + outcome;
    return lead + QStringLiteral("，") + outcome;
}
