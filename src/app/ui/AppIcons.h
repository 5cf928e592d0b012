#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QVector>

// The program's pictures, painted at run time: a coloured rounded tile carrying a white
// pictogram (the selected form is a white tile with the pictogram in the colour). Nothing is
// loaded from files, so every picture is sharp at any size.
namespace AppIcons {

enum class Glyph {
    Printer,
    Receipt,
    Gear,
    Template,
    Number,
    School,
    Book,
    Teacher,
    CourseList,
    Ruler,
    Clock,
    StudentCard,
    PayCard,
    Calculator,
    Recheck,
    Coins,
    Note,
    UserKey,
    BarChart,
    LineChart,
    DatabaseBackup,
    DatabaseRestore,
    Folder,
    Database,
    DataCards,
    User,
    Lock,
};

struct Picture {
    Glyph glyph;
    QColor colour;
};

// One tile of `size` × `size` logical pixels.
QPixmap tile(const Picture& picture, int size, bool selected = false);

// The picture list of a navigation page: picture i is the tile of item i, picture 15 + i its
// selected form. Positions without an item hold a null pixmap.
inline constexpr int kSelectedOffset = 15;
inline constexpr int kNavPictureSize = 24;
QVector<QPixmap> navigationPictures(const QVector<Picture>& items);
// Item i's icon: picture i normally, picture 15 + i while selected.
QIcon navigationIcon(const QVector<QPixmap>& pictures, int position);

// The 32 × 32 pictures of the four groups of the group bar, in group order.
QPixmap groupPicture(int group);
// The large pictures of the welcome page's quick buttons.
QPixmap quickPicture(Glyph glyph, const QColor& colour);

// The program's own mark: a stylised fir tree on a round badge.
QPixmap logo(int size);

// Pictures of the login window.
QPixmap loginBackground(const QSize& size);
QPixmap loginPanel(const QSize& size);
enum class ButtonState { Normal, Hover, Pressed };
QPixmap loginButton(const QSize& size, ButtonState state);
QPixmap exitButton(int size, ButtonState state);

// The palette the pictures use.
namespace Colour {
inline const QColor Blue{0x2F, 0x7A, 0xD6};
inline const QColor Sky{0x0E, 0x9F, 0xD8};
inline const QColor Teal{0x12, 0xA5, 0x94};
inline const QColor Green{0x2E, 0xA0, 0x5A};
inline const QColor Lime{0x6F, 0xA3, 0x1E};
inline const QColor Amber{0xE8, 0x9B, 0x0C};
inline const QColor Orange{0xEE, 0x6F, 0x1F};
inline const QColor Red{0xDD, 0x45, 0x4B};
inline const QColor Rose{0xD9, 0x3F, 0x86};
inline const QColor Violet{0x8B, 0x55, 0xE0};
inline const QColor Indigo{0x55, 0x60, 0xDA};
inline const QColor Slate{0x5B, 0x6B, 0x82};
inline const QColor Brown{0xA5, 0x6B, 0x3C};
inline const QColor Navy{0x1F, 0x4E, 0x8C};
} // namespace Colour

} // namespace AppIcons
