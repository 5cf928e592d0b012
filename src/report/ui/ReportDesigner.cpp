/*
 * Runs the template designer dialog: the template being edited lives in report_, and the scene
 * shows it as BandItems and ObjectItems. Every edit copies report_, changes the copy and calls
 * pushChange, which pushes a SnapshotCommand holding both whole templates. Pushing runs redo,
 * which calls applyTemplate, so the model, scene, panel and title change only there, whether by an
 * edit, an undo or a redo. applyTemplate's syncScene updates the items in place when bands and
 * object names still line up, and otherwise rebuilds the scene, keeping the selection by object
 * name. The undo stack's clean state marks the saved state, and maybeSave asks before New, Open or
 * closing discards changes.
 */
#include "report/ui/ReportDesigner.h"

#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "report/ui/ReportPreviewDialog.h"
#include "report/ui/TextEditDialog.h"
#include "storage/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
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
#include <algorithm>
#include <cmath>

namespace report {

namespace {

constexpr double k = kSceneUnitsPerMm;
// Keyboard moves and keyboard resizes each have their own merge id, so a run of arrow presses of
// one kind becomes a single undo step.
constexpr int kKeyMoveId = 1;
constexpr int kKeyResizeId = 2;
// Loaded pictures larger than this many pixels on either side are scaled down before they are
// stored in the template.
constexpr int kMaxPicturePixels = 1200;
// Each paste shifts the copies this many mm right and down from the last paste.
constexpr double kPasteOffsetMm = 2.0;

// Shared by every designer. When it is empty, editObject falls back to the built-in
// TextEditDialog.
ReportDesigner::TextEditor& textEditor() {
    static ReportDesigner::TextEditor editor;
    return editor;
}

// Shared by every designer; RunDesigner calls it when it is set, and otherwise runs the dialog
// with exec().
DesignerRunner& designerRunner() {
    static DesignerRunner runner;
    return runner;
}

double cleanMm(double mm) {
    // Rounds to 1/10000 mm, so division noise from scene units (pos() / k) cannot leave values
    // like 12.0000000001 that make templates compare unequal.
    return std::round(mm * 10000) / 10000;
}

QRectF cleanRect(const QRectF& r) {
    return QRectF(cleanMm(r.x()), cleanMm(r.y()), cleanMm(r.width()), cleanMm(r.height()));
}

// "memTitle" -> "memTitle", "Text12" -> "Text": the stem a copy's new name is numbered from.
QString namePrefix(const QString& name) {
    // A name made only of digits, such as "123", falls back to "Object".
    int end = name.size();
    while (end > 0 && name[end - 1].isDigit())
        --end;
    return end > 0 ? name.left(end) : QStringLiteral("Object");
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
    // Keeps its own before_ and takes the newer after_, so undoing the merged step goes back to
    // the state before the first key press. For example, three Ctrl+Right presses undo as one 1.5
    // mm move.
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

// The order of band kinds on the page; addBand inserts a new band after the last band of the same
// or a lower rank.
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
    // An overlay is shown at the printable height whatever its stored height; other bands are
    // never shown with a negative height.
    return band.kind == BandKind::Overlay ? report.page.printableRect().height()
                                          : qMax(0.0, band.height);
}

} // namespace

ReportDesigner::ReportDesigner(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReportDesigner"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1280, 820);
    // Created before buildUi, which makes the undo and redo actions from it.
    undo_ = new QUndoStack(this);
    // A change in the clean state turns the modified mark in the title on or off.
    connect(undo_, &QUndoStack::cleanChanged, this, [this](bool) { updateTitle(); });
    buildUi();
    // Last, because it rebuilds the scene and the panel that buildUi creates.
    setTemplate(ReportTemplate::newReport(), QString());
}

ReportDesigner::~ReportDesigner() {
    // The undo stack, a child, outlives the members: when it goes it drops unsaved steps and
    // reports the designer clean again, which must no longer reach the designer.
    undo_->disconnect(this);
    // Items call back into the designer: remove them, quietly, before its members go.
    scene_->blockSignals(true);
    bandItems_.clear();
    objectItems_.clear();
    scene_->clear();
}

void ReportDesigner::setTextEditor(TextEditor editor) {
    // Stored in the shared static, so it applies to every designer, not only this one.
    textEditor() = std::move(editor);
}

// ------------------------------------------------------------------------------------ UI

void ReportDesigner::buildUi() {
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("tbDesigner"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The shortcut text is added to the tooltip only when there is a shortcut; actions that set
    // their own tooltip afterwards replace it.
    auto addAction = [&](const QString& text, const QString& name, QKeySequence key, auto slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setToolTip(text + QStringLiteral(" (") +
                               key.toString(QKeySequence::NativeText) + QStringLiteral(")"));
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
    // The stack keeps these actions enabled and named to match the steps that are available.
    QAction* undoAction = undo_->createUndoAction(this, QStringLiteral("撤销"));
    undoAction->setObjectName(QStringLiteral("actUndo"));
    undoAction->setShortcut(QKeySequence::Undo);
    QAction* redoAction = undo_->createRedoAction(this, QStringLiteral("重做"));
    redoAction->setObjectName(QStringLiteral("actRedo"));
    // Ctrl+Y as well as the platform's own redo keys.
    redoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence::Redo});
    toolBar->addAction(undoAction);
    toolBar->addAction(redoAction);
    toolBar->addSeparator();
    addAction(QStringLiteral("文本"), QStringLiteral("actAddText"), QKeySequence(), [this] {
        addObject(ObjectKind::Text);
    })->setToolTip(QStringLiteral("添加文本对象"));
    addAction(QStringLiteral("图片"), QStringLiteral("actAddPicture"), QKeySequence(), [this] {
        addObject(ObjectKind::Picture);
    })->setToolTip(QStringLiteral("添加图片对象"));
    addAction(QStringLiteral("线条"), QStringLiteral("actAddLine"), QKeySequence(), [this] {
        addObject(ObjectKind::Line);
    })->setToolTip(QStringLiteral("添加线条"));
    addAction(QStringLiteral("矩形"), QStringLiteral("actAddRect"), QKeySequence(), [this] {
        addObject(ObjectKind::Rect);
    })->setToolTip(QStringLiteral("添加矩形"));
    addAction(QStringLiteral("删除对象"), QStringLiteral("actDelete"), QKeySequence(), [this] {
        deleteSelection();
    })->setToolTip(QStringLiteral("删除选中的对象 (Delete)"));
    toolBar->addSeparator();
    addAction(QStringLiteral("复制"), QStringLiteral("actCopy"), QKeySequence::Copy,
              [this] { copySelection(); });
    addAction(QStringLiteral("剪切"), QStringLiteral("actCut"), QKeySequence::Cut,
              [this] { cutSelection(); });
    addAction(QStringLiteral("粘贴"), QStringLiteral("actPaste"), QKeySequence::Paste, [this] {
        // Disabled until the first copy or cut fills the clipboard.
        paste();
    })->setEnabled(false);
    addAction(QStringLiteral("置于顶层"), QStringLiteral("actBringToFront"),
              QKeySequence(Qt::CTRL | Qt::Key_BracketRight), [this] { bringToFront(); });
    addAction(QStringLiteral("置于底层"), QStringLiteral("actSendToBack"),
              QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), [this] { sendToBack(); });
    auto* alignMenu = new QMenu(this);
    const QList<std::pair<Qt::Edge, QString>> edges = {
        {Qt::LeftEdge, QStringLiteral("左对齐")},
        {Qt::RightEdge, QStringLiteral("右对齐")},
        {Qt::TopEdge, QStringLiteral("顶端对齐")},
        {Qt::BottomEdge, QStringLiteral("底端对齐")}};
    const QStringList edgeNames = {QStringLiteral("actAlignLeft"), QStringLiteral("actAlignRight"),
                                   QStringLiteral("actAlignTop"), QStringLiteral("actAlignBottom")};
    for (int i = 0; i < edges.size(); ++i) {
        QAction* action = alignMenu->addAction(edges[i].second);
        action->setObjectName(edgeNames[i]);
        const Qt::Edge edge = edges[i].first;
        connect(action, &QAction::triggered, this, [this, edge] { alignSelection(edge); });
    }
    auto* alignButton = new QToolButton(this);
    alignButton->setObjectName(QStringLiteral("btnAlign"));
    alignButton->setText(QStringLiteral("对齐"));
    alignButton->setToolTip(QStringLiteral("按最先选中的对象对齐"));
    alignButton->setMenu(alignMenu);
    alignButton->setPopupMode(QToolButton::InstantPopup);
    toolBar->addWidget(alignButton);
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
    // rebuildScene blocks the scene's signals, so only real selection changes reach the order
    // tracking and the panel.
    connect(scene_, &QGraphicsScene::selectionChanged, this, [this] {
        noteSelectionOrder();
        refreshPanel();
    });
    view_ = new QGraphicsView(scene_, this);
    view_->setObjectName(QStringLiteral("gvDesign"));
    view_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    view_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                          QPainter::SmoothPixmapTransform);
    view_->setDragMode(QGraphicsView::RubberBandDrag);
    view_->setFocusPolicy(Qt::StrongFocus);
    // Used for arrow moves and resizes and for the Delete key.
    view_->installEventFilter(this);
    view_->setFocus();
    connect(cbZoom_, &QComboBox::currentIndexChanged, this, &ReportDesigner::zoomChanged);
    // 100%. The direct call after it sets the transform whether or not this index change emitted a
    // signal.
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

// ------------------------------------------------------------------------- model & scene

void ReportDesigner::setTemplate(const ReportTemplate& report, const QString& fileName) {
    report_ = report;
    fileName_ = fileName;
    // Clearing the stack also marks it clean, so the new template counts as unmodified.
    undo_->clear();
    // A full rebuild, since the existing items belong to the previous template.
    rebuildScene();
    refreshPanel();
    updateTitle();
}

bool ReportDesigner::openFile(const QString& fileName) {
    ReportTemplate loaded;
    QString error;
    // On failure the error is shown and the current template and file name are kept.
    if (!LoadTemplateFile(fileName, loaded, &error)) {
        ShowErrorBox(error);
        return false;
    }
    setTemplate(loaded, fileName);
    return true;
}

bool ReportDesigner::isModified() const {
    return !undo_->isClean();
}

// Called from undo and redo: the one place an edit replaces report_ and refreshes what shows it.
void ReportDesigner::applyTemplate(const ReportTemplate& report) {
    report_ = report;
    syncScene();
    refreshPanel();
    updateTitle();
}

void ReportDesigner::pushChange(const ReportTemplate& after, const QString& text, int mergeId) {
    // An edit that changes nothing leaves no empty undo step. Otherwise the push runs redo, which
    // applies after.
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

// Applies the change to each selected object, found by name in the copy, as one undo step; nothing
// happens when no object is selected.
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

// Uses the band from selectedBand: the selected strip, or else the band of the first selected
// object.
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
    // Margins that leave no printable area are refused. refreshPanel puts the panel's fields back
    // to the stored values.
    const QRectF printable = after.page.printableRect();
    if (printable.width() <= 0 || printable.height() <= 0) {
        ShowHintBox(QStringLiteral("页边距不能大于纸张。"));
        refreshPanel();
        return;
    }
    pushChange(after, text);
}

bool ReportDesigner::sceneMatchesModel() const {
    // Items can be updated in place only when bands and objects match in count and objects match
    // by name and order; an add, delete, rename or restack forces a rebuild.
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
    // Layout in mm: each band sits below a kBandCaptionMm caption, and bands are 4 mm apart. For
    // heights 20 and 8, the first band is at y = 5 and the second at 5 + 20 + 4 + 5 = 34 mm (136
    // units).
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
    // A margin of 8 mm at the sides and bottom and 4 mm at the top around all items.
    scene_->setSceneRect(scene_->itemsBoundingRect().adjusted(-8 * k, -4 * k, 8 * k, 8 * k));
}

void ReportDesigner::rebuildScene() {
    // The selection is saved by name before the old items are deleted, so it can be restored on
    // the new ones.
    const QStringList selected = selectedObjectNames();
    QString selectedBandName;
    for (QGraphicsItem* item : scene_->selectedItems())
        if (item->type() == BandItem::Type)
            selectedBandName = static_cast<BandItem*>(item)->name();
    // Blocked until the function ends, so clearing and reselecting do not emit selectionChanged.
    const QSignalBlocker blocker(scene_);
    scene_->clear();
    bandItems_.clear();
    objectItems_.clear();
    const double width = report_.page.printableRect().width();
    double y = 0;
    for (int b = 0; b < report_.bands.size(); ++b) {
        const Band& band = report_.bands[b];
        y += kBandCaptionMm;
        // The band's position in the list is its index in both the item lists and the
        // bandHeightEdited calls.
        auto* bandItem = new BandItem(this, b, band, width, shownHeight(report_, band));
        bandItem->setPos(0, y * k);
        scene_->addItem(bandItem);
        bandItems_ << bandItem;
        QList<ObjectItem*> items;
        for (const ReportObject& object : band.objects) {
            // Parented to the band item, so the object's position is relative to the band and it
            // moves with it.
            auto* item = new ObjectItem(this, object, bandItem);
            item->setSelected(selected.contains(object.name));
            items << item;
        }
        objectItems_ << items;
        // The band strip is reselected only when no objects were selected.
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
    // Null when no object has that name.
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

void ReportDesigner::noteSelectionOrder() {
    const QStringList selected = selectedObjectNames();
    // Names no longer selected drop out; newly selected ones join at the end. Renamed or
    // rebuilt items keep their place because the scene is rebuilt with signals blocked.
    selectionOrder_.erase(std::remove_if(selectionOrder_.begin(), selectionOrder_.end(),
                                         [&](const QString& n) { return !selected.contains(n); }),
                          selectionOrder_.end());
    for (const QString& name : selected)
        if (!selectionOrder_.contains(name))
            selectionOrder_ << name;
}

// Names in the order they were chosen come first; selected names that are not tracked follow in
// scene order (band by band, then list order).
QStringList ReportDesigner::selectedObjectsInSelectionOrder() const {
    const QStringList selected = selectedObjectNames();
    QStringList ordered;
    for (const QString& name : selectionOrder_)
        if (selected.contains(name))
            ordered << name;
    for (const QString& name : selected)
        if (!ordered.contains(name))
            ordered << name;
    return ordered;
}

void ReportDesigner::selectObjects(const QStringList& names) {
    scene_->clearSelection();
    for (const QString& name : names)
        if (ObjectItem* item = itemFor(name))
            item->setSelected(true);
}

void ReportDesigner::selectObject(const QString& name) {
    scene_->clearSelection();
    if (ObjectItem* item = itemFor(name)) {
        item->setSelected(true);
        view_->ensureVisible(item);
    }
}

int ReportDesigner::selectedBand() const {
    // A selected band strip wins over selected objects; otherwise the first selected object's band
    // is used; -1 when neither is selected.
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
    // Items are matched to objects by band and list position, which syncScene and rebuildScene
    // keep aligned; the bounds stop at the shorter of the two.
    for (int b = 0; b < objectItems_.size() && b < after.bands.size(); ++b)
        for (int i = 0; i < objectItems_[b].size() && i < after.bands[b].objects.size(); ++i)
            after.bands[b].objects[i].rect = cleanRect(objectItems_[b][i]->currentRectMm());
    // When a drag snaps back to the stored values, no step is pushed; syncScene moves the items
    // back to the model.
    if (after == report_)
        syncScene();
    else
        pushChange(after, QStringLiteral("移动对象"));
}

void ReportDesigner::bandHeightEdited(int band, double heightMm) {
    // An index outside the current bands is ignored.
    if (band < 0 || band >= report_.bands.size())
        return;
    ReportTemplate after = report_;
    after.bands[band].height = cleanMm(heightMm);
    pushChange(after, QStringLiteral("区域高度"));
}

void ReportDesigner::objectDoubleClicked(const QString& name) {
    editObject(name);
}

void ReportDesigner::moveSelection(double dxMm, double dyMm) {
    const QStringList names = selectedObjectNames();
    if (names.isEmpty())
        return;
    ReportTemplate after = report_;
    for (const QString& name : names)
        if (ReportObject* o = after.findObject(name))
            o->rect = cleanRect(o->rect.translated(dxMm, dyMm));
    // Pushed with the move id, so holding an arrow key merges into one undo step.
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
            // A line's width and height may go negative, which reverses its direction; other kinds
            // stop at 0. For example, a 0.3 mm wide box shrunk by 0.5 becomes 0.
            r.setWidth(line ? r.width() + dwMm : qMax(0.0, r.width() + dwMm));
            r.setHeight(line ? r.height() + dhMm : qMax(0.0, r.height() + dhMm));
            o->rect = cleanRect(r);
        }
    pushChange(after, QStringLiteral("改变大小"), kKeyResizeId);
}

void ReportDesigner::addObject(ObjectKind kind) {
    int band = selectedBand();
    // With no band selected, the first band that is not an overlay is used; then band 0, when
    // every band is an overlay.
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
    // After the push, so the new object already has an item in the rebuilt scene.
    selectObject(object.name);
}

void ReportDesigner::deleteSelection() {
    const QStringList names = selectedObjectNames();
    if (names.isEmpty())
        return;
    ReportTemplate after = report_;
    // Objects are removed by name from every band, in one undo step.
    for (Band& band : after.bands)
        band.objects.erase(
            std::remove_if(band.objects.begin(), band.objects.end(),
                           [&](const ReportObject& o) { return names.contains(o.name); }),
            band.objects.end());
    pushChange(after, QStringLiteral("删除对象"));
}

void ReportDesigner::copySelection() {
    const QStringList names = selectedObjectNames();
    if (names.isEmpty())
        return;
    int band = -1, index = -1;
    // The first selected object's band name is kept, so paste can find that band again even after
    // bands are added or removed.
    locateObject(names.first(), band, index);
    clipboard_.clear();
    for (const QString& name : names)
        clipboard_ << *report_.findObject(name);
    clipboardBand_ = report_.bands[band].name;
    // The first paste after a copy lands 2 mm to the right of and below the originals.
    pasteShiftMm_ = kPasteOffsetMm;
    if (auto* action = findChild<QAction*>(QStringLiteral("actPaste")))
        action->setEnabled(true);
}

void ReportDesigner::cutSelection() {
    if (selectedObjectNames().isEmpty())
        return;
    copySelection();
    // Called after copySelection, which sets the offset; this overrides it to 0.
    pasteShiftMm_ = 0; // the first paste puts them back where they were
    ReportTemplate after = report_;
    const QStringList names = selectedObjectNames();
    for (Band& band : after.bands)
        band.objects.erase(
            std::remove_if(band.objects.begin(), band.objects.end(),
                           [&](const ReportObject& o) { return names.contains(o.name); }),
            band.objects.end());
    pushChange(after, QStringLiteral("剪切对象"));
}

void ReportDesigner::paste() {
    if (clipboard_.isEmpty())
        return;
    int band = -1;
    // Paste goes to the copied objects' band first, then to the selected band, then to the first
    // band.
    for (int b = 0; b < report_.bands.size() && band < 0; ++b)
        if (report_.bands[b].name == clipboardBand_)
            band = b;
    if (band < 0)
        band = selectedBand();
    if (band < 0 && !report_.bands.isEmpty())
        band = 0;
    if (band < 0) {
        ShowHintBox(QStringLiteral("请先添加一个区域，再粘贴对象。"));
        return;
    }
    ReportTemplate after = report_;
    QStringList pasted;
    // Taken by value, so the clipboard keeps the original names and rectangles for later pastes.
    for (ReportObject object : std::as_const(clipboard_)) {
        // Numbered from the name's stem: a copy of "Text12" becomes the next free "Text" name from
        // uniqueObjectName.
        object.name = after.uniqueObjectName(namePrefix(object.name));
        object.rect = cleanRect(object.rect.translated(pasteShiftMm_, pasteShiftMm_));
        after.bands[band].objects << object;
        pasted << object.name;
    }
    // After a copy the pastes land at +2, +4 and +6 mm; after a cut they land at 0, then +2.
    pasteShiftMm_ += kPasteOffsetMm; // pasting again cascades instead of stacking exactly
    pushChange(after, QStringLiteral("粘贴对象"));
    selectObjects(pasted);
}

void ReportDesigner::restack(bool toFront) {
    const QStringList names = selectedObjectNames();
    if (names.isEmpty())
        return;
    ReportTemplate after = report_;
    for (Band& band : after.bands) {
        QList<ReportObject> chosen, others;
        for (const ReportObject& o : std::as_const(band.objects))
            (names.contains(o.name) ? chosen : others) << o;
        // Selected objects move to the end (front) or the start (back) of their band's list,
        // keeping their order among themselves; the scene adds sibling items in list order, so
        // later ones are drawn over earlier ones.
        band.objects = toFront ? others + chosen : chosen + others;
    }
    pushChange(after, toFront ? QStringLiteral("置于顶层") : QStringLiteral("置于底层"));
}

void ReportDesigner::bringToFront() {
    restack(true);
}

void ReportDesigner::sendToBack() {
    restack(false);
}

void ReportDesigner::alignSelection(Qt::Edge edge) {
    const QStringList names = selectedObjectsInSelectionOrder();
    if (names.size() < 2) {
        ShowHintBox(QStringLiteral("请至少选择两个对象；以最先选中的对象为准对齐。"));
        return;
    }
    // Lines may run backwards: edges are those of the normalized rectangle.
    auto edgeOf = [edge](const QRectF& rect) {
        const QRectF r = rect.normalized();
        switch (edge) {
        case Qt::LeftEdge:
            return r.left();
        case Qt::RightEdge:
            return r.right();
        case Qt::TopEdge:
            return r.top();
        case Qt::BottomEdge:
            return r.bottom();
        }
        return 0.0;
    };
    ReportTemplate after = report_;
    // The first-chosen object is the reference and does not move.
    const double target = edgeOf(after.findObject(names.first())->rect);
    const bool horizontal = edge == Qt::LeftEdge || edge == Qt::RightEdge;
    for (const QString& name : names.mid(1))
        if (ReportObject* o = after.findObject(name)) {
            // Objects are only moved, never resized. For example, a left alignment to a reference
            // at 10 mm moves an object whose left edge is at 14 by -4 mm.
            const double shift = target - edgeOf(o->rect);
            o->rect = cleanRect(o->rect.translated(horizontal ? shift : 0, horizontal ? 0 : shift));
        }
    pushChange(after, QStringLiteral("对齐"));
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
        // An overlay starts at the printable height, which is also the height it is shown at.
        band.height = after.page.printableRect().height();
        break;
    }
    int at = 0;
    // Inserts after the last band of the same or a lower rank. For example, adding a detail band
    // to Title, Detail, Footer gives at = 2, which places it before the footer.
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
    // Deleting a band takes all its objects with it, so the user is asked first; a refusal changes
    // nothing.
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
    // A picture opens the file picker, a text opens the editor, and lines and rectangles have
    // nothing to edit.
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
    // Characters that XML 1.0 cannot hold are removed, so the saved template can read the text
    // back.
    text = SanitizedXmlText(text);
    ReportTemplate after = report_;
    after.findObject(name)->text = text;
    pushChange(after, QStringLiteral("编辑文本"));
}

void ReportDesigner::loadPicture(const QString& name) {
    // The picker starts in the template's folder, or in the pictures folder for an unsaved
    // template.
    const QString dir = fileName_.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)
                            : QFileInfo(fileName_).absolutePath();
    const QString file = Dialogs::handler()->openFileName(
        QStringLiteral("选择图片"), dir,
        QStringLiteral(
            "图片文件 (*.png *.jpg *.jpeg *.bmp *.gif *.PNG *.JPG *.JPEG *.BMP);;所有文件 (*)"),
        QString());
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    // Applies the orientation stored in the image file, so photos show upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        ShowErrorBox(QStringLiteral("无法读取图片文件：%1").arg(file));
        return;
    }
    // Keeps the aspect ratio: a 2400 × 1800 picture becomes 1200 × 900.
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
    // Set while refreshPanel fills the fields, so filling the name field is not taken as a rename.
    if (refreshing_)
        return;
    const ReportObject* object = singleSelectedObject();
    if (!object)
        return;
    const QString oldName = object->name;
    const QString name = SanitizedXmlText(edtName_->text().trimmed());
    if (name == oldName)
        return;
    // An empty or already used name is refused, and refreshPanel puts the old name back in the
    // field.
    if (name.isEmpty() || report_.findObject(name)) {
        ShowHintBox(name.isEmpty() ? QStringLiteral("对象名称不能为空。")
                                   : QStringLiteral("对象名称“%1”已存在。").arg(name));
        refreshPanel();
        return;
    }
    ReportTemplate after = report_;
    after.findObject(oldName)->name = name;
    pushChange(after, QStringLiteral("重命名"));
    // After the push, since the rename rebuilds the scene and the item now carries the new name.
    selectObject(name);
}

void ReportDesigner::chooseColor(const QString& what) {
    const ReportObject* object = singleSelectedObject();
    if (!object)
        return;
    // "color" picks the text colour, "frame" the frame colour, and anything else the fill.
    const QColor start = what == QLatin1String("color")   ? object->color
                         : what == QLatin1String("frame") ? object->frameColor
                                                          : object->fill;
    // An invalid start colour, meaning none is set, opens the dialog on white; cancelling the
    // dialog returns an invalid colour and changes nothing.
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

void ReportDesigner::updateTitle() {
    const QString name =
        fileName_.isEmpty() ? QStringLiteral("新模板") : QFileInfo(fileName_).completeBaseName();
    // Qt shows its modified mark in place of [*] while setWindowModified is true.
    setWindowTitle(QStringLiteral("收据模板设计器 - %1[*]").arg(name));
    setWindowModified(isModified());
}

bool ReportDesigner::maybeSave() {
    if (!isModified())
        return true;
    // Yes saves and continues only if the save succeeds; No continues and drops the changes.
    switch (ConfirmOrCancelBox(QStringLiteral("模板已修改，是否保存？"))) {
    case DialogHandler::Choice::Yes:
        return save();
    case DialogHandler::Choice::No:
        return true;
    case DialogHandler::Choice::Cancel:
        break;
    }
    return false; // 取消: the designer stays open with the changes
}

bool ReportDesigner::save() {
    if (fileName_.isEmpty()) {
        // saveAsTriggered returns nothing, so success is read from the clean state; a cancelled
        // dialog leaves the template modified, and this returns false.
        saveAsTriggered();
        return !isModified();
    }
    return saveAs(fileName_);
}

bool ReportDesigner::saveAs(const QString& requested) {
    QString fileName = requested;
    // The template extension is appended when it is missing.
    if (!fileName.endsWith(QStringLiteral(".") + templateExtension()))
        fileName += QStringLiteral(".") + templateExtension();
    QString error;
    if (!SaveTemplateFile(report_, fileName, &error)) {
        // On failure the file name and the clean state stay as they were.
        ShowErrorBox(error);
        return false;
    }
    fileName_ = fileName;
    // Marks the current undo step as the saved state; undoing past it marks the template modified
    // again.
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
    const QString file =
        Dialogs::handler()->openFileName(QStringLiteral("打开收据模板"), dir,
                                         QStringLiteral("收据模板 (*.fr3)"), templateExtension());
    if (!file.isEmpty())
        openFile(file);
}

void ReportDesigner::saveTriggered() {
    save();
}

void ReportDesigner::saveAsTriggered() {
    const QString proposed =
        fileName_.isEmpty()
            ? QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                  .filePath(QStringLiteral("新模板.fr3"))
            : fileName_;
    const QString file =
        Dialogs::handler()->saveFileName(QStringLiteral("保存收据模板"), proposed,
                                         QStringLiteral("收据模板 (*.fr3)"), templateExtension());
    if (!file.isEmpty())
        saveAs(file);
}

void ReportDesigner::previewTriggered() {
    ReportDocument document;
    // A copy of the current template, rendered with previewData_.
    document.append(std::make_shared<ReportTemplate>(report_), previewData_);
    ShowReportPreview(document, QStringLiteral("模板预览"), this);
}

void ReportDesigner::zoomChanged(int index) {
    const double percent = cbZoom_->itemData(index).toInt();
    const double screenDotsPerMm = view_->logicalDpiX() / 25.4;
    // Makes 100% show a millimetre at its real size at the screen's logical DPI. For example, at
    // 96 dpi, 3.78 dots per mm divided by 4 gives a scale of 0.945; at 200% it is 1.89.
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
            // Delete works with any modifiers and is consumed here.
            deleteSelection();
            return true;
        default:
            return QDialog::eventFilter(watched, event);
        }
        // Ctrl is checked first, so Ctrl+Shift+arrow moves. Plain arrows pass on to the view.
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

void ReportDesigner::reject() {
    // Closing by Escape or the window button asks about unsaved changes first; Cancel keeps the
    // dialog open.
    if (!maybeSave())
        return;
    QDialog::reject();
}

void SetDesignerRunner(DesignerRunner runner) {
    // Replaces the runner for every designer started through RunDesigner.
    designerRunner() = std::move(runner);
}

void RunDesigner(ReportDesigner& designer) {
    if (designerRunner())
        designerRunner()(designer);
    else
        designer.exec();
}

} // namespace report
