#include "storage/ADOHelper.h"

#include "storage/AppError.h"
#include "storage/AppPaths.h"
#include "storage/Dialogs.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <sqlite3.h>

namespace {

const QString kFixedDecryptKey = QStringLiteral("LanShanEdu@V3");

// LCase folds A-Z only, like the statements expect.
void lcaseFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int size = sqlite3_value_bytes(argv[0]);
    std::string lowered(text, size);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    sqlite3_result_text(ctx, lowered.data(), int(lowered.size()), SQLITE_TRANSIENT);
}

sqlite3* sqliteHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.data());
}

void registerFunctions(QSqlDatabase& db) {
    if (sqlite3* h = sqliteHandle(db))
        sqlite3_create_function_v2(h, "LCase", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   lcaseFunction, nullptr, nullptr, nullptr);
}

QString connStringPart(const QString& connString, const QString& name) {
    for (const QString& part : connString.split(';')) {
        const int eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return QString();
}

// An open SQLite connection with a name of its own, removed when it goes away.
class Connection {
public:
    explicit Connection(const QString& connString, int timeoutSeconds = 3) {
        static QAtomicInteger<quint64> counter;
        name_ = QStringLiteral("receiptdesk-%1").arg(counter.fetchAndAddRelaxed(1));
        if (connStringPart(connString, QStringLiteral("Provider")) != QLatin1String("QSQLITE")) {
            error_ = QStringLiteral("不支持的数据库类型");
            return;
        }
        const QString path = connStringPart(connString, QStringLiteral("Data Source"));
        if (!QFileInfo(path).isFile()) {
            error_ = QStringLiteral("数据库文件不存在: %1").arg(path);
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        // mode=rw opens an existing file for writing and never creates one.
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=rw"));
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(timeoutSeconds * 1000));
        if (!db.open()) {
            error_ = db.lastError().text();
            return;
        }
        registerFunctions(db);
        open_ = true;
    }
    ~Connection() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool isOpen() const { return open_; }
    QString error() const { return error_; }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
    QString error_;
    bool open_ = false;
};

// A select is read straight through SQLite's own interface: every value of a large result
// costs far less than through the generic SQL layer. The text runs as it stands (no parameter
// markers are looked for unless values are bound), and one statement only.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : db_(db) {
        const QByteArray utf8 = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt_, &tail) !=
            SQLITE_OK) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db));
            return;
        }
        if (!stmt_) {
            error_ = QStringLiteral("语句为空");
            return;
        }
        if (tail && !QByteArray(tail).trimmed().isEmpty())
            error_ = QStringLiteral("Unable to execute multiple statements at a time");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    bool bind(const QVariantList& values) {
        for (int i = 0; i < values.size() && ok(); ++i)
            if (bindOne(i + 1, values[i]) != SQLITE_OK)
                error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        return ok();
    }

    bool readAll(AdoQuery& result) {
        const int columnCount = sqlite3_column_count(stmt_);
        if (columnCount == 0) {
            error_ = QStringLiteral("语句没有返回数据集");
            return false;
        }
        QStringList columns;
        for (int i = 0; i < columnCount; ++i)
            columns << QString::fromUtf8(sqlite3_column_name(stmt_, i));
        QVector<QVector<QVariant>> rows;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
            QVector<QVariant> row(columnCount);
            for (int i = 0; i < columnCount; ++i)
                row[i] = columnValue(i);
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            error_ = QString::fromUtf8(sqlite3_errmsg(db_));
            return false;
        }
        result.setResult(std::move(columns), std::move(rows));
        return true;
    }

private:
    int bindOne(int index, const QVariant& value) {
        if (value.isNull())
            return sqlite3_bind_null(stmt_, index);
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            return sqlite3_bind_int64(stmt_, index, value.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(stmt_, index, value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()),
                                     SQLITE_TRANSIENT);
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            return sqlite3_bind_text(stmt_, index, text.constData(), int(text.size()),
                                     SQLITE_TRANSIENT);
        }
        }
    }

    QVariant columnValue(int i) const {
        switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, i));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                sqlite3_column_bytes(stmt_, i)));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, i)),
                                       sqlite3_column_bytes(stmt_, i)));
        default:
            return QVariant();
        }
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    QString error_;
};

bool runSelect(Connection& conn, AdoQuery& result, const QString& sql, const QVariantList& binds,
               QString* error) {
    sqlite3* db = sqliteHandle(conn.db());
    if (!db) {
        *error = QStringLiteral("数据库连接不可用");
        return false;
    }
    Statement statement(db, sql);
    if (statement.ok() && statement.bind(binds) && statement.readAll(result))
        return true;
    *error = statement.error();
    return false;
}

int runExec(Connection& conn, const QString& sql, const QVariantList& binds, QString* error) {
    QSqlQuery q(conn.db());
    bool ok = false;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : binds)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok) {
        *error = q.lastError().text();
        return -1;
    }
    return q.numRowsAffected();
}

} // namespace

QString ErrorReportText(const QString& helper, const QString& className, const QString& message) {
    return QStringLiteral("函数名：") + helper + QStringLiteral("\r异常类名：") + className +
           QStringLiteral("\r") + QStringLiteral("异常信息：") + message;
}

void ShowErrorReport(const QString& helper, const QString& className, const QString& message) {
    ShowPlainBox(ErrorReportText(helper, className, message));
}

QString DecryptKey() {
    return ReadIniString(QStringLiteral("Database"), QStringLiteral("DecryptKey"),
                         kFixedDecryptKey, kConfigIni);
}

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
    if (section == QLatin1String("sybase_odbc"))
        return QStringLiteral("prodiver={Sybase ASE ODBC Driver};dsn=") + dataSource +
               QStringLiteral(";uid=") + userId + QStringLiteral(";pwd=") + password;
    return QString();
}

bool OpenConnection(int timeoutSeconds, const QString& kind) {
    Connection conn(GetConnString(kind), timeoutSeconds);
    return conn.isOpen();
}

void GetQuery(AdoQuery& query, const QString& sql, const QVariantList& binds, const QString& kind) {
    query.close();
    // The probe: the local database must open; when it cannot, nothing is shown.
    Connection probe(GetConnString(kAccess));
    if (!probe.isOpen())
        return;
    QString error;
    if (kind == kAccess) {
        if (!runSelect(probe, query, sql, binds, &error))
            ShowErrorReport(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), error);
        return;
    }
    Connection conn(GetConnString(kind));
    if (!conn.isOpen())
        error = conn.error();
    else if (runSelect(conn, query, sql, binds, &error))
        return;
    ShowErrorReport(QStringLiteral("GetQuery"), QStringLiteral("QSqlError"), error);
}

void GetQuery(AdoQuery& query, const QString& sql, const QString& kind) {
    GetQuery(query, sql, QVariantList(), kind);
}

bool ExecSql(const QString& sql, const QVariantList& binds, const QString& kind) {
    Connection probe(GetConnString(kAccess));
    if (!probe.isOpen())
        return false;
    QString error;
    int changed = -1;
    if (kind == kAccess) {
        changed = runExec(probe, sql, binds, &error);
    } else {
        Connection conn(GetConnString(kind));
        changed = conn.isOpen() ? runExec(conn, sql, binds, &error) : -1;
        if (!conn.isOpen())
            error = conn.error();
    }
    if (changed < 0) {
        ShowErrorReport(QStringLiteral("ExecSql"), QStringLiteral("QSqlError"), error);
        return false;
    }
    return changed > 0;
}

bool ExecSql(const QString& sql, const QString& kind) { return ExecSql(sql, QVariantList(), kind); }
bool InsertSql(const QString& sql, const QString& kind) { return ExecSql(sql, kind); }
bool UpdateSql(const QString& sql, const QString& kind) { return ExecSql(sql, kind); }
bool DeleteSql(const QString& sql, const QString& kind) { return ExecSql(sql, kind); }

bool Exists(const QString& table, const QString& column, const QString& value, bool ignoreCase) {
    if (!OpenConnection(3, kAccess))
        return false;
    if (!IsStorableText(value))
        return false; // no row can hold it, and bound it would be altered or cut short
    QStringList lines;
    lines << QStringLiteral(" select ") + column << QStringLiteral(" from ") + table;
    if (ignoreCase)
        lines << QStringLiteral(" where LCase(") + column + QStringLiteral(") = ?");
    else
        lines << QStringLiteral(" where ") + column + QStringLiteral(" = ?");
    const QString wanted = ignoreCase ? SqlDialect::lowerAscii(value) : value;
    AdoQuery query;
    GetQuery(query, JoinSqlLines(lines), QVariantList{wanted}, kAccess);
    return query.isOpen() && query.RecordCount() > 0;
}

std::optional<QStringList> GetFirstColumnList(const QString& sql, const QString& kind) {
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
    return (!text.isEmpty() && !items.isEmpty()) ? 0 : -1;
}

bool DecryptString(const QString& enciphered, const QString& key, QString& plain) {
    auto fail = [](const QString& message) {
        ShowErrorReport(QStringLiteral("DecryptString"), QStringLiteral("AppError"), message);
        return false;
    };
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
        keyPos = keyPos < key.size() ? keyPos + 1 : 1;
        const int c = b ^ key.at(keyPos - 1).unicode();
        result += QChar(c > offset ? c - offset : c - offset + 255);
        offset = b;
        pos += 2;
    } while (pos < enciphered.size());
    plain = result;
    return true;
}

namespace {
// Runs one statement that returns no rows (BEGIN, COMMIT, ROLLBACK) on the connection.
bool runStatement(Connection& conn, const QString& sql, QString* error) {
    QSqlQuery q(conn.db());
    if (q.exec(sql))
        return true;
    *error = q.lastError().text();
    return false;
}
} // namespace

struct DbTransaction::Impl {
    Connection conn{GetConnString(kAccess)};
    bool begun = false;
    bool done = false;
    QString error;
};

// The write lock is taken at the start (BEGIN IMMEDIATE): SQLite waits its busy timeout for a
// lock it takes here, but a transaction that began deferred and read first cannot wait for the
// upgrade to writing and fails at once while another program writes. Taking the lock first also
// keeps what the transaction read (a free receipt number) true until it commits.
DbTransaction::DbTransaction() : d(std::make_unique<Impl>()) {
    if (!d->conn.isOpen()) {
        d->error = d->conn.error();
        return;
    }
    d->begun = runStatement(d->conn, QStringLiteral("BEGIN IMMEDIATE"), &d->error);
}

DbTransaction::~DbTransaction() {
    QString ignored;
    if (d->begun && !d->done)
        runStatement(d->conn, QStringLiteral("ROLLBACK"), &ignored);
}

bool DbTransaction::isOpen() const { return d->begun && !d->done; }

int DbTransaction::exec(const QString& sql, const QVariantList& binds) {
    if (!isOpen())
        return -1;
    return runExec(d->conn, sql, binds, &d->error);
}

bool DbTransaction::query(AdoQuery& result, const QString& sql, const QVariantList& binds) {
    result.close();
    if (!isOpen())
        return false;
    return runSelect(d->conn, result, sql, binds, &d->error);
}

bool DbTransaction::commit() {
    if (!isOpen())
        return false;
    d->done = runStatement(d->conn, QStringLiteral("COMMIT"), &d->error);
    return d->done;
}

QString DbTransaction::lastError() const { return d->error; }
