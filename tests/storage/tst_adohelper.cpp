/*
 * Qt Test suite for the storage helpers: connection strings built from INI settings, the cipher
 * used for stored passwords, the query and statement wrappers, transactions, engine connection
 * reuse and the combo box helpers. Most tests create a TestAppFolder for the application paths and
 * database, and a DialogRecorder whose messages list collects each error dialog raised. A test can
 * then check that no report appeared, or exactly one whose text starts with the function-name
 * header. Some tests run on only one engine, choosing by TestEngine::usesServer, because they
 * touch the local database file or server sessions.
 */
#include "TestSupport.h"
#include "maintenance/DatabaseMaintenance.h"
#include "storage/ADOHelper.h"
#include "storage/AppError.h"
#include "storage/AppPaths.h"
#include "storage/DbEngine.h"
#include "storage/IniHelper.h"
#include "storage/PgEngine.h"
#include "storage/SqlDialect.h"
#include "storage/ui/ComboBoxHelpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <sqlite3.h>

namespace {
// The inverse of DecryptString, to make enciphered settings values.
QString encrypt(const QString& plain, const QString& key, int startOffset) {
    // The output starts with the start offset as two lower-case hex digits, so 0x3A gives "3a".
    // Every enciphered character follows as two upper-case hex digits.
    QString out = QStringLiteral("%1").arg(startOffset, 2, 16, QChar('0'));
    int offset = startOffset;
    int keyPos = 0;
    for (QChar ch : plain) {
        // The modulus is 255, not 256, so the sum stays in 0..254 before the XOR. For example, 'p'
        // (112) plus offset 0x3A (58) gives 170.
        int c = (ch.unicode() + offset) % 255;
        // keyPos runs 1, 2, …, key.size() and then wraps to 1. With a 13-character key, the 14th
        // character is XORed with the key's first character again.
        keyPos = keyPos < key.size() ? keyPos + 1 : 1;
        c ^= key.at(keyPos - 1).unicode();
        out += QStringLiteral("%1").arg(c, 2, 16, QChar('0')).toUpper();
        // Each enciphered value becomes the offset of the next character. Changing one plain
        // character therefore changes every hex pair after it.
        offset = c;
    }
    return out;
}

} // namespace

class TestAdoHelper : public QObject {
    Q_OBJECT
private slots:
    // A QSKIP in initTestCase makes Qt Test skip every test slot of the class, so the macro
    // decides whether the whole suite runs.
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }

    void connStringForEachKind() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // The "access" kind points at the local database file under the app folder. The test
        // checks that the string ends with a semicolon.
        const QString access = GetConnString("access");
        QVERIFY(access.contains("Data Source=" + QDir(app.appDir()).filePath("Data/Data.db") + ";"));
        QVERIFY(access.endsWith(';'));
        // The kind is matched case-sensitively here: "Access" finds nothing, and an unknown kind
        // such as "oracle" also gives an empty string.
        QCOMPARE(GetConnString("Access"), QString()); // no section "access": not our database
        QCOMPARE(GetConnString("oracle"), QString());

        const QString ini = AppPaths::configFile();
        WriteIniString("mssql", "DataSource", "srv", ini);
        WriteIniString("mssql", "Database", "db", ini);
        WriteIniString("mssql", "UserID", "sa", ini);
        // The upper-case kind "MSSQL" still reads the lower-case "mssql" section. With no Password
        // written, the string carries an empty PassWord.
        QCOMPARE(GetConnString("MSSQL"),
                 QString("Provider= SQLOLEDB.1; PassWord = ;Persist Security Info = True; User "
                         "ID = sa; Initial Catalog = db; Data Source = srv;"));
        WriteIniString("sybase_oledb", "DataSource", "ds", ini);
        WriteIniString("sybase_oledb", "UserID", "u", ini);
        // The password is stored enciphered, as the application stores it, with start offset 0x3A.
        // The connection string must hold the deciphered text "pw".
        WriteIniString("sybase_oledb", "Password", encrypt("pw", DecryptKey(), 0x3A), ini);
        QCOMPARE(GetConnString("sybase_oledb"),
                 QString("Provider=Sybase.ASEOLEDBProvider;Data Source=ds;Password=pw;User "
                         "ID=u;Connect Timeout=60;"));
        WriteIniString("sybase_odbc", "DataSource", "dsn1", ini);
        WriteIniString("sybase_odbc", "UserID", "u2", ini);
        // With no Password in the section, the ODBC string ends with an empty pwd=.
        QCOMPARE(GetConnString("sybase_odbc"),
                 QString("prodiver={Sybase ASE ODBC Driver};dsn=dsn1;uid=u2;pwd="));
        WriteIniString("postgresql", "DataSource", "db.school.lan:5433", ini);
        WriteIniString("postgresql", "Database", "receipts", ini);
        WriteIniString("postgresql", "UserID", "desk1", ini);
        WriteIniString("postgresql", "Password", encrypt("it's\\", DecryptKey(), 0x21), ini);
        QCOMPARE(GetConnString("postgresql"),
                 QString("host='db.school.lan' port='5433' dbname='receipts' user='desk1' "
                         "password='it\\'s\\\\'"));
        // Building every one of these strings raises no error dialog.
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Rows for splitDataSource. Only a final ":digits" is taken as the port, and outer blanks are
    // trimmed. A socket folder path may itself hold colons. A bare IPv6 address keeps its colons,
    // a bracketed one loses its brackets, and a non-numeric tail stays part of the host.
    void serverDataSource_data() {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::newRow("name") << "db.school.lan"
                              << "db.school.lan"
                              << "";
        QTest::newRow("name and port") << " 10.0.0.5:5433 "
                                       << "10.0.0.5"
                                       << "5433";
        QTest::newRow("socket folder") << "/run/postgresql"
                                       << "/run/postgresql"
                                       << "";
        QTest::newRow("socket folder and port") << "/tmp/a:b/pg:55432"
                                                << "/tmp/a:b/pg"
                                                << "55432";
        QTest::newRow("v6 address") << "::1"
                                    << "::1"
                                    << "";
        QTest::newRow("v6 address and port") << "[fe80::1]:5433"
                                             << "fe80::1"
                                             << "5433";
        QTest::newRow("not a port") << "host:pg"
                                    << "host:pg"
                                    << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void serverDataSource() {
        QFETCH(QString, dataSource);
        const PgEngine::ServerAddress address = PgEngine::splitDataSource(dataSource);
        QTEST(address.host, "host");
        QTEST(address.port, "port");
    }

    // EncryptString's output must equal the helper's after toUpper, so EncryptString writes its
    // offset prefix in upper-case hex.
    void encryptStringRoundTrip() {
        DialogRecorder dialogs;
        const QString key = DecryptKey();
        QString out;
        QVERIFY(EncryptString("p@ss w0rd~", key, out, 0x5C));
        QCOMPARE(out, encrypt("p@ss w0rd~", key, 0x5C).toUpper()); // DecryptString's layout
        QString every; // every code that can be enciphered, longer than the key
        // Codes 1..0xFE make 254 characters, so a 13-character key wraps around many times within
        // one string.
        for (int c = 1; c <= 0xFE; ++c)
            every += QChar(c);
        // The Chinese text holds codes above 0xFF and is the only input expected to be refused.
        // The accented Latin text stays below 0x100 and must round-trip.
        for (const QString& plain : {QString("a"), QString("密码") /* not enciphered */, every,
                                     QString("Ünïcode þ"), QString("")}) {
            // Offsets outside 0..0xFE, such as 0xFF and -1, are still accepted, and the test
            // requires only that the text deciphers back to the same plain.
            for (int offset : {0, 1, 0x7F, 0xFE, 0xFF, -1}) {
                QString enciphered = "unchanged";
                // On refusal, EncryptString returns false and leaves its output argument
                // untouched.
                if (!EncryptString(plain, key, enciphered, offset)) {
                    QCOMPARE(plain, QString("密码"));
                    QCOMPARE(enciphered, QString("unchanged"));
                    continue;
                }
                // Empty plain text enciphers to an empty string, not to a bare offset prefix, so
                // no decipher is attempted.
                if (plain.isEmpty()) {
                    QCOMPARE(enciphered, QString());
                    continue;
                }
                QString back;
                QVERIFY(DecryptString(enciphered, key, back));
                QCOMPARE(back, plain);
            }
        }
        QString refused = "unchanged";
        // Because of the modulus 255, character 0xFF would encipher exactly like character 0 under
        // the same offset and could not come back, so it is refused. An empty key is refused as
        // well, and neither refusal changes the output.
        QVERIFY(!EncryptString(QString(QChar(0xFF)), key, refused));
        QVERIFY(!EncryptString("a", "", refused));
        QCOMPARE(refused, QString("unchanged"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    void decryptString() {
        DialogRecorder dialogs;
        const QString key = DecryptKey();
        // The key has 13 characters, which sets where the key wraps in the cipher.
        QCOMPARE(key.size(), 13);
        for (const QString& plain : {QString("a"), QString("secret"), QString("p@ss w0rd~")}) {
            QString out;
            QVERIFY(DecryptString(encrypt(plain, key, 0x5C), key, out));
            QCOMPARE(out, plain);
        }
        QString one = "unchanged";
        // Lower-case hex is accepted too. A prefix plus one hex pair yields one character.
        QVERIFY(DecryptString(encrypt("Z", key, 0x10).toLower(), key, one));
        QCOMPARE(one.size(), 1);

        QString kept = "unchanged";
        // "ZZ" is not hex, so deciphering fails, keeps the output as it was and shows an error
        // report naming DecryptString.
        QVERIFY(!DecryptString("12ZZ", key, kept));
        QCOMPARE(kept, QString("unchanged"));
        QVERIFY(dialogs.lastText().startsWith("函数名：DecryptString\r异常类名："));
        // A text shorter than the two-digit prefix also fails and leaves the output alone.
        QVERIFY(!DecryptString("1", key, kept));
        QCOMPARE(kept, QString("unchanged"));
    }

    void errorReportText() {
        // The report joins function name, exception class and message with carriage returns under
        // fixed labels. The other tests recognise dialogs by the start of this layout.
        QCOMPARE(ErrorReportText("GetQuery", "QSqlError", "boom"),
                 QString("函数名：GetQuery\r异常类名：QSqlError\r异常信息：boom"));
    }

    // These checks cover the contents of the delivered database: one admin user, a DirectLogin
    // setting, print setting 1 and no receipts.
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
        // The server keeps names in lower case; fields are found in any letter case.
        QCOMPARE(q.FieldNames().first().toLower(), QString("aid"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The student view must still list a student whose school row is gone, with an empty
    // SchoolName.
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
        // UpdateSql returns false when no row changed, without a dialog. A missing table also
        // gives false, but with one dialog, which is the only way the two cases differ.
        QCOMPARE(UpdateSql(" update tb_User set RealName='x' where ID=999 "), false);
        QVERIFY(dialogs.messages.isEmpty()); // no row changed is no error
        QCOMPARE(UpdateSql(" update tb_Nothing set A=1 "), false);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().startsWith("函数名：ExecSql\r异常类名："));
        // A colon in a literal is no parameter marker.
        QVERIFY(InsertSql(" insert into tb_Setting(Item,Content) values('t', '14:05:09') "));
        // The colon text is stored and read back exactly, so it was not taken as a named
        // parameter.
        QCOMPARE(*GetFirstColumnList(" select Content from tb_Setting where Item='t' "),
                 QStringList{"14:05:09"});
        // Two statements in one text are refused, not half run.
        QCOMPARE(ExecSql(" delete from tb_Setting; delete from tb_User "), false);
        AdoQuery q;
        // tb_User still holds its one row, so neither delete of the refused text ran.
        GetQuery(q, " select * from tb_User ");
        QCOMPARE(q.RecordCount(), 1);
    }

    // A failed select leaves the query closed and reported. Reading a closed query throws AppError
    // instead of returning zero or nothing.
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

    // Rows read one by one carry the values and column names a whole select gives; a failing
    // statement is reported as GetQuery reports it, and a text no row can hold finds nothing.
    void selectEachHandsOverTheRowsOfASelect() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // The nine values fill the ? markers in order across three rows. Row two gets "" as its
        // Remark, while its date and money are literal nulls.
        QVERIFY(ExecSql(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, TotalMoney, Remark) "
                        " values(?, ?, ?, ?), (?, null, null, ?), (?, ?, ?, null) ",
                        {"A1", "2024-03-05 07:08:09", 12.345, "甲", "A2", "", "A3", "x", -0.5}));
        const QString sql = " select ID, ReceiptNO as Number, ReceiptDate, TotalMoney, Remark, "
                            " Voided from tb_ReceiptMain where ReceiptNO <> ? order by ID desc ";
        AdoQuery whole;
        // Three rows exist, and excluding "a2" leaves 2, so the <> comparison ignores letter case
        // and also removes "A2".
        GetQuery(whole, sql, QVariantList{"a2"});
        QCOMPARE(whole.RecordCount(), 2);
        QStringList columns;
        QVector<QVector<QVariant>> rows;
        QVERIFY(SelectEach(sql, {"a2"}, [&](const DbRow& row) {
            columns = row.columns();
            QVector<QVariant> values;
            for (int c = 0; c < columns.size(); ++c)
                values << row.value(c);
            rows << values;
            // The alias "Number" is found at index 1 when asked for in lower case.
            QCOMPARE(row.columnIndex("number"), 1);
        }));
        QCOMPARE(columns, whole.FieldNames());
        // SelectEach must match GetQuery in column names, values and the descending row order.
        QCOMPARE(rows, whole.rows());

        int handed = 0;
        // A parameter holding a NUL character matches no row. That counts as success with zero
        // callbacks and no dialog.
        QVERIFY(SelectEach(sql, {QString("A1") + QChar(0) + "x"}, [&](const DbRow&) { ++handed; }));
        QCOMPARE(handed, 0);
        QVERIFY(dialogs.messages.isEmpty());
        // A failing statement returns false, hands over no row and is reported under GetQuery's
        // name.
        QVERIFY(!SelectEach(" select * from tb_Missing ", {}, [&](const DbRow&) { ++handed; }));
        QCOMPARE(handed, 0);
        QVERIFY(dialogs.lastText().startsWith("函数名：GetQuery\r异常类名："));
    }

    // When the database cannot be reached, the helpers fail without a dialog: opening, selecting,
    // executing, Exists and GetFirstColumnList.
    void missingDatabaseFailsSilently() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(app.makeDatabaseUnreachable());
        QVERIFY(!OpenConnection(3, "access"));
        AdoQuery q;
        GetQuery(q, " select * from tb_User ");
        QVERIFY(!q.isOpen());
        QVERIFY(!ExecSql(" delete from tb_User "));
        QVERIFY(!Exists("tb_User", "UserName", "admin", true));
        QVERIFY(!GetFirstColumnList(" select * from tb_User "));
        QVERIFY(dialogs.messages.isEmpty());
        if (!TestEngine::usesServer())
            QVERIFY(!QFile::exists(AppPaths::databaseFile())); // never created by opening
        QComboBox box;
        box.addItems({"keep"});
        // BindComboBox1 is the exception. It returns 0, leaves the box's existing item in place
        // and shows one report under its own name.
        QCOMPARE(BindComboBox1(&box, " select * from tb_User ", "UserName"), 0);
        QCOMPARE(box.count(), 1);
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().startsWith("函数名：BindComboBox1\r"));
    }

    // Connections are kept between statements, but never to a file that is no longer the one
    // at the path: a restore renames its copy over the database, a file may be written over in
    // place or removed, and another connection may write to it meanwhile.
    void theDatabaseFileAsItIsNowIsRead() {
        if (TestEngine::usesServer())
            QSKIP("the local database file only");
        TestAppFolder app;
        const QString db = AppPaths::databaseFile();
        // Opens a separate raw SQLite connection to the given file and inserts one pay type,
        // returning whether both open and insert succeeded. sqlite3_close is called either way,
        // since sqlite3_open can hand back a handle even when it fails.
        auto withPayType = [&](const QString& file, const char* name) {
            sqlite3* raw = nullptr;
            const QByteArray sql =
                QByteArray("insert into tb_PayType(Name) values('") + name + "')";
            const bool ok =
                sqlite3_open(QFile::encodeName(file).constData(), &raw) == SQLITE_OK &&
                sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close(raw);
            return ok;
        };
        // This first Exists opens the kept connection that the later steps must not read stale
        // data through.
        QVERIFY(!Exists("tb_PayType", "Name", "旁", false));

        QVERIFY(withPayType(db, "旁")); // another connection, the kept one still open
        QVERIFY(Exists("tb_PayType", "Name", "旁", false));

        const QString copy = db + ".restore";
        QVERIFY(QFile::copy(db, copy));
        QVERIFY(withPayType(copy, "换"));
        // Renaming the copy over the database replaces the file at the path. The kept connection
        // must then read the new file and find "换".
        QVERIFY(std::rename(QFile::encodeName(copy).constData(),
                            QFile::encodeName(db).constData()) == 0);
        QVERIFY(Exists("tb_PayType", "Name", "换", false));

        const QString other = db + ".other";
        QVERIFY(QFile::copy(db, other));
        QVERIFY(withPayType(other, "覆"));
        // This writes the other copy's bytes into the existing file in place, with the same file
        // but new content, and the new row "覆" must be seen.
        QFile source(other), target(db);
        QVERIFY(source.open(QIODevice::ReadOnly) && target.open(QIODevice::ReadWrite));
        QCOMPARE(target.write(source.readAll()), source.size()); // same file, new content
        target.close();
        QVERIFY(Exists("tb_PayType", "Name", "覆", false));

        DialogRecorder dialogs;
        // With the file removed, opening fails and the select stays closed, and neither recreates
        // the file.
        QVERIFY(QFile::remove(db));
        QVERIFY(!OpenConnection(3, "access"));
        AdoQuery q;
        GetQuery(q, " select * from tb_PayType ");
        QVERIFY(!q.isOpen());
        QVERIFY(!QFile::exists(db));
    }

    void existsLetterCaseAndHostileValues_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<bool>("expected");
        QTest::newRow("same") << "admin" << true << true;
        QTest::newRow("capitals ignoring case") << "ADMIN" << true << true;
        QTest::newRow("capitals exact") << "ADMIN" << false << true; // columns fold A-Z
        // A trailing blank is part of the value, so "admin " finds no user.
        QTest::newRow("trailing blank") << "admin " << true << false;
        // The apostrophe is matched as data, so O'Brien finds the stored o'brien when case is
        // ignored.
        QTest::newRow("quote") << "O'Brien" << true << true;
        // An already-quoted value is compared literally, quotes included, and matches nothing.
        QTest::newRow("pre-quoted") << "'o''brien'" << true << false;
        // These quote-breaking texts are compared as plain values and find no row.
        QTest::newRow("injection") << "x' or '1'='1" << true << false;
        QTest::newRow("comment") << "admin'--" << true << false;
        // Full-width letters are not folded to ASCII, so they never match admin.
        QTest::newRow("full width") << "ＡＤＭＩＮ" << true << false;
    }
    void existsLetterCaseAndHostileValues() {
        QFETCH(QString, value);
        QFETCH(bool, ignoreCase);
        QFETCH(bool, expected);
        TestAppFolder app;
        DialogRecorder dialogs;
        // SqlDialect::quote turns o'brien into a literal the engine accepts, doubling the quote as
        // needed.
        QVERIFY(InsertSql(" insert into tb_User(UserName) values(" + SqlDialect::quote("o'brien") +
                          ") "));
        QCOMPARE(Exists("tb_User", "UserName", value, ignoreCase), expected);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The statement pieces whose form differs between the engines give the same results.
    void dialectPieces() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // [name] and ? markers; a ? or [ inside a literal is text.
        QVERIFY(ExecSql(" insert into tb_ReceiptDetail([index], ReceiptNO, Remark) "
                        " values(?, ?, 'why? [x] it''s') ",
                        {7, "A1"}));
        AdoQuery q;
        // "a1" matches the stored "A1", and the integer comes back as qlonglong.
        GetQuery(q, " select [index], Remark from tb_ReceiptDetail where ReceiptNO = ? ",
                 QVariantList{"a1"});
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(q.value(0, 0), QVariant(qlonglong(7)));
        QCOMPARE(q.value(0, 1), QVariant(QString("why? [x] it's")));
        // The statistics' date-time text, a number and a count.
        QVERIFY(ExecSql(" insert into tb_ReceiptMain(ReceiptNO, ReceiptDate, TotalMoney) "
                        " values(?, ?, ?) ",
                        {"A1", "2024-03-05 07:08:09", 12.5}));
        // dateTimeTextOf must render the stored date as "yyyy-MM-dd hh:mm:ss" text on either
        // engine.
        GetQuery(q, " select " + SqlDialect::dateTimeTextOf("ReceiptDate") +
                        " as Shown, TotalMoney, count(*) as N from tb_ReceiptMain "
                        " group by ReceiptDate, TotalMoney ");
        QCOMPARE(q.RecordCount(), 1);
        q.First();
        QCOMPARE(q.AsString("Shown"), QString("2024-03-05 07:08:09"));
        QCOMPARE(q.FieldByName("TotalMoney"), QVariant(12.5));
        // The alias N is found as "n", and count(*) comes back as qlonglong.
        QCOMPARE(q.FieldByName("n"), QVariant(qlonglong(1)));
        // The ID of the row just inserted, inside a write transaction.
        AdoQuery id;
        {
            DbTransaction tx;
            QCOMPARE(tx.exec(" insert into tb_Major(Name) values(?) ", {"数学"}), 1);
            // The last-insert-ID query runs on the transaction's own connection before commit, so
            // it sees the ID of the row just inserted.
            QVERIFY(tx.query(id, SqlDialect::lastInsertIdSql()));
            QVERIFY(tx.commit());
        }
        // The ID read inside the transaction must equal the committed row's ID.
        QCOMPARE(*GetFirstColumnList(" select ID from tb_Major where Name = '数学' "),
                 QStringList{id.value(0, 0).toString()});
        QVERIFY(dialogs.messages.isEmpty());
    }

    // With a wrong password set, opening fails and no dialog is shown. DatabaseStartProblem must
    // name the database, its data source and the server's authentication message, but never the
    // password.
    void serverPasswordIsNeverShown() {
        if (!TestEngine::usesServer())
            QSKIP("a server with a password is there only in the run on the server");
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString wrong = "Wrong-Pass-9";
        QString enciphered;
        QVERIFY(EncryptString(wrong, DecryptKey(), enciphered));
        WriteIniString("postgresql", "Password", enciphered, AppPaths::configFile());
        QVERIFY(!OpenConnection(3, "access"));
        AdoQuery q;
        GetQuery(q, " select * from tb_User ");
        QVERIFY(!q.isOpen());
        QVERIFY(dialogs.messages.isEmpty()); // as with a missing file: nothing shown
        const QString problem = DatabaseStartProblem();
        QVERIFY2(problem.contains(app.serverDatabase()->name()), qPrintable(problem));
        QVERIFY(problem.contains(app.serverDatabase()->dataSource()));
        QVERIFY2(problem.contains("password authentication failed"), qPrintable(problem));
        QVERIFY(!problem.contains(wrong));
    }

    // The server's text cannot hold a NUL character: a value with one is refused there, never
    // cut short at the NUL.
    void textWithNulNeverMatchesTheTextBeforeIt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(!Exists("tb_User", "UserName", QString("admin") + QChar(0), false));
        QVERIFY(!Exists("tb_User", "UserName", QString("admin") + QChar(0), true));
        AdoQuery q;
        GetQuery(q, " select * from tb_User where UserName = ? ",
                 QVariantList{QString("admin") + QChar(0) + "x"});
        // Either engine passes: the query is refused and closed, or it runs and finds no row.
        QVERIFY(!q.isOpen() || q.RecordCount() == 0);
    }

    // A write transaction holds the database for writing from its start, on either engine: a
    // second one waits up to its timeout and fails, and begins once the first has ended.
    void oneWriterAtATime() {
        TestAppFolder app;
        // These are two independent connections to the same database, each opened with the
        // argument 1.
        const auto first = DbEngine::open("access", 1);
        const auto second = DbEngine::open("access", 1);
        QVERIFY(first->beginWrite());
        // The first writer holds the database, so the second begin fails and leaves an error text.
        QVERIFY(!second->beginWrite());
        QVERIFY(!second->lastError().isEmpty());
        QVERIFY(first->commit());
        // Once the first writer commits, the second can begin, insert one row and commit.
        QVERIFY2(second->beginWrite(), qPrintable(second->lastError()));
        QCOMPARE(second->exec(" insert into tb_PayType(Name) values(?) ", {"三"}), 1);
        QVERIFY(second->commit());
        QVERIFY(Exists("tb_PayType", "Name", "三", false));
    }

    // A server that never answers is waited for once (the connect timeout); for a while after,
    // further statements fail at once instead of each waiting again.
    void silentServerIsNotWaitedForOnEveryStatement() {
        QTemporaryDir dir;
        QLocalServer silent; // takes connections and never answers
        // libpq looks for a socket named .s.PGSQL.<port> in a socket folder, so this server
        // receives connection attempts to port 5432 in that folder.
        QVERIFY(silent.listen(dir.filePath(".s.PGSQL.5432")));
        const QString connInfo = PgEngine::connInfo(dir.path() + ":5432", "receipts", "desk", "");
        const auto first = PgEngine::open(connInfo, 2);
        QVERIFY(!first->isOpen());
        // The second open must fail straight away with the same error the first one got.
        const auto second = PgEngine::open(connInfo, 2);
        QVERIFY(!second->isOpen());
        QCOMPARE(second->lastError(), first->lastError());
        // Exactly one connection arrives, from the first open. After taking it and waiting 50 ms,
        // none is pending.
        QTRY_VERIFY(silent.hasPendingConnections());
        silent.nextPendingConnection();
        QTest::qWait(50);
        QVERIFY(!silent.hasPendingConnections()); // the second open did not try again
        DbEngine::closeIdleConnections();
    }

    // A kept connection whose session the server ended (a restart, an administrator) is
    // replaced, not used for the next statement.
    void endedServerSessionIsReplaced() {
        if (!TestEngine::usesServer())
            QSKIP("server sessions are there only in the run on the server");
        TestAppFolder app;
        DialogRecorder dialogs;
        auto ended = DbEngine::open("access");
        auto other = DbEngine::open("access");
        AdoQuery pid;
        // The backend process ID of the connection that is about to be ended.
        QVERIFY(ended->select(pid, " select pg_backend_pid() "));
        QVERIFY(other->exec(" select pg_terminate_backend(?) ", {pid.value(0, 0)}) >= 0);
        // Waits until the server no longer lists that backend, so the session is surely gone.
        QTRY_VERIFY(GetFirstColumnList(" select count(*) from pg_stat_activity where pid = " +
                                       pid.value(0, 0).toString()) == QStringList{"0"});
        other.reset();
        ended.reset(); // kept for reuse, taken first
        // The next helper call must detect the dead kept session and replace it. It reads admin
        // without a dialog.
        QCOMPARE(GetFirstColumnList(" select UserName from tb_User "), QStringList{"admin"});
        QVERIFY(dialogs.messages.isEmpty());
    }

    void comboBoxItemIndex() {
        const QStringList items{"现金", "微信", "支付宝"};
        // An exact text gives its index. An unknown non-empty text falls back to 0, and empty text
        // gives -1 unless an empty item exists.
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
        // A near-miss text with a trailing blank still selects the first item.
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
            // A failing statement returns -1 and leaves the transaction open, but nothing is
            // committed.
            QCOMPARE(tx.exec(" insert into tb_Nothing values(1) "), -1);
        } // not committed: rolled back
        QVERIFY(!Exists("tb_PayType", "Name", "一", true));
        {
            DbTransaction tx;
            QCOMPARE(tx.exec(" insert into tb_PayType(Name) values(?) ", {"二"}), 1);
            // Committing before the block ends keeps the row.
            QVERIFY(tx.commit());
        }
        QVERIFY(Exists("tb_PayType", "Name", "二", true));
    }
};

// QTEST_MAIN builds the application object the QComboBox tests need and runs every private slot in
// order.
QTEST_MAIN(TestAdoHelper)
#include "tst_adohelper.moc"
