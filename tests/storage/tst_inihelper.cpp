#include "TestSupport.h"
#include "storage/AppPaths.h"
#include "storage/AppError.h"
#include "storage/IniHelper.h"

#include <QFile>
#include <QtTest>

class TestIniHelper : public QObject {
    Q_OBJECT
    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    QTemporaryDir dir;

private slots:
    void missingFileReadsDefaults() {
        const QString path = dir.filePath("none.ini");
        QCOMPARE(ReadIniString("Main", "Key", "dflt", path), QString("dflt"));
        QCOMPARE(ReadIniInteger("Main", "Key", 7, path), 7);
        QCOMPARE(ReadIniBool("Main", "Key", true, path), true);
    }

    void integerAndBoolEncodings_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("asInteger");
        QTest::addColumn<bool>("asBool");
        // default integer 42, default bool true
        QTest::newRow("decimal") << "15" << 15 << true;
        QTest::newRow("negative") << "-3" << -3 << true;
        QTest::newRow("hex") << "0x1F" << 31 << true;
        QTest::newRow("HEX") << "0X10" << 16 << true;
        QTest::newRow("zero") << "0" << 0 << false;
        QTest::newRow("two") << "2" << 2 << true;
        QTest::newRow("yes") << "yes" << 42 << true;
        QTest::newRow("blanks") << "  5  " << 5 << true;
        QTest::newRow("empty") << "" << 42 << true;
    }
    void integerAndBoolEncodings() {
        QFETCH(QString, stored);
        QFETCH(int, asInteger);
        QFETCH(bool, asBool);
        const QString path = writeFile("enc.ini", "[Main]\nKey=" + stored.toUtf8() + "\n");
        QCOMPARE(ReadIniInteger("Main", "Key", 42, path), asInteger);
        QCOMPARE(ReadIniBool("Main", "Key", true, path), asBool);
    }

    void writesCreateFileSectionAndKey() {
        const QString path = dir.filePath("new.ini");
        QVERIFY(WriteIniString("Main", "ReceiptNOPreCustom", "蓝杉", path));
        QVERIFY(WriteIniInteger("Main", "StatShowStyle", -2, path));
        QVERIFY(WriteIniBool("Other", "Flag", true, path));
        QCOMPARE(ReadIniString("main", "receiptnoprecustom", "", path), QString("蓝杉"));
        QCOMPARE(ReadIniInteger("MAIN", "statshowstyle", 0, path), -2);
        QCOMPARE(ReadIniString("other", "flag", "", path), QString("1"));
        QVERIFY(WriteIniBool("Other", "FLAG", false, path));
        QCOMPARE(ReadIniString("Other", "Flag", "", path), QString("0"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QCOMPARE(text.count("[Main]"), 1);
        QCOMPARE(text.count("Flag="), 1); // replaced in place, spelling of the key kept
    }

    void otherLinesSurviveAWrite() {
        const QString path =
            writeFile("keep.ini", "; comment\r\n[Main]\r\nA=1\r\nB = two \r\n\r\n[mssql]\r\nDataSource=x\r\n");
        QVERIFY(WriteIniString("main", "c", "3", path));
        QCOMPARE(ReadIniString("Main", "B", "", path), QString("two"));
        QCOMPARE(ReadIniString("Main", "C", "", path), QString("3"));
        QCOMPARE(ReadIniString("MSSQL", "DataSource", "", path), QString("x"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("; comment\r\n"));
    }

    void failureResults() {
        // A folder in place of the file can be neither read nor written.
        const QString path = dir.filePath("folder.ini");
        QDir().mkpath(path);
        QCOMPARE(ReadIniString("Main", "Key", "dflt", path), QString());
        QCOMPARE(ReadIniInteger("Main", "Key", 7, path), -1);
        QCOMPARE(ReadIniBool("Main", "Key", true, path), false);
        QCOMPARE(WriteIniString("Main", "Key", "v", path), false);
        QCOMPARE(WriteIniInteger("Main", "Key", 1, path), false);
        QCOMPARE(WriteIniBool("Main", "Key", true, path), false);
    }

    void dataConfigNameResolvesToAppFolder() {
        TestAppFolder app;
        QVERIFY(WriteIniString("Main", "Probe", "值", "Data\\Config.ini"));
        QCOMPARE(ReadIniString("Main", "Probe", "", AppPaths::configFile()), QString("值"));
        QCOMPARE(ReadIniString("Main", "Probe", "", "Data/Config.ini"), QString("值"));
        QCOMPARE(ResolveIniFileName("other.ini"), QString("other.ini"));
        // The delivered file carries a valid numbering rule.
        QCOMPARE(ReadIniString("Main", "ReceiptNOBeginNum", "", kConfigIni), QString("0000001"));
        QCOMPARE(BoolTextToBool(ReadIniString("Main", "ReceiptNOPreDate", "", kConfigIni)), false);
    }

    void boolText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // 0 false, 1 true, -1 conversion error
        QTest::newRow("-1") << "-1" << 1;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("5") << "5" << 1;
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("fALSE") << "fALSE" << 0;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("yes") << "yes" << -1;
    }
    void boolText() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(AppError, BoolTextToBool(text));
        } else {
            QCOMPARE(BoolTextToBool(text), expected == 1);
        }
        QCOMPARE(BoolToBoolText(true), QString("-1"));
        QCOMPARE(BoolToBoolText(false), QString("0"));
    }
};

QTEST_GUILESS_MAIN(TestIniHelper)
#include "tst_inihelper.moc"
