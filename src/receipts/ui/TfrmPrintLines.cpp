#include "receipts/ui/TfrmPrint.h"

#include "receipts/Money.h"
#include "receipts/ProductSearch.h"
#include "receipts/ui/ReceiptGridTotals.h"
#include "receipts/ui/TfrmPrintParts.h"
#include "storage/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <algorithm>

// The receipt screen's line grid: cell texts, totals while typing, and the course-item
// picker under the line being typed.

using namespace TfrmPrintParts;

namespace {
constexpr int kPickerLeft = 55; // the picker's distance from the screen's left edge
} // namespace

// An open line editor writes its text into its cell now (storing reads the cells).
void TfrmPrint::CommitOpenLineEditor() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != sgAdd_ && sgAdd_->isAncestorOf(focus))
        sgAdd_->setFocus();
}

// A course item typed and left without a pick is refused at its line: the cell gets back what
// it held and the clerk is told. True when refused.
bool TfrmPrint::RefuseUnknownItem() {
    if (itemEditRow_ < 0 || itemEditor_)
        return false; // nothing typed, or still being typed
    const int row = itemEditRow_;
    itemEditRow_ = -1;
    const QString text = LineText(row, ColItem).trimmed();
    if (text.isEmpty() || text == itemTextBeforeEdit_.trimmed() || IsKnownProduct(text))
        return false;
    HidePicker();
    SetLineText(row, ColItem, itemTextBeforeEdit_);
    MoveToCell(row, ColItem);
    ShowErrorBox(QStringLiteral("第 %1 行: 课程项目“%2”不在课程项目列表中！\r\r"
                                "请输入助记码或名称，用上下键在列表中选择，回车确定。")
                     .arg(row + 1)
                     .arg(text));
    return true;
}

QString TfrmPrint::LineText(int row, int column) const {
    const QTableWidgetItem* item = sgAdd_->item(row, column);
    return item ? item->text() : QString();
}

void TfrmPrint::SetLineText(int row, int column, const QString& text) {
    QTableWidgetItem* item = sgAdd_->item(row, column);
    if (!item) {
        item = cellItem(column != ColNo && column != ColAmount);
        sgAdd_->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

void TfrmPrint::sgAddClickCell(int row, int column) {
    if (column != ColItem) {
        HidePicker();
        return;
    }
    SearchPicker(LineText(row, ColItem));
    ShowPicker(); // right below the clicked line
}

void TfrmPrint::sgAddKeyUp(int) {
    const int column = sgAdd_->currentColumn();
    if (column == ColItem) {
        SearchPicker(LineText(sgAdd_->currentRow(), ColItem));
        ShowPicker();
    } else if (column == ColQuantity || column == ColPrice) {
        RecalcTotal();
    }
}

void TfrmPrint::sgAddLineTextEdited(int row, int column, const QString& text, QWidget* editor) {
    if (column == ColItem) {
        SetLineText(row, column, text);
        SearchPicker(text);
        pickerChosen_ = !text.trimmed().isEmpty();
        ShowPicker();
        return;
    }
    if (RefusesTotal(row, column, text)) {
        // The key that would make an amount too large is refused: the cell keeps its text.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(LineText(row, column));
        return;
    }
    SetLineText(row, column, text);
    RecalcTotal();
}

// True (after an error box) when the typed quantity or price would give a line amount or a
// total of 10^12 yuan or more.
bool TfrmPrint::RefusesTotal(int row, int column, const QString& typed) {
    ReceiptTotalInput input;
    input.currentColumn = column;
    input.currentLine = row;
    input.quantity = (column == ColQuantity ? typed : LineText(row, ColQuantity)).trimmed();
    input.price = (column == ColPrice ? typed : LineText(row, ColPrice)).trimmed();
    for (int line = 0; line < kLineCount; ++line)
        input.amounts << LineText(line, ColAmount);
    const ReceiptTotalResult result = RecalcReceiptTotal(input);
    if (result.message.isEmpty())
        return false;
    ShowErrorBox(result.message);
    return true;
}

void TfrmPrint::RecalcTotal() {
    CalcReceiptTotal(sgAdd_, edtTotalMoney_);
}

void TfrmPrint::edtTotalMoneyChange(const QString& text) {
    const MoneyValue total = ParseMoney(text);
    edtTotalMoneyBig_->setText(total.ok() ? MoneyToCapitalCents(total.cents) : QString());
}

// A search shows its first row highlighted; Enter takes it only once the clerk chose it (typed
// the text searched for, moved the highlight or clicked a row).
void TfrmPrint::SearchPicker(const QString& text) {
    pickerChosen_ = false;
    pickerModel_->search(text);
    if (pickerModel_->rowCount() > 0)
        sgSelectProduct_->setCurrentIndex(pickerModel_->index(0, 0));
    lblNoMatch_->setVisible(pickerModel_->rowCount() == 0);
}

void TfrmPrint::MovePickerHighlight(int step) {
    const int rows = pickerModel_->rowCount();
    if (rows == 0)
        return;
    pickerChosen_ = true;
    const int row = std::clamp(sgSelectProduct_->currentIndex().row() + step, 0, rows - 1);
    sgSelectProduct_->setCurrentIndex(pickerModel_->index(row, 0));
    sgSelectProduct_->scrollTo(sgSelectProduct_->currentIndex());
}

// The picker stands 55 pixels from the screen's left edge, just below the clicked line, so the
// clerk still sees what is typed into the line; near the bottom it opens above the line.
void TfrmPrint::PlacePickerAtLine(int row) {
    int width = 2 * sgSelectProduct_->frameWidth() + 2;
    for (int column = 0; column < pickerModel_->columnCount(); ++column)
        width += sgSelectProduct_->columnWidth(column);
    // Ten rows high, the caption row included.
    const int height = 10 * kLineRowHeight + 2 * sgSelectProduct_->frameWidth();
    sgSelectProduct_->resize(width, height);
    const QRect cell = sgAdd_->visualRect(sgAdd_->model()->index(std::max(0, row), ColItem));
    const int lineTop = sgAdd_->viewport()->mapTo(this, cell.topLeft()).y();
    const int lineBottom = lineTop + cell.height();
    int top = lineBottom + 1;
    if (top + height > this->height() && lineTop - height - 1 >= 0)
        top = lineTop - height - 1;
    pickerTop_ = std::clamp(top, 0, std::max(0, this->height() - height));
    sgSelectProduct_->move(kPickerLeft, pickerTop_);
}

// The picker opens right below the line being typed (above it near the bottom), never over it.
void TfrmPrint::ShowPicker() {
    PlacePickerAtLine(sgAdd_->currentRow());
    lblNoMatch_->setGeometry(sgSelectProduct_->viewport()->rect());
    sgSelectProduct_->show();
    sgSelectProduct_->raise();
}

void TfrmPrint::HidePicker() {
    sgSelectProduct_->hide();
}

bool TfrmPrint::PickerVisible() const {
    return sgSelectProduct_->isVisible();
}

void TfrmPrint::sgSelectProductClick() {
    const QModelIndex current = sgSelectProduct_->currentIndex();
    if (pickerModel_->rowCount() == 0 || !current.isValid()) {
        HidePicker();
        return;
    }
    TakePickIntoLine(current.row(), true);
}

void TfrmPrint::TakePickIntoLine(int pickerRow, bool withRemark) {
    const int line = sgAdd_->currentRow();
    HidePicker();
    if (line < 0 || pickerRow < 0 || pickerRow >= pickerModel_->rowCount())
        return;
    const ProductRow product = pickerModel_->rowAt(pickerRow);
    if (itemEditor_)
        itemEditor_->setText(product.name); // an editor still open commits the pick, not the typing
    SetLineText(line, ColItem, product.name);
    SetLineText(line, ColUnit, product.unit);
    SetLineText(line, ColQuantity, QStringLiteral("1"));
    SetLineText(line, ColPrice, product.price);
    SetLineText(line, ColAmount, product.price);
    if (withRemark)
        SetLineText(line, ColRemark, product.remark);
    RecalcTotal();
    sgAdd_->setFocus();
}

void TfrmPrint::ClearSelectedLine() {
    const int line = sgAdd_->currentRow();
    if (line < 0)
        return;
    for (int column = ColItem; column <= ColRemark; ++column)
        SetLineText(line, column, QString());
    RecalcTotal();
}

void TfrmPrint::ClearAllLines() {
    for (int line = 0; line < kLineCount; ++line)
        for (int column = ColItem; column <= ColRemark; ++column)
            SetLineText(line, column, QString());
    RecalcTotal();
}
