// The designer's property panel: the selected object, its band and the page.
#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "report/ui/ReportDesigner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace report {

namespace {

// Builds a millimetre spin box with two decimals and 0.5 mm steps, matching the designer's snap.
// Keyboard tracking is off, so valueChanged fires only when typing ends (Enter or leaving the
// box). Typing "12.5" therefore makes one undoable edit, not separate edits for 1, 12 and 12.5.
QDoubleSpinBox* mmSpin(double min, double max, QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(min, max);
    spin->setDecimals(2);
    spin->setSingleStep(0.5);
    spin->setSuffix(QStringLiteral(" mm"));
    spin->setKeyboardTracking(false);
    return spin;
}

// An invalid colour stands for "no colour": the button shows a text label and loses its style
// sheet. A valid colour is named by its hex form and painted as the background. The text turns
// white when lightness is below 128; for #000080, (128 + 0) / 2 = 64, so the text is white.
void setColorButton(QPushButton* button, const QColor& color) {
    if (!color.isValid()) {
        button->setText(QStringLiteral("无"));
        button->setStyleSheet(QString());
        return;
    }
    button->setText(color.name());
    const QString text =
        color.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black");
    button->setStyleSheet(QStringLiteral("background:%1; color:%2;").arg(color.name(), text));
}

// Rounds each coordinate to 0.0001 mm so spin-box round trips don't store floating-point noise.
// For example, 12.34567 × 10000 = 123456.7, which rounds to 123457 and gives 12.3457.
QRectF cleanRect(const QRectF& r) {
    auto clean = [](double mm) { return std::round(mm * 10000) / 10000; };
    return QRectF(clean(r.x()), clean(r.y()), clean(r.width()), clean(r.height()));
}

// A family the system lacks is named with the one printing in its place.
void showFontNote(QLabel* note, const QString& family) {
    // An empty replacement clears and hides the note. Otherwise the note names both the template's
    // family and the one FontReplacement returns, and becomes visible.
    const QString replacement = FontReplacement(family);
    note->setText(
        replacement.isEmpty()
            ? QString()
            : QStringLiteral("模板字体“%1”未安装，打印时以“%2”代替。").arg(family, replacement));
    note->setVisible(!replacement.isEmpty());
}
} // namespace

// Builds the object, band and page group boxes in one column inside a scroll area, and returns the
// scroll area rather than the panel. Every editor's signal is routed into editSelectedObjects,
// editBand or editPage. Most slots return early while refreshing_ is set, because refreshPanel's
// setters emit the same signals.
QWidget* ReportDesigner::buildPanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);

    // --- object
    gbObject_ = new QGroupBox(QStringLiteral("对象属性"), panel);
    gbObject_->setObjectName(QStringLiteral("gbObject"));
    auto* objectLayout = new QVBoxLayout(gbObject_);
    // Each object section gets its own widget with a form layout, so refreshPanel can hide a whole
    // section by hiding that widget. The widget is added to the given row list (textRows_,
    // frameRows_ and so on); the common section passes nullptr because it is always shown.
    auto addForm = [&](QList<QWidget*>* rows) {
        auto* box = new QWidget(gbObject_);
        auto* form = new QFormLayout(box);
        form->setContentsMargins(0, 0, 0, 0);
        objectLayout->addWidget(box);
        if (rows)
            rows->append(box);
        return form;
    };
    QFormLayout* common = addForm(nullptr);
    lblKind_ = new QLabel(gbObject_);
    common->addRow(QStringLiteral("类型:"), lblKind_);
    edtName_ = new QLineEdit(gbObject_);
    edtName_->setObjectName(QStringLiteral("edtObjectName"));
    common->addRow(QStringLiteral("名称:"), edtName_);
    // Left and top may go down to -1000 mm. Width and height may be negative because the geometry
    // slot below keeps a negative size for lines and clamps only other kinds to zero.
    spX_ = mmSpin(-1000, 5000, gbObject_);
    spY_ = mmSpin(-1000, 5000, gbObject_);
    spW_ = mmSpin(-5000, 5000, gbObject_);
    spH_ = mmSpin(-5000, 5000, gbObject_);
    // These object names let code look the boxes up with findChild.
    spX_->setObjectName(QStringLiteral("spX"));
    spY_->setObjectName(QStringLiteral("spY"));
    spW_->setObjectName(QStringLiteral("spWidth"));
    spH_->setObjectName(QStringLiteral("spHeight"));
    common->addRow(QStringLiteral("左:"), spX_);
    common->addRow(QStringLiteral("上:"), spY_);
    common->addRow(QStringLiteral("宽:"), spW_);
    common->addRow(QStringLiteral("高:"), spH_);
    // Every kind of object (a text, a total's frame, a line) may print on some pages only.
    cbPages_ = new QComboBox(gbObject_);
    cbPages_->setObjectName(QStringLiteral("cbPages"));
    cbPages_->addItems({QStringLiteral("每一页"), QStringLiteral("仅最后一页"),
                        QStringLiteral("最后一页以外的各页")});
    common->addRow(QStringLiteral("打印于:"), cbPages_);

    // The text section is shown only for text objects (see refreshPanel).
    QFormLayout* text = addForm(&textRows_);
    auto* textRow = new QWidget(gbObject_);
    auto* textRowLayout = new QHBoxLayout(textRow);
    textRowLayout->setContentsMargins(0, 0, 0, 0);
    edtText_ = new QLineEdit(textRow);
    edtText_->setObjectName(QStringLiteral("edtText"));
    btnEditText_ = new QPushButton(QStringLiteral("编辑..."), textRow);
    textRowLayout->addWidget(edtText_, 1);
    textRowLayout->addWidget(btnEditText_);
    text->addRow(QStringLiteral("文本:"), textRow);
    cbFont_ = new QFontComboBox(gbObject_);
    cbFont_->setObjectName(QStringLiteral("cbFont"));
    text->addRow(QStringLiteral("字体:"), cbFont_);
    lblFontNote_ = new QLabel(gbObject_);
    lblFontNote_->setObjectName(QStringLiteral("lblFontNote"));
    lblFontNote_->setWordWrap(true);
    lblFontNote_->setStyleSheet(QStringLiteral("color:#b00000;"));
    // The row has no label. It stays hidden until showFontNote finds that the chosen family is
    // replaced when printing.
    text->addRow(QString(), lblFontNote_);
    spFontSize_ = new QDoubleSpinBox(gbObject_);
    spFontSize_->setObjectName(QStringLiteral("spFontSize"));
    spFontSize_->setRange(1, 500);
    spFontSize_->setDecimals(1);
    spFontSize_->setSuffix(QStringLiteral(" 磅"));
    spFontSize_->setKeyboardTracking(false);
    text->addRow(QStringLiteral("字号:"), spFontSize_);
    auto* styleRow = new QWidget(gbObject_);
    auto* styleLayout = new QHBoxLayout(styleRow);
    styleLayout->setContentsMargins(0, 0, 0, 0);
    chkBold_ = new QCheckBox(QStringLiteral("粗体"), styleRow);
    chkItalic_ = new QCheckBox(QStringLiteral("斜体"), styleRow);
    chkUnderline_ = new QCheckBox(QStringLiteral("下划线"), styleRow);
    styleLayout->addWidget(chkBold_);
    styleLayout->addWidget(chkItalic_);
    styleLayout->addWidget(chkUnderline_);
    text->addRow(QStringLiteral("字形:"), styleRow);
    btnColor_ = new QPushButton(gbObject_);
    text->addRow(QStringLiteral("颜色:"), btnColor_);
    // Item order must follow HAlign, since the activated slot casts the index straight to HAlign;
    // the vertical combo does the same with VAlign.
    cbHAlign_ = new QComboBox(gbObject_);
    cbHAlign_->addItems(
        {QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
    text->addRow(QStringLiteral("水平对齐:"), cbHAlign_);
    cbVAlign_ = new QComboBox(gbObject_);
    cbVAlign_->addItems({QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    text->addRow(QStringLiteral("垂直对齐:"), cbVAlign_);
    auto* flowRow = new QWidget(gbObject_);
    auto* flowLayout = new QHBoxLayout(flowRow);
    flowLayout->setContentsMargins(0, 0, 0, 0);
    chkWrap_ = new QCheckBox(QStringLiteral("自动换行"), flowRow);
    chkVertical_ = new QCheckBox(QStringLiteral("竖排"), flowRow);
    flowLayout->addWidget(chkWrap_);
    flowLayout->addWidget(chkVertical_);
    text->addRow(QStringLiteral("排版:"), flowRow);
    cbRotation_ = new QComboBox(gbObject_);
    // Each item stores its angle as item data, so refreshPanel finds the item with findData rather
    // than computing an index.
    for (int angle : {0, 90, 180, 270})
        cbRotation_->addItem(QStringLiteral("%1°").arg(angle), angle);
    text->addRow(QStringLiteral("旋转:"), cbRotation_);
    cbFormat_ = new QComboBox(gbObject_);
    cbFormat_->setObjectName(QStringLiteral("cbFormat"));
    // The combo is editable, so any format string can be typed. The first item is empty, which
    // clears the format; the other items are only suggestions.
    cbFormat_->setEditable(true);
    cbFormat_->addItems({QString(), QStringLiteral("%2.2n"), QStringLiteral("%2.2f"),
                         QStringLiteral("%d"), QStringLiteral("%g"),
                         QStringLiteral("yyyy 年 MM 月 dd 日"), QStringLiteral("yyyy-MM-dd"),
                         QStringLiteral("yyyy-MM-dd hh:mm:ss")});
    text->addRow(QStringLiteral("显示格式:"), cbFormat_);

    // Frame-side checkboxes; refreshPanel shows this section for text and picture objects.
    QFormLayout* frame = addForm(&frameRows_);
    auto* frameRow = new QWidget(gbObject_);
    auto* frameLayout = new QHBoxLayout(frameRow);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    chkFrameLeft_ = new QCheckBox(QStringLiteral("左"), frameRow);
    chkFrameTop_ = new QCheckBox(QStringLiteral("上"), frameRow);
    chkFrameRight_ = new QCheckBox(QStringLiteral("右"), frameRow);
    chkFrameBottom_ = new QCheckBox(QStringLiteral("下"), frameRow);
    for (QCheckBox* box : {chkFrameLeft_, chkFrameTop_, chkFrameRight_, chkFrameBottom_})
        frameLayout->addWidget(box);
    frame->addRow(QStringLiteral("边框:"), frameRow);

    // Line width and line colour; refreshPanel shows this section for every object kind. Width
    // runs from 0 to 50 mm in 0.1 mm steps.
    QFormLayout* lineForm = addForm(&lineRows_);
    spFrameWidth_ = new QDoubleSpinBox(gbObject_);
    spFrameWidth_->setRange(0, 50);
    spFrameWidth_->setDecimals(2);
    spFrameWidth_->setSingleStep(0.1);
    spFrameWidth_->setSuffix(QStringLiteral(" mm"));
    spFrameWidth_->setKeyboardTracking(false);
    lineForm->addRow(QStringLiteral("线宽:"), spFrameWidth_);
    btnFrameColor_ = new QPushButton(gbObject_);
    lineForm->addRow(QStringLiteral("线条颜色:"), btnFrameColor_);

    // Fill checkbox plus a colour button; refreshPanel shows this section for text and rectangle
    // objects.
    QFormLayout* fill = addForm(&fillRows_);
    auto* fillRow = new QWidget(gbObject_);
    auto* fillLayout = new QHBoxLayout(fillRow);
    fillLayout->setContentsMargins(0, 0, 0, 0);
    chkFill_ = new QCheckBox(QStringLiteral("填充"), fillRow);
    btnFill_ = new QPushButton(fillRow);
    fillLayout->addWidget(chkFill_);
    fillLayout->addWidget(btnFill_, 1);
    fill->addRow(QStringLiteral("背景:"), fillRow);

    QFormLayout* picture = addForm(&pictureRows_);
    cbFit_ = new QComboBox(gbObject_);
    // Item order must follow PictureFit, since the index is cast to it on edit and read back as
    // int(object->fit).
    cbFit_->addItems({QStringLiteral("拉伸"), QStringLiteral("保持比例")});
    picture->addRow(QStringLiteral("缩放:"), cbFit_);
    auto* pictureRow = new QWidget(gbObject_);
    auto* pictureLayout = new QHBoxLayout(pictureRow);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    btnLoadPicture_ = new QPushButton(QStringLiteral("载入图片..."), pictureRow);
    btnClearPicture_ = new QPushButton(QStringLiteral("清除图片"), pictureRow);
    pictureLayout->addWidget(btnLoadPicture_);
    pictureLayout->addWidget(btnClearPicture_);
    picture->addRow(QStringLiteral("图片:"), pictureRow);
    layout->addWidget(gbObject_);

    // --- band
    gbBand_ = new QGroupBox(QStringLiteral("区域属性"), panel);
    gbBand_->setObjectName(QStringLiteral("gbBand"));
    auto* band = new QFormLayout(gbBand_);
    lblBandKind_ = new QLabel(gbBand_);
    band->addRow(QStringLiteral("类型:"), lblBandKind_);
    edtBandName_ = new QLineEdit(gbBand_);
    band->addRow(QStringLiteral("名称:"), edtBandName_);
    spBandHeight_ = mmSpin(0, 5000, gbBand_);
    spBandHeight_->setObjectName(QStringLiteral("spBandHeight"));
    band->addRow(QStringLiteral("高度:"), spBandHeight_);
    // The data set combo is editable, with three suggested names. refreshPanel enables it only for
    // Detail bands.
    cbDataSet_ = new QComboBox(gbBand_);
    cbDataSet_->setEditable(true);
    cbDataSet_->addItems(
        {QStringLiteral("Detail"), QStringLiteral("Main"), QStringLiteral("Setting")});
    band->addRow(QStringLiteral("数据集:"), cbDataSet_);
    // At its minimum, 0, the box shows the special-value text instead of a number. refreshPanel
    // enables it only for Detail bands.
    spFixedRows_ = new QSpinBox(gbBand_);
    spFixedRows_->setObjectName(QStringLiteral("spFixedRows"));
    spFixedRows_->setRange(0, 1000);
    spFixedRows_->setSpecialValueText(QStringLiteral("自适应"));
    spFixedRows_->setKeyboardTracking(false);
    band->addRow(QStringLiteral("固定行数:"), spFixedRows_);
    layout->addWidget(gbBand_);

    // --- page
    auto* gbPage = new QGroupBox(QStringLiteral("页面设置"), panel);
    gbPage->setObjectName(QStringLiteral("gbPage"));
    auto* page = new QFormLayout(gbPage);
    spPageW_ = mmSpin(10, 5000, gbPage);
    spPageH_ = mmSpin(10, 5000, gbPage);
    spPageW_->setObjectName(QStringLiteral("spPageWidth"));
    spPageH_->setObjectName(QStringLiteral("spPageHeight"));
    page->addRow(QStringLiteral("纸张宽:"), spPageW_);
    page->addRow(QStringLiteral("纸张高:"), spPageH_);
    cbOrientation_ = new QComboBox(gbPage);
    cbOrientation_->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    page->addRow(QStringLiteral("方向:"), cbOrientation_);
    spMarginL_ = mmSpin(0, 1000, gbPage);
    spMarginT_ = mmSpin(0, 1000, gbPage);
    spMarginR_ = mmSpin(0, 1000, gbPage);
    spMarginB_ = mmSpin(0, 1000, gbPage);
    page->addRow(QStringLiteral("左边距:"), spMarginL_);
    page->addRow(QStringLiteral("上边距:"), spMarginT_);
    page->addRow(QStringLiteral("右边距:"), spMarginR_);
    page->addRow(QStringLiteral("下边距:"), spMarginB_);
    cbDefaultFont_ = new QFontComboBox(gbPage);
    page->addRow(QStringLiteral("默认字体:"), cbDefaultFont_);
    lblDefaultFontNote_ = new QLabel(gbPage);
    lblDefaultFontNote_->setObjectName(QStringLiteral("lblDefaultFontNote"));
    lblDefaultFontNote_->setWordWrap(true);
    lblDefaultFontNote_->setStyleSheet(QStringLiteral("color:#b00000;"));
    page->addRow(QString(), lblDefaultFontNote_);
    spDefaultFontSize_ = new QDoubleSpinBox(gbPage);
    spDefaultFontSize_->setRange(1, 500);
    spDefaultFontSize_->setDecimals(1);
    spDefaultFontSize_->setSuffix(QStringLiteral(" 磅"));
    spDefaultFontSize_->setKeyboardTracking(false);
    page->addRow(QStringLiteral("默认字号:"), spDefaultFontSize_);
    layout->addWidget(gbPage);
    layout->addStretch(1);

    // --- edits
    auto guard = [this] { return refreshing_; };
    // Returns one slot per field: 0 left, 1 top, 2 width, 3 height. moveLeft and moveTop keep the
    // size, so editing X moves the object rather than stretching it. Width and height go below
    // zero only for lines: entering -3 gives -3 on a line but 0 on a rectangle.
    auto geometry = [this, guard](int which) {
        return [this, guard, which](double value) {
            if (guard())
                return;
            editSelectedObjects(QStringLiteral("修改位置"), [which, value](ReportObject& o) {
                QRectF r = o.rect;
                if (which == 0)
                    r.moveLeft(value);
                else if (which == 1)
                    r.moveTop(value);
                else if (which == 2)
                    r.setWidth(o.kind == ObjectKind::Line ? value : qMax(0.0, value));
                else
                    r.setHeight(o.kind == ObjectKind::Line ? value : qMax(0.0, value));
                // The result is rounded by cleanRect, and the change applies to every object
                // editSelectedObjects visits.
                o.rect = cleanRect(r);
            });
        };
    };
    connect(spX_, &QDoubleSpinBox::valueChanged, this, geometry(0));
    connect(spY_, &QDoubleSpinBox::valueChanged, this, geometry(1));
    connect(spW_, &QDoubleSpinBox::valueChanged, this, geometry(2));
    connect(spH_, &QDoubleSpinBox::valueChanged, this, geometry(3));
    // Name edits go through renameSelected rather than editSelectedObjects.
    connect(edtName_, &QLineEdit::editingFinished, this, &ReportDesigner::renameSelected);
    // A multi-line text is shown with ⏎ marks and the box is read-only. The isReadOnly check keeps
    // editingFinished from writing the ⏎ version over the real line breaks. Like every free-text
    // field here, the value passes through SanitizedXmlText before it is stored.
    connect(edtText_, &QLineEdit::editingFinished, this, [this] {
        if (refreshing_ || edtText_->isReadOnly())
            return;
        const QString value = SanitizedXmlText(edtText_->text());
        editSelectedObjects(QStringLiteral("修改文本"),
                            [value](ReportObject& o) { o.text = value; });
    });
    // Opens the same editor a double click opens, and acts only when singleSelectedObject returns
    // an object.
    connect(btnEditText_, &QPushButton::clicked, this, [this] {
        if (const ReportObject* o = singleSelectedObject())
            editObject(o->name);
    });
    // setCurrentFont in refreshPanel also emits currentFontChanged, hence the guard. Only the
    // family is stored; size and style come from their own controls.
    connect(cbFont_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (refreshing_)
            return;
        const QString family = font.family();
        editSelectedObjects(QStringLiteral("修改字体"),
                            [family](ReportObject& o) { o.fontFamily = family; });
    });
    // An index of -1 (no current item) is ignored, since it has no PageShow value.
    connect(cbPages_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0)
            return;
        const PageShow pages = static_cast<PageShow>(index);
        editSelectedObjects(QStringLiteral("修改打印页"),
                            [pages](ReportObject& o) { o.pages = pages; });
    });
    connect(spFontSize_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_)
            editSelectedObjects(QStringLiteral("修改字号"),
                                [value](ReportObject& o) { o.fontSize = value; });
    });
    // A pointer to member lets one slot serve five bool fields. The text passed in becomes the
    // undo text, and every visited object gets the same on/off value.
    auto flag = [this](QCheckBox* box, const QString& text, bool ReportObject::*member) {
        connect(box, &QCheckBox::toggled, this, [this, text, member](bool on) {
            if (!refreshing_)
                editSelectedObjects(text, [member, on](ReportObject& o) { o.*member = on; });
        });
    };
    flag(chkBold_, QStringLiteral("粗体"), &ReportObject::bold);
    flag(chkItalic_, QStringLiteral("斜体"), &ReportObject::italic);
    flag(chkUnderline_, QStringLiteral("下划线"), &ReportObject::underline);
    flag(chkWrap_, QStringLiteral("自动换行"), &ReportObject::wordWrap);
    flag(chkVertical_, QStringLiteral("竖排"), &ReportObject::vertical);
    // activated fires only on a user's choice, not on setCurrentIndex. The combo slots connected
    // this way therefore need no refreshing_ check.
    connect(cbHAlign_, &QComboBox::activated, this, [this](int index) {
        editSelectedObjects(QStringLiteral("水平对齐"),
                            [index](ReportObject& o) { o.hAlign = HAlign(index); });
    });
    connect(cbVAlign_, &QComboBox::activated, this, [this](int index) {
        editSelectedObjects(QStringLiteral("垂直对齐"),
                            [index](ReportObject& o) { o.vAlign = VAlign(index); });
    });
    connect(cbRotation_, &QComboBox::activated, this, [this](int index) {
        const int angle = cbRotation_->itemData(index).toInt();
        editSelectedObjects(QStringLiteral("旋转"),
                            [angle](ReportObject& o) { o.rotation = angle; });
    });
    // Connected both to picking a list item and to finishing typing in the combo's line edit, so
    // either way of entering a format stores it.
    auto applyFormat = [this] {
        if (refreshing_)
            return;
        const QString value = SanitizedXmlText(cbFormat_->currentText());
        editSelectedObjects(QStringLiteral("显示格式"),
                            [value](ReportObject& o) { o.format = value; });
    };
    connect(cbFormat_, &QComboBox::activated, this, applyFormat);
    connect(cbFormat_->lineEdit(), &QLineEdit::editingFinished, this, applyFormat);
    // Pairs each checkbox with its frame bit.
    const QList<QPair<QCheckBox*, int>> frames = {{chkFrameLeft_, FrameLeft},
                                                  {chkFrameTop_, FrameTop},
                                                  {chkFrameRight_, FrameRight},
                                                  {chkFrameBottom_, FrameBottom}};
    for (const auto& entry : frames) {
        const int bit = entry.second;
        connect(entry.first, &QCheckBox::toggled, this, [this, bit](bool on) {
            if (!refreshing_)
                editSelectedObjects(QStringLiteral("边框"), [bit, on](ReportObject& o) {
                    // Only this bit changes, so each selected object keeps its other sides. For
                    // example, Left|Top with Top unchecked becomes Left.
                    o.frame = on ? (o.frame | bit) : (o.frame & ~bit);
                });
        });
    }
    connect(spFrameWidth_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_)
            editSelectedObjects(QStringLiteral("线宽"),
                                [value](ReportObject& o) { o.frameWidth = value; });
    });
    // Turning fill on sets a light grey (0xf0, 0xf0, 0xf0); turning it off stores an invalid
    // QColor. refreshPanel reads isValid() as the checkbox state and as the enabled state of the
    // colour button.
    connect(chkFill_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            editSelectedObjects(QStringLiteral("填充"), [on](ReportObject& o) {
                o.fill = on ? QColor(0xf0, 0xf0, 0xf0) : QColor();
            });
    });
    // chooseColor is told which colour to edit by the keys "color", "frame" and "fill".
    connect(btnColor_, &QPushButton::clicked, this,
            [this] { chooseColor(QStringLiteral("color")); });
    connect(btnFrameColor_, &QPushButton::clicked, this,
            [this] { chooseColor(QStringLiteral("frame")); });
    connect(btnFill_, &QPushButton::clicked, this, [this] { chooseColor(QStringLiteral("fill")); });
    connect(cbFit_, &QComboBox::activated, this, [this](int index) {
        editSelectedObjects(QStringLiteral("图片缩放"),
                            [index](ReportObject& o) { o.fit = PictureFit(index); });
    });
    connect(btnLoadPicture_, &QPushButton::clicked, this, [this] {
        if (const ReportObject* o = singleSelectedObject())
            loadPicture(o->name);
    });
    // Stores a null image. refreshPanel disables this button while the single selected object's
    // image is null.
    connect(btnClearPicture_, &QPushButton::clicked, this, [this] {
        editSelectedObjects(QStringLiteral("清除图片"),
                            [](ReportObject& o) { o.image = QImage(); });
    });

    // The name is trimmed and sanitized. An empty result is not stored; refreshPanel puts the
    // band's current name back in the box.
    connect(edtBandName_, &QLineEdit::editingFinished, this, [this] {
        if (refreshing_)
            return;
        const QString name = SanitizedXmlText(edtBandName_->text().trimmed());
        if (name.isEmpty()) {
            refreshPanel();
            return;
        }
        editBand(QStringLiteral("区域名称"), [name](Band& b) { b.name = name; });
    });
    connect(spBandHeight_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_)
            editBand(QStringLiteral("区域高度"), [value](Band& b) { b.height = value; });
    });
    // Handles both list picks and typed names. An empty name is refused the same way as the band
    // name, by reloading the panel.
    auto applyDataSet = [this] {
        if (refreshing_)
            return;
        const QString name = SanitizedXmlText(cbDataSet_->currentText().trimmed());
        if (name.isEmpty()) {
            refreshPanel();
            return;
        }
        editBand(QStringLiteral("数据集"), [name](Band& b) { b.dataSet = name; });
    };
    connect(cbDataSet_, &QComboBox::activated, this, applyDataSet);
    connect(cbDataSet_->lineEdit(), &QLineEdit::editingFinished, this, applyDataSet);
    // A value of 0 is stored as is; the box shows it as its special-value text.
    connect(spFixedRows_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!refreshing_)
            editBand(QStringLiteral("固定行数"), [value](Band& b) { b.fixedRows = value; });
    });

    // A pointer to member lets one slot serve the six page size and margin fields. All six share
    // the same undo text.
    auto pageEdit = [this](QDoubleSpinBox* spin, double PageSetup::*member) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, member](double value) {
            if (!refreshing_)
                editPage(QStringLiteral("页面设置"),
                         [member, value](ReportTemplate& t) { t.page.*member = value; });
        });
    };
    pageEdit(spPageW_, &PageSetup::width);
    pageEdit(spPageH_, &PageSetup::height);
    pageEdit(spMarginL_, &PageSetup::leftMargin);
    pageEdit(spMarginT_, &PageSetup::topMargin);
    pageEdit(spMarginR_, &PageSetup::rightMargin);
    pageEdit(spMarginB_, &PageSetup::bottomMargin);
    // Index 1 sets landscape; only the flag changes, width and height are left as they are.
    connect(cbOrientation_, &QComboBox::activated, this, [this](int index) {
        editPage(QStringLiteral("纸张方向"),
                 [index](ReportTemplate& t) { t.page.landscape = index == 1; });
    });
    connect(cbDefaultFont_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (refreshing_)
            return;
        const QString family = font.family();
        editPage(QStringLiteral("默认字体"),
                 [family](ReportTemplate& t) { t.defaultFontFamily = family; });
    });
    connect(spDefaultFontSize_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_)
            editPage(QStringLiteral("默认字号"),
                     [value](ReportTemplate& t) { t.defaultFontSize = value; });
    });

    // The scroll area is what the caller receives. It resizes the panel to its width and keeps at
    // least 330 pixels so the form rows stay readable.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("saProperties"));
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(330);
    return scroll;
}

// Loads the model into the panel: the object group for the single selected object, the band group
// for selectedBand(), and the page group always. refreshing_ is set for the whole run so that
// every setter's signal is ignored by the slots above.
void ReportDesigner::refreshPanel() {
    refreshing_ = true;
    const ReportObject* object = singleSelectedObject();
    gbObject_->setVisible(object != nullptr);
    if (object) {
        const bool text = object->kind == ObjectKind::Text;
        const bool picture = object->kind == ObjectKind::Picture;
        const bool rect = object->kind == ObjectKind::Rect;
        // Indexed by int(object->kind), so the captions must follow the order of ObjectKind.
        static const char* kinds[] = {"文本", "图片", "线条", "矩形"};
        lblKind_->setText(QString::fromUtf8(kinds[int(object->kind)]));
        edtName_->setText(object->name);
        spX_->setValue(object->rect.x());
        spY_->setValue(object->rect.y());
        spW_->setValue(object->rect.width());
        spH_->setValue(object->rect.height());
        // Section visibility by kind: text rows for text; frame rows for text or picture; fill
        // rows for text or rectangle; picture rows for picture; line rows for every kind.
        for (QWidget* w : textRows_)
            w->setVisible(text);
        for (QWidget* w : frameRows_)
            w->setVisible(text || picture);
        for (QWidget* w : fillRows_)
            w->setVisible(text || rect);
        for (QWidget* w : pictureRows_)
            w->setVisible(picture);
        for (QWidget* w : lineRows_)
            w->setVisible(true);
        // Each line break becomes ⏎, and "\r\n" counts once: "A\r\nB" shows as "A⏎B". The box
        // turns read-only so edits of such text go through the editor.
        const bool multiLine = object->text.contains(u'\n') || object->text.contains(u'\r');
        edtText_->setReadOnly(multiLine);
        edtText_->setText(multiLine ? QString(object->text)
                                          .replace(QLatin1String("\r\n"), QStringLiteral("⏎"))
                                          .replace(u'\n', QStringLiteral("⏎"))
                                    : object->text);
        cbFont_->setCurrentFont(QFont(object->fontFamily));
        showFontNote(lblFontNote_, object->fontFamily);
        cbPages_->setCurrentIndex(static_cast<int>(object->pages));
        spFontSize_->setValue(object->fontSize);
        chkBold_->setChecked(object->bold);
        chkItalic_->setChecked(object->italic);
        chkUnderline_->setChecked(object->underline);
        setColorButton(btnColor_, object->color);
        cbHAlign_->setCurrentIndex(int(object->hAlign));
        cbVAlign_->setCurrentIndex(int(object->vAlign));
        chkWrap_->setChecked(object->wordWrap);
        chkVertical_->setChecked(object->vertical);
        // findData returns -1 for an angle not in the list; qMax turns that into index 0, so the
        // combo shows 0°.
        cbRotation_->setCurrentIndex(qMax(0, cbRotation_->findData(object->rotation)));
        cbFormat_->setCurrentText(object->format);
        // Each checkbox reflects one bit of the frame mask.
        chkFrameLeft_->setChecked(object->frame & FrameLeft);
        chkFrameTop_->setChecked(object->frame & FrameTop);
        chkFrameRight_->setChecked(object->frame & FrameRight);
        chkFrameBottom_->setChecked(object->frame & FrameBottom);
        spFrameWidth_->setValue(object->frameWidth);
        setColorButton(btnFrameColor_, object->frameColor);
        chkFill_->setChecked(object->fill.isValid());
        setColorButton(btnFill_, object->fill);
        // The fill colour can be picked only while a fill is set; the checkbox turns it on first.
        btnFill_->setEnabled(object->fill.isValid());
        cbFit_->setCurrentIndex(int(object->fit));
        btnClearPicture_->setEnabled(!object->image.isNull());
    }
    // selectedBand() gives the selected band or the band of the selected object, and -1 when there
    // is neither; -1 hides the band group.
    const int band = selectedBand();
    gbBand_->setVisible(band >= 0);
    if (band >= 0) {
        const Band& b = report_.bands[band];
        lblBandKind_->setText(bandKindCaption(b.kind));
        edtBandName_->setText(b.name);
        spBandHeight_->setValue(b.height);
        // Height can't be edited for Overlay bands; the data set and fixed rows apply only to
        // Detail bands.
        spBandHeight_->setEnabled(b.kind != BandKind::Overlay);
        cbDataSet_->setCurrentText(b.dataSet);
        cbDataSet_->setEnabled(b.kind == BandKind::Detail);
        spFixedRows_->setValue(b.fixedRows);
        spFixedRows_->setEnabled(b.kind == BandKind::Detail);
    }
    const PageSetup& page = report_.page;
    spPageW_->setValue(page.width);
    spPageH_->setValue(page.height);
    cbOrientation_->setCurrentIndex(page.landscape ? 1 : 0);
    spMarginL_->setValue(page.leftMargin);
    spMarginT_->setValue(page.topMargin);
    spMarginR_->setValue(page.rightMargin);
    spMarginB_->setValue(page.bottomMargin);
    cbDefaultFont_->setCurrentFont(QFont(report_.defaultFontFamily));
    showFontNote(lblDefaultFontNote_, report_.defaultFontFamily);
    spDefaultFontSize_->setValue(report_.defaultFontSize);
    // This must run last: had refreshPanel left early with refreshing_ still true, every guarded
    // edit slot would keep ignoring user input.
    refreshing_ = false;
}

} // namespace report
