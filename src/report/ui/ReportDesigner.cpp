#include "report/ui/ReportDesigner.h"

#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "report/ui/ReportPreviewDialog.h"
#include "report/ui/TextEditDialog.h"
#include "storage/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>
#include <cmath>

namespace report {

namespace {

constexpr double k = kSceneUnitsPerMm;
constexpr int kKeyMoveId = 1;
constexpr int kKeyResizeId = 2;
constexpr int kMaxPicturePixels = 1200;

ReportDesigner::TextEditor& textEditor() {
    static ReportDesigner::TextEditor editor;
    return editor;
}

DesignerRunner& designerRunner() {
    static DesignerRunner runner;
    return runner;
}

double cleanMm(double mm) { return std::round(mm * 10000) / 10000; }

QRectF cleanRect(const QRectF& r) {
    return QRectF(cleanMm(r.x()), cleanMm(r.y()), cleanMm(r.width()), cleanMm(r.height()));
}

// One step of the designer's history: the template before and after.
class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(ReportDesigner* designer, ReportTemplate before, ReportTemplate after,
                    const QString& text, int id)
        : QUndoCommand(text), designer_(designer), before_(std::move(before)),
          after_(std::move(after)), id_(id) {}
    void undo() override { designer_->applyTemplate(before_); }
    void redo() override { designer_->applyTemplate(after_); }
    int id() const override { return id_; }
    bool mergeWith(const QUndoCommand* other) override {
        if (other->id() != id_)
            return false;
        after_ = static_cast<const SnapshotCommand*>(other)->after_;
        return true;
    }

private:
    ReportDesigner* designer_;
    ReportTemplate before_;
    ReportTemplate after_;
    int id_;
};

QDoubleSpinBox* mmSpin(double min, double max, QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(min, max);
    spin->setDecimals(2);
    spin->setSingleStep(0.5);
    spin->setSuffix(QStringLiteral(" mm"));
    spin->setKeyboardTracking(false);
    return spin;
}

void setColorButton(QPushButton* button, const QColor& color) {
    if (!color.isValid()) {
        button->setText(QStringLiteral("无"));
        button->setStyleSheet(QString());
        return;
    }
    button->setText(color.name());
    const QString text = color.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black");
    button->setStyleSheet(
        QStringLiteral("background:%1; color:%2;").arg(color.name(), text));
}

int bandRank(BandKind kind) {
    switch (kind) {
    case BandKind::Title:
        return 0;
    case BandKind::Detail:
        return 1;
    case BandKind::Footer:
        return 2;
    case BandKind::Overlay:
        return 3;
    }
    return 0;
}

double shownHeight(const ReportTemplate& report, const Band& band) {
    return band.kind == BandKind::Overlay ? report.page.printableRect().height()
                                          : qMax(0.0, band.height);
}

} // namespace

ReportDesigner::ReportDesigner(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReportDesigner"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1280, 820);
    undo_ = new QUndoStack(this);
    connect(undo_, &QUndoStack::cleanChanged, this, [this](bool) { updateTitle(); });
    buildUi();
    setTemplate(ReportTemplate::newReport(), QString());
}

ReportDesigner::~ReportDesigner() {
    // Items call back into the designer: remove them before the designer's members go.
    scene_->clear();
}

void ReportDesigner::setTextEditor(TextEditor editor) { textEditor() = std::move(editor); }

// ------------------------------------------------------------------------------------ UI

void ReportDesigner::buildUi() {
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tbDesigner"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto addAction = [&](const QString& text, const QString& name, QKeySequence key,
                         auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
                               QStringLiteral(")"));
        }
        connect(action, &QAction::triggered, this, slot);
        toolBar->addAction(action);
        return action;
    };
    addAction(QStringLiteral("新建"), QStringLiteral("actNew"), QKeySequence::New,
              [this] { newReport(); });
    addAction(QStringLiteral("打开"), QStringLiteral("actOpen"), QKeySequence::Open,
              [this] { openTriggered(); });
    addAction(QStringLiteral("保存"), QStringLiteral("actSave"), QKeySequence::Save,
              [this] { saveTriggered(); });
    addAction(QStringLiteral("另存为"), QStringLiteral("actSaveAs"), QKeySequence(),
              [this] { saveAsTriggered(); });
    toolBar->addSeparator();
    QAction* undoAction = undo_->createUndoAction(this, QStringLiteral("撤销"));
    undoAction->setObjectName(QStringLiteral("actUndo"));
    undoAction->setShortcut(QKeySequence::Undo);
    QAction* redoAction = undo_->createRedoAction(this, QStringLiteral("重做"));
    redoAction->setObjectName(QStringLiteral("actRedo"));
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    toolBar->addAction(undoAction);
    toolBar->addAction(redoAction);
    toolBar->addSeparator();
    addAction(QStringLiteral("文本"), QStringLiteral("actAddText"), QKeySequence(),
              [this] { addObject(ObjectKind::Text); })
        ->setToolTip(QStringLiteral("添加文本对象"));
    addAction(QStringLiteral("图片"), QStringLiteral("actAddPicture"), QKeySequence(),
              [this] { addObject(ObjectKind::Picture); })
        ->setToolTip(QStringLiteral("添加图片对象"));
    addAction(QStringLiteral("线条"), QStringLiteral("actAddLine"), QKeySequence(),
              [this] { addObject(ObjectKind::Line); })
        ->setToolTip(QStringLiteral("添加线条"));
    addAction(QStringLiteral("矩形"), QStringLiteral("actAddRect"), QKeySequence(),
              [this] { addObject(ObjectKind::Rect); })
        ->setToolTip(QStringLiteral("添加矩形"));
    addAction(QStringLiteral("删除对象"), QStringLiteral("actDelete"), QKeySequence(),
              [this] { deleteSelection(); })
        ->setToolTip(QStringLiteral("删除选中的对象 (Delete)"));
    toolBar->addSeparator();
    auto* bandMenu = new QMenu(this);
    for (BandKind kind : {BandKind::Title, BandKind::Detail, BandKind::Footer, BandKind::Overlay})
        connect(bandMenu->addAction(bandKindCaption(kind)), &QAction::triggered, this,
                [this, kind] { addBand(kind); });
    auto* bandButton = new QToolButton(this);
    bandButton->setObjectName(QStringLiteral("btnAddBand"));
    bandButton->setText(QStringLiteral("添加区域"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(bandButton);
    addAction(QStringLiteral("删除区域"), QStringLiteral("actDeleteBand"), QKeySequence(),
              [this] { deleteBand(); });
    toolBar->addSeparator();
    addAction(QStringLiteral("预览"), QStringLiteral("actPreview"), QKeySequence(Qt::Key_F5),
              [this] { previewTriggered(); });
    toolBar->addSeparator();
    toolBar->addWidget(new QLabel(QStringLiteral(" 缩放: "), this));
    cbZoom_ = new QComboBox(this);
    cbZoom_->setObjectName(QStringLiteral("cbZoom"));
    for (int percent : {50, 75, 100, 125, 150, 200})
        cbZoom_->addItem(QStringLiteral("%1%").arg(percent), percent);
    toolBar->addWidget(cbZoom_);

    scene_ = new QGraphicsScene(this);
    scene_->setBackgroundBrush(QColor(0x8a, 0x93, 0x9e));
    connect(scene_, &QGraphicsScene::selectionChanged, this, [this] { refreshPanel(); });
    view_ = new QGraphicsView(scene_, this);
    view_->setObjectName(QStringLiteral("gvDesign"));
    view_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                          QPainter::SmoothPixmapTransform);
    view_->setDragMode(QGraphicsView::RubberBandDrag);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->installEventFilter(this);
    connect(cbZoom_, &QComboBox::currentIndexChanged, this, &ReportDesigner::zoomChanged);
    cbZoom_->setCurrentIndex(2);
    zoomChanged(2);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(view_);
    splitter->addWidget(buildPanel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({900, 360});

    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setText(QStringLiteral("选择对象后按住 Ctrl + 方向键移动，Shift + 方向键改变大小；"
                                       "双击对象编辑文字；拖动区域下边线改变区域高度。"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    layout->addWidget(lblStatus_);
}

QWidget* ReportDesigner::buildPanel() {
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);

    // --- object
    gbObject_ = new QGroupBox(QStringLiteral("对象属性"), panel);
    gbObject_->setObjectName(QStringLiteral("gbObject"));
    auto* objectLayout = new QVBoxLayout(gbObject_);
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
    spX_ = mmSpin(-1000, 5000, gbObject_);
    spY_ = mmSpin(-1000, 5000, gbObject_);
    spW_ = mmSpin(-5000, 5000, gbObject_);
    spH_ = mmSpin(-5000, 5000, gbObject_);
    spX_->setObjectName(QStringLiteral("spX"));
    spY_->setObjectName(QStringLiteral("spY"));
    spW_->setObjectName(QStringLiteral("spWidth"));
    spH_->setObjectName(QStringLiteral("spHeight"));
    common->addRow(QStringLiteral("左:"), spX_);
    common->addRow(QStringLiteral("上:"), spY_);
    common->addRow(QStringLiteral("宽:"), spW_);
    common->addRow(QStringLiteral("高:"), spH_);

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
    cbHAlign_ = new QComboBox(gbObject_);
    cbHAlign_->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")});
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
    for (int angle : {0, 90, 180, 270})
        cbRotation_->addItem(QStringLiteral("%1°").arg(angle), angle);
    text->addRow(QStringLiteral("旋转:"), cbRotation_);
    cbFormat_ = new QComboBox(gbObject_);
    cbFormat_->setObjectName(QStringLiteral("cbFormat"));
    cbFormat_->setEditable(true);
    cbFormat_->addItems({QString(), QStringLiteral("%2.2n"), QStringLiteral("%2.2f"),
                         QStringLiteral("%d"), QStringLiteral("%g"),
                         QStringLiteral("yyyy 年 MM 月 dd 日"), QStringLiteral("yyyy-MM-dd"),
                         QStringLiteral("yyyy-MM-dd hh:mm:ss")});
    text->addRow(QStringLiteral("显示格式:"), cbFormat_);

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
    cbDataSet_ = new QComboBox(gbBand_);
    cbDataSet_->setEditable(true);
    cbDataSet_->addItems({QStringLiteral("Detail"), QStringLiteral("Main"), QStringLiteral("Setting")});
    band->addRow(QStringLiteral("数据集:"), cbDataSet_);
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
                o.rect = cleanRect(r);
            });
        };
    };
    connect(spX_, &QDoubleSpinBox::valueChanged, this, geometry(0));
    connect(spY_, &QDoubleSpinBox::valueChanged, this, geometry(1));
    connect(spW_, &QDoubleSpinBox::valueChanged, this, geometry(2));
    connect(spH_, &QDoubleSpinBox::valueChanged, this, geometry(3));
    connect(edtName_, &QLineEdit::editingFinished, this, &ReportDesigner::renameSelected);
    connect(edtText_, &QLineEdit::editingFinished, this, [this] {
        if (refreshing_ || edtText_->isReadOnly())
            return;
        const QString value = SanitizedXmlText(edtText_->text());
        editSelectedObjects(QStringLiteral("修改文本"), [value](ReportObject& o) { o.text = value; });
    });
    connect(btnEditText_, &QPushButton::clicked, this, [this] {
        if (const ReportObject* o = singleSelectedObject())
            editObject(o->name);
    });
    connect(cbFont_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (refreshing_)
            return;
        const QString family = font.family();
        editSelectedObjects(QStringLiteral("修改字体"),
                            [family](ReportObject& o) { o.fontFamily = family; });
    });
    connect(spFontSize_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_)
            editSelectedObjects(QStringLiteral("修改字号"),
                                [value](ReportObject& o) { o.fontSize = value; });
    });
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
        editSelectedObjects(QStringLiteral("旋转"), [angle](ReportObject& o) { o.rotation = angle; });
    });
    auto applyFormat = [this] {
        if (refreshing_)
            return;
        const QString value = SanitizedXmlText(cbFormat_->currentText());
        editSelectedObjects(QStringLiteral("显示格式"), [value](ReportObject& o) { o.format = value; });
    };
    connect(cbFormat_, &QComboBox::activated, this, applyFormat);
    connect(cbFormat_->lineEdit(), &QLineEdit::editingFinished, this, applyFormat);
    const QList<QPair<QCheckBox*, int>> frames = {{chkFrameLeft_, FrameLeft},
                                                  {chkFrameTop_, FrameTop},
                                                  {chkFrameRight_, FrameRight},
                                                  {chkFrameBottom_, FrameBottom}};
    for (const auto& entry : frames) {
        const int bit = entry.second;
        connect(entry.first, &QCheckBox::toggled, this, [this, bit](bool on) {
            if (!refreshing_)
                editSelectedObjects(QStringLiteral("边框"), [bit, on](ReportObject& o) {
                    o.frame = on ? (o.frame | bit) : (o.frame & ~bit);
                });
        });
    }
    connect(spFrameWidth_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_)
            editSelectedObjects(QStringLiteral("线宽"), [value](ReportObject& o) { o.frameWidth = value; });
    });
    connect(chkFill_, &QCheckBox::toggled, this, [this](bool on) {
        if (!refreshing_)
            editSelectedObjects(QStringLiteral("填充"), [on](ReportObject& o) {
                o.fill = on ? QColor(0xf0, 0xf0, 0xf0) : QColor();
            });
    });
    connect(btnColor_, &QPushButton::clicked, this, [this] { chooseColor(QStringLiteral("color")); });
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
    connect(btnClearPicture_, &QPushButton::clicked, this, [this] {
        editSelectedObjects(QStringLiteral("清除图片"), [](ReportObject& o) { o.image = QImage(); });
    });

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
    connect(spFixedRows_, &QSpinBox::valueChanged, this, [this](int value) {
        if (!refreshing_)
            editBand(QStringLiteral("固定行数"), [value](Band& b) { b.fixedRows = value; });
    });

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
    connect(cbOrientation_, &QComboBox::activated, this, [this](int index) {
        editPage(QStringLiteral("纸张方向"), [index](ReportTemplate& t) { t.page.landscape = index == 1; });
    });
    connect(cbDefaultFont_, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (refreshing_)
            return;
        const QString family = font.family();
        editPage(QStringLiteral("默认字体"), [family](ReportTemplate& t) { t.defaultFontFamily = family; });
    });
    connect(spDefaultFontSize_, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!refreshing_)
            editPage(QStringLiteral("默认字号"), [value](ReportTemplate& t) { t.defaultFontSize = value; });
    });

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("saProperties"));
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(330);
    return scroll;
}

// ------------------------------------------------------------------------- model & scene

void ReportDesigner::setTemplate(const ReportTemplate& report, const QString& fileName) {
    report_ = report;
    fileName_ = fileName;
    undo_->clear();
    rebuildScene();
    refreshPanel();
    updateTitle();
}

bool ReportDesigner::openFile(const QString& fileName) {
    ReportTemplate loaded;
    QString error;
    if (!LoadTemplateFile(fileName, loaded, &error)) {
        ShowErrorBox(error);
        return false;
    }
    setTemplate(loaded, fileName);
    return true;
}

bool ReportDesigner::isModified() const { return !undo_->isClean(); }

void ReportDesigner::applyTemplate(const ReportTemplate& report) {
    report_ = report;
    syncScene();
    refreshPanel();
    updateTitle();
}

void ReportDesigner::pushChange(const ReportTemplate& after, const QString& text, int mergeId) {
    if (after == report_)
        return;
    undo_->push(new SnapshotCommand(this, report_, after, text, mergeId));
}

bool ReportDesigner::locateObject(const QString& name, int& band, int& index) const {
    for (int b = 0; b < report_.bands.size(); ++b)
        for (int i = 0; i < report_.bands[b].objects.size(); ++i)
            if (report_.bands[b].objects[i].name == name) {
                band = b;
                index = i;
                return true;
            }
    return false;
}

void ReportDesigner::editSelectedObjects(const QString& text,
                                         const std::function<void(ReportObject&)>& change) {
    const QStringList names = selectedObjectNames();
    if (names.isEmpty())
        return;
    ReportTemplate after = report_;
    for (const QString& name : names)
        if (ReportObject* object = after.findObject(name))
            change(*object);
    pushChange(after, text);
}

void ReportDesigner::editBand(const QString& text, const std::function<void(Band&)>& change) {
    const int band = selectedBand();
    if (band < 0)
        return;
    ReportTemplate after = report_;
    change(after.bands[band]);
    pushChange(after, text);
}

void ReportDesigner::editPage(const QString& text,
                              const std::function<void(ReportTemplate&)>& change) {
    ReportTemplate after = report_;
    change(after);
    const QRectF printable = after.page.printableRect();
    if (printable.width() <= 0 || printable.height() <= 0) {
        ShowHintBox(QStringLiteral("页边距不能大于纸张。"));
        refreshPanel();
        return;
    }
    pushChange(after, text);
}

bool ReportDesigner::sceneMatchesModel() const {
    if (bandItems_.size() != report_.bands.size())
        return false;
    for (int b = 0; b < report_.bands.size(); ++b) {
        const QList<ReportObject>& objects = report_.bands[b].objects;
        if (objectItems_[b].size() != objects.size())
            return false;
        for (int i = 0; i < objects.size(); ++i)
            if (objectItems_[b][i]->object().name != objects[i].name)
                return false;
    }
    return true;
}

void ReportDesigner::syncScene() {
    if (!sceneMatchesModel()) {
        rebuildScene();
        return;
    }
    const double width = report_.page.printableRect().width();
    double y = 0;
    for (int b = 0; b < report_.bands.size(); ++b) {
        const Band& band = report_.bands[b];
        y += kBandCaptionMm;
        bandItems_[b]->update(band, width, shownHeight(report_, band));
        bandItems_[b]->setPos(0, y * k);
        for (int i = 0; i < band.objects.size(); ++i)
            objectItems_[b][i]->setObject(band.objects[i]);
        y += shownHeight(report_, band) + 4;
    }
    scene_->setSceneRect(scene_->itemsBoundingRect().adjusted(-8 * k, -4 * k, 8 * k, 8 * k));
}

void ReportDesigner::rebuildScene() {
    const QStringList selected = selectedObjectNames();
    QString selectedBandName;
    for (QGraphicsItem* item : scene_->selectedItems())
        if (item->type() == BandItem::Type)
            selectedBandName = static_cast<BandItem*>(item)->name();
    const QSignalBlocker blocker(scene_);
    scene_->clear();
    bandItems_.clear();
    objectItems_.clear();
    const double width = report_.page.printableRect().width();
    double y = 0;
    for (int b = 0; b < report_.bands.size(); ++b) {
        const Band& band = report_.bands[b];
        y += kBandCaptionMm;
        auto* bandItem = new BandItem(this, b, band, width, shownHeight(report_, band));
        bandItem->setPos(0, y * k);
        scene_->addItem(bandItem);
        bandItems_ << bandItem;
        QList<ObjectItem*> items;
        for (const ReportObject& object : band.objects) {
            auto* item = new ObjectItem(this, object, bandItem);
            item->setSelected(selected.contains(object.name));
            items << item;
        }
        objectItems_ << items;
        if (!selectedBandName.isEmpty() && band.name == selectedBandName && selected.isEmpty())
            bandItem->setSelected(true);
        y += shownHeight(report_, band) + 4;
    }
    scene_->setSceneRect(scene_->itemsBoundingRect().adjusted(-8 * k, -4 * k, 8 * k, 8 * k));
}

ObjectItem* ReportDesigner::itemFor(const QString& name) const {
    for (const QList<ObjectItem*>& items : objectItems_)
        for (ObjectItem* item : items)
            if (item->object().name == name)
                return item;
    return nullptr;
}

QStringList ReportDesigner::selectedObjectNames() const {
    QStringList names;
    for (const QList<ObjectItem*>& items : objectItems_)
        for (ObjectItem* item : items)
            if (item->isSelected())
                names << item->object().name;
    return names;
}

void ReportDesigner::selectObject(const QString& name) {
    scene_->clearSelection();
    if (ObjectItem* item = itemFor(name)) {
        item->setSelected(true);
        view_->ensureVisible(item);
    }
}

int ReportDesigner::selectedBand() const {
    for (int b = 0; b < bandItems_.size(); ++b)
        if (bandItems_[b]->isSelected())
            return b;
    const QStringList names = selectedObjectNames();
    int band = -1, index = -1;
    if (!names.isEmpty() && locateObject(names.first(), band, index))
        return band;
    return -1;
}

const ReportObject* ReportDesigner::singleSelectedObject() const {
    const QStringList names = selectedObjectNames();
    return names.size() == 1 ? report_.findObject(names.first()) : nullptr;
}

// ---------------------------------------------------------------------------- commands

void ReportDesigner::objectGeometryEdited() {
    ReportTemplate after = report_;
    for (int b = 0; b < objectItems_.size() && b < after.bands.size(); ++b)
        for (int i = 0; i < objectItems_[b].size() && i < after.bands[b].objects.size(); ++i)
            after.bands[b].objects[i].rect = cleanRect(objectItems_[b][i]->currentRectMm());
    if (after == report_)
        syncScene();
    else
        pushChange(after, QStringLiteral("移动对象"));
}

void ReportDesigner::bandHeightEdited(int band, double heightMm) {
    if (band < 0 || band >= report_.bands.size())
        return;
    ReportTemplate after = report_;
    after.bands[band].height = cleanMm(heightMm);
    pushChange(after, QStringLiteral("区域高度"));
}

void ReportDesigner::objectDoubleClicked(const QString& name) { editObject(name); }

void ReportDesigner::moveSelection(double dxMm, double dyMm) {
    const QStringList names = selectedObjectNames();
    if (names.isEmpty())
        return;
    ReportTemplate after = report_;
    for (const QString& name : names)
        if (ReportObject* o = after.findObject(name))
            o->rect = cleanRect(o->rect.translated(dxMm, dyMm));
    pushChange(after, QStringLiteral("移动对象"), kKeyMoveId);
}

void ReportDesigner::resizeSelection(double dwMm, double dhMm) {
    const QStringList names = selectedObjectNames();
    if (names.isEmpty())
        return;
    ReportTemplate after = report_;
    for (const QString& name : names)
        if (ReportObject* o = after.findObject(name)) {
            QRectF r = o->rect;
            const bool line = o->kind == ObjectKind::Line;
            r.setWidth(line ? r.width() + dwMm : qMax(0.0, r.width() + dwMm));
            r.setHeight(line ? r.height() + dhMm : qMax(0.0, r.height() + dhMm));
            o->rect = cleanRect(r);
        }
    pushChange(after, QStringLiteral("改变大小"), kKeyResizeId);
}

void ReportDesigner::addObject(ObjectKind kind) {
    int band = selectedBand();
    if (band < 0)
        for (int b = 0; b < report_.bands.size() && band < 0; ++b)
            if (report_.bands[b].kind != BandKind::Overlay)
                band = b;
    if (band < 0 && !report_.bands.isEmpty())
        band = 0;
    if (band < 0) {
        ShowHintBox(QStringLiteral("请先添加一个区域，再在区域中添加对象。"));
        return;
    }
    ReportTemplate after = report_;
    ReportObject object;
    object.kind = kind;
    object.fontFamily = report_.defaultFontFamily;
    object.fontSize = report_.defaultFontSize;
    switch (kind) {
    case ObjectKind::Text:
        object.name = after.uniqueObjectName(QStringLiteral("Text"));
        object.rect = QRectF(2, 1, 40, 6);
        object.text = QStringLiteral("文本");
        break;
    case ObjectKind::Picture:
        object.name = after.uniqueObjectName(QStringLiteral("Picture"));
        object.rect = QRectF(2, 1, 20, 20);
        break;
    case ObjectKind::Line:
        object.name = after.uniqueObjectName(QStringLiteral("Line"));
        object.rect = QRectF(2, 2, 40, 0);
        break;
    case ObjectKind::Rect:
        object.name = after.uniqueObjectName(QStringLiteral("Rect"));
        object.rect = QRectF(2, 1, 30, 15);
        object.frame = FrameAll;
        break;
    }
    after.bands[band].objects << object;
    pushChange(after, QStringLiteral("添加对象"));
    selectObject(object.name);
}

void ReportDesigner::deleteSelection() {
    const QStringList names = selectedObjectNames();
    if (names.isEmpty())
        return;
    ReportTemplate after = report_;
    for (Band& band : after.bands)
        band.objects.erase(std::remove_if(band.objects.begin(), band.objects.end(),
                                          [&](const ReportObject& o) { return names.contains(o.name); }),
                           band.objects.end());
    pushChange(after, QStringLiteral("删除对象"));
}

void ReportDesigner::addBand(BandKind kind) {
    ReportTemplate after = report_;
    Band band;
    band.kind = kind;
    switch (kind) {
    case BandKind::Title:
        band.name = after.uniqueBandName(QStringLiteral("Title"));
        band.height = 20;
        break;
    case BandKind::Detail:
        band.name = after.uniqueBandName(QStringLiteral("Detail"));
        band.height = 8;
        band.dataSet = QStringLiteral("Detail");
        break;
    case BandKind::Footer:
        band.name = after.uniqueBandName(QStringLiteral("Footer"));
        band.height = 20;
        break;
    case BandKind::Overlay:
        band.name = after.uniqueBandName(QStringLiteral("Overlay"));
        band.height = after.page.printableRect().height();
        break;
    }
    int at = 0;
    for (int b = 0; b < after.bands.size(); ++b)
        if (bandRank(after.bands[b].kind) <= bandRank(kind))
            at = b + 1;
    after.bands.insert(at, band);
    pushChange(after, QStringLiteral("添加区域"));
}

void ReportDesigner::deleteBand() {
    const int band = selectedBand();
    if (band < 0) {
        ShowHintBox(QStringLiteral("请先选择要删除的区域。"));
        return;
    }
    if (!ConfirmBox(QStringLiteral("删除区域“%1”及其中的全部对象？").arg(report_.bands[band].name)))
        return;
    ReportTemplate after = report_;
    after.bands.removeAt(band);
    pushChange(after, QStringLiteral("删除区域"));
}

void ReportDesigner::editObject(const QString& name) {
    const ReportObject* object = report_.findObject(name);
    if (!object)
        return;
    if (object->kind == ObjectKind::Picture) {
        loadPicture(name);
        return;
    }
    if (object->kind != ObjectKind::Text)
        return;
    QString text = object->text;
    bool accepted = false;
    if (textEditor()) {
        accepted = textEditor()(this, *object, fields_, text);
    } else {
        TextEditDialog dialog(object->name, object->text, fields_, this);
        accepted = dialog.exec() == QDialog::Accepted;
        text = dialog.text();
    }
    if (!accepted)
        return;
    text = SanitizedXmlText(text);
    ReportTemplate after = report_;
    after.findObject(name)->text = text;
    pushChange(after, QStringLiteral("编辑文本"));
}

void ReportDesigner::loadPicture(const QString& name) {
    const QString dir = fileName_.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                                            : QFileInfo(fileName_).absolutePath();
    const QString file = Dialogs::handler()->openFileName(
        QStringLiteral("选择图片"), dir,
        QStringLiteral("图片文件 (*.png *.jpg *.jpeg *.bmp *.gif *.PNG *.JPG *.JPEG *.BMP);;所有文件 (*)"),
        QString());
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        ShowErrorBox(QStringLiteral("无法读取图片文件：%1").arg(file));
        return;
    }
    if (image.width() > kMaxPicturePixels || image.height() > kMaxPicturePixels)
        image = image.scaled(kMaxPicturePixels, kMaxPicturePixels, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    ReportTemplate after = report_;
    if (ReportObject* object = after.findObject(name))
        object->image = image;
    pushChange(after, QStringLiteral("载入图片"));
}

void ReportDesigner::renameSelected() {
    if (refreshing_)
        return;
    const ReportObject* object = singleSelectedObject();
    if (!object)
        return;
    const QString oldName = object->name;
    const QString name = SanitizedXmlText(edtName_->text().trimmed());
    if (name == oldName)
        return;
    if (name.isEmpty() || report_.findObject(name)) {
        ShowHintBox(name.isEmpty() ? QStringLiteral("对象名称不能为空。")
                                   : QStringLiteral("对象名称“%1”已存在。").arg(name));
        refreshPanel();
        return;
    }
    ReportTemplate after = report_;
    after.findObject(oldName)->name = name;
    pushChange(after, QStringLiteral("重命名"));
    selectObject(name);
}

void ReportDesigner::chooseColor(const QString& what) {
    const ReportObject* object = singleSelectedObject();
    if (!object)
        return;
    const QColor start = what == QLatin1String("color")   ? object->color
                         : what == QLatin1String("frame") ? object->frameColor
                                                          : object->fill;
    const QColor color = QColorDialog::getColor(start.isValid() ? start : QColor(Qt::white), this,
                                                QStringLiteral("选择颜色"));
    if (!color.isValid())
        return;
    editSelectedObjects(QStringLiteral("颜色"), [what, color](ReportObject& o) {
        if (what == QLatin1String("color"))
            o.color = color;
        else if (what == QLatin1String("frame"))
            o.frameColor = color;
        else
            o.fill = color;
    });
}

// --------------------------------------------------------------------------- panel & misc

void ReportDesigner::refreshPanel() {
    refreshing_ = true;
    const ReportObject* object = singleSelectedObject();
    gbObject_->setVisible(object != nullptr);
    if (object) {
        const bool text = object->kind == ObjectKind::Text;
        const bool picture = object->kind == ObjectKind::Picture;
        const bool line = object->kind == ObjectKind::Line;
        const bool rect = object->kind == ObjectKind::Rect;
        static const char* kinds[] = {"文本", "图片", "线条", "矩形"};
        lblKind_->setText(QString::fromUtf8(kinds[int(object->kind)]));
        edtName_->setText(object->name);
        spX_->setValue(object->rect.x());
        spY_->setValue(object->rect.y());
        spW_->setValue(object->rect.width());
        spH_->setValue(object->rect.height());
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
        const bool multiLine = object->text.contains(u'\n') || object->text.contains(u'\r');
        edtText_->setReadOnly(multiLine);
        edtText_->setText(multiLine ? QString(object->text).replace(QLatin1String("\r\n"), QStringLiteral("⏎"))
                                          .replace(u'\n', QStringLiteral("⏎"))
                                    : object->text);
        cbFont_->setCurrentFont(QFont(object->fontFamily));
        spFontSize_->setValue(object->fontSize);
        chkBold_->setChecked(object->bold);
        chkItalic_->setChecked(object->italic);
        chkUnderline_->setChecked(object->underline);
        setColorButton(btnColor_, object->color);
        cbHAlign_->setCurrentIndex(int(object->hAlign));
        cbVAlign_->setCurrentIndex(int(object->vAlign));
        chkWrap_->setChecked(object->wordWrap);
        chkVertical_->setChecked(object->vertical);
        cbRotation_->setCurrentIndex(qMax(0, cbRotation_->findData(object->rotation)));
        cbFormat_->setCurrentText(object->format);
        chkFrameLeft_->setChecked(object->frame & FrameLeft);
        chkFrameTop_->setChecked(object->frame & FrameTop);
        chkFrameRight_->setChecked(object->frame & FrameRight);
        chkFrameBottom_->setChecked(object->frame & FrameBottom);
        spFrameWidth_->setValue(object->frameWidth);
        setColorButton(btnFrameColor_, object->frameColor);
        chkFill_->setChecked(object->fill.isValid());
        setColorButton(btnFill_, object->fill);
        btnFill_->setEnabled(object->fill.isValid());
        cbFit_->setCurrentIndex(int(object->fit));
        btnClearPicture_->setEnabled(!object->image.isNull());
        Q_UNUSED(line);
    }
    const int band = selectedBand();
    gbBand_->setVisible(band >= 0);
    if (band >= 0) {
        const Band& b = report_.bands[band];
        lblBandKind_->setText(bandKindCaption(b.kind));
        edtBandName_->setText(b.name);
        spBandHeight_->setValue(b.height);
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
    spDefaultFontSize_->setValue(report_.defaultFontSize);
    refreshing_ = false;
}

void ReportDesigner::updateTitle() {
    const QString name = fileName_.isEmpty() ? QStringLiteral("新模板")
                                             : QFileInfo(fileName_).completeBaseName();
    setWindowTitle(QStringLiteral("收据模板设计器 - %1[*]").arg(name));
    setWindowModified(isModified());
}

bool ReportDesigner::maybeSave() {
    if (!isModified())
        return true;
    if (!ConfirmBox(QStringLiteral("模板已修改，是否保存？")))
        return true;
    return save();
}

bool ReportDesigner::save() {
    if (fileName_.isEmpty()) {
        saveAsTriggered();
        return !isModified();
    }
    return saveAs(fileName_);
}

bool ReportDesigner::saveAs(const QString& requested) {
    QString fileName = requested;
    if (!fileName.endsWith(QStringLiteral(".") + templateExtension()))
        fileName += QStringLiteral(".") + templateExtension();
    QString error;
    if (!SaveTemplateFile(report_, fileName, &error)) {
        ShowErrorBox(error);
        return false;
    }
    fileName_ = fileName;
    undo_->setClean();
    lblStatus_->setText(QStringLiteral("已保存：%1").arg(fileName));
    updateTitle();
    return true;
}

void ReportDesigner::newReport() {
    if (!maybeSave())
        return;
    setTemplate(ReportTemplate::newReport(), QString());
}

void ReportDesigner::openTriggered() {
    if (!maybeSave())
        return;
    const QString dir = fileName_.isEmpty() ? QString() : QFileInfo(fileName_).absolutePath();
    const QString file = Dialogs::handler()->openFileName(
        QStringLiteral("打开收据模板"), dir, QStringLiteral("收据模板 (*.fr3)"), templateExtension());
    if (!file.isEmpty())
        openFile(file);
}

void ReportDesigner::saveTriggered() { save(); }

void ReportDesigner::saveAsTriggered() {
    const QString proposed = fileName_.isEmpty()
                                 ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                       .filePath(QStringLiteral("新模板.fr3"))
                                 : fileName_;
    const QString file = Dialogs::handler()->saveFileName(
        QStringLiteral("保存收据模板"), proposed, QStringLiteral("收据模板 (*.fr3)"),
        templateExtension());
    if (!file.isEmpty())
        saveAs(file);
}

void ReportDesigner::previewTriggered() {
    ReportDocument document;
    document.append(std::make_shared<ReportTemplate>(report_), previewData_);
    ShowReportPreview(document, QStringLiteral("模板预览"), this);
}

void ReportDesigner::zoomChanged(int index) {
    const double percent = cbZoom_->itemData(index).toInt();
    const double screenDotsPerMm = view_->logicalDpiX() / 25.4;
    const double scale = screenDotsPerMm / k * percent / 100.0;
    view_->setTransform(QTransform::fromScale(scale, scale));
}

bool ReportDesigner::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        double dx = 0, dy = 0;
        switch (key->key()) {
        case Qt::Key_Left:
            dx = -kGridMm;
            break;
        case Qt::Key_Right:
            dx = kGridMm;
            break;
        case Qt::Key_Up:
            dy = -kGridMm;
            break;
        case Qt::Key_Down:
            dy = kGridMm;
            break;
        case Qt::Key_Delete:
            deleteSelection();
            return true;
        default:
            return QDialog::eventFilter(watched, event);
        }
        if (key->modifiers() & Qt::ControlModifier) {
            moveSelection(dx, dy);
            return true;
        }
        if (key->modifiers() & Qt::ShiftModifier) {
            resizeSelection(dx, dy);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ReportDesigner::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

void ReportDesigner::reject() {
    if (!maybeSave())
        return;
    QDialog::reject();
}

void SetDesignerRunner(DesignerRunner runner) { designerRunner() = std::move(runner); }

void RunDesigner(ReportDesigner& designer) {
    if (designerRunner())
        designerRunner()(designer);
    else
        designer.exec();
}

} // namespace report
