#include "TestSupport.h"
#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/AppPaths.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"
#include "storage/ui/ComboBoxHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// The inverse of DecryptString, to make enciphered settings values.
QString encrypt(const QString& plain, const QString& key, int startOffset) {
    QString out = QStringLiteral("%1").arg(startOffset, 2, 16, QChar('0'));
    int offset = startOffset;
    int keyPos = 0;
    for (QChar ch : plain) {
        int c = (ch.unicode() + offset) % 255;
        keyPos = keyPos < key.size() ? keyPos + 1 : 1;
        c ^= key.at(keyPos - 1).unicode();
        out += QStringLiteral("%1").arg(c, 2, 16, QChar('0')).toUpper();
        offset = c;
    }
    return out;
}
} // namespace

class TestAdoHelper : public QObject {
    Q_OBJECT
private slots:
    void connStringForEachKind() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString access = GetConnString("access");
        QVERIFY(access.contains("Data Source=" + QDir(app.appDir()).filePath("Data/Data.db") + ";"));
        QVERIFY(access.endsWith(';'));
        QCOMPARE(GetConnString("Access"), QString()); // no section "access": not our database
        QCOMPARE(GetConnString("oracle"), QString());

        const QString ini = AppPaths::configFile();
        WriteIniString("mssql", "DataSource", "srv", ini);
        WriteIniString("mssql", "Database", "db", ini);
        WriteIniString("mssql", "UserID", "sa", ini);
        QCOMPARE(GetConnString("MSSQL"),
                 QString("Provider= SQLOLEDB.1; PassWord = ;Persist Security Info = True; User "
                         "ID = sa; Initial Catalog = db; Data Source = srv;"));
        WriteIniString("sybase_oledb", "DataSource", "ds", ini);
        WriteIniString("sybase_oledb", "UserID", "u", ini);
        WriteIniString("sybase_oledb", "Password", encrypt("pw", DecryptKey(), 0x3A), ini);
        QCOMPARE(GetConnString("sybase_oledb"),
                 QString("Provider=Sybase.ASEOLEDBProvider;Data Source=ds;Password=pw;User "
                         "ID=u;Connect Timeout=60;"));
        WriteIniString("sybase_odbc", "DataSource", "dsn1", ini);
        WriteIniString("sybase_odbc", "UserID", "u2", ini);
        QCOMPARE(GetConnString("sybase_odbc"),
                 QString("prodiver={Sybase ASE ODBC Driver};dsn=dsn1;uid=u2;pwd="));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void decryptString() {
        DialogRecorder dialogs;
        const QString key = DecryptKey();
        QCOMPARE(key.size(), 13);
        for (const QString& plain : {QString("a"), QString("secret"), QString("p@ss w0rd~")}) {
            QString out;
            QVERIFY(DecryptString(encrypt(plain, key, 0x5C), key, out));
            QCOMPARE(out, plain);
        }
        QString one = "unchanged";
        QVERIFY(DecryptString(encrypt("Z", key, 0x10).toLower(), key, one));
        QCOMPARE(one.size(), 1);

        QString kept = "unchanged";
        QVERIFY(!DecryptString("12ZZ", key, kept));
        QCOMPARE(kept, QString("unchanged"));
        QVERIFY(dialogs.lastText().startsWith("函数名：DecryptString\r异常类名："));
        QVERIFY(!DecryptString("1", key, kept));
        QCOMPARE(kept, QString("unchanged"));
    }

    void errorReportText() {
        QCOMPARE(ErrorReportText("GetQuery", "QSqlError", "boom"),
                 QString("函数名：GetQuery\r异常类名：QSqlError\r异常信息：boom"));
    }

    void deliveredRowsExist() {
        TestAppFolder app;
        DialogRecorder dialogs;
        AdoQuery q;
        GetQuery(q, " select * from tb_User where UserName='admin' ");
        QCOMPARE(q.RecordCount(), 1);
        q.First();
        QCOMPARE(q.AsString("power"), QString("管理员"));
        QCOMPARE(q.AsString("STATUS"), QString("有效"));
        QVERIFY(q.AsString("PWD").startsWith("pbkdf2-sha256$")); // never the password itself
        GetQuery(q, " select Content from tb_Setting where Item='DirectLogin' ");
        QCOMPARE(q.RecordCount(), 1);
        GetQuery(q, " select * from tb_PrintSetting where id=1 ");
        QCOMPARE(q.RecordCount(), 1);
        q.First();
        QCOMPARE(q.AsString("ReceiptTitle"), QString("收 款 收 据"));
        GetQuery(q, " select * from tb_ReceiptMain ");
        QCOMPARE(q.RecordCount(), 0);
        GetQuery(q, " select * from vb_Student ");
        QCOMPARE(q.FieldNames().first(), QString("aID"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void studentOfADeletedSchoolIsStillListed() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(InsertSql(" insert into tb_School(Name) values('一中') "));
        QVERIFY(InsertSql(" insert into tb_Student(SchoolID,StudentCardNo,StudentName) "
                          " values(1,'S1','张三') "));
        QVERIFY(DeleteSql(" delete from tb_School where ID=1 "));
        AdoQuery q;
        GetQuery(q, " select * from vb_Student ");
        QCOMPARE(q.RecordCount(), 1);
        q.First();
        QCOMPARE(q.AsString("StudentName"), QString("张三"));
        QCOMPARE(q.AsString("SchoolName"), QString());
    }

    void execSqlResults() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QCOMPARE(UpdateSql(" update tb_User set RealName='x' where ID=999 "), false);
        QVERIFY(dialogs.messages.isEmpty()); // no row changed is no error
        QCOMPARE(UpdateSql(" update tb_Nothing set A=1 "), false);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().startsWith("函数名：ExecSql\r异常类名："));
        // A colon in a literal is no parameter marker.
        QVERIFY(InsertSql(" insert into tb_Setting(Item,Content) values('t', '14:05:09') "));
        QCOMPARE(*GetFirstColumnList(" select Content from tb_Setting where Item='t' "),
                 QStringList{"14:05:09"});
        // Two statements in one text are refused, not half run.
        QCOMPARE(ExecSql(" delete from tb_Setting; delete from tb_User "), false);
        AdoQuery q;
        GetQuery(q, " select * from tb_User ");
        QCOMPARE(q.RecordCount(), 1);
    }

    void failedSelectAndClosedQuery() {
        TestAppFolder app;
        DialogRecorder dialogs;
        AdoQuery q;
        GetQuery(q, " select * from tb_Missing ");
        QVERIFY(!q.isOpen());
        QVERIFY(dialogs.lastText().startsWith("函数名：GetQuery\r异常类名："));
        QVERIFY_THROWS_EXCEPTION(AppError, q.RecordCount());
        QVERIFY_THROWS_EXCEPTION(AppError, q.First());
    }

    void missingDatabaseFailsSilently() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(QFile::remove(AppPaths::databaseFile()));
        QVERIFY(!OpenConnection(3, "access"));
        AdoQuery q;
        GetQuery(q, " select * from tb_User ");
        QVERIFY(!q.isOpen());
        QVERIFY(!ExecSql(" delete from tb_User "));
        QVERIFY(!Exists("tb_User", "UserName", "admin", true));
        QVERIFY(!GetFirstColumnList(" select * from tb_User "));
        QVERIFY(dialogs.messages.isEmpty());
        QVERIFY(!QFile::exists(AppPaths::databaseFile())); // never created by opening
        QComboBox box;
        box.addItems({"keep"});
        QCOMPARE(BindComboBox1(&box, " select * from tb_User ", "UserName"), 0);
        QCOMPARE(box.count(), 1);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().startsWith("函数名：BindComboBox1\r"));
    }

    void existsLetterCaseAndHostileValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("expected");
        QTest::newRow("same") << "admin" << true << true;
        QTest::newRow("capitals ignoring case") << "ADMIN" << true << true;
        QTest::newRow("capitals exact") << "ADMIN" << false << true; // columns fold A-Z
        QTest::newRow("trailing blank") << "admin " << true << false;
        QTest::newRow("quote") << "O'Brien" << true << true;
        QTest::newRow("pre-quoted") << "'o''brien'" << true << false;
        QTest::newRow("injection") << "x' or '1'='1" << true << false;
        QTest::newRow("comment") << "admin'--" << true << false;
        QTest::newRow("full width") << "ＡＤＭＩＮ" << true << false;
    }
    void existsLetterCaseAndHostileValues() {
        QFETCH(QString, value);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, expected);
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(InsertSql(" insert into tb_User(UserName) values(" + SqlDialect::quote("o'brien") +
                          ") "));
        QCOMPARE(Exists("tb_User", "UserName", value, ignoreCase), expected);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void comboBoxItemIndex() {
        const QStringList items{"现金", "微信", "支付宝"};
        QCOMPARE(ComboBoxIndexForText(items, "支付宝"), 2);
        QCOMPARE(ComboBoxIndexForText(items, "刷卡"), 0);
        QCOMPARE(ComboBoxIndexForText(items, ""), -1);
        QCOMPARE(ComboBoxIndexForText({}, "x"), -1);
        QCOMPARE(ComboBoxIndexForText({"a", "", "b"}, ""), 1);
        QComboBox box;
        box.addItems(items);
        SetComboBoxItemIndex(&box, "支付宝");
        QCOMPARE(box.currentIndex(), 2);
        SetComboBoxItemIndex(&box, "");
        QCOMPARE(box.currentIndex(), -1);
        SetComboBoxItemIndex(&box, "现金 ");
        QCOMPARE(box.currentIndex(), 0);
    }

    void transactionsRollBack() {
        TestAppFolder app;
        DialogRecorder dialogs;
        {
            DbTransaction tx;
            QVERIFY(tx.isOpen());
            QCOMPARE(tx.exec(" insert into tb_PayType(Name) values(?) ", {"一"}), 1);
            QCOMPARE(tx.exec(" insert into tb_Nothing values(1) "), -1);
        } // not committed: rolled back
        QVERIFY(!Exists("tb_PayType", "Name", "一", true));
        {
            DbTransaction tx;
            QCOMPARE(tx.exec(" insert into tb_PayType(Name) values(?) ", {"二"}), 1);
            QVERIFY(tx.commit());
        }
        QVERIFY(Exists("tb_PayType", "Name", "二", true));
    }
};

QTEST_MAIN(TestAdoHelper)
#include "tst_adohelper.moc"
