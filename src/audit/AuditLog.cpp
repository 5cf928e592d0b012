#include "app/AuditLog.h"

#include "app/Session.h"
#include "receipts/Money.h"
#include "receipts/ReceiptStore.h"
#include "stats/StatTableModel.h"
#include "storage/ADOHelper.h"
#include "storage/Clock.h"
#include "storage/DbEngine.h" // DbRow
#include "storage/SqlDialect.h"

#include <QSysInfo>

namespace AuditLog {

namespace {
const QString kInsert =
    QStringLiteral(" insert into tb_AuditLog (LogTime, UserName, Desk, Action, Target, Detail) "
                   " values (?, ?, ?, ?, ?, ?)");

QVariantList rowValues(const QString& action, const QString& target, const QString& detail,
                       const QString& userName) {
    return {SqlDialect::dateTimeText(Clock::now()), userName, Desk(), action, target, detail};
}

QString figureOrEmpty(const QVariant& value) {
    return value.isNull() ? QString() : FigureTextOf(value.toDouble());
}

QString lineText(const AdoQuery& lines) {
    return QStringList{lines.AsString(QStringLiteral("Product")),
                       lines.AsString(QStringLiteral("ProUnit")),
                       figureOrEmpty(lines.FieldByName(QStringLiteral("Num"))),
                       figureOrEmpty(lines.FieldByName(QStringLiteral("Price"))),
                       figureOrEmpty(lines.FieldByName(QStringLiteral("SubTotal"))),
                       lines.AsString(QStringLiteral("Remark"))}
        .join(QStringLiteral(" | "));
}

QString lineLabel(int index) {
    return QStringLiteral("第%1行").arg(index + 1);
}

const QString kNone = QStringLiteral("(无)");
} // namespace

QStringList Actions() {
    return {kLogin,    kFailedLogin, kLogout,    kStore,      kChange,          kVoid,
            kUndoVoid, kDelete,      kDeleteAll, kPrint,      kReprint,         kSavePdf,
            kExport,   kBackup,      kRestore,   kUserChange, kMasterDataChange};
}

QString Desk() {
    return QSysInfo::machineHostName();
}

bool Append(DbTransaction& tx, const QString& action, const QString& target,
            const QString& detail) {
    return tx.exec(kInsert, rowValues(action, target, detail, Session::userName())) == 1;
}

bool Append(const QString& action, const QString& target, const QString& detail,
            const QString& userName) {
    return ExecSql(kInsert, rowValues(action, target, detail,
                                      userName.isNull() ? Session::userName() : userName));
}

bool Logged(bool done, const QString& action, const QString& target, const QString& detail) {
    if (done)
        Append(action, target, detail);
    return done;
}

ReceiptSnapshot StoredReceipt(DbTransaction& tx, const QString& receiptNO) {
    ReceiptSnapshot snapshot;
    AdoQuery header;
    if (!tx.query(header, QStringLiteral(" select * from tb_ReceiptMain where ReceiptNO = ? "),
                  {receiptNO}) ||
        header.RecordCount() == 0)
        return snapshot;
    header.First();
    const auto field = [&header](const char* column) {
        return header.AsString(QString::fromLatin1(column));
    };
    snapshot.header = {
        {QStringLiteral("收据编号"), field("ReceiptNO")},
        {QStringLiteral("开单日期"), field("ReceiptDate")},
        {QStringLiteral("学生编号"), field("CardNo")},
        {QStringLiteral("付款方式"), field("PayType")},
        {QStringLiteral("会计"), field("Accountant")},
        {QStringLiteral("复核"), field("Recheck")},
        {QStringLiteral("出纳"), field("Cashier")},
        {QStringLiteral("总金额"), figureOrEmpty(header.FieldByName(QStringLiteral("TotalMoney")))},
        {QStringLiteral("大写金额"), field("TotalMoneyBig")},
        {QStringLiteral("收据备注"), field("Remark")},
    };
    AdoQuery lines;
    if (tx.query(lines,
                 QStringLiteral(" select Product, ProUnit, Num, Price, SubTotal, Remark "
                                " from tb_ReceiptDetail where ReceiptNO = ? order by ID "),
                 {receiptNO}))
        for (lines.First(); !lines.Eof(); lines.Next())
            snapshot.lines << lineText(lines);
    return snapshot;
}

QString Describe(const ReceiptSnapshot& receipt) {
    QStringList text;
    for (const auto& [label, value] : receipt.header)
        text << label + QStringLiteral(": ") + value;
    for (int i = 0; i < receipt.lines.size(); ++i)
        text << lineLabel(i) + QStringLiteral(": ") + receipt.lines[i];
    return text.join(QLatin1Char('\n'));
}

QString Difference(const ReceiptSnapshot& before, const ReceiptSnapshot& after) {
    QStringList text;
    const auto changed = [&text](const QString& label, const QString& was, const QString& is) {
        if (was != is)
            text << QStringLiteral("%1: %2 → %3")
                        .arg(label, was.isEmpty() ? kNone : was, is.isEmpty() ? kNone : is);
    };
    for (int i = 0; i < std::max(before.header.size(), after.header.size()); ++i) {
        const auto& field = i < after.header.size() ? after.header[i] : before.header[i];
        changed(field.first, i < before.header.size() ? before.header[i].second : QString(),
                i < after.header.size() ? after.header[i].second : QString());
    }
    for (int i = 0; i < std::max(before.lines.size(), after.lines.size()); ++i)
        changed(lineLabel(i), before.lines.value(i), after.lines.value(i));
    return text.join(QLatin1Char('\n'));
}

bool AppendDeletion(DbTransaction& tx, const QVector<ReceiptKey>& keys, bool all) {
    if (!all && keys.size() == 1)
        return Append(tx, kDelete, keys.front().receiptNO,
                      Describe(StoredReceipt(tx, keys.front().receiptNO)));
    QStringList numbers;
    for (const ReceiptKey& key : keys)
        numbers << key.receiptNO;
    return Append(tx, all ? kDeleteAll : kDelete, QStringLiteral("%1 张收据").arg(keys.size()),
                  numbers.join(QLatin1Char('\n')));
}

namespace {
const QString kColumns =
    QStringLiteral(" select ID, LogTime, UserName, Desk, Action, Target, Detail ");
const QString kNewestFirst = QStringLiteral(" order by LogTime desc, ID desc ");

// " from tb_AuditLog where ..." for the filter, rows after `after` only when given. The time
// range bounds the index search (on the time, or on the user and the time). After a key its
// time is the only upper bound (it lies within the range): given the range's end as well, the
// local file's planner may start at the end and walk down to the key, a cost that grows with
// every page.
QString fromWhere(const Filter& filter, const std::optional<PageKey>& after, QVariantList& binds) {
    QStringList sql{QStringLiteral(" from tb_AuditLog where LogTime is not null ")};
    if (filter.from.isValid()) {
        sql << QStringLiteral(" and LogTime >= ? ");
        binds << SqlDialect::dateTimeText(filter.from.startOfDay());
    }
    if (after) {
        sql << QStringLiteral(" and LogTime <= ? and (LogTime < ? or ID < ?) ");
        binds << after->logTime << after->logTime << after->id;
    } else if (filter.to.isValid()) {
        sql << QStringLiteral(" and LogTime <= ? ");
        binds << SqlDialect::dateTimeText(QDateTime(filter.to, QTime(23, 59, 59)));
    }
    if (!filter.userName.isEmpty()) {
        sql << QStringLiteral(" and UserName = ? ");
        binds << filter.userName;
    }
    if (!filter.action.isEmpty()) {
        sql << QStringLiteral(" and Action = ? ");
        binds << filter.action;
    }
    if (!filter.receiptNO.trimmed().isEmpty()) {
        sql << QStringLiteral(" and Target") + SqlDialect::likeEscapedParameter();
        binds << SqlDialect::likeContainsPattern(filter.receiptNO.trimmed());
    }
    return JoinSqlLines(sql);
}
} // namespace

Statement PageStatement(const Filter& filter, const std::optional<PageKey>& after, int limit) {
    Statement statement;
    statement.sql = kColumns + fromWhere(filter, after, statement.binds) + kNewestFirst +
                    QStringLiteral(" limit %1 ").arg(limit);
    return statement;
}

Statement CountStatement(const Filter& filter) {
    Statement statement;
    statement.sql =
        QStringLiteral(" select count(*) ") + fromWhere(filter, std::nullopt, statement.binds);
    return statement;
}

Statement UserNamesStatement() {
    // The distinct names walked through ix_AuditLog_UserName, each the next one after the last
    // (a whole-table distinct would read every row of the log).
    return {QStringLiteral(
                " with recursive names(UserName) as ( "
                "   select (select UserName from tb_AuditLog where UserName > '' "
                "           order by UserName limit 1) "
                "   union all "
                "   select (select a.UserName from tb_AuditLog a where a.UserName > n.UserName "
                "           order by a.UserName limit 1) "
                "   from names n where n.UserName is not null) "
                " select UserName from names where UserName is not null "),
            {}};
}

bool ReadPage(const Filter& filter, const std::optional<PageKey>& after, int limit,
              QVector<Entry>& rows) {
    const Statement statement = PageStatement(filter, after, limit);
    QVector<Entry> page;
    page.reserve(limit);
    const bool read = SelectEach(statement.sql, statement.binds, [&page](const DbRow& row) {
        page.append(Entry{row.value(0).toLongLong(), row.text(1), row.text(2), row.text(3),
                          row.text(4), row.text(5), row.text(6)});
    });
    if (read)
        rows += page;
    return read;
}

qint64 Count(const Filter& filter) {
    const Statement statement = CountStatement(filter);
    AdoQuery result;
    GetQuery(result, statement.sql, statement.binds);
    return result.isOpen() && result.RecordCount() == 1 ? result.value(0, 0).toLongLong() : -1;
}

bool Query(const Filter& filter, AdoQuery& result) {
    QVariantList binds;
    GetQuery(result, kColumns + fromWhere(filter, std::nullopt, binds) + kNewestFirst, binds);
    return result.isOpen();
}

QVector<StatColumn> TableColumns() {
    static const QStringList fields{QStringLiteral("ID"),       QStringLiteral("LogTime"),
                                    QStringLiteral("UserName"), QStringLiteral("Desk"),
                                    QStringLiteral("Action"),   QStringLiteral("Target"),
                                    QStringLiteral("Detail")};
    QVector<StatColumn> columns;
    const QStringList captions = ColumnCaptions();
    for (int c = 0; c < fields.size(); ++c)
        columns << StatColumn{captions[c], 100, StatCellKind::Text, fields[c]};
    return columns;
}

bool ReadAll(const Filter& filter, StatTableModel& table) {
    QVariantList binds;
    return table.load(kColumns + fromWhere(filter, std::nullopt, binds) + kNewestFirst, binds);
}

QStringList ColumnCaptions() {
    return {QStringLiteral("序号"),   QStringLiteral("时间"), QStringLiteral("用户"),
            QStringLiteral("操作台"), QStringLiteral("操作"), QStringLiteral("对象"),
            QStringLiteral("内容")};
}

QStringList LoggedUserNames() {
    return GetFirstColumnList(UserNamesStatement().sql).value_or(QStringList());
}

} // namespace AuditLog
