#include "storage/PgEngine.h"
#include "storage/ServerMessages.h"
#include "storage/SqlDialect.h"
#include "storage/SqlTrace.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QSysInfo>
#include <QVector>
#include <atomic>
#include <charconv>
#include <libpq-fe.h>
#include <vector>

namespace {

// Type OIDs of the built-in types whose values are read as numbers or bytes.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;

constexpr int kMaxIdleConnections = 4;
// The advisory lock every write transaction holds ("RCPT").
constexpr qint64 kWriteLockKey = 0x52435054;
// A server that did not answer within the connect timeout is not asked again for a while:
// the desk stays usable instead of waiting on every statement.
constexpr int kSlowFailureSeconds = 15;
constexpr qint64 kSlowAttemptMs = 1000;

// Every session of the program gets these, so a desk that stops inside a transaction (a box
// left open, a frozen or switched-off PC, a cable pulled) holds the others only briefly: a
// statement waits at most kLockTimeout for a lock, the server ends a session idle inside a
// transaction after kIdleInTransactionTimeout (its locks go with it), and keepalives on both
// ends of the TCP link find a vanished peer within about a minute and a half.
const char* const kSessionOptions = "-c lock_timeout=5s -c idle_in_transaction_session_timeout=30s "
                                    "-c tcp_keepalives_idle=60 -c tcp_keepalives_interval=10 "
                                    "-c tcp_keepalives_count=3";
const char* const kKeepalivesIdle = "60";
const char* const kKeepalivesInterval = "10";
const char* const kKeepalivesCount = "3";

// `?` markers become $1..$n (or, for a trace, the given literals) and [name] becomes "name"
// (lower case, as the schema's names are folded); text in quotes and comments is copied as it
// stands.
QString pgStatementText(const QString& sql, const QStringList* literals = nullptr) {
    QString out;
    out.reserve(sql.size() + 16);
    int marker = 0;
    const int size = sql.size();
    auto copyThrough = [&](int& i, QStringView end) {
        const int found = sql.indexOf(end, i);
        const int stop = found < 0 ? size : found + int(end.size());
        out += QStringView(sql).mid(i, stop - i);
        i = stop;
    };
    for (int i = 0; i < size;) {
        const QChar c = sql[i];
        const QChar next = i + 1 < size ? sql[i + 1] : QChar();
        if (c == u'\'' || c == u'"') {
            out += c;
            ++i;
            copyThrough(i, c == u'\'' ? u"'" : u"\""); // a doubled quote reopens at once
        } else if (c == u'-' && next == u'-') {
            copyThrough(i, u"\n");
        } else if (c == u'/' && next == u'*') {
            copyThrough(i, u"*/");
        } else if (c == u'?') {
            ++marker;
            out += literals ? literals->value(marker - 1, QStringLiteral("NULL"))
                            : u'$' + QString::number(marker);
            ++i;
        } else if (c == u'[' && sql.indexOf(u']', i) > i + 1) {
            const int close = sql.indexOf(u']', i);
            QString name = sql.mid(i + 1, close - i - 1);
            for (QChar& n : name)
                if (n >= u'A' && n <= u'Z')
                    n = QChar(n.unicode() + ('a' - 'A'));
            out += u'"' + name + u'"';
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

class PgDialect final : public DbDialect {
public:
    QString statementText(const QString& sql) const override { return pgStatementText(sql); }
    QString dateTimeTextOf(const QString& column) const override {
        return QStringLiteral("to_char(cast(") + column +
               QStringLiteral(" as timestamp), 'YYYY-MM-DD HH24:MI:SS')");
    }
    QString lastInsertIdSql() const override { return QStringLiteral("select lastval()"); }
    // Served by the expression indexes on LCase(column) in byte order (collation "C").
    QString foldedKeyOf(const QString& column) const override {
        return QStringLiteral("(LCase(cast(") + column +
               QStringLiteral(" as text)) collate \"C\")");
    }
    QString binaryTextOf(const QString& expression) const override {
        return QStringLiteral("(cast(") + expression + QStringLiteral(" as text) collate \"C\")");
    }
    bool longReadsHoldWriters() const override { return false; }
};

const PgDialect kDialect;

enum class Conversion { Text, Integer, Real, Numeric, Boolean, Bytes };

Conversion conversionOf(Oid type) {
    switch (type) {
    case kInt8Oid:
    case kInt2Oid:
    case kInt4Oid:
    case kOidOid:
        return Conversion::Integer;
    case kFloat4Oid:
    case kFloat8Oid:
        return Conversion::Real;
    case kNumericOid:
        return Conversion::Numeric;
    case kBoolOid:
        return Conversion::Boolean;
    case kByteaOid:
        return Conversion::Bytes;
    default:
        return Conversion::Text;
    }
}

QVariant realValue(const char* text, int size) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text, text + size, value);
    if (ec != std::errc() || end != text + size)
        return QVariant(QString::fromUtf8(text, size));
    return QVariant(value);
}

QVariant integerValue(const char* text, int size) {
    qlonglong value = 0;
    const auto [end, ec] = std::from_chars(text, text + size, value);
    if (ec != std::errc() || end != text + size)
        return realValue(text, size); // a numeric beyond 64 bits, or with a fraction
    return QVariant(value);
}

QVariant valueOf(Conversion conversion, const char* text, int size) {
    switch (conversion) {
    case Conversion::Integer:
    case Conversion::Numeric:
        return integerValue(text, size);
    case Conversion::Real:
        return realValue(text, size);
    case Conversion::Boolean:
        return QVariant(qlonglong(size > 0 && text[0] == 't' ? 1 : 0));
    case Conversion::Bytes: {
        size_t length = 0;
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray result(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return QVariant(result);
    }
    case Conversion::Text:
        break;
    }
    return QVariant(QString::fromUtf8(text, size));
}

// Bound values travel as text of unknown type, so the server reads each as the type its place
// needs (a case-insensitive column compares case-insensitively); bytes travel as bytea.
class Params {
public:
    explicit Params(const QVariantList& binds) {
        const int n = binds.size();
        data_.resize(n);
        types_.fill(0, n);
        lengths_.fill(0, n);
        formats_.fill(0, n);
        values_.fill(nullptr, n);
        for (int i = 0; i < n; ++i) {
            const QVariant& v = binds[i];
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::Bool:
                data_[i] = v.toBool() ? "1" : "0";
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
                data_[i] = QByteArray::number(v.toLongLong());
                break;
            case QMetaType::Double:
                data_[i] = QByteArray::number(v.toDouble(), 'g', 17);
                break;
            case QMetaType::QByteArray:
                data_[i] = v.toByteArray();
                types_[i] = kByteaOid;
                formats_[i] = 1;
                break;
            default:
                data_[i] = v.toString().toUtf8();
                // The server's text cannot hold NUL; sent as text, the value would end there.
                if (data_[i].contains('\0'))
                    error_ = QStringLiteral("第 %1 个值含有空字符（NUL），服务器无法保存或比较")
                                 .arg(i + 1);
                break;
            }
            values_[i] = data_[i].constData();
            lengths_[i] = int(data_[i].size());
        }
    }
    QString error() const { return error_; }
    int count() const { return int(values_.size()); }
    // The value as a literal of the same unknown type the server reads the bound value as.
    QString literal(int i) const {
        if (!values_[i])
            return QStringLiteral("NULL");
        if (types_[i] == kByteaOid)
            return QStringLiteral("'\\x") + QString::fromLatin1(data_[i].toHex()) +
                   QStringLiteral("'::bytea");
        return SqlDialect::quote(QString::fromUtf8(data_[i]));
    }
    const Oid* types() const { return types_.constData(); }
    const char* const* values() const { return values_.constData(); }
    const int* lengths() const { return lengths_.constData(); }
    const int* formats() const { return formats_.constData(); }

private:
    QVector<QByteArray> data_;
    QVector<Oid> types_;
    QVector<const char*> values_;
    QVector<int> lengths_;
    QVector<int> formats_;
    QString error_;
};

// The server's code for a session ended on an administrator's command: pg_terminate_backend
// (a restore taking the database for itself) or the server shutting down.
constexpr char kAdminShutdown[] = "57P01";

bool endedByAdministrator(const PGresult* res) {
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    return state && qstrcmp(state, kAdminShutdown) == 0;
}

// One session of this program on the server: the libpq connection, the generation of
// administrator endings it was opened in (SessionEndWatch), and whether the server said it
// ended the session. The server says so before it closes the socket; a session that sits idle
// hears it as a notice when its input is next read.
struct Session {
    explicit Session(PGconn* c, quint64 g) : conn(c), generation(g) {}
    ~Session() { PQfinish(conn); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    PGconn* conn;
    const quint64 generation;
    std::atomic<bool> ended{false};
};
using SessionPtr = std::unique_ptr<Session>;

void noteServerNotice(void* session, const PGresult* res) {
    if (endedByAdministrator(res))
        static_cast<Session*>(session)->ended = true;
}

// Tells the registered handler, once for all the sessions one administrator's action ended,
// that the server ended this program's sessions. Sessions opened before the last report belong
// to it: finding more of them ended tells nothing new.
class SessionEndWatch {
public:
    static SessionEndWatch& instance() {
        static SessionEndWatch watch;
        return watch;
    }
    quint64 generation() const { return generation_.load(); }

    void sessionEnded(quint64 sessionGeneration) {
        quint64 expected = sessionGeneration;
        if (!generation_.compare_exchange_strong(expected, sessionGeneration + 1))
            return;
        QMutexLocker lock(&mutex_);
        if (!context_ || !handler_)
            return;
        // Queued: the handler runs from the event loop of the context's thread, never inside
        // the statement or the transaction that found the ending.
        QMetaObject::invokeMethod(context_.data(), handler_, Qt::QueuedConnection);
    }

    void setHandler(QObject* context, std::function<void()> handler) {
        QMutexLocker lock(&mutex_);
        context_ = context;
        handler_ = std::move(handler);
    }

private:
    std::atomic<quint64> generation_{0};
    QMutex mutex_;
    QPointer<QObject> context_;
    std::function<void()> handler_;
};

bool reusable(const Session& session) {
    return !session.ended && PQstatus(session.conn) == CONNECTION_OK &&
           PQtransactionStatus(session.conn) == PQTRANS_IDLE;
}

// Idle connections of the most recent connection string, ready for the next call.
class ConnectionPool {
public:
    static ConnectionPool& instance() {
        static ConnectionPool pool;
        return pool;
    }
    ~ConnectionPool() { clear(); }

    SessionPtr take(const QByteArray& connInfo) {
        std::vector<quint64> endedGenerations;
        SessionPtr found;
        {
            QMutexLocker lock(&mutex_);
            if (connInfo != connInfo_) {
                clearLocked();
                connInfo_ = connInfo;
            }
            while (!idle_.empty() && !found) {
                SessionPtr session = std::move(idle_.back());
                idle_.pop_back();
                if (stillUsable(*session, endedGenerations))
                    found = std::move(session);
            }
        }
        tellEnded(endedGenerations);
        return found;
    }

    void give(const QByteArray& connInfo, SessionPtr session) {
        if (!reusable(*session))
            return;
        QMutexLocker lock(&mutex_);
        if (connInfo == connInfo_ && int(idle_.size()) < kMaxIdleConnections)
            idle_.push_back(std::move(session));
    }

    // Reads what the server sent to the idle sessions: those it ended are dropped, and an
    // ending by an administrator is told.
    void checkIdle() {
        std::vector<quint64> endedGenerations;
        {
            QMutexLocker lock(&mutex_);
            std::vector<SessionPtr> kept;
            for (SessionPtr& session : idle_)
                if (stillUsable(*session, endedGenerations))
                    kept.push_back(std::move(session));
            idle_ = std::move(kept);
        }
        tellEnded(endedGenerations);
    }

    QString recentSlowFailure(const QByteArray& connInfo) {
        QMutexLocker lock(&mutex_);
        if (connInfo == slowConnInfo_ && !slowUntil_.hasExpired())
            return slowError_;
        return QString();
    }

    void noteSlowFailure(const QByteArray& connInfo, const QString& error) {
        QMutexLocker lock(&mutex_);
        slowConnInfo_ = connInfo;
        slowError_ = error;
        slowUntil_.setRemainingTime(kSlowFailureSeconds * 1000);
    }

    void clear() {
        QMutexLocker lock(&mutex_);
        clearLocked();
        slowConnInfo_.clear();
    }

private:
    // A server that ended the session (a restart, a dropped database, an administrator) has
    // said so on the socket: reading what is there marks the connection broken.
    static bool stillUsable(Session& session, std::vector<quint64>& endedGenerations) {
        // PQisBusy parses what was read: the server's last words reach the notice receiver.
        const bool read = PQconsumeInput(session.conn) && !PQisBusy(session.conn);
        if (session.ended)
            endedGenerations.push_back(session.generation);
        return read && reusable(session);
    }

    static void tellEnded(const std::vector<quint64>& endedGenerations) {
        for (const quint64 generation : endedGenerations)
            SessionEndWatch::instance().sessionEnded(generation);
    }

    void clearLocked() { idle_.clear(); }

    QMutex mutex_;
    QByteArray connInfo_;
    std::vector<SessionPtr> idle_;
    QByteArray slowConnInfo_;
    QString slowError_;
    QDeadlineTimer slowUntil_;
};

// A message of the client library, put in Chinese words for the user (ServerMessages.h).
QString serverMessage(const char* message) {
    return ServerMessageInChinese(QString::fromUtf8(message));
}

DbErrorKind errorKindOf(const PGresult* res, PGconn* conn) {
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return DbErrorKind::Unavailable;
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray code(state ? state : "");
    if (code == "55P03" || code == "40P01" || code == "40001") // lock timeout, deadlock, conflict
        return DbErrorKind::Busy;
    if (code == "42501")
        return DbErrorKind::Denied;
    if (code.startsWith("08") || code.startsWith("57P") || code == "25P03")
        return DbErrorKind::Unavailable; // the link broke, or the server ended the session
    return DbErrorKind::Other;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

class PgConnection final : public DbConnection {
public:
    PgConnection(QByteArray connInfo, int timeoutSeconds)
        : connInfo_(std::move(connInfo)), timeoutSeconds_(timeoutSeconds) {
        openSession();
    }
    ~PgConnection() override {
        if (session_)
            ConnectionPool::instance().give(connInfo_, std::move(session_));
    }

    bool isOpen() const override { return conn_ != nullptr; }
    QString lastError() const override { return error_; }
    DbErrorKind lastErrorKind() const override { return conn_ ? errorKind_ : DbErrorKind::Unavailable; }

    bool select(AdoQuery& result, const QString& sql, const QVariantList& binds) override {
        const Result res = runSelect(sql, binds);
        if (!res)
            return false;
        readAll(res.get(), result);
        return true;
    }

    // The server's whole result is held by the client library (as text, far smaller than
    // values); the rows are handed over one at a time from it.
    bool selectEach(const QString& sql, const QVariantList& binds,
                    const DbRowVisitor& visit) override {
        const Result res = runSelect(sql, binds);
        if (!res)
            return false;
        ResultRow row(res.get());
        for (const int rowCount = PQntuples(res.get()); row.row < rowCount; ++row.row)
            visit(row);
        return true;
    }

    int exec(const QString& sql, const QVariantList& binds) override {
        Result res = run(sql, binds);
        if (!res)
            return -1;
        if (qstrncmp(PQcmdStatus(res.get()), "SELECT", 6) == 0)
            return 0;
        return QByteArray(PQcmdTuples(res.get())).toInt();
    }

    // One writer at a time, as on the local file: a second desk's write waits for the first up
    // to the session's lock timeout, so what a write transaction reads stays true until it
    // commits.
    bool beginWrite() override {
        if (tryBeginWrite())
            return true;
        // Nothing is written yet: a session found gone is replaced and the write begins there.
        return !insideTransaction() && reopenedAfterLostSession() && tryBeginWrite();
    }

    bool commit() override {
        inTransaction_ = false; // over, whatever the answer
        Result res = run(QStringLiteral("COMMIT"), {});
        if (!res)
            return false;
        // The server answers a COMMIT of a transaction that failed with a ROLLBACK.
        if (qstrcmp(PQcmdStatus(res.get()), "COMMIT") != 0) {
            error_ = QStringLiteral("事务中的语句失败，事务已回滚");
            errorKind_ = DbErrorKind::Other;
            return false;
        }
        return true;
    }

    bool rollback() override {
        inTransaction_ = false;
        return exec(QStringLiteral("ROLLBACK"), {}) >= 0;
    }

    qint64 lastInsertId() override {
        AdoQuery id;
        if (!select(id, kDialect.lastInsertIdSql(), {}) || id.RecordCount() != 1)
            return 0;
        return id.value(0, 0).toLongLong();
    }

    const DbDialect& dialect() const override { return kDialect; }

private:
    bool tryBeginWrite() {
        if (!conn_)
            return false;
        const QByteArray begin = QByteArrayLiteral("BEGIN; SELECT pg_advisory_xact_lock(") +
                                 QByteArray::number(kWriteLockKey) + ')';
        if (SqlTrace::enabled())
            SqlTrace::record(begin);
        if (endedSinceLastStatement())
            return false;
        Result res(PQexec(conn_, begin.constData()), &PQclear);
        if (PQresultStatus(res.get()) == PGRES_TUPLES_OK) {
            noteTransactionState();
            return true;
        }
        noteFailure(res.get());
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
        noteTransactionState();
        return false;
    }

    // A kept session when there is one, else a new one.
    void openSession() {
        ConnectionPool& pool = ConnectionPool::instance();
        session_ = pool.take(connInfo_);
        conn_ = session_ ? session_->conn : nullptr;
        if (conn_)
            return;
        error_ = pool.recentSlowFailure(connInfo_);
        if (!error_.isEmpty())
            return;
        const QByteArray timeout = QByteArray::number(qMax(timeoutSeconds_, 2));
        const QByteArray application = PgEngine::applicationName().toUtf8();
        // The settings after "dbname" override what the connection string says.
        const char* keywords[] = {"dbname",         "connect_timeout",     "client_encoding",
                                  "application_name", "options",           "keepalives",
                                  "keepalives_idle", "keepalives_interval", "keepalives_count",
                                  nullptr};
        const char* values[] = {connInfo_.constData(),  timeout.constData(), "UTF8",
                                application.constData(), kSessionOptions,     "1",
                                kKeepalivesIdle,        kKeepalivesInterval, kKeepalivesCount,
                                nullptr};
        // The generation is read before connecting: an ending reported meanwhile may be this
        // session's own.
        const quint64 generation = SessionEndWatch::instance().generation();
        QElapsedTimer attempt;
        attempt.start();
        PGconn* conn = PQconnectdbParams(keywords, values, 1);
        if (conn && PQstatus(conn) == CONNECTION_OK) {
            session_ = std::make_unique<Session>(conn, generation);
            conn_ = conn;
            PQsetNoticeReceiver(conn_, noteServerNotice, session_.get());
            return;
        }
        error_ = conn ? serverMessage(PQerrorMessage(conn)) : QStringLiteral("out of memory");
        PQfinish(conn);
        if (attempt.elapsed() >= kSlowAttemptMs)
            pool.noteSlowFailure(connInfo_, error_);
    }

    // Whether the caller is inside a transaction on this session, as far as known: a session
    // that broke inside one leaves its caller there until it commits or rolls back.
    bool insideTransaction() const {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK)
            return PQtransactionStatus(conn_) != PQTRANS_IDLE;
        return inTransaction_;
    }

    void noteTransactionState() {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK)
            inTransaction_ = PQtransactionStatus(conn_) != PQTRANS_IDLE;
    }

    // After a statement failed: when the session is gone (the server ended it, the link
    // broke), a new one is opened for a statement that can safely run again.
    bool reopenedAfterLostSession() {
        if (!conn_ || (PQstatus(conn_) == CONNECTION_OK && !session_->ended))
            return false;
        session_.reset();
        conn_ = nullptr;
        error_.clear();
        openSession();
        return conn_ != nullptr;
    }

    // run() for a select: nothing (with the error kept) when it failed or returned no rows. A
    // read outside a transaction whose session was gone is read once more on a new session.
    Result runSelect(const QString& sql, const QVariantList& binds) {
        const bool retryable = !insideTransaction();
        Result res = run(sql, binds);
        if (!res && retryable && reopenedAfterLostSession())
            res = run(sql, binds);
        if (res && PQresultStatus(res.get()) != PGRES_TUPLES_OK) {
            error_ = QStringLiteral("语句没有返回数据集");
            errorKind_ = DbErrorKind::Other;
            return Result(nullptr, &PQclear);
        }
        return res;
    }

    Result run(const QString& sql, const QVariantList& binds) {
        Result none(nullptr, &PQclear);
        if (!conn_) {
            if (error_.isEmpty())
                error_ = QStringLiteral("数据库连接不可用");
            return none;
        }
        const QByteArray text = pgStatementText(sql).toUtf8();
        const Params params(binds);
        if (!params.error().isEmpty()) {
            error_ = params.error();
            errorKind_ = DbErrorKind::Other;
            return none;
        }
        if (SqlTrace::enabled())
            recordStatement(sql, params);
        if (endedSinceLastStatement())
            return none;
        Result res = execNotingEnding(text, params);
        noteTransactionState();
        const ExecStatusType status = PQresultStatus(res.get());
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            return res;
        if (status == PGRES_EMPTY_QUERY) {
            error_ = QStringLiteral("语句为空");
            errorKind_ = DbErrorKind::Other;
        } else {
            noteFailure(res.get());
        }
        return none;
    }

    // PQexecParams, except that every result is looked at: when the server ends the session
    // while a statement is being sent, its reason comes in a result of its own, followed by
    // the lost connection's, and only the last reaches the caller.
    Result execNotingEnding(const QByteArray& text, const Params& params) {
        Result last(nullptr, &PQclear);
        if (!PQsendQueryParams(conn_, text.constData(), params.count(), params.types(),
                               params.values(), params.lengths(), params.formats(), 0))
            return last;
        while (PGresult* res = PQgetResult(conn_)) {
            if (endedByAdministrator(res))
                session_->ended = true;
            last.reset(res);
            const ExecStatusType status = PQresultStatus(res);
            if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH)
                break; // as PQexecParams does
        }
        return last;
    }

    // Reads what the server sent since the last statement (no round trip): a session the
    // server ended has left its last words there, which are lost once a statement is sent.
    bool endedSinceLastStatement() {
        if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_ACTIVE) {
            PQconsumeInput(conn_);
            PQisBusy(conn_);
        }
        if (!session_->ended)
            return false;
        error_ = serverMessage("terminating connection due to administrator command");
        errorKind_ = DbErrorKind::Unavailable;
        SessionEndWatch::instance().sessionEnded(session_->generation);
        return true;
    }

    void noteFailure(const PGresult* res) {
        error_ = serverMessage(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
        errorKind_ = errorKindOf(res, conn_);
        if (endedByAdministrator(res))
            session_->ended = true;
        if (session_->ended)
            SessionEndWatch::instance().sessionEnded(session_->generation);
    }

    static void recordStatement(const QString& sql, const Params& params) {
        QStringList literals;
        for (int i = 0; i < params.count(); ++i)
            literals << params.literal(i);
        SqlTrace::record(pgStatementText(sql, &literals).toUtf8());
    }

    // One row of a result, as select() reads it.
    class ResultRow final : public DbRow {
    public:
        explicit ResultRow(PGresult* res) : res_(res) {
            const int columnCount = PQnfields(res);
            conversions_.resize(columnCount);
            for (int c = 0; c < columnCount; ++c) {
                columns_ << QString::fromUtf8(PQfname(res, c));
                conversions_[c] = conversionOf(PQftype(res, c));
            }
        }
        const QStringList& columns() const override { return columns_; }
        QVariant value(int column) const override {
            if (PQgetisnull(res_, row, column))
                return QVariant();
            return valueOf(conversions_[column], PQgetvalue(res_, row, column),
                           PQgetlength(res_, row, column));
        }
        std::optional<QByteArrayView> utf8Text(int column) const override {
            if (conversions_[column] != Conversion::Text || PQgetisnull(res_, row, column))
                return std::nullopt;
            return QByteArrayView(PQgetvalue(res_, row, column), PQgetlength(res_, row, column));
        }
        int row = 0;

    private:
        PGresult* res_;
        QStringList columns_;
        QVector<Conversion> conversions_;
    };

    static void readAll(PGresult* res, AdoQuery& result) {
        const int rowCount = PQntuples(res);
        ResultRow row(res);
        const int columnCount = int(row.columns().size());
        QVector<QVector<QVariant>> rows;
        rows.reserve(rowCount);
        for (; row.row < rowCount; ++row.row) {
            QVector<QVariant> values(columnCount);
            for (int c = 0; c < columnCount; ++c)
                values[c] = row.value(c);
            rows.push_back(std::move(values));
        }
        result.setResult(row.columns(), std::move(rows));
    }

    QByteArray connInfo_;
    int timeoutSeconds_;
    SessionPtr session_;
    PGconn* conn_ = nullptr; // the session's connection
    bool inTransaction_ = false;
    QString error_;
    DbErrorKind errorKind_ = DbErrorKind::Other;
};

QString quotedConnValue(const QString& value) {
    QString escaped = value;
    escaped.replace(u'\\', QLatin1String("\\\\"));
    escaped.replace(u'\'', QLatin1String("\\'"));
    return u'\'' + escaped + u'\'';
}

} // namespace

namespace PgEngine {

ServerAddress splitDataSource(const QString& dataSource) {
    const QString text = dataSource.trimmed();
    auto isPort = [](const QString& part) {
        bool ok = false;
        part.toUInt(&ok);
        return ok && !part.isEmpty();
    };
    if (text.startsWith(u'[')) {
        const int close = text.indexOf(u']');
        if (close > 0) {
            const QString rest = text.mid(close + 1);
            if (rest.isEmpty() || (rest.startsWith(u':') && isPort(rest.mid(1))))
                return {text.mid(1, close - 1), rest.mid(1)};
        }
        return {text, QString()};
    }
    const int colon = text.lastIndexOf(u':');
    // A bare IPv6 address has several colons and no port.
    const bool onePortColon = colon > 0 && (text.startsWith(u'/') || text.count(u':') == 1);
    if (onePortColon && isPort(text.mid(colon + 1)))
        return {text.left(colon), text.mid(colon + 1)};
    return {text, QString()};
}

QString connInfo(const QString& dataSource, const QString& database, const QString& user,
                 const QString& password, const TlsSettings& tls) {
    const ServerAddress address = splitDataSource(dataSource);
    QStringList parts;
    auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty())
            parts << QLatin1String(key) + u'=' + quotedConnValue(value);
    };
    add("host", address.host);
    add("port", address.port);
    add("dbname", database.trimmed());
    add("user", user.trimmed());
    add("password", password);
    add("sslmode", tls.sslMode.trimmed());
    add("sslrootcert", tls.sslRootCert.trimmed());
    return parts.join(u' ');
}

QString describe(const QString& dataSource, const QString& database) {
    const QString host = dataSource.trimmed();
    return QStringLiteral("服务器：%1，数据库：%2")
        .arg(host.isEmpty() ? QStringLiteral("本机") : host, database.trimmed());
}

std::unique_ptr<DbConnection> open(const QString& connInfo, int timeoutSeconds) {
    if (connInfo.trimmed().isEmpty())
        return DbEngine::refusedConnection(QStringLiteral("数据库服务器的连接设置无效"), kDialect);
    return std::make_unique<PgConnection>(connInfo.toUtf8(), timeoutSeconds);
}

const DbDialect& dialect() {
    return kDialect;
}

void closeIdleConnections() {
    ConnectionPool::instance().clear();
}

QString applicationName() {
    return QStringLiteral("ReceiptDesk@") + QSysInfo::machineHostName();
}

void setSessionEndedHandler(QObject* context, std::function<void()> handler) {
    SessionEndWatch::instance().setHandler(context, std::move(handler));
}

void checkIdleConnections() {
    ConnectionPool::instance().checkIdle();
}

bool writeLockTaken(DbConnection& conn) {
    // Taken and given back within the statement when free.
    AdoQuery free;
    return !conn.select(free, QStringLiteral(" select pg_try_advisory_xact_lock(%1) ")
                                  .arg(kWriteLockKey)) ||
           free.RecordCount() != 1 || free.value(0, 0).toLongLong() == 0;
}

} // namespace PgEngine
