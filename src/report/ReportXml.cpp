/*
 * Reads and writes receipt templates as XML. SerializeTemplate passes the page, the bands and the
 * objects through the write helpers, and ParseTemplate reads them back through Attributes, which
 * keeps only the first fault in one error string that the caller owns. Parsing takes two passes:
 * readTemplate keeps each picture's decoded base64 bytes as a PendingPicture, and only after the
 * whole document has parsed does readPictures check every header size, alone and summed, before
 * any picture is decoded. Text goes through SanitizedXmlText on the way out and on the way in, so
 * a saved template compares equal to what reading it back gives. LoadTemplateFile caps the file
 * size and reuses earlier parses from a cache; SaveTemplateFile writes only when a round-trip
 * parse matches.
 */
#include "report/ReportXml.h"

#include "storage/ParsedFileCache.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace report {

namespace {

// readTemplate refuses any document whose root element has another name.
const QString kRoot = QStringLiteral("ReceiptTemplate");
// LoadTemplateFile refuses a file above this size (64 MiB) from its file info alone, before
// opening it.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
// Bound in millimetres for coordinates, object sizes, page sides and margins; coordinates, and the
// width and height of lines, may go down to its negative.
constexpr double kMaxMm = 5000;
// A receipt or report template holds tens to hundreds of objects; far more is no template a
// person made, and laying it out would keep the desk busy for minutes.
constexpr int kMaxObjects = 5000;

// A picture of a template waits, undecoded, until the whole file has been read: the sizes of
// all its pictures are then checked together before any is decoded.
struct PendingPicture {
    // Used after parsing to find the object, by its unique name, that gets the decoded image.
    QString objectName;
    // The reader's line when the element's text began, so a picture fault can point at its place
    // in the file.
    qint64 line = 0;
    // The raw picture bytes, already decoded from base64.
    QByteArray data;
};

QString megabytes(qint64 bytes) {
    // Whole mebibytes, rounded down: 1,572,864 bytes (1.5 MiB) prints as "1".
    return QString::number(bytes / (1024 * 1024));
}

// The format of a picture in a common format, named from its first bytes; empty for any other.
QByteArray pictureFormatOf(QIODevice* device) {
    // peek leaves the device position where it was, so the reader still starts from the first
    // byte.
    const QByteArray head = device->peek(8);
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xff\xd8\xff"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.startsWith("BM"))
        return "bmp";
    return {};
}

// A reader of the picture on the device. One whose format is known goes straight to that
// decoder: left to detect it, the reader offers the bytes to every image plugin, which loads
// each plugin on a process's first picture (several milliseconds on the first print).
void preparePictureReader(QImageReader& reader, QIODevice* device) {
    reader.setDevice(device);
    const QByteArray format = pictureFormatOf(device);
    // The reader still detects the format by itself when the first bytes name none of these.
    if (!format.isEmpty()) {
        reader.setFormat(format);
        reader.setAutoDetectImageFormat(false);
    }
}

// The bytes a picture takes once decoded, from its header alone; -1 with a reason when the
// header cannot be read or the picture is over the bounds.
qint64 declaredPictureBytes(QImageReader& reader, QString& reason) {
    // Only the header is read here; no pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        reason = QStringLiteral("数据无效，不是可以读取的图片");
        return -1;
    }
    // At least 4 bytes a pixel are counted, even for palette or 1-bit pictures, since readPictures
    // converts each to ARGB32; a 64-bit format counts 8.
    const int bitsPerPixel =
        qMax(32, int(QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel()));
    // For example, a 2000×1000 picture at 32 bits counts 2000 * 1000 * 4 = 8,000,000 bytes; the
    // qint64 keeps width times height from overflowing int.
    const qint64 bytes = qint64(size.width()) * size.height() * (bitsPerPixel / 8);
    // Either side over kMaxPictureSide, or the byte count alone, refuses the picture.
    if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
        bytes > kMaxPictureBytes) {
        reason = QStringLiteral("为 %1×%2 像素，超过每张图片 %3×%3 像素、%4 MB 的上限")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(kMaxPictureSide)
                     .arg(megabytes(kMaxPictureBytes));
        return -1;
    }
    return bytes;
}

QString number(double value) {
    // The shortest text that reads back as the same double, so 0.1 is written as "0.1", and the
    // values read back match for the comparison in SaveTemplateFile.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString colorText(const QColor& color) {
    // An opaque colour is written as #rrggbb; any transparency adds the alpha as #aarrggbb, which
    // Attributes::color reads back.
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
}

QString frameText(int frame) {
    // Sides are written in the fixed order left, top, right, bottom; all four give four words,
    // never "all". parseFrame accepts the words in any order.
    QStringList parts;
    if (frame & FrameLeft)
        parts << QStringLiteral("left");
    if (frame & FrameTop)
        parts << QStringLiteral("top");
    if (frame & FrameRight)
        parts << QStringLiteral("right");
    if (frame & FrameBottom)
        parts << QStringLiteral("bottom");
    return parts.join(u' ');
}

QString hAlignText(HAlign a) {
    return a == HAlign::Center  ? QStringLiteral("center")
           : a == HAlign::Right ? QStringLiteral("right")
                                : QStringLiteral("left");
}

QString vAlignText(VAlign a) {
    return a == VAlign::Top      ? QStringLiteral("top")
           : a == VAlign::Bottom ? QStringLiteral("bottom")
                                 : QStringLiteral("center");
}

QByteArray imageData(const QImage& image) {
    // Every picture is stored as a PNG of its ARGB32 form, whatever format it was read from.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return png;
}

void writeGeometry(QXmlStreamWriter& xml, const ReportObject& o) {
    xml.writeAttribute(QStringLiteral("name"), o.name);
    xml.writeAttribute(QStringLiteral("x"), number(o.rect.x()));
    xml.writeAttribute(QStringLiteral("y"), number(o.rect.y()));
    xml.writeAttribute(QStringLiteral("width"), number(o.rect.width()));
    xml.writeAttribute(QStringLiteral("height"), number(o.rect.height()));
    // Absent means every page, so templates written before the attribute read as they did.
    if (o.pages == PageShow::Last)
        xml.writeAttribute(QStringLiteral("pages"), QStringLiteral("last"));
    else if (o.pages == PageShow::NotLast)
        xml.writeAttribute(QStringLiteral("pages"), QStringLiteral("notLast"));
}

void writeFrame(QXmlStreamWriter& xml, const ReportObject& o, bool withLines) {
    // Rect passes false: readObject gives every rectangle all four sides, so its sides are not
    // written.
    if (withLines && o.frame != 0)
        xml.writeAttribute(QStringLiteral("frame"), frameText(o.frame));
    xml.writeAttribute(QStringLiteral("frameWidth"), number(o.frameWidth));
    xml.writeAttribute(QStringLiteral("frameColor"), colorText(o.frameColor));
    // An invalid fill stands for none and leaves the attribute out; readFrame then reads the
    // missing fill back as an invalid QColor.
    if (o.fill.isValid())
        xml.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
}

void writeObject(QXmlStreamWriter& xml, const ReportObject& o) {
    // Text, Line and Rect are empty elements that carry only attributes; Picture also holds base64
    // PNG text, which readObject reads back with readElementText.
    switch (o.kind) {
    case ObjectKind::Text:
        xml.writeEmptyElement(QStringLiteral("Text"));
        writeGeometry(xml, o);
        xml.writeAttribute(QStringLiteral("text"), o.text);
        xml.writeAttribute(QStringLiteral("font"), o.fontFamily);
        xml.writeAttribute(QStringLiteral("size"), number(o.fontSize));
        // Only values that differ from readObject's fallbacks are written, so a missing attribute
        // reads back as the same value.
        if (o.bold)
            xml.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
        if (o.italic)
            xml.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
        if (o.underline)
            xml.writeAttribute(QStringLiteral("underline"), QStringLiteral("true"));
        xml.writeAttribute(QStringLiteral("color"), colorText(o.color));
        xml.writeAttribute(QStringLiteral("halign"), hAlignText(o.hAlign));
        xml.writeAttribute(QStringLiteral("valign"), vAlignText(o.vAlign));
        if (!o.wordWrap)
            xml.writeAttribute(QStringLiteral("wrap"), QStringLiteral("false"));
        if (o.vertical)
            xml.writeAttribute(QStringLiteral("vertical"), QStringLiteral("true"));
        if (o.rotation != 0)
            xml.writeAttribute(QStringLiteral("rotation"), QString::number(o.rotation));
        if (!o.format.isEmpty())
            xml.writeAttribute(QStringLiteral("format"), o.format);
        writeFrame(xml, o, true);
        break;
    case ObjectKind::Picture:
        xml.writeStartElement(QStringLiteral("Picture"));
        writeGeometry(xml, o);
        xml.writeAttribute(QStringLiteral("fit"), o.fit == PictureFit::Stretch
                                                      ? QStringLiteral("stretch")
                                                      : QStringLiteral("keepRatio"));
        writeFrame(xml, o, true);
        if (!o.image.isNull())
            xml.writeCharacters(QString::fromLatin1(imageData(o.image).toBase64()));
        xml.writeEndElement();
        break;
    case ObjectKind::Line:
        xml.writeEmptyElement(QStringLiteral("Line"));
        writeGeometry(xml, o);
        // A line keeps its width and colour in the frame fields, under the attribute names
        // lineWidth and color.
        xml.writeAttribute(QStringLiteral("lineWidth"), number(o.frameWidth));
        xml.writeAttribute(QStringLiteral("color"), colorText(o.frameColor));
        break;
    case ObjectKind::Rect:
        xml.writeEmptyElement(QStringLiteral("Rect"));
        writeGeometry(xml, o);
        writeFrame(xml, o, false);
        break;
    }
}

// Reads typed attributes of one element; the first fault is kept with the element's name.
class Attributes {
public:
    // Holds a reference to the caller's error, so the Attributes of different elements all feed
    // one string, and the first fault in the file is the one reported.
    Attributes(const QXmlStreamReader& xml, QString& error)
        : attrs_(xml.attributes()), element_(xml.name().toString()), error_(error) {}

    bool has(const char* name) const { return attrs_.hasAttribute(QLatin1String(name)); }
    // A file in another encoding (UTF-7, say) can carry characters that XML cannot hold; they
    // are dropped here, as saving would drop them, so names are compared as they will be saved.
    QString text(const char* name, const QString& fallback = QString()) const {
        return has(name) ? SanitizedXmlText(attrs_.value(QLatin1String(name)).toString())
                         : fallback;
    }
    // A missing attribute gives the fallback silently. One that doesn't parse, isn't finite or
    // lies outside [min, max] records a fault and also gives the fallback; for example size="0.5"
    // against a minimum of 1 fails.
    double number(const char* name, double fallback, double min, double max) {
        if (!has(name))
            return fallback;
        bool ok = false;
        // Surrounding whitespace is trimmed, so " 12 " reads as 12.
        const double value = text(name).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < min || value > max) {
            fail(QStringLiteral("属性 %1 的值“%2”无效").arg(QLatin1String(name), text(name)));
            return fallback;
        }
        return value;
    }
    // The 0 returned for a missing attribute stands only until the recorded fault makes the
    // element fail.
    double required(const char* name, double min, double max) {
        if (!has(name)) {
            fail(QStringLiteral("缺少属性 %1").arg(QLatin1String(name)));
            return 0;
        }
        return number(name, 0, min, max);
    }
    // Accepts true, false, 1 and 0 in any letter case; any other word records a fault.
    bool flag(const char* name, bool fallback) {
        if (!has(name))
            return fallback;
        const QString value = text(name).trimmed().toLower();
        if (value == QLatin1String("true") || value == QLatin1String("1"))
            return true;
        if (value == QLatin1String("false") || value == QLatin1String("0"))
            return false;
        fail(QStringLiteral("属性 %1 的值“%2”无效").arg(QLatin1String(name), text(name)));
        return fallback;
    }
    QColor color(const char* name, const QColor& fallback) {
        if (!has(name))
            return fallback;
        // QColor also accepts its named colours, such as "red", as well as the hex forms.
        const QColor value(text(name).trimmed());
        if (!value.isValid()) {
            fail(QStringLiteral("属性 %1 的颜色“%2”无效").arg(QLatin1String(name), text(name)));
            return fallback;
        }
        // Held as the file writes it, 8 bits a channel, though "#RRRGGGBBB" has more.
        return QColor::fromRgba(value.rgba());
    }
    template <typename Enum>
    Enum choice(const char* name, Enum fallback, const QList<QPair<QString, Enum>>& options) {
        if (!has(name))
            return fallback;
        const QString value = text(name).trimmed();
        for (const auto& option : options)
            if (option.first.compare(value, Qt::CaseInsensitive) == 0)
                return option.second;
        fail(QStringLiteral("属性 %1 的值“%2”无效").arg(QLatin1String(name), value));
        return fallback;
    }
    // Later faults leave the first one in place, so the message names the earliest bad attribute.
    void fail(const QString& message) {
        if (error_.isEmpty())
            error_ = QStringLiteral("元素 %1：%2").arg(element_, message);
    }

private:
    QXmlStreamAttributes attrs_;
    QString element_;
    QString& error_;
};

int parseFrame(Attributes& a) {
    int frame = 0;
    // A missing frame attribute gives empty text and so no sides; runs of spaces are skipped.
    const QStringList parts = a.text("frame").split(u' ', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString p = part.toLower();
        if (p == QLatin1String("left"))
            frame |= FrameLeft;
        else if (p == QLatin1String("top"))
            frame |= FrameTop;
        else if (p == QLatin1String("right"))
            frame |= FrameRight;
        else if (p == QLatin1String("bottom"))
            frame |= FrameBottom;
        else if (p == QLatin1String("all"))
            frame |= FrameAll;
        else
            a.fail(QStringLiteral("边框“%1”无效").arg(part));
    }
    return frame;
}

void readGeometry(Attributes& a, ReportObject& o, bool allowNegative) {
    o.name = a.text("name");
    // A name of only whitespace counts as missing, which the duplicate check in readTemplate
    // relies on.
    if (o.name.trimmed().isEmpty())
        a.fail(QStringLiteral("对象缺少名称"));
    // Only Line passes allowNegative, so only a line may have a width or height down to -kMaxMm.
    const double minSize = allowNegative ? -kMaxMm : 0;
    const double x = a.required("x", -kMaxMm, kMaxMm);
    const double y = a.required("y", -kMaxMm, kMaxMm);
    const double w = a.required("width", minSize, kMaxMm);
    const double h = a.required("height", minSize, kMaxMm);
    o.rect = QRectF(x, y, w, h);
    o.pages = a.choice<PageShow>("pages", PageShow::Every,
                                 {{QStringLiteral("every"), PageShow::Every},
                                  {QStringLiteral("last"), PageShow::Last},
                                  {QStringLiteral("notLast"), PageShow::NotLast}});
}

void readFrame(Attributes& a, ReportObject& o, bool withLines) {
    if (withLines)
        o.frame = parseFrame(a);
    o.frameWidth = a.number("frameWidth", o.frameWidth, 0, 50);
    o.frameColor = a.color("frameColor", o.frameColor);
    o.fill = a.color("fill", QColor());
}

bool readObject(QXmlStreamReader& xml, const ReportTemplate& report, ReportObject& o,
                QList<PendingPicture>& pictures, QString& error) {
    const QString element = xml.name().toString();
    // The start tag's attributes are captured now, before the reader moves on into the element.
    Attributes a(xml, error);
    if (element == QLatin1String("Text")) {
        o.kind = ObjectKind::Text;
        readGeometry(a, o, false);
        o.text = a.text("text");
        o.fontFamily = a.text("font", report.defaultFontFamily);
        o.fontSize = a.number("size", report.defaultFontSize, 1, 500);
        o.bold = a.flag("bold", false);
        o.italic = a.flag("italic", false);
        o.underline = a.flag("underline", false);
        o.color = a.color("color", QColor(Qt::black));
        o.hAlign = a.choice<HAlign>("halign", HAlign::Left,
                                    {{QStringLiteral("left"), HAlign::Left},
                                     {QStringLiteral("center"), HAlign::Center},
                                     {QStringLiteral("right"), HAlign::Right}});
        o.vAlign = a.choice<VAlign>("valign", VAlign::Center,
                                    {{QStringLiteral("top"), VAlign::Top},
                                     {QStringLiteral("center"), VAlign::Center},
                                     {QStringLiteral("bottom"), VAlign::Bottom}});
        o.wordWrap = a.flag("wrap", true);
        o.vertical = a.flag("vertical", false);
        // The value is cut to an int before the check, so 90.5 reads as 90 and passes, while 45
        // fails.
        o.rotation = int(a.number("rotation", 0, 0, 270));
        if (o.rotation % 90 != 0)
            a.fail(QStringLiteral("旋转角度只能是 0、90、180 或 270"));
        o.format = a.text("format");
        readFrame(a, o, true);
        // Moves to the end tag, so the caller's readNextStartElement goes on at the next sibling.
        xml.skipCurrentElement();
    } else if (element == QLatin1String("Picture")) {
        o.kind = ObjectKind::Picture;
        readGeometry(a, o, false);
        o.fit = a.choice<PictureFit>("fit", PictureFit::KeepRatio,
                                     {{QStringLiteral("stretch"), PictureFit::Stretch},
                                      {QStringLiteral("keepRatio"), PictureFit::KeepRatio}});
        readFrame(a, o, true);
        // Taken before readElementText moves the reader past the picture's text.
        const qint64 line = xml.lineNumber();
        const QByteArray base64 = xml.readElementText().trimmed().toLatin1();
        // Returns with error still empty; ParseTemplate then builds the message from the reader's
        // own error and position.
        if (xml.hasError())
            return false;
        if (!base64.isEmpty())
            pictures << PendingPicture{o.name, line, QByteArray::fromBase64(base64)};
    } else if (element == QLatin1String("Line")) {
        o.kind = ObjectKind::Line;
        readGeometry(a, o, true);
        o.frameWidth = a.number("lineWidth", 0.2, 0, 50);
        o.frameColor = a.color("color", QColor(Qt::black));
        xml.skipCurrentElement();
    } else if (element == QLatin1String("Rect")) {
        o.kind = ObjectKind::Rect;
        readGeometry(a, o, false);
        readFrame(a, o, false);
        // Every rectangle gets all four sides; readFrame was told to skip the frame attribute, so
        // whatever the file says is not parsed.
        o.frame = FrameAll;
        xml.skipCurrentElement();
    } else {
        error = QStringLiteral("未知的对象类型：%1").arg(element);
        return false;
    }
    // A fault recorded for any attribute fails the object, even though a fallback value was
    // stored.
    return error.isEmpty();
}

bool readBand(QXmlStreamReader& xml, const ReportTemplate& report, Band& band,
              QList<PendingPicture>& pictures, QString& error) {
    Attributes a(xml, error);
    band.kind = a.choice<BandKind>("kind", BandKind::Title,
                                   {{QStringLiteral("title"), BandKind::Title},
                                    {QStringLiteral("detail"), BandKind::Detail},
                                    {QStringLiteral("footer"), BandKind::Footer},
                                    {QStringLiteral("overlay"), BandKind::Overlay}});
    // choice would turn a missing kind into a title band without complaint, so a missing kind is
    // recorded as a fault here.
    if (!a.has("kind"))
        a.fail(QStringLiteral("缺少属性 kind"));
    band.name = a.text("name");
    band.height = a.required("height", 0, kMaxMm);
    band.dataSet = a.text("dataSet");
    band.fixedRows = int(a.number("fixedRows", 0, 0, 1000));
    if (band.kind == BandKind::Detail && band.dataSet.trimmed().isEmpty())
        a.fail(QStringLiteral("明细区缺少数据集 dataSet"));
    if (band.kind == BandKind::Detail && band.fixedRows > 0 && band.height <= 0)
        a.fail(QStringLiteral("固定行数的明细区高度必须大于 0"));
    if (band.kind != BandKind::Detail) { // only detail bands have rows (and keep these)
        band.dataSet.clear();
        band.fixedRows = 0;
    }
    // The band's own attributes must be valid before any of its objects are read.
    if (!error.isEmpty())
        return false;
    // Objects of earlier bands count too, so the limit covers the whole template. With 4999
    // objects before, one more is read and the next is refused.
    qsizetype objectsBefore = 0;
    for (const Band& earlier : report.bands)
        objectsBefore += earlier.objects.size();
    while (xml.readNextStartElement()) {
        if (objectsBefore + band.objects.size() >= kMaxObjects) {
            error = QStringLiteral("模板中的对象超过 %1 个（区 %2），不能载入").arg(kMaxObjects)
                        .arg(band.name);
            return false;
        }
        ReportObject object;
        if (!readObject(xml, report, object, pictures, error))
            return false;
        band.objects << object;
    }
    // A reader error inside the band returns false with error empty, for ParseTemplate to
    // describe.
    return !xml.hasError();
}

bool readPage(QXmlStreamReader& xml, PageSetup& page, QString& error) {
    Attributes a(xml, error);
    // A paper side under 10 mm is refused.
    page.width = a.required("width", 10, kMaxMm);
    page.height = a.required("height", 10, kMaxMm);
    page.landscape =
        a.choice<bool>("orientation", false,
                       {{QStringLiteral("portrait"), false}, {QStringLiteral("landscape"), true}});
    page.leftMargin = a.number("left", 10, 0, kMaxMm);
    page.topMargin = a.number("top", 10, 0, kMaxMm);
    page.rightMargin = a.number("right", 10, 0, kMaxMm);
    page.bottomMargin = a.number("bottom", 10, 0, kMaxMm);
    // The margin check runs only when every attribute was valid, so the message names the first
    // bad attribute rather than this derived fault.
    if (error.isEmpty() &&
        (page.printableRect().width() <= 0 || page.printableRect().height() <= 0))
        a.fail(QStringLiteral("页边距大于纸张"));
    xml.skipCurrentElement();
    return error.isEmpty();
}

bool readTemplate(QXmlStreamReader& xml, ReportTemplate& report, QList<PendingPicture>& pictures,
                  QString& error) {
    // An empty or non-XML text fails here with error empty; ParseTemplate gives its own message.
    if (!xml.readNextStartElement())
        return false;
    if (xml.name() != kRoot) {
        error = QStringLiteral("不是本程序的收据模板（根元素为 %1）").arg(xml.name().toString());
        return false;
    }
    {
        Attributes a(xml, error);
        if (!a.has("version")) {
            error = QStringLiteral("缺少版本号 version");
            return false;
        }
        // The version must be present and read within 1 to 1000000; a fraction is cut to an int.
        const int version = int(a.number("version", 0, 1, 1000000));
        if (!error.isEmpty())
            return false;
        // Only versions up to kFormatVersion are read; a higher one is refused before any element.
        if (version > ReportTemplate::kFormatVersion) {
            error = QStringLiteral("模板格式版本 %1 高于本程序支持的版本 %2")
                        .arg(version)
                        .arg(ReportTemplate::kFormatVersion);
            return false;
        }
        // Read before the bands, so Text objects without a font or size fall back to these.
        report.defaultFontFamily = a.text("defaultFont", report.defaultFontFamily);
        report.defaultFontSize = a.number("defaultFontSize", report.defaultFontSize, 1, 500);
        if (!error.isEmpty())
            return false;
    }
    // Page may stand anywhere among the bands; when it is repeated, the last one wins.
    bool hasPage = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Page")) {
            if (!readPage(xml, report.page, error))
                return false;
            hasPage = true;
        } else if (xml.name() == QLatin1String("Band")) {
            Band band;
            if (!readBand(xml, report, band, pictures, error))
                return false;
            report.bands << band;
        } else {
            error = QStringLiteral("未知的元素：%1").arg(xml.name().toString());
            return false;
        }
    }
    if (xml.hasError())
        return false;
    if (!hasPage) {
        error = QStringLiteral("缺少页面设置 Page");
        return false;
    }
    // Names must be unique across all bands, because readPictures finds the object that gets each
    // picture by its name.
    QSet<QString> names;
    for (const Band& band : report.bands)
        for (const ReportObject& object : band.objects) {
            if (names.contains(object.name)) {
                error = QStringLiteral("对象名称重复：%1").arg(object.name);
                return false;
            }
            names.insert(object.name);
        }
    return true;
}

QString pictureFault(const PendingPicture& picture, const QString& reason) {
    return QStringLiteral("第 %1 行：图片 %2 %3").arg(picture.line).arg(picture.objectName, reason);
}

// Every picture's size is checked from its header first, so a template whose pictures are
// too large, alone or together, is refused before any of them is decoded.
bool readPictures(ReportTemplate& report, QList<PendingPicture>& pictures, QString& error) {
    // The sum of declared sizes is checked after each addition, so the message names the picture
    // that crosses kMaxTemplatePictureBytes.
    qint64 total = 0;
    for (PendingPicture& picture : pictures) {
        QBuffer buffer(&picture.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader;
        preparePictureReader(reader, &buffer);
        QString reason;
        const qint64 bytes = declaredPictureBytes(reader, reason);
        if (bytes < 0) {
            error = pictureFault(picture, reason);
            return false;
        }
        total += bytes;
        if (total > kMaxTemplatePictureBytes) {
            error = pictureFault(picture, QStringLiteral("使模板中的图片合计超过 %1 MB 的上限")
                                              .arg(megabytes(kMaxTemplatePictureBytes)));
            return false;
        }
    }
    // Decoding starts only after every header and the total have passed; ReadPicture checks each
    // header again.
    for (PendingPicture& picture : pictures) {
        QBuffer buffer(&picture.data);
        buffer.open(QIODevice::ReadOnly);
        QImage image;
        QString reason;
        if (!ReadPicture(&buffer, image, &reason)) {
            error = pictureFault(picture, reason);
            return false;
        }
        // readTemplate has already made names unique, so the name finds exactly the object the
        // picture came from.
        if (ReportObject* object = report.findObject(picture.objectName))
            object->image = image.convertToFormat(QImage::Format_ARGB32);
    }
    return true;
}

} // namespace

// Checks the header size, caps the decoder's allocation, decodes, then checks the sides again;
// image is left unchanged on any failure.
bool ReadPicture(QIODevice* device, QImage& image, QString* error) {
    QImageReader reader;
    preparePictureReader(reader, device);
    QString reason;
    if (declaredPictureBytes(reader, reason) < 0) {
        if (error)
            *error = reason;
        return false;
    }
    // The decoder itself may allocate no more either, whatever the header said.
    reader.setAllocationLimit(int(kMaxPictureBytes / (1024 * 1024)));
    QImage read = reader.read();
    // The decoded sides are checked again, since they can differ from what the header declared.
    if (read.isNull() || read.width() > kMaxPictureSide || read.height() > kMaxPictureSide) {
        if (error)
            *error = QStringLiteral("数据无效，无法读取：%1").arg(reader.errorString());
        return false;
    }
    image = read;
    return true;
}

QString SanitizedXmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied as one unit and both halves are skipped; a lone surrogate falls
        // through and is dropped, since D800 to DFFF lies outside the allowed ranges.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                             (u >= 0xE000 && u <= 0xFFFD);
        if (allowed)
            out += c;
    }
    return out;
}

// Works on its copy and returns it. Besides cleaning the text, it gives every rectangle all four
// sides, as readObject does, so the copy is what a saved file reads back as.
ReportTemplate SanitizedTemplate(ReportTemplate report) {
    report.defaultFontFamily = SanitizedXmlText(report.defaultFontFamily);
    for (Band& band : report.bands) {
        band.name = SanitizedXmlText(band.name);
        band.dataSet = SanitizedXmlText(band.dataSet);
        for (ReportObject& o : band.objects) {
            o.name = SanitizedXmlText(o.name);
            o.text = SanitizedXmlText(o.text);
            o.fontFamily = SanitizedXmlText(o.fontFamily);
            o.format = SanitizedXmlText(o.format);
            if (o.kind == ObjectKind::Rect)
                o.frame = FrameAll;
        }
    }
    return report;
}

QByteArray SerializeTemplate(const ReportTemplate& original) {
    // Serializing the sanitized copy means the writer never meets a character XML cannot hold.
    const ReportTemplate report = SanitizedTemplate(original);
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(kRoot);
    xml.writeAttribute(QStringLiteral("version"), QString::number(ReportTemplate::kFormatVersion));
    xml.writeAttribute(QStringLiteral("defaultFont"), report.defaultFontFamily);
    xml.writeAttribute(QStringLiteral("defaultFontSize"), number(report.defaultFontSize));
    const PageSetup& page = report.page;
    xml.writeEmptyElement(QStringLiteral("Page"));
    xml.writeAttribute(QStringLiteral("width"), number(page.width));
    xml.writeAttribute(QStringLiteral("height"), number(page.height));
    xml.writeAttribute(QStringLiteral("orientation"),
                       page.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    xml.writeAttribute(QStringLiteral("left"), number(page.leftMargin));
    xml.writeAttribute(QStringLiteral("top"), number(page.topMargin));
    xml.writeAttribute(QStringLiteral("right"), number(page.rightMargin));
    xml.writeAttribute(QStringLiteral("bottom"), number(page.bottomMargin));
    for (const Band& band : report.bands) {
        xml.writeStartElement(QStringLiteral("Band"));
        xml.writeAttribute(QStringLiteral("kind"), bandKindName(band.kind));
        xml.writeAttribute(QStringLiteral("name"), band.name);
        xml.writeAttribute(QStringLiteral("height"), number(band.height));
        // dataSet and fixedRows are written only for detail bands, matching readBand, which clears
        // them on every other kind.
        if (band.kind == BandKind::Detail) {
            xml.writeAttribute(QStringLiteral("dataSet"), band.dataSet);
            xml.writeAttribute(QStringLiteral("fixedRows"), QString::number(band.fixedRows));
        }
        for (const ReportObject& object : band.objects)
            writeObject(xml, object);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

bool ParseTemplate(const QByteArray& text, ReportTemplate& report, QString* error) {
    QXmlStreamReader xml(text);
    // Parsed into a fresh template, so the caller's report changes only on success.
    ReportTemplate parsed;
    // Any bands a default template starts with are cleared, so only the file's bands remain.
    parsed.bands.clear();
    QString reason;
    QList<PendingPicture> pictures;
    const bool ok = readTemplate(xml, parsed, pictures, reason);
    if (!ok || xml.hasError()) {
        // A fault named by the code wins and gets the reader's line; otherwise the reader's own
        // error with its line and column; otherwise the text was empty or not XML.
        if (reason.isEmpty() && xml.hasError())
            reason = QStringLiteral("第 %1 行第 %2 列：%3")
                         .arg(xml.lineNumber())
                         .arg(xml.columnNumber())
                         .arg(xml.errorString());
        else if (reason.isEmpty())
            reason = QStringLiteral("文件为空或不是 XML");
        else if (xml.lineNumber() > 0)
            reason = QStringLiteral("第 %1 行：%2").arg(xml.lineNumber()).arg(reason);
        if (error)
            *error = reason;
        return false;
    }
    // Pictures are decoded only after the whole structure has read without fault.
    if (!readPictures(parsed, pictures, reason)) {
        if (error)
            *error = reason;
        return false;
    }
    report = parsed;
    return true;
}

namespace {
// Printing one receipt after another reads the same template each time, and parsing it (its
// pictures above all) costs more than reading it.
ParsedFileCache<ReportTemplate>& parsedTemplates() {
    // A function-local static, built on first use and shared by every later load.
    static ParsedFileCache<ReportTemplate> cache;
    return cache;
}
} // namespace

bool LoadTemplateFile(const QString& fileName, ReportTemplate& report, QString* error) {
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QFileInfo info(fileName);
    // Existence and size are checked from the file info before the file is opened.
    if (!info.isFile())
        return fail(QStringLiteral("收据模板文件不存在：%1").arg(fileName));
    if (info.size() > kMaxFileSize)
        return fail(QStringLiteral("收据模板文件“%1”过大，无法读取").arg(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(
            QStringLiteral("无法打开收据模板文件“%1”：%2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Both the name and the bytes just read go to the cache; on a hit report is filled from it and
    // parsing is skipped.
    if (parsedTemplates().find(fileName, bytes, report))
        return true;
    QString reason;
    if (!ParseTemplate(bytes, report, &reason))
        return fail(QStringLiteral("收据模板文件“%1”无效，无法读取。\n%2").arg(fileName, reason));
    // Only templates that parsed without fault are kept.
    parsedTemplates().keep(fileName, bytes, report);
    return true;
}

bool SaveTemplateFile(const ReportTemplate& report, const QString& fileName, QString* error) {
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    // The text is parsed back before any file is touched, so a template that could not be read
    // again is never written.
    const QByteArray text = SerializeTemplate(report);
    ReportTemplate readBack;
    QString reason;
    if (!ParseTemplate(text, readBack, &reason))
        return fail(
            QStringLiteral("模板内容无法被重新读取，未写入文件“%1”。\n%2").arg(fileName, reason));
    // Compared with the sanitized form, not the original, because the characters that sanitizing
    // drops are meant to be lost; any other difference refuses the save.
    if (!(readBack == SanitizedTemplate(report)))
        return fail(QStringLiteral("模板保存后与原内容不一致，未写入文件“%1”。").arg(fileName));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法写入文件“%1”：%2").arg(fileName, file.errorString()));
    file.write(text);
    if (!file.commit())
        return fail(QStringLiteral("无法写入文件“%1”：%2").arg(fileName, file.errorString()));
    return true;
}

} // namespace report
