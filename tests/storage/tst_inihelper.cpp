#include "TestSupport.h"
#include "app/Session.h"
#include "receipts/ReceiptStore.h"
#include "storage/AppError.h"
#include "storage/AppPaths.h"
#include "storage/IniHelper.h"

#include <QFile>
#include <QStringEncoder>
#include <QtTest>

namespace {

// The bytes of a settings file as another program saved it: BOM first, then the text.
QByteArray encodedFile(const QString& text, const QByteArray& encoding) {
    const bool bom = encoding.endsWith(" BOM");
    const QByteArray name = bom ? encoding.chopped(4) : encoding;
    QStringEncoder encoder(name.constData());
    if (!encoder.isValid())
        qFatal("no converter for %s", name.constData());
    QByteArray bytes = encoder.encode(text);
    return bom ? encoder.encode(QString(QChar(0xFEFF))) + bytes : bytes;
}

// The text of a Config.ini as a Windows desk keeps it; the line ends are put in later.
const char* const kDeskFile = "; 收据设置\n"
                              "[Main]\n"
                              "ReceiptNOPreCustom=蓝杉教育\n"
                              "StatShowStyle=2\n"
                              "\n"
                              "[Print]\n"
                              "Title = 收据 \n";

QString withLineEnds(const char* text, const QString& lineEnd) {
    return QString::fromUtf8(text).replace(QLatin1String("\n"), lineEnd);
}

} // namespace

class TestIniHelper : public QObject {
    Q_OBJECT
    QString writeFile(const QString& name, const QByteArray& content) {
        const QString path = QDir::isAbsolutePath(name) ? name : dir.filePath(name);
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
            writeFile("keep.ini",
                      "; comment\r\n[Main]\r\nA=1\r\nB = two \r\n\r\n[mssql]\r\nDataSource=x\r\n");
        QVERIFY(WriteIniString("main", "c", "3", path));
        QCOMPARE(ReadIniString("Main", "B", "", path), QString("two"));
        QCOMPARE(ReadIniString("Main", "C", "", path), QString("3"));
        QCOMPARE(ReadIniString("MSSQL", "DataSource", "", path), QString("x"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("; comment\r\n"));
    }

    // A file saved in another encoding is read in it and written back in it: BOM, line ends
    // and every line not written keep their bytes.
    void encodingAndLineEndsKept_data() {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("lineEnd");
        const QByteArray encodings[] = {"UTF-8",        "UTF-8 BOM", "UTF-16LE BOM",
                                        "UTF-16BE BOM", "GB18030",   "GBK"};
        const std::pair<const char*, QString> lineEnds[] = {
            {"CRLF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
        for (const QByteArray& encoding : encodings)
            for (const auto& [name, lineEnd] : lineEnds)
                QTest::addRow("%s %s", encoding.constData(), name) << encoding << lineEnd;
    }
    void encodingAndLineEndsKept() {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, lineEnd);
        const QString path =
            writeFile("desk.ini", encodedFile(withLineEnds(kDeskFile, lineEnd), encoding));
        QCOMPARE(ReadIniString("main", "receiptnoprecustom", "", path), QString("蓝杉教育"));
        QCOMPARE(ReadIniInteger("Main", "StatShowStyle", 0, path), 2);
        QCOMPARE(ReadIniString("Print", "Title", "", path), QString("收据"));

        QVERIFY(WriteIniString("Main", "ReceiptNOPreCustom", "新前缀", path));
        QVERIFY(WriteIniString("Print", "Copies", "两份", path));
        QString expected = withLineEnds(kDeskFile, lineEnd);
        expected.replace("ReceiptNOPreCustom=蓝杉教育", "ReceiptNOPreCustom=新前缀");
        expected.append("Copies=两份" + lineEnd);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), encodedFile(expected, encoding));
        QCOMPARE(ReadIniString("Main", "ReceiptNOPreCustom", "", path), QString("新前缀"));
    }

    // Where the file's bytes do not decode cleanly, the value cannot be encoded, or the new
    // file would read back as other text, writing would lose what the file held: the write
    // fails and the file keeps its bytes.
    void writeThatWouldLoseBytesFails_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("value");
        const QByteArray utf16 = encodedFile("[Main]\r\nA=1\r\n", "UTF-16LE BOM");
        QTest::newRow("UTF-16 cut in a character") << utf16 + 'x' << "v";
        QTest::newRow("neither UTF-8 nor GB18030")
            << QByteArray("[Main]\nA=1\nB=\xff\xff\n") << "v";
        // GBK 杉 is also valid UTF-8: with 蓝 gone the file would read as UTF-8.
        QTest::newRow("GBK whose rest looks like UTF-8")
            << QByteArray("[Main]\nA=1\nC=\xc9\xbc\nB=\xc0\xb6\n") << "v";
        QTest::newRow("lone surrogate in value")
            << QByteArray("[Main]\nA=1\n") << QString("x") + QChar(0xD800);
    }
    void writeThatWouldLoseBytesFails() {
        QFETCH(QByteArray, content);
        QFETCH(QString, value);
        const QString path = writeFile("odd.ini", content);
        QCOMPARE(ReadIniString("Main", "A", "", path), QString("1"));
        QCOMPARE(WriteIniString("Main", "B", value, path), false);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // A UTF-8 file with a line of other bytes (a comment pasted from a GBK file, a stray byte)
    // is still read as UTF-8; a value holding such bytes reads with U+FFFD and is known as not
    // clean. A write changes only its own line: the odd bytes elsewhere stay as they were.
    void mostlyUtf8FileStaysUtf8_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArray>("written");
        const QByteArray gbkComment = "; \xc0\xb6\xc9\xbc\xbd\xcc\xd3\xfd\r\n"; // 蓝杉教育 in GBK
        const QByteArray tail = "[Main]\r\nReceiptNOPreCustom=" + QString("蓝杉").toUtf8() +
                                "\r\nTitle=" + QString("收据").toUtf8() + "\r\n";
        QTest::newRow("GBK comment line")
            << gbkComment + tail << "蓝杉"
            << gbkComment + "[Main]\r\nReceiptNOPreCustom=" + QString("蓝杉").toUtf8() +
                   "\r\nTitle=" + QString("收据").toUtf8() + "\r\nBeginNum=0000001\r\n";
        QTest::newRow("stray byte") << "\xff\r\n" + tail << "蓝杉"
                                    << "\xff\r\n" + tail + "BeginNum=0000001\r\n";
        QTest::newRow("UTF-8 BOM, stray byte")
            << "\xef\xbb\xbf\xff\r\n" + tail << "蓝杉"
            << "\xef\xbb\xbf\xff\r\n" + tail + "BeginNum=0000001\r\n";
        const QByteArray oddValue = "; " + QString("收据设置").toUtf8() +
                                    "\r\n[Main]\r\nReceiptNOPreCustom=" + QString("蓝").toUtf8() +
                                    "\xff\r\nTitle=" + QString("收据").toUtf8() + "\r\n";
        QTest::newRow("odd byte in the value itself")
            << oddValue << QString("蓝") + QChar::ReplacementCharacter
            << oddValue + "BeginNum=0000001\r\n";
    }
    void mostlyUtf8FileStaysUtf8() {
        QFETCH(QByteArray, content);
        QFETCH(QString, prefix);
        QFETCH(QByteArray, written);
        const QString path = writeFile("mostly.ini", content);
        const QString read = ReadIniString("Main", "ReceiptNOPreCustom", "", path);
        QCOMPARE(read, prefix);
        QCOMPARE(IsCleanIniValue(read), !prefix.contains(QChar::ReplacementCharacter));
        QCOMPARE(ReadIniString("Main", "Title", "", path), QString("收据"));
        QVERIFY2(WriteIniString("Main", "BeginNum", "0000001", path),
                 qPrintable(LastIniWriteProblem()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), written);
        f.close();
        // Writing the odd value itself replaces it with clean text.
        QVERIFY(WriteIniString("Main", "ReceiptNOPreCustom", "新前缀", path));
        QCOMPARE(ReadIniString("Main", "ReceiptNOPreCustom", "", path), QString("新前缀"));
        QCOMPARE(ReadIniString("Main", "Title", "", path), QString("收据"));
    }

    // A receipt is numbered from a UTF-8 Config.ini with a GBK comment as its author wrote the
    // prefix; a prefix holding bytes that do not decode numbers nothing: the store stops and
    // names the setting.
    void receiptNumberedOnlyFromCleanSettings() {
        TestAppFolder app;
        DialogRecorder dialogs;
        Session::set(QStringLiteral("admin"), QStringLiteral("管理员"));
        const QByteArray gbkComment = "; \xc0\xb6\xc9\xbc\r\n"; // 蓝杉 in GBK
        const auto settings = [&](const QByteArray& prefix) {
            return gbkComment + "[Main]\r\nReceiptNOPreCustom=" + prefix +
                   "\r\nReceiptNOPreDate=0\r\nReceiptNOBeginNum=0000001\r\nReceiptTitle=" +
                   QString("收款收据").toUtf8() + "\r\n";
        };
        Receipt receipt;
        receipt.receiptDate = QDateTime(QDate(2024, 3, 15), QTime(9, 0));
        receipt.cardNo = QStringLiteral("S001");
        receipt.payType = QStringLiteral("现金");
        receipt.totalCents = 1000;
        receipt.totalMoneyBig = QStringLiteral("壹拾元整");
        receipt.lines = {ReceiptItem{QStringLiteral("课"), {}, {}, 100, 1000, 1000}};

        writeFile(AppPaths::configFile(), settings("\xff" + QString("蓝杉").toUtf8()));
        const StoreResult refused = StoreNewReceipt(receipt);
        QVERIFY(!refused.stored);
        QVERIFY2(dialogs.lastText().contains("[Main] ReceiptNOPreCustom 的值"),
                 qPrintable(dialogs.lastText()));
        QCOMPARE(ReadIniString("Main", "ReceiptNOBeginNum", "", kConfigIni), QString("0000001"));

        writeFile(AppPaths::configFile(), settings(QString("蓝杉").toUtf8()));
        const StoreResult stored = StoreNewReceipt(receipt);
        QVERIFY2(stored.stored, qPrintable(dialogs.lastText()));
        QCOMPARE(stored.receiptNO, QString("蓝杉0000001"));
        QFile f(AppPaths::configFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray(settings(QString("蓝杉").toUtf8()))
                                  .replace("BeginNum=0000001", "BeginNum=0000002"));
        Session::clear();
    }

    // A write killed halfway leaves "<file>." plus six random letters beside the file. The
    // first use of the file in a process removes such leftovers once they are a few minutes
    // old; a young one may belong to a write in progress, and other names are not ours.
    void staleTemporaryFilesRemoved() {
        QTemporaryDir folder;
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        const auto makeFile = [&](const QString& name, const QDateTime& modified) {
            QFile f(folder.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Main]\nA=");
            f.flush(); // before the time is set, or closing would set it again
            QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        };
        makeFile("Config.ini", old);
        makeFile("Config.ini.qWeRtY", old);                          // a killed write
        makeFile("Config.ini.ABCDEF", old);                          // a killed write
        makeFile("Config.ini.XyZabc", QDateTime::currentDateTime()); // a write in progress
        makeFile("Config.ini.backup", old);                          // a copy a person made
        makeFile("Config.ini.qWeRtYu", old);
        makeFile("Config.ini.qWe1tY", old);
        makeFile("Other.ini.qWeRtY", old);
        QCOMPARE(ReadIniString("Main", "A", "dflt", folder.filePath("Config.ini")), QString());
        QDir dir(folder.path());
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
                 QStringList({"Config.ini", "Config.ini.XyZabc", "Config.ini.backup",
                              "Config.ini.qWe1tY", "Config.ini.qWeRtYu", "Other.ini.qWeRtY"}));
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
        // The failure says why, naming the file.
        QVERIFY2(LastIniWriteProblem().startsWith("无法读取设置文件 " + path),
                 qPrintable(LastIniWriteProblem()));
        QVERIFY(WriteIniString("Main", "Key", "v", dir.filePath("fine.ini")));
        QCOMPARE(LastIniWriteProblem(), QString());
        QCOMPARE(WriteIniString("Main", "Key", "v", dir.filePath("no-folder/x.ini")), false);
        QVERIFY2(LastIniWriteProblem().startsWith("无法在 " + dir.filePath("no-folder")),
                 qPrintable(LastIniWriteProblem()));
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

    // The settings may hold the server's password: a file the program creates or writes is
    // its owner's alone, one that was readable by others before included; the Data folder the
    // build lays out and its Config.ini are private too.
    void settingsAreOwnerOnly() {
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        auto privateFile = [&](const QString& path) {
            const QFileDevice::Permissions mode = QFile(path).permissions();
            return (mode & others) == 0 && (mode & QFile::ReadOwner) && (mode & QFile::WriteOwner);
        };
        const QString created = dir.filePath("created.ini");
        QVERIFY(WriteIniString("postgresql", "Password", "00", created));
        QVERIFY(privateFile(created));
        const QString open = writeFile("open.ini", "[Main]\nA=1\n");
        QVERIFY(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(WriteIniString("Main", "A", "2", open));
        QVERIFY(privateFile(open));
        QCOMPARE(ReadIniString("Main", "A", "", open), QString("2"));

        QVERIFY(privateFile(QStringLiteral(PRISTINE_DATA_DIR "/Config.ini")));
        QCOMPARE(QFile(QStringLiteral(PRISTINE_DATA_DIR)).permissions() & others,
                 QFileDevice::Permissions());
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
