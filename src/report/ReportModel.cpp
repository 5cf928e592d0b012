/*
 * Implements the template model: kind-aware object comparison, page geometry from the paper size
 * and margins, object and band lookup by name, name generation for new objects and bands, a
 * starter template, and the names and captions of the enums. Object equality compares only the
 * properties an object's kind draws, and compares pictures by their pixels; the rest of the
 * model's equality is defaulted in the header.
 */
#include "report/ReportModel.h"

#include <QSet>

namespace report {

namespace {
// Null images equal only null images; otherwise both are converted to one format, so the same
// pixels stored in different formats compare equal.
bool sameImage(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    if (a.size() != b.size())
        return false;
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

// Only what an object of its kind uses counts (and is kept in the file).
bool ReportObject::operator==(const ReportObject& o) const {
    if (kind != o.kind || name != o.name || rect != o.rect || pages != o.pages)
        return false;
    // Frame width and colour count for every kind: a line draws with them, and text, pictures and
    // rectangles frame with them.
    const bool line = frameWidth == o.frameWidth && frameColor == o.frameColor;
    switch (kind) {
    case ObjectKind::Text:
        return line && text == o.text && fontFamily == o.fontFamily && fontSize == o.fontSize &&
               bold == o.bold && italic == o.italic && underline == o.underline &&
               color == o.color && hAlign == o.hAlign && vAlign == o.vAlign &&
               wordWrap == o.wordWrap && vertical == o.vertical && rotation == o.rotation &&
               format == o.format && frame == o.frame && fill == o.fill;
    case ObjectKind::Picture:
        return line && frame == o.frame && fill == o.fill && fit == o.fit &&
               sameImage(image, o.image);
    case ObjectKind::Line:
        return line;
    case ObjectKind::Rect:
        return line && fill == o.fill;
    }
    // Reached only for a kind value outside the enum.
    return false;
}

QSizeF PageSetup::pageSize() const {
    // In landscape an A4 sheet of 210 x 297 gives 297 x 210.
    return landscape ? QSizeF(height, width) : QSizeF(width, height);
}

QRectF PageSetup::printableRect() const {
    const QSizeF size = pageSize();
    // With the defaults, A4 portrait with 10 mm margins gives a 190 x 277 mm area at (10, 10).
    return QRectF(leftMargin, topMargin, size.width() - leftMargin - rightMargin,
                  size.height() - topMargin - bottomMargin);
}

const ReportObject* ReportTemplate::findObject(const QString& name) const {
    // Returns the first match in band order, then object order, so a later object with the same
    // name is never found.
    for (const Band& band : bands)
        for (const ReportObject& object : band.objects)
            if (object.name == name)
                return &object;
    return nullptr;
}

ReportObject* ReportTemplate::findObject(const QString& name) {
    // Found without detaching, then reached through non-const access so that a template
    // sharing its lists with another (a copy) detaches before it is changed.
    for (int b = 0; b < bands.size(); ++b) {
        const QList<ReportObject>& objects = std::as_const(bands)[b].objects;
        for (int i = 0; i < objects.size(); ++i)
            if (objects[i].name == name)
                return &bands[b].objects[i];
    }
    return nullptr;
}

QString ReportTemplate::uniqueObjectName(const QString& prefix) const {
    // Counts up from 1 and returns the first free name, e.g. Text3 when Text1 and Text2 exist;
    // each try searches every band.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!findObject(name))
            return name;
    }
}

QString ReportTemplate::uniqueBandName(const QString& prefix) const {
    // Band names are collected into a set once; only band names are checked, so an object with the
    // same name does not block a band name.
    QSet<QString> used;
    for (const Band& band : bands)
        used.insert(band.name);
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!used.contains(name))
            return name;
    }
}

ReportTemplate ReportTemplate::newReport() {
    ReportTemplate report;
    report.page = PageSetup{}; // A4 portrait with 10 mm margins
    report.defaultFontFamily = QStringLiteral("Arial");
    report.defaultFontSize = 10;
    Band title;
    title.kind = BandKind::Title;
    title.name = QStringLiteral("Title1");
    title.height = 30;
    Band detail;
    detail.kind = BandKind::Detail;
    detail.name = QStringLiteral("Detail1");
    detail.height = 8;
    detail.dataSet = QStringLiteral("Detail");
    // No footer or overlay band. The detail band repeats for the data set named Detail and is
    // adaptive, since fixedRows stays 0.
    report.bands = {title, detail};
    return report;
}

// Gives an empty text for a value outside the enum.
QString bandKindName(BandKind kind) {
    switch (kind) {
    case BandKind::Title:
        return QStringLiteral("title");
    case BandKind::Detail:
        return QStringLiteral("detail");
    case BandKind::Footer:
        return QStringLiteral("footer");
    case BandKind::Overlay:
        return QStringLiteral("overlay");
    }
    return QString();
}

// Captions for display; empty for a value outside the enum.
QString bandKindCaption(BandKind kind) {
    switch (kind) {
    case BandKind::Title:
        return QStringLiteral("标题区");
    case BandKind::Detail:
        return QStringLiteral("明细区");
    case BandKind::Footer:
        return QStringLiteral("页脚区");
    case BandKind::Overlay:
        return QStringLiteral("页面叠加层");
    }
    return QString();
}

QString objectKindName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Text:
        return QStringLiteral("Text");
    case ObjectKind::Picture:
        return QStringLiteral("Picture");
    case ObjectKind::Line:
        return QStringLiteral("Line");
    case ObjectKind::Rect:
        return QStringLiteral("Rect");
    }
    return QString();
}

} // namespace report
