#pragma once
#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The receipt template: a page, bands and the objects on them. Every size is in millimetres;
// an object's rectangle is relative to the top left corner of its band (an overlay band's
// objects are relative to the printable area of the page).
namespace report {

enum class ObjectKind { Text, Picture, Line, Rect };
// Title: top of every page. Detail: once per row of its data set. Footer: after the detail
// rows of every page. Overlay: over the printable area of every page (margin notes, marks).
enum class BandKind { Title, Detail, Footer, Overlay };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };
enum class PictureFit { Stretch, KeepRatio };

// The pages of a receipt an object prints on: every page, only the last (the grand total), or
// every page but the last (a page subtotal, "续下页").
enum class PageShow { Every, Last, NotLast };

enum FrameLine { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    QRectF rect; // mm; a line runs from the top left to the bottom right corner
    PageShow pages = PageShow::Every;

    // Text
    QString text; // literal text with expressions such as [Main."ReceiptNO"]
    QString fontFamily = QStringLiteral("WenQuanYi Micro Hei");
    double fontSize = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = QColor(Qt::black);
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Center;
    bool wordWrap = true;
    bool vertical = false; // upright characters stacked top to bottom, columns right to left
    int rotation = 0;      // 0, 90, 180 or 270 degrees, counter-clockwise
    QString format;        // "%2.2n", "yyyy 年 MM 月 dd 日"; empty: values as they are

    // Frame and fill (text, rectangle); a line uses frameWidth and frameColor
    int frame = 0;           // FrameLine bits; a rectangle always has all four
    double frameWidth = 0.2; // mm
    QColor frameColor = QColor(Qt::black);
    QColor fill; // invalid: transparent

    // Picture
    QImage image; // the template's own picture; the data's picture of the same name replaces it
    PictureFit fit = PictureFit::KeepRatio;

    bool operator==(const ReportObject& other) const;
};

struct Band {
    BandKind kind = BandKind::Title;
    QString name;
    double height = 20; // mm; an overlay band covers the printable area whatever its height
    QString dataSet;    // detail bands: the data set whose rows they repeat for
    int fixedRows = 0;  // detail bands: rows per page, padded with empty rows; 0 = adaptive
    QList<ReportObject> objects;

    bool operator==(const Band& other) const = default;
};

struct PageSetup {
    double width = 210; // the paper as it is held upright
    double height = 297;
    bool landscape = false;
    double leftMargin = 10;
    double topMargin = 10;
    double rightMargin = 10;
    double bottomMargin = 10;

    QSizeF pageSize() const; // as printed: width and height swapped in landscape
    QRectF printableRect() const;
    bool operator==(const PageSetup& other) const = default;
};

struct ReportTemplate {
    static constexpr int kFormatVersion = 1;
    PageSetup page;
    QString defaultFontFamily = QStringLiteral("WenQuanYi Micro Hei");
    double defaultFontSize = 10;
    QList<Band> bands;

    const ReportObject* findObject(const QString& name) const;
    ReportObject* findObject(const QString& name);
    // A name of the form prefix + number that no object carries yet.
    QString uniqueObjectName(const QString& prefix) const;
    QString uniqueBandName(const QString& prefix) const;

    // A report created new in the designer: A4 portrait, 10 mm margins, Arial 10 points,
    // one title band and one detail band.
    static ReportTemplate newReport();

    bool operator==(const ReportTemplate& other) const = default;
};

QString bandKindName(BandKind kind);     // "title", "detail", "footer", "overlay"
QString bandKindCaption(BandKind kind);  // "标题区", ...
QString objectKindName(ObjectKind kind); // "Text", "Picture", "Line", "Rect"

} // namespace report
