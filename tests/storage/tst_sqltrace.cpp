// The statement trace: with RECEIPTDESK_SQL_TRACE set, every select and write lands in the file
// with its values written in, as SQL the engine itself runs again.
#include "TestSupport.h"
#include "storage/ADOHelper.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QStringList linesContaining(const QString& path, const QString& part) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList found;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (line.contains(part))
            found << line;
    return found;
}

int schoolsNamed(const QString& name) {
    AdoQuery q;
    GetQuery(q, "select count(*) from tb_School where Name = ?", QVariantList{name});
    return q.value(0, 0).toInt();
}
} // namespace

class TestSqlTrace : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString tracePath_;

private slots:
    // The environment is read once, at the first statement: set it before any.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        tracePath_ = dir_.filePath("trace.sql");
        qputenv("RECEIPTDESK_SQL_TRACE", QFile::encodeName(tracePath_));
        SKIP_WITHOUT_TEST_SERVER();
    }

    // A write and a select appear with their values (a quote doubled, a number, a NULL); each
    // line runs again as it stands and does what the original did.
    void recordsStatementsWithTheirValues() {
        TestAppFolder app;
        const QString name = QStringLiteral("O'Neil 第一中学");
        QVERIFY(ExecSql("insert into tb_School(Name) values(?)", QVariantList{name}));
        AdoQuery q;
        GetQuery(q, "select Name, ? as Extra, ? as Missing from tb_School where Name = ?",
                 QVariantList{42, QVariant(), name});
        QCOMPARE(q.RecordCount(), 1);

        const QStringList writes = linesContaining(tracePath_, "insert into tb_School");
        QCOMPARE(writes.size(), 1);
        QVERIFY2(writes[0].endsWith("values('O''Neil 第一中学');"), qPrintable(writes[0]));
        const QStringList selects = linesContaining(tracePath_, "as Extra");
        QCOMPARE(selects.size(), 1);
        QVERIFY2(selects[0].contains("NULL as Missing") &&
                     selects[0].contains("where Name = 'O''Neil 第一中学';"),
                 qPrintable(selects[0]));
        QVERIFY2(selects[0].contains("42 as Extra") || selects[0].contains("'42' as Extra"),
                 qPrintable(selects[0]));

        QVERIFY(ExecSql(writes[0]));
        QCOMPARE(schoolsNamed(name), 2);
        AdoQuery replayed;
        GetQuery(replayed, selects[0]);
        QCOMPARE(replayed.RecordCount(), 2);
        QCOMPARE(replayed.value(0, 0).toString(), name);
    }

    // A connection's settings are no statement: the server password never reaches the file.
    void neverRecordsTheConnectionPassword() {
        TestAppFolder app;
        QVERIFY(ExecSql("insert into tb_School(Name) values(?)", QVariantList{"第二中学"}));
        QFile file(tracePath_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray trace = file.readAll();
        QVERIFY(trace.contains("第二中学"));
        if (app.serverDatabase() && !app.serverDatabase()->password().isEmpty())
            QVERIFY(!trace.contains(app.serverDatabase()->password().toUtf8()));
        QVERIFY(!trace.contains("password="));
    }
};

QTEST_GUILESS_MAIN(TestSqlTrace)
#include "tst_sqltrace.moc"
