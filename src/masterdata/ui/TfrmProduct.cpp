/*
 * The course-item screen: an edit group whose fields ReadFields checks before the product store
 * inserts, updates or deletes a record, and a paged grid over a RecordPageModel that
 * LoadProductList reloads after each change. Clicking a grid row copies its cells into the fields
 * and keeps its ID in selectedId_, which update and delete then act on. A row click enables those
 * two buttons, and an update or delete disables them again. Key presses in the price box pass
 * through eventFilter to edtPriceKeyPress, and ReadFields checks the finished text again. Import
 * and template export go to the shared import window.
 */
#include "masterdata/ui/TfrmProduct.h"

#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "masterdata/ProductStore.h"
#include "masterdata/ui/EditorWidgets.h"
#include "masterdata/ui/RecordPageModel.h"
#include "masterdata/ui/TfrmImport.h"
#include "storage/Dialogs.h"
#include "storage/FieldLengths.h"
#include "storage/NameList.h"
#include "storage/ui/ComboBoxHelpers.h"
#include "storage/ui/NameListWidgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

REGISTER_SCREEN(ScreenKind::Product, TfrmProduct)

using namespace EditorWidgets;

void LoadProductList(QTableView* grid, QGroupBox* box) {
    // Only a grid whose model is a RecordPageModel, as the constructor sets up, may be passed in.
    auto* model = qobject_cast<RecordPageModel*>(grid->model());
    model->reload(); // throws before touching the grid
    // The count caption is set only after reload succeeded, so a failed select leaves the old
    // count showing.
    ShowRecordCount(box, *model);
}

TfrmProduct::TfrmProduct(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmProduct"));
    setWindowTitle(ScreenCaption(ScreenKind::Product));

    grpCtrl = editGroup(this);
    edtCode = edit(grpCtrl, "edtCode");
    edtName = edit(grpCtrl, "edtName");
    edtPrice = edit(grpCtrl, "edtPrice");
    // The length cap holds for pasted text too, which the key filter below never sees.
    edtPrice->setMaxLength(FieldLength::Price);
    // Every key press on the price box now reaches eventFilter before the box handles it.
    edtPrice->installEventFilter(this);
    cbUnit = picker(grpCtrl, "cbUnit", true);
    cbRemark = picker(grpCtrl, "cbRemark", true);
    imgRefreshUnit = refreshImage(grpCtrl, "imgRefreshUnit", QStringLiteral("刷新数据"));
    imgRefreshRemark = refreshImage(grpCtrl, "imgRefreshRemark", QStringLiteral("刷新数据"));
    const EditorButtons buttons = editorButtons(grpCtrl, QStringLiteral("清空"));
    btnAdd = buttons.add;
    btnUpdate = buttons.update;
    btnDelete = buttons.remove;
    btnClean = buttons.clean;
    btnImport = button(grpCtrl, "btnImport", QStringLiteral("导入"));
    btnExportTemplate = button(grpCtrl, "btnExportTemplate", QStringLiteral("导出导入模板"));
    lblMsg = messageLabel(grpCtrl);

    // Puts a picker and its refresh button in one row, with the picker taking all spare width.
    auto withImage = [](QComboBox* box, QToolButton* image) {
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(box, 1);
        row->addWidget(image);
        return row;
    };
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    fields->addWidget(label(grpCtrl, "lblCode", QStringLiteral("助记码:")), 0, 0);
    fields->addWidget(edtCode, 0, 1);
    fields->addWidget(label(grpCtrl, "lblName", QStringLiteral("名称:")), 0, 2);
    fields->addWidget(edtName, 0, 3);
    fields->addWidget(label(grpCtrl, "lblUnit", QStringLiteral("单位:")), 0, 4);
    fields->addLayout(withImage(cbUnit, imgRefreshUnit), 0, 5);
    fields->addWidget(label(grpCtrl, "lblPrice", QStringLiteral("单价:")), 1, 0);
    fields->addWidget(edtPrice, 1, 1);
    fields->addWidget(label(grpCtrl, "lbl1", QStringLiteral("备注:")), 1, 2);
    fields->addLayout(withImage(cbRemark, imgRefreshRemark), 1, 3);
    // The name column (3) gets twice the spare width of the code (1) and unit (5) columns.
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 2);
    fields->setColumnStretch(5, 1);
    auto* editBox = new QVBoxLayout(grpCtrl);
    editBox->addLayout(fields);
    editBox->addLayout(
        buttonRow({btnAdd, btnUpdate, btnDelete, btnClean, btnImport, btnExportTemplate}, lblMsg));

    gbList = listGroup(this, "gbList", RecordCountCaption(0));
    sgList = new QTableView(gbList);
    model_ = new RecordPageModel(ProductGridCaptions(), ProductRecords(), sgList);
    sgList->setModel(model_);
    placeGrid(gbList, sgList);
    stackPage(this, {grpCtrl, gbList});
    messages_ = autoHideMessages(this, lblMsg, tmrAutoHideMsg);

    connect(sgList, &QTableView::clicked, this, &TfrmProduct::sgListClick);
    connectEditorButtons(this, buttons);
    connect(btnImport, &QPushButton::clicked, this, &TfrmProduct::btnImportClick);
    connect(btnExportTemplate, &QPushButton::clicked, this, &TfrmProduct::btnExportTemplateClick);
    connect(imgRefreshUnit, &QToolButton::clicked, this, &TfrmProduct::imgRefreshUnitClick);
    connect(imgRefreshRemark, &QToolButton::clicked, this, &TfrmProduct::imgRefreshRemarkClick);
    for (QLineEdit* box : {edtCode, edtName, edtPrice})
        enterPresses(box, btnAdd);
}

void TfrmProduct::FormShow() {
    // Seven widths for the seven columns the loop sets. Column 1 gets 0 and is also hidden below.
    const int widths[] = {60, 0, 120, 400, 135, 135, 190};
    for (int column = 0; column < 7; ++column)
        sgList->setColumnWidth(column, widths[column]);
    sgList->setColumnHidden(1, true);
    // The unit and remark pickers are filled from their name tables here, and otherwise only by
    // the refresh buttons.
    BindComboBoxNames(NameTables::ProductUnit, cbUnit);
    BindComboBoxNames(NameTables::Remark, cbRemark);
    LoadProductList(sgList, gbList);
}

bool TfrmProduct::ReadFields(Fields& f) {
    f.code = edtCode->text().trimmed();
    f.name = edtName->text().trimmed();
    f.unit = cbUnit->currentText();
    f.price = edtPrice->text().trimmed();
    f.remark = cbRemark->currentText().trimmed();
    // Shows the message and focuses and selects the rejected box, so the next keystroke replaces
    // its text. It returns false so that each check can return it directly.
    auto refuse = [this](const QString& message, QLineEdit* box) {
        messages_->show(message);
        box->setFocus();
        box->selectAll();
        return false;
    };
    // The checks run in this order and the first failure decides message and focus. With both name
    // and price empty, only the name message appears.
    if (f.name.isEmpty())
        return refuse(QStringLiteral("提示: 请填写名称！"), edtName);
    if (f.price.isEmpty())
        return refuse(QStringLiteral("提示: 请填写单价！"), edtPrice);
    // Text pasted into the box passes no key filter: only a plain number is stored.
    if (!ParsePrice(f.price))
        return refuse(QStringLiteral("提示: 单价必须是数字，例如 120 或 12.5！"), edtPrice);
    return true;
}

void TfrmProduct::btnAddClick() {
    messages_->restartCountdown();
    Fields f;
    if (!ReadFields(f))
        return;
    // Only adding checks for a duplicate name; btnUpdateClick stores the fields without this
    // check.
    if (ProductNameExists(f.name)) {
        messages_->show(QStringLiteral("提示: 名称已存在: ") + f.name);
        return;
    }
    if (!InsertProduct(f.code, f.name, f.unit, f.price, f.remark)) {
        messages_->show(QStringLiteral("提示: 增加失败！"));
        return;
    }
    // false: the update and delete buttons keep their state, since no row's ID was used.
    AfterChange(QStringLiteral("提示: 增加成功！"), false);
}

void TfrmProduct::btnUpdateClick() {
    messages_->restartCountdown();
    Fields f;
    if (!ReadFields(f))
        return;
    // selectedId_ is the ID from the last row click and stays set afterwards, but its buttons are
    // disabled after a change.
    if (!UpdateProduct(selectedId_, f.code, f.name, f.unit, f.price, f.remark)) {
        messages_->show(QStringLiteral("提示: 修改失败！"));
        return;
    }
    AfterChange(QStringLiteral("提示: 修改成功！"), true);
}

void TfrmProduct::btnDeleteClick() {
    messages_->restartCountdown();
    if (!ConfirmBox(kDeleteProductQuestion))
        return;
    if (!DeleteProduct(selectedId_)) {
        messages_->show(QStringLiteral("提示: 删除失败！"));
        return;
    }
    AfterChange(QStringLiteral("提示: 删除成功！"), true);
}

void TfrmProduct::btnCleanClick() {
    ClearFields();
}

// Only the three text boxes are emptied; the unit and remark pickers keep their current entries.
void TfrmProduct::ClearFields() {
    edtCode->clear();
    edtName->clear();
    edtPrice->clear();
}

// If LoadProductList throws, the button and field steps after it do not run, though the success
// message is already shown.
void TfrmProduct::AfterChange(const QString& message, bool disableButtons) {
    messages_->show(message);
    LoadProductList(sgList, gbList);
    if (disableButtons) {
        btnUpdate->setEnabled(false);
        btnDelete->setEnabled(false);
    }
    ClearFields();
}

void TfrmProduct::sgListClick() {
    // row is -1 when the view has no current index.
    const int row = sgList->currentIndex().row();
    if (row < 0)
        return;
    using namespace ProductColumns;
    selectedId_ = model_->cell(row, ID);
    edtCode->setText(model_->cell(row, Code));
    edtName->setText(model_->cell(row, Name));
    edtPrice->setText(model_->cell(row, Price));
    SetComboBoxItemIndex(cbUnit, model_->cell(row, Unit));
    SetComboBoxItemIndex(cbRemark, model_->cell(row, Remark));
    btnUpdate->setEnabled(true);
    btnDelete->setEnabled(true);
}

void TfrmProduct::imgRefreshUnitClick() {
    BindComboBoxNames(NameTables::ProductUnit, cbUnit);
    messages_->show(QStringLiteral("提示: 刷新单位列表成功！"));
}

void TfrmProduct::imgRefreshRemarkClick() {
    BindComboBoxNames(NameTables::Remark, cbRemark);
    messages_->show(QStringLiteral("提示: 刷新备注列表成功！"));
}

// Editing and Enter keys always pass. Keys without text, such as arrows, also pass. Otherwise,
// with Ctrl, Alt or Meta held, the key is refused, and any other text is checked character by
// character.
bool TfrmProduct::edtPriceKeyPress(const QKeyEvent* key) const {
    // The shortcuts for copy, cut and paste are discarded like every control character.
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) ||
        key->matches(QKeySequence::Cut))
        return false;
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return: // Enter still presses the default button
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    // text() may hold several characters. Each is checked as though appended to the end of the
    // box's text, after the ones before it, whatever the cursor position. For example, "12"
    // followed by "." asks PriceKeyAccepted("12", '.').
    const QString typed = key->text();
    if (typed.isEmpty()) // no character: arrows, Home, End ...
        return true;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QString text = edtPrice->text();
    for (QChar c : typed) {
        if (!PriceKeyAccepted(text, c))
            return false;
        text += c;
    }
    return true;
}

bool TfrmProduct::eventFilter(QObject* watched, QEvent* event) {
    // A filter returns true to swallow the event, so an accepted key yields false and reaches the
    // box.
    if (watched == edtPrice && event->type() == QEvent::KeyPress)
        return !edtPriceKeyPress(static_cast<QKeyEvent*>(event));
    return ScreenBase::eventFilter(watched, event);
}

void TfrmProduct::btnImportClick() {
    // The callback reloads the grid once the import window has written rows.
    StartImport(ImportKind::Products, this, [this] { LoadProductList(sgList, gbList); });
}

void TfrmProduct::btnExportTemplateClick() {
    ExportImportTemplate(ImportKind::Products);
}
