/*
 * Draws a check box whose caption is split at its first run of two or more blanks. The box paints
 * the text before and after that run itself and places a child widget in the space between.
 * textStart, gapStart and gapWidth supply the geometry shared by sizeHint, paintEvent, resizeEvent
 * and hitButton, which keeps the child's rectangle and the painted texts aligned. Clicks inside
 * the child's rectangle do not toggle the box.
 */
#include "stats/ui/GapCheckBox.h"

#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>

GapCheckBox::GapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    // Only the first run of blanks splits the caption: "From:   to" gives left "From:" and right
    // "to". A caption with only single spaces keeps all its text on the left.
    const QRegularExpressionMatch blanks = QRegularExpression(QStringLiteral(" {2,}")).match(text);
    if (blanks.hasMatch()) {
        left_ = text.left(blanks.capturedStart());
        right_ = text.mid(blanks.capturedEnd());
    } else {
        left_ = text;
    }
}

// Reparents the widget so it moves with the box. updateGeometry comes first because the box's
// width now depends on the widget; the widget must not be null.
void GapCheckBox::setGapWidget(QWidget* widget) {
    gap_ = widget;
    gap_->setParent(this);
    updateGeometry();
    gap_->setGeometry(gapRect());
    gap_->show();
}

int GapCheckBox::textStart() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this) +
           style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
}

// With a widget, the gap is the widget's width plus 12 px, 6 px on each side: an 80 px widget
// gives a 92 px gap. Without a widget, the gap is four space widths.
int GapCheckBox::gapWidth() const {
    return gap_ ? qMax(gap_->sizeHint().width(), gap_->minimumWidth()) + 12
                : fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4;
}

// Starts 6 px past the end of the left text, or at minimumGapStart_ when that is further right.
int GapCheckBox::gapStart() const {
    return qMax(minimumGapStart_, textStart() + fontMetrics().horizontalAdvance(left_) + 6);
}

void GapCheckBox::setMinimumGapStart(int x) {
    minimumGapStart_ = x;
    updateGeometry();
    if (gap_)
        gap_->setGeometry(gapRect());
}

QRect GapCheckBox::gapRect() const {
    if (!gap_)
        return QRect();
    const int x = gapStart();
    const int h = gap_->sizeHint().height();
    // Vertically centred at the widget's own hint height, and as wide as the gap minus its 12 px
    // of margin.
    return QRect(x, (height() - h) / 2, gapWidth() - 12, h);
}

QSize GapCheckBox::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // The width covers the indicator and left text up to the gap, the gap itself, the right text
    // and 4 px: gapStart 70, a 92 px gap and 20 px of right text give 70 - 6 + 92 + 20 + 4 = 180.
    const int width = gapStart() - 6 + gapWidth() + metrics.horizontalAdvance(right_) + 4;
    int height = qMax(metrics.height() + 4, QCheckBox::sizeHint().height());
    if (gap_)
        height = qMax(height, gap_->sizeHint().height());
    return QSize(width, height);
}

void GapCheckBox::resizeEvent(QResizeEvent* event) {
    QCheckBox::resizeEvent(event);
    if (gap_)
        gap_->setGeometry(gapRect());
}

// Points inside the gap rectangle are not part of the button, so they never toggle the box.
bool GapCheckBox::hitButton(const QPoint& pos) const {
    return rect().contains(pos) && !gapRect().contains(pos);
}

// Draws only the indicator through the style, with the option's text cleared, and then draws both
// halves of the text at the positions the geometry methods give. The focus frame surrounds only
// the left text.
void GapCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    painter.drawPrimitive(QStyle::PE_IndicatorCheckBox, option);

    const QFontMetrics metrics = fontMetrics();
    const int x = textStart();
    const QRect leftRect(x, 0, metrics.horizontalAdvance(left_) + 2, height());
    const QRect rightRect(gapStart() - 6 + gapWidth(), 0, metrics.horizontalAdvance(right_) + 2,
                          height());
    const QPalette::ColorRole role = QPalette::WindowText;
    style()->drawItemText(&painter, leftRect, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), left_, role);
    style()->drawItemText(&painter, rightRect, Qt::AlignLeft | Qt::AlignVCenter, palette(),
                          isEnabled(), right_, role);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = leftRect.adjusted(-1, 2, 1, -2);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
