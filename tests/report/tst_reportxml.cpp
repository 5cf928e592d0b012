/*
 * Checks that report templates pass through ReportXml without loss and that bad input is refused.
 * everyKindOfObject gives each object kind non-default values, so a save, a load and == cover them
 * all, and a second save must repeat the same bytes. Refusal tests write broken content to a
 * temporary file and expect the error to name the path and a reason, while the template passed in
 * stays unchanged. blankPng builds PNGs with valid chunk CRCs that declare any size cheaply, so
 * object and picture limits can be checked from headers before anything is decoded.
 */
#include "report/ReportXml.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace report;

namespace {

// Four bands, among them a zero-height footer and an overlay with no objects.
ReportTemplate everyKindOfObject() {
    ReportTemplate t;
    // The four margins all differ, so swapping any two fails the comparison after loading.
    t.page = PageSetup{210, 99, true, 5, 4.5, 3.25, 2};
    t.defaultFontFamily = "Arial";
    t.defaultFontSize = 9.5;
    ReportObject text;
    text.kind = ObjectKind::Text;
    text.name = "memTricky";
    text.rect = QRectF(1.25, 2.5, 80.1, 6);
    // Leading and trailing spaces, both kinds of quote, markup characters, a CDATA end marker, a
    // character needing a surrogate pair, a tab, CR LF and a bare LF must all come back unchanged.
    text.text = QStringLiteral("  \"引号\" 'single' <tag> & &amp; ]]> 😀 \t tab\r\nCR LF\nLF  ");
    text.fontFamily = "WenQuanYi Micro Hei";
    text.fontSize = 12.5;
    text.bold = text.italic = text.underline = true;
    text.color = QColor(0xc0, 0x10, 0x20);
    text.hAlign = HAlign::Right;
    text.vAlign = VAlign::Bottom;
    text.wordWrap = false;
    text.vertical = true;
    // 270 is accepted; 45 is refused below.
    text.rotation = 270;
    text.format = "yyyy 年 MM 月 dd 日";
    text.frame = FrameLeft | FrameBottom;
    text.frameWidth = 0.35;
    text.frameColor = QColor(10, 20, 30, 128);
    text.fill = QColor(0xee, 0xee, 0xee);
    text.pages = PageShow::NotLast;
    ReportObject picture;
    picture.kind = ObjectKind::Picture;
    picture.name = "picLogo";
    picture.rect = QRectF(0, 0, 30, 12);
    picture.fit = PictureFit::Stretch;
    picture.image = QImage(7, 5, QImage::Format_ARGB32);
    picture.image.fill(QColor(1, 2, 3, 200));
    // One odd pixel makes the pixels themselves, not just size and fill, part of the comparison.
    picture.image.setPixelColor(3, 2, Qt::green);
    // A copy with a null image, so a picture without data must round-trip too.
    ReportObject emptyPicture = picture;
    emptyPicture.name = "picEmpty";
    emptyPicture.image = QImage();
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.name = "linUp";
    line.rect = QRectF(10, 20, 30, -5); // a line may run upwards
    line.frameWidth = 0.5;
    line.frameColor = Qt::red;
    ReportObject rect;
    rect.kind = ObjectKind::Rect;
    // Markup characters in a name must be escaped in the attribute and restored on loading.
    rect.name = "rect<&>";
    rect.rect = QRectF(5, 5, 20, 10);
    rect.frame = FrameAll;
    rect.fill = QColor(Qt::yellow);
    rect.pages = PageShow::Last;
    // The title band name carries quotes and non-ASCII text; the detail band binds Detail with 8
    // fixed rows.
    t.bands = {Band{BandKind::Title, "标题 \"A\"", 30.5, {}, 0, {text, picture, emptyPicture}},
               Band{BandKind::Detail, "bndDetail", 6, "Detail", 8, {line}},
               Band{BandKind::Footer, "bndFooter", 0, {}, 0, {rect}},
               Band{BandKind::Overlay, "bndOverlay", 80, {}, 0, {}}};
    return t;
}

// Returns the full path; the QFile closes as it goes out of scope, so the bytes are on disk before
// the path is used.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Bitwise CRC-32 as PNG chunks carry it, starting from all ones and inverted at the end; 0 - (crc
// & 1) is all ones only when the low bit is set, so the polynomial is XORed in only then.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The length counts the data alone and is big-endian; then come the type, the data, and a CRC over
// type plus data.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray body = QByteArray(type) + data;
    QByteArray length(4, 0), crc(4, 0);
    qToBigEndian(quint32(data.size()), length.data());
    qToBigEndian(crc32(body), crc.data());
    return length + body + crc;
}

// A PNG that is small whatever size it declares: black 1-bit grey pixels compress to almost
// nothing. Without `withPixels` only the header is real, and decoding it fails.
QByteArray blankPng(int width, int height, bool withPixels = true, int bitDepth = 1,
                    int colorType = 0) {
    // Width and height are big-endian 32-bit values, followed by bit depth and colour type;
    // compression, filter and interlace stay 0.
    QByteArray header(13, 0);
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colorType);
    QByteArray pixels;
    if (withPixels) {
        // Each scanline starts with a filter byte: 5000 pixels at 1 bit take 1 + 5007 / 8 = 626
        // bytes, so 5000 zero rows are about 3.1 MB and compress to almost nothing. qint64 keeps
        // the product from overflowing.
        const qint64 rowBytes = 1 + (qint64(width) * bitDepth + 7) / 8; // filter byte + row
        // qCompress puts a 4-byte expected length before the zlib stream, and PNG wants the stream
        // bare.
        pixels = qCompress(QByteArray(rowBytes * height, 0)).mid(4);    // zlib stream
    }
    // Without pixels the IDAT chunk is empty: the header reads, but decoding fails.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", pixels) + pngChunk("IEND", {});
}

// A title band with one picture object per PNG, named pic1, pic2, ...
QByteArray templateWithPictures(const QList<QByteArray>& pngs) {
    // The base64 data is the element's text, with line breaks around it that loading must
    // tolerate.
    QByteArray xml = "<ReceiptTemplate version='1'><Page width='210' height='99'/>"
                     "<Band kind='title' name='b' height='50'>";
    for (int i = 0; i < pngs.size(); ++i)
        xml += "<Picture name='pic" + QByteArray::number(i + 1) +
               "' x='0' y='0' width='10' height='10'>\n" + pngs[i].toBase64() + "\n</Picture>";
    return xml + "</Band></ReceiptTemplate>";
}

} // namespace

class TestReportXml : public QObject {
    Q_OBJECT
private slots:
    void everyPropertySurvivesSaveAndLoad() {
        QTemporaryDir dir;
        const QString path = dir.filePath("tricky.fr3");
        const ReportTemplate original = everyKindOfObject();
        QString error;
        QVERIFY2(SaveTemplateFile(original, path, &error), qPrintable(error));
        ReportTemplate loaded;
        QVERIFY2(LoadTemplateFile(path, loaded, &error), qPrintable(error));
        QCOMPARE(loaded.bands.size(), 4);
        // Text and band name are compared first, so a failure shows the differing string before
        // the whole-template ==.
        QCOMPARE(loaded.bands[0].objects[0].text, original.bands[0].objects[0].text);
        QCOMPARE(loaded.bands[0].name, original.bands[0].name);
        QVERIFY(loaded == original);
        // Saving again writes the same bytes.
        QCOMPARE(SerializeTemplate(loaded), SerializeTemplate(original));
    }

    // Loading a file again gives what it holds now: an edit of the same size within the same
    // second, a file that became broken, one that is gone.
    void aTemplateLoadedAgainIsNeverStale() {
        QTemporaryDir dir;
        const QString path = dir.filePath("edited.fr3");
        ReportTemplate original = everyKindOfObject();
        QString error;
        QVERIFY2(SaveTemplateFile(original, path, &error), qPrintable(error));
        ReportTemplate first, second;
        QVERIFY2(LoadTemplateFile(path, first, &error), qPrintable(error));
        QVERIFY(LoadTemplateFile(path, second, &error));
        // A reload of the unchanged file equals the first load.
        QVERIFY(second == first);
        // Z replaces the leading space, one ASCII character for another, so the saved file keeps
        // its size.
        original.bands[0].objects[0].text.replace(0, 1, QStringLiteral("Z"));
        QVERIFY2(SaveTemplateFile(original, path, &error), qPrintable(error));
        ReportTemplate edited;
        QVERIFY(LoadTemplateFile(path, edited, &error));
        QCOMPARE(edited.bands[0].objects[0].text, original.bands[0].objects[0].text);
        // The edit must show, so the reload differs from the first load.
        QVERIFY(!(edited == first));
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncated XML must fail rather than give back the template loaded before.
        broken.write("<?xml version=\"1.0\"?><broken");
        broken.close();
        QVERIFY(!LoadTemplateFile(path, edited, &error));
        QVERIFY(QFile::remove(path));
        // A removed file must fail too.
        QVERIFY(!LoadTemplateFile(path, edited, &error));
    }

    void charactersXmlCannotHoldAreDropped() {
        ReportTemplate t = everyKindOfObject();
        // U+0001, U+FFFF and a lone high surrogate cannot appear in XML 1.0, so saving drops them
        // and "abc" remains.
        t.bands[0].objects[0].text =
            QStringLiteral("a") + QChar(0x01) + QChar(0xFFFF) + "b" + QChar(0xD800) + "c";
        QTemporaryDir dir;
        const QString path = dir.filePath("control.fr3");
        QString error;
        QVERIFY2(SaveTemplateFile(t, path, &error), qPrintable(error));
        ReportTemplate loaded;
        QVERIFY(LoadTemplateFile(path, loaded, &error));
        QCOMPARE(loaded.bands[0].objects[0].text, QString("abc"));
    }

    void everyShippedTemplateRoundTrips_data() {
        QTest::addColumn<QString>("file");
        // SOURCE_DATA_DIR comes from the build; adding or removing a shipped template fails here
        // until the count of 7 changes.
        const QDir folder(QStringLiteral(SOURCE_DATA_DIR "/Template"));
        const QStringList files = folder.entryList({"*.fr3"}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 7);
        for (const QString& file : files)
            QTest::newRow(qPrintable(file)) << folder.filePath(file);
    }
    void everyShippedTemplateRoundTrips() {
        QFETCH(QString, file);
        ReportTemplate shipped;
        QString error;
        QVERIFY2(LoadTemplateFile(file, shipped, &error), qPrintable(error));
        // Every shipped template needs picLogo, with an image, and picQRCode.
        QVERIFY(shipped.findObject("picLogo"));
        QVERIFY(shipped.findObject("picQRCode"));
        QVERIFY(!shipped.findObject("picLogo")->image.isNull());
        QTemporaryDir dir;
        const QString copy = dir.filePath("copy.fr3");
        QVERIFY2(SaveTemplateFile(shipped, copy, &error), qPrintable(error));
        ReportTemplate again;
        QVERIFY2(LoadTemplateFile(copy, again, &error), qPrintable(error));
        QVERIFY(again == shipped);
        QFile a(file), b(copy);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The copy must equal the shipped file byte for byte, so shipped files must stay exactly
        // in the serializer's output form.
        QCOMPARE(b.readAll(), a.readAll());
    }

    void brokenFilesAreRefusedWithTheirName_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        const QByteArray page = "<Page width='210' height='99'/>";
        // Each row pairs content with a fragment the error must contain; an empty fragment, as
        // here, checks only that the path is named.
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("not xml") << QByteArray("\x01\x02 binary report") << "";
        QTest::newRow("cut short")
            << QByteArray("<ReceiptTemplate version='1'><Page width='2") << "第";
        QTest::newRow("other report format")
            << QByteArray("<?xml version='1.0'?><TfrxReport Version='5'/>") << "TfrxReport";
        QTest::newRow("no version")
            << QByteArray("<ReceiptTemplate>" + page + "</ReceiptTemplate>") << "version";
        QTest::newRow("newer version")
            << QByteArray("<ReceiptTemplate version='99'>" + page + "</ReceiptTemplate>") << "99";
        QTest::newRow("no page") << QByteArray("<ReceiptTemplate version='1'/>") << "Page";
        QTest::newRow("bad number")
            << QByteArray(
                   "<ReceiptTemplate version='1'><Page width='abc' height='99'/></ReceiptTemplate>")
            << "width";
        // 15 + 15 mm of margin leave nothing of a 20 mm wide page.
        QTest::newRow("margins wider than the paper")
            << QByteArray("<ReceiptTemplate version='1'><Page width='20' height='99' left='15' "
                          "right='15'/></ReceiptTemplate>")
            << "页边距";
        QTest::newRow("unknown band")
            << QByteArray("<ReceiptTemplate version='1'>" + page +
                          "<Band kind='side' name='b' height='5'/></ReceiptTemplate>")
            << "side";
        QTest::newRow("duplicate names")
            << QByteArray(
                   "<ReceiptTemplate version='1'>" + page +
                   "<Band kind='title' name='b' height='5'><Text name='m' x='0' y='0' width='1' "
                   "height='1'/>"
                   "<Text name='m' x='0' y='0' width='1' height='1'/></Band></ReceiptTemplate>")
            << "m";
        // Declared as UTF-7; as the row name says, names must be compared after characters XML
        // cannot hold are dropped.
        QTest::newRow("names alike once a lone surrogate is dropped")
            << QByteArray("<?xml version='1.0' encoding='UTF-7'?><ReceiptTemplate version='1'>" +
                          page +
                          "<Band kind='title' name='b' height='5'><Text name='m+3s0-' x='0' y='0' "
                          "width='1' height='1'/><Text name='m' x='0' y='0' width='1' "
                          "height='1'/></Band></ReceiptTemplate>")
            << "对象名称重复：m";
        // Base64 that does not decode to an image.
        QTest::newRow("bad picture data")
            << QByteArray(
                   "<ReceiptTemplate version='1'>" + page +
                   "<Band kind='title' name='b' height='5'><Picture name='p' x='0' y='0' width='1' "
                   "height='1'>bm90IGFuIGltYWdl</Picture></Band></ReceiptTemplate>")
            << "图片";
        QTest::newRow("bad rotation")
            << QByteArray("<ReceiptTemplate version='1'>" + page +
                          "<Band kind='title' name='b' height='5'><Text name='m' x='0' y='0' "
                          "width='1' height='1' rotation='45'/></Band></ReceiptTemplate>")
            << "旋转";
    }
    void brokenFilesAreRefusedWithTheirName() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // A non-ASCII file name, which must reach the message intact.
        const QString path = writeFile(dir, "坏模板.fr3", content);
        ReportTemplate report = everyKindOfObject();
        const ReportTemplate before = report;
        QString error;
        QVERIFY(!LoadTemplateFile(path, report, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(report == before); // nothing half-loaded
    }

    // A template of 100,000 fields is refused at the object limit with a message, at once,
    // instead of being laid out for a minute; one at the limit still loads.
    void templatesBeyondTheObjectLimitAreRefused() {
        // Builds one detail band with the given number of 1 × 1 text objects, named f0, f1, and so
        // on.
        const auto templateOf = [](int fields) {
            QByteArray xml = "<ReceiptTemplate version='1'><Page width='210' height='297'/>"
                             "<Band kind='detail' name='明细' height='5' dataSet='Detail'>";
            for (int i = 0; i < fields; ++i)
                xml += "<Text name='f" + QByteArray::number(i) +
                       "' x='0' y='0' width='1' height='1'/>";
            return xml + "</Band></ReceiptTemplate>";
        };
        QTemporaryDir dir;
        ReportTemplate report;
        QString error;
        // 5000 objects, exactly the limit, still load.
        QVERIFY2(LoadTemplateFile(writeFile(dir, "满.fr3", templateOf(5000)), report, &error),
                 qPrintable(error));
        QCOMPARE(report.bands.first().objects.size(), 5000);

        const QString path = writeFile(dir, "十万.fr3", templateOf(100000));
        const ReportTemplate before = report;
        // The message names the path, the 5000 limit and the band; report keeps its 5000 objects.
        QVERIFY(!LoadTemplateFile(path, report, &error));
        QVERIFY2(error.contains(path) && error.contains("超过 5000 个") && error.contains("明细"),
                 qPrintable(error));
        QVERIFY(report == before);
    }

    // Pictures too large, alone or together, are refused from their headers: the reasons below
    // can only be given before decoding, since pictures with only a header cannot be decoded.
    void oversizedPicturesAreRefused_data() {
        QTest::addColumn<QList<QByteArray>>("pngs");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("reason");
        // A side over 4096 is refused; a declared 100000 × 100000 has no pixels at all, so only
        // its header can refuse it.
        QTest::newRow("5000 x 5000") << QList<QByteArray>{blankPng(5000, 5000)} << "pic1"
                                     << "5000×5000";
        QTest::newRow("declares 100000 x 100000")
            << QList<QByteArray>{blankPng(100000, 100000, false)} << "pic1"
            << "100000×100000";
        // The first 10 × 10 picture passes, so the message must name pic2.
        QTest::newRow("one pixel too wide")
            << QList<QByteArray>{blankPng(10, 10), blankPng(4097, 1)} << "pic2"
            << "4097×1";
        QTest::newRow("one pixel too high") << QList<QByteArray>{blankPng(1, 4097)} << "pic1"
                                            << "1×4097";
        // Colour type 6 at 16 bits is RGBA with 8 bytes a pixel: 4096 × 4096 × 8 = 134,217,728
        // bytes, past 64 MB although each side is within bounds.
        QTest::newRow("16-bit colour over 64 MB")
            << QList<QByteArray>{blankPng(4096, 4096, false, 16, 6)} << "pic1"
            << "64 MB";
        QList<QByteArray> five;
        for (int i = 0; i < 5; ++i)
            five << blankPng(4000, 4000, false);
        // Each 4000 × 4000 picture passes alone; the fifth is the one named, because the total
        // crosses 256 MB there.
        QTest::newRow("together over 256 MB") << five << "pic5"
                                              << "256 MB";
    }
    void oversizedPicturesAreRefused() {
        QFETCH(QList<QByteArray>, pngs);
        QFETCH(QString, object);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = writeFile(dir, "大图片.fr3", templateWithPictures(pngs));
        ReportTemplate report = everyKindOfObject();
        QString error;
        QVERIFY(!LoadTemplateFile(path, report, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        // The trailing space keeps pic1 from matching pic10.
        QVERIFY2(error.contains(QStringLiteral("图片 %1 ").arg(object)), qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // everyKindOfObject builds the same template on each call, so a fresh one serves as the
        // unchanged reference.
        QVERIFY(report == everyKindOfObject());
    }

    void picturesWithinTheBoundsLoad() {
        // Sides of exactly 4096 load; the third picture shows that kMaxPictureSide squared is 4096
        // × 4096.
        const QList<QByteArray> pngs{blankPng(4096, 1), blankPng(1, 4096),
                                     blankPng(kMaxPictureSide, kMaxPictureSide)};
        ReportTemplate report;
        QString error;
        // ParseTemplate takes the template bytes directly, with no file.
        QVERIFY2(ParseTemplate(templateWithPictures(pngs), report, &error), qPrintable(error));
        QCOMPARE(report.findObject("pic1")->image.size(), QSize(4096, 1));
        QCOMPARE(report.findObject("pic2")->image.size(), QSize(1, 4096));
        QCOMPARE(report.findObject("pic3")->image.size(), QSize(4096, 4096));
    }

    // Pictures in the common formats go to their decoder by their first bytes; others are
    // still recognised from their content.
    void picturesOfEveryFormatLoad_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("color");
        // Encodes a single-colour 6 × 4 picture with Qt's writer for the named format.
        auto written = [](const char* format) {
            QImage image(6, 4, QImage::Format_RGB32);
            image.fill(QColor(200, 30, 30));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter(&buffer, format).write(image);
            return bytes;
        };
        for (const char* format : {"png", "jpeg", "bmp", "ppm", "xpm"})
            QTest::newRow(format) << written(format) << QSize(6, 4) << QColor(200, 30, 30);
        // One white pixel: Qt reads GIF but does not write it.
        static const char gif[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                                  ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                                  "D\x01\x00;";
        // sizeof - 1 drops the closing NUL; the length is passed because the data holds zero bytes
        // that would end a C string.
        QTest::newRow("gif") << QByteArray(gif, sizeof gif - 1) << QSize(1, 1) << QColor(Qt::white);
    }
    void picturesOfEveryFormatLoad() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(QColor, color);
        ReportTemplate report;
        QString error;
        QVERIFY2(ParseTemplate(templateWithPictures({bytes}), report, &error), qPrintable(error));
        const QImage image = report.findObject("pic1")->image;
        QCOMPARE(image.size(), size);
        const QColor pixel = image.pixelColor(0, 0);
        // A tolerance of 12 per channel allows for JPEG's lossy colour.
        QVERIFY2(qAbs(pixel.red() - color.red()) < 12 && qAbs(pixel.green() - color.green()) < 12 &&
                     qAbs(pixel.blue() - color.blue()) < 12,
                 qPrintable(pixel.name()));

        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImage read;
        // ReadPicture decodes from any QIODevice, using the same bytes as the embedded case.
        QVERIFY2(ReadPicture(&buffer, read, &error), qPrintable(error));
        QCOMPARE(read.size(), size);
    }

    // The same bounds for a picture read from a file, such as a logo chosen in the settings.
    void aPictureIsReadWithinTheBounds() {
        QByteArray big = blankPng(100000, 100000, false);
        QBuffer bigBuffer(&big);
        bigBuffer.open(QIODevice::ReadOnly);
        QImage image;
        QString error;
        // Refused from the header alone, since this PNG has no pixels; the output image stays
        // null.
        QVERIFY(!ReadPicture(&bigBuffer, image, &error));
        QVERIFY2(error.contains("100000×100000"), qPrintable(error));
        QVERIFY(image.isNull());

        QByteArray small = blankPng(30, 20);
        QBuffer smallBuffer(&small);
        smallBuffer.open(QIODevice::ReadOnly);
        QVERIFY2(ReadPicture(&smallBuffer, image, &error), qPrintable(error));
        QCOMPARE(image.size(), QSize(30, 20));
    }

    // Templates the program loads must save unchanged, or the designer could not store them.
    void aLoadedTemplateSavesAgain_data() {
        QTest::addColumn<QByteArray>("content");
        const QByteArray head = "<ReceiptTemplate version='1'><Page width='21' height='99'/>"
                                "<Band kind='title' name='b' height='0'>";
        const QByteArray tail = "</Band></ReceiptTemplate>";
        // These 12- and 16-bit-a-channel colour forms parse, and whatever form the save writes
        // must load back to an equal colour.
        QTest::newRow("colour with 12 bits a channel")
            << head + "<Rect name='l' x='0' y='0' width='0' height='8' frameColor='#180000f00'/>" +
                   tail;
        QTest::newRow("colour with 16 bits a channel")
            << head + "<Text name='t' x='0' y='0' width='5' height='8' color='#fff000fff001'/>" +
                   tail;
        // A data set and fixed rows on a title band must be kept, or the reloaded template would
        // differ.
        QTest::newRow("data set and fixed rows on a title band")
            << QByteArray("<ReceiptTemplate version='1'><Page width='21' height='99'/><Band "
                          "kind='title' name='b' height='6' dataSet='a' fixedRows='3'/>"
                          "</ReceiptTemplate>");
        // UTF-7 again, with a lone surrogate, as the row name says.
        QTest::newRow("lone surrogate through UTF-7")
            << "<?xml version='1.0' encoding='UTF-7'?>" + head +
                   "<Text name='t+3s0-' x='0' y='0' width='5' height='8' text='+pJTeza'/>" + tail;
    }
    void aLoadedTemplateSavesAgain() {
        QFETCH(QByteArray, content);
        ReportTemplate loaded;
        QString error;
        QVERIFY2(ParseTemplate(content, loaded, &error), qPrintable(error));
        QTemporaryDir dir;
        const QString path = dir.filePath("again.fr3");
        QVERIFY2(SaveTemplateFile(loaded, path, &error), qPrintable(error));
        ReportTemplate again;
        QVERIFY2(LoadTemplateFile(path, again, &error), qPrintable(error));
        // Compared after a save and a load, not with the input bytes, which need not be in the
        // serializer's form.
        QVERIFY(again == loaded);
    }

    void aMissingFileIsNamed() {
        ReportTemplate report;
        QString error;
        // The missing path must appear verbatim in the message.
        QVERIFY(!LoadTemplateFile("/nonexistent/收据.fr3", report, &error));
        QVERIFY(error.contains("/nonexistent/收据.fr3"));
    }

    void nothingIsWrittenThatCannotBeReadBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.fr3");
        QString error;
        // A good save comes first, and its bytes must survive the refused save below untouched.
        QVERIFY(SaveTemplateFile(everyKindOfObject(), path, &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        ReportTemplate bad = everyKindOfObject();
        bad.bands[0].objects[0].fontSize = 0;     // out of range for the file
        bad.bands[1].objects[0].name = "picLogo"; // a duplicate name
        // The refused save names the path and leaves the earlier file byte for byte as it was.
        QVERIFY(!SaveTemplateFile(bad, path, &error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();

        // A missing folder fails the save, and the message still names the file.
        QVERIFY(
            !SaveTemplateFile(everyKindOfObject(), dir.filePath("no/such/folder/x.fr3"), &error));
        QVERIFY(error.contains("x.fr3"));
    }

    void aNewReportHasTheDesignerDefaults() {
        const ReportTemplate t = ReportTemplate::newReport();
        // 210 × 297 mm portrait with 10 mm margins gives a printable area of 210 − 20 = 190 by 297
        // − 20 = 277.
        QCOMPARE(t.page.pageSize(), QSizeF(210, 297));
        QVERIFY(!t.page.landscape);
        QCOMPARE(t.page.printableRect(), QRectF(10, 10, 190, 277));
        QCOMPARE(t.defaultFontFamily, QString("Arial"));
        QCOMPARE(t.defaultFontSize, 10.0);
    }
};

// QTEST_MAIN supplies main() and runs each private slot; the moc include builds the Q_OBJECT class
// declared here.
QTEST_MAIN(TestReportXml)
#include "tst_reportxml.moc"
