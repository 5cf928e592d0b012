/*
 * Sets the program's look: Fusion wrapped in a proxy style that changes the password character and
 * the tab close icon, a light palette laid over Fusion's standard one, and two style sheets whose
 * rules are keyed by widget object names. apply changes the whole application at once, while the
 * style sheets come back as text for callers to set on their windows.
 */
#include "app/ui/AppStyle.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>

namespace {

// A quiet "×" for closable tabs: grey at rest, white on a red disc under the mouse.
QPixmap closeGlyph(int size, qreal ratio, const QColor& cross, const QColor& disc) {
    // The pixmap holds size × ratio physical pixels, and drawing happens in a 16-unit box; at size
    // 16 and ratio 2 that is 32 × 32 pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    // An invalid colour, as the default QColor() passed for the resting forms, means no disc.
    if (disc.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(QRectF(1, 1, 14, 14));
    }
    QPen pen(cross, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(QPointF(5.2, 5.2), QPointF(10.8, 10.8));
    p.drawLine(QPointF(10.8, 5.2), QPointF(5.2, 10.8));
    return pixmap;
}

class AppProxyStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Password boxes show "*" for each character, as the clerks know them.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // For this hint the returned int is the character itself.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        // Every other standard icon comes from the wrapped style unchanged.
        if (which != SP_TabCloseButton)
            return QProxyStyle::standardIcon(which, option, widget);
        QIcon icon;
        // Each form is added at ratios 1 and 2, so QIcon can pick a sharp pixmap on high-density
        // screens.
        for (const qreal ratio : {1.0, 2.0}) {
            icon.addPixmap(closeGlyph(16, ratio, QColor(0x5B, 0x6B, 0x82), QColor()),
                           QIcon::Normal);
            icon.addPixmap(closeGlyph(16, ratio, QColor(0x9A, 0xA8, 0xBA), QColor()),
                           QIcon::Disabled);
            // Active gets the white cross on red, and Active with state On a darker red; Normal
            // and Disabled are plain crosses in two greys.
            icon.addPixmap(closeGlyph(16, ratio, Qt::white, QColor(0xDD, 0x45, 0x4B)),
                           QIcon::Active);
            icon.addPixmap(closeGlyph(16, ratio, Qt::white, QColor(0xB8, 0x32, 0x38)),
                           QIcon::Active, QIcon::On);
        }
        return icon;
    }
};

} // namespace

namespace AppStyle {

void apply(QApplication& app) {
    // setStyle takes ownership of the proxy and the proxy takes ownership of the Fusion style it
    // wraps, so neither is deleted here.
    app.setStyle(new AppProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QApplication::setFont(QFont(kFontFamily, 10));
    // Read after setStyle, so the base palette is the new style's own; only the roles below
    // change.
    QPalette palette = app.style()->standardPalette();
    palette.setColor(QPalette::Window, QColor(0xF3, 0xF6, 0xFA));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF8, 0xFC));
    palette.setColor(QPalette::Button, QColor(0xF7, 0xF9, 0xFC));
    palette.setColor(QPalette::Highlight, QColor(0x2F, 0x7A, 0xD6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFD, 0xF0));
    palette.setColor(QPalette::ToolTipText, QColor(0x24, 0x36, 0x4D));
    palette.setColor(QPalette::Link, QColor(0x1B, 0x4F, 0x96));
    app.setPalette(palette);
}

// Selectors by object name such as #sTreeView1 apply only to widgets with that objectName; a
// renamed widget loses its look without any error.
QString mainStyleSheet() {
    return QStringLiteral(R"(
#sfrmbr1 { background: #f4f7fb; border-right: 1px solid #cfd9e6; }
#sTreeView1 { border: none; background: #ffffff; color: #24364d; outline: 0;
              font-size: 10.5pt; padding-top: 4px; }
#sTreeView1::item { height: 36px; padding-left: 14px; border: none; }
#sTreeView1::item:hover { background: #eaf2fd; }
#sTreeView1::item:selected { background: #2f7ad6; color: #ffffff; }

#workArea { background: #e9eef5; }
#chrmtbsMain { background: #e9eef5; }
#chrmtbsMain::tab { background: #dde5ef; color: #3a4b61; border: 1px solid #c9d4e2;
                    border-bottom: none; border-top-left-radius: 6px;
                    border-top-right-radius: 6px; padding: 0 6px 0 14px; margin-right: 2px;
                    margin-top: 3px; }
#chrmtbsMain::tab:selected { background: #ffffff; color: #1b4f96; font-weight: bold;
                             border-top: 2px solid #2f7ad6; }
#chrmtbsMain::tab:hover:!selected { background: #eaf1fa; }
#pgcMain { background: #f6f8fb; border-top: 1px solid #c9d4e2; }

#pgDefault { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f7faff, stop:1 #e8f0fa); }
#lblWelcome { color: #1b4f96; font-size: 19pt; font-weight: bold; background: transparent; }
#lblWelcomeSub { color: #6a7d96; font-size: 10.5pt; background: transparent; }
#grpOftenUsed { background: #ffffff; border: 1px solid #d6e0ec; border-radius: 12px;
                margin-top: 0; padding: 0; }
#grpOftenUsed QToolButton { border: 1px solid transparent; border-radius: 10px;
                            background: transparent; color: #24364d; font-size: 11pt;
                            padding: 10px 4px 8px 4px; }
#grpOftenUsed QToolButton:hover { background: #eef5fe; border-color: #bcd4f2; }
#grpOftenUsed QToolButton:pressed { background: #dcebfc; }
#lblTips { background: #ffffff; border: 1px solid #d6e0ec; border-radius: 12px;
           color: #3a4b61; padding: 18px 30px; font-size: 10.5pt; }

#stsbr1 { background: #f1f4f9; border-top: 1px solid #cfd9e6; color: #3a4b61; }
#stsbr1::item { border: none; }
#stsbr1Panel0, #stsbr1Panel1, #stsbr1Panel2 { border: none; border-right: 1px solid #c3cedc;
    color: #3a4b61; font-size: 9pt; }
)");
}

// Rules are scoped under #spnlLoginUI, so only combo boxes and line edits inside that panel
// change; the arrow image is read from the Qt resource path :/icons/combo-arrow.png.
QString loginStyleSheet() {
    return QStringLiteral(R"(
#spnlLoginUI QComboBox, #spnlLoginUI QLineEdit {
    border: 1px solid #c5d2e2; border-radius: 5px; padding: 0 10px; background: #ffffff;
    font-size: 11pt; color: #1f2d3d; selection-background-color: #2f7ad6; }
#spnlLoginUI QComboBox:focus, #spnlLoginUI QLineEdit:focus { border: 1px solid #2f7ad6; }
#spnlLoginUI QComboBox::drop-down { border: none; width: 30px; }
#spnlLoginUI QComboBox::down-arrow { image: url(:/icons/combo-arrow.png); width: 12px; height: 12px; }
#lblDirectLoginTxt { color: #4a5a70; font-size: 10pt; }
)");
}

} // namespace AppStyle
