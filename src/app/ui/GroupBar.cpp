/*
 * Builds the left-edge accordion as one vertical layout of painted headers, each followed by a
 * hidden holder widget, with a stretching filler at the bottom. addGroup connects each header's
 * click to toggle. setOpen walks every group so that at most the chosen one is open, builds that
 * group's page from its factory the first time it opens and puts it in the group's holder.
 * GroupHeader keeps its own open and hover flags and repaints the whole header from them.
 */
#include "app/ui/GroupBar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

GroupBar::GroupBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The filler stays the last widget of the layout, because addGroup inserts before it; it takes
    // the spare height while no group is open.
    filler_ = new QWidget(this);
    filler_->setObjectName(QStringLiteral("groupBarFiller"));
    filler_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(filler_, 1);
}

int GroupBar::addGroup(const QString& title, const QPixmap& picture, PageFactory createPage) {
    // The index is the count before the push_back below, so the first group is 0, the second 1,
    // and so on.
    const int index = count();
    Group group;
    group.header = new GroupHeader(title, picture, this);
    // The header's name joins the bar's own object name and the index; a bar named "nav" gives
    // "navItems0" for its first group.
    group.header->setObjectName(QStringLiteral("%1Items%2").arg(objectName()).arg(index));
    group.holder = new QWidget(this);
    group.holder->setObjectName(QStringLiteral("groupPageHolder%1").arg(index));
    auto* holderLayout = new QVBoxLayout(group.holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // A holder stays hidden until its group is opened.
    group.holder->hide();
    group.createPage = std::move(createPage);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Headers and pages go above the filler, in the order they are added.
    layout->insertWidget(layout->count() - 1, group.header);
    // The holder gets the same stretch as the filler, so an open group's page fills the height
    // left below the headers.
    layout->insertWidget(layout->count() - 1, group.holder, 1);
    // The index is captured by value, so each header always toggles the group it was added as.
    connect(group.header, &QAbstractButton::clicked, this, [this, index] { toggle(index); });
    groups_.push_back(std::move(group));
    return index;
}

GroupHeader* GroupBar::header(int group) const {
    return group >= 0 && group < count() ? groups_[group].header : nullptr;
}

QWidget* GroupBar::page(int group) const {
    return group >= 0 && group < count() ? groups_[group].page : nullptr;
}

bool GroupBar::isOpen(int group) const {
    return group >= 0 && group < count() && groups_[group].header->isOpen();
}

void GroupBar::setOpen(int group, bool open) {
    // An index out of range changes nothing; no group is closed either.
    if (group < 0 || group >= count())
        return;
    for (int i = 0; i < count(); ++i) {
        Group& g = groups_[i];
        // Only the named group can end up open: setOpen(2, true) opens group 2 and closes all
        // others, while setOpen(2, false) closes every group.
        const bool openThis = open && i == group;
        // The page is built only while opening and only while none exists; if the factory returns
        // nullptr, it is asked again the next time the group opens.
        if (openThis && !g.page && g.createPage) {
            g.page = g.createPage();
            if (g.page)
                g.holder->layout()->addWidget(g.page);
        }
        g.header->setOpen(openThis);
        g.holder->setVisible(openThis);
    }
    // The filler is shown only when every group is closed, since otherwise the open holder takes
    // the spare height.
    filler_->setVisible(!open);
}

GroupHeader::GroupHeader(const QString& title, const QPixmap& picture, QWidget* parent)
    : QAbstractButton(parent), picture_(picture) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(GroupBar::kHeaderHeight);
    setFocusPolicy(Qt::NoFocus);
}

QSize GroupHeader::sizeHint() const {
    // Width 185 is a fixed preference; the height always matches the fixed header height.
    return QSize(185, GroupBar::kHeaderHeight);
}

void GroupHeader::setOpen(bool open) {
    open_ = open;
    update();
}

void GroupHeader::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GroupHeader::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GroupHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    QLinearGradient ground(area.topLeft(), area.bottomLeft());
    // Open takes precedence over hover, so an open header keeps its colours under the mouse.
    if (open_) {
        ground.setColorAt(0, QColor(0xE6, 0xF0, 0xFC));
        ground.setColorAt(1, QColor(0xD5, 0xE5, 0xF9));
    } else if (hovered_) {
        ground.setColorAt(0, QColor(0xF7, 0xFA, 0xFE));
        ground.setColorAt(1, QColor(0xE7, 0xEF, 0xF9));
    } else {
        ground.setColorAt(0, QColor(0xFD, 0xFE, 0xFF));
        ground.setColorAt(1, QColor(0xEC, 0xF1, 0xF7));
    }
    p.fillRect(area, ground);
    p.setPen(QColor(0xD0, 0xDA, 0xE6));
    // Moving the line up half a pixel puts it on the centre of the last pixel row: with height 40
    // it is drawn at y 39.5.
    p.drawLine(QPointF(0, area.bottom() - 0.5), QPointF(area.right(), area.bottom() - 0.5));
    // A 3-pixel strip at the left edge marks the open header.
    if (open_)
        p.fillRect(QRectF(0, 0, 3, area.height()), QColor(0x2F, 0x7A, 0xD6));

    const int iconSize = 32;
    // The 32 is used only to centre the picture vertically: with height 40 its top is at (40 − 32)
    // / 2 = 4; the pixmap is drawn at its own size.
    p.drawPixmap(QPointF(12, (height() - iconSize) / 2.0), picture_);

    QFont font = this->font();
    font.setPointSizeF(11);
    font.setBold(open_);
    p.setFont(font);
    p.setPen(open_ ? QColor(0x1B, 0x4F, 0x96) : QColor(0x24, 0x36, 0x4D));
    // The title starts 54 pixels in, past the picture, and leaves 26 pixels on the right for the
    // arrow; at width 185 the text box is 105 wide.
    p.drawText(QRectF(54, 0, width() - 54 - 26, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text());

    // The arrow points right when closed and down when open.
    QPen arrow(QColor(0x7A, 0x8A, 0xA0), 1.6);
    arrow.setCapStyle(Qt::RoundCap);
    arrow.setJoinStyle(Qt::RoundJoin);
    p.setPen(arrow);
    // The arrow is centred 16 pixels from the right edge, inside the 26 pixels kept free of text.
    const QPointF c(width() - 16, height() / 2.0);
    if (open_)
        p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
    else
        p.drawPolyline(QPolygonF({c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)}));
}
