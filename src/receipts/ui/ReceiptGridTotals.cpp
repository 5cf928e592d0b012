/*
 * Adapts the receipt editor's line grid to the core receipt arithmetic and line records.
 * CalcReceiptTotal collects the current line's quantity and price and every row's amount text into
 * a ReceiptTotalInput, lets RecalcReceiptTotal decide, and writes back only what the result marks
 * as changed. ReadReceiptLines and WriteReceiptLines copy cell texts to and from ReceiptLine
 * values row by row. Any missing cell is created through setCellText.
 */
#include "receipts/ui/ReceiptGridTotals.h"

#include "receipts/Money.h"
#include "storage/Dialogs.h"

#include <QLineEdit>
#include <QTableWidget>

namespace {
// Column 0, the line number, is neither read nor written here, so it has no name in this list.
enum LineColumn { kProduct = 1, kUnit = 2, kQuantity = 3, kPrice = 4, kAmount = 5, kRemark = 6 };

// An absent item reads as an empty string, so a row that was never filled gives empty fields
// rather than failing.
QString cellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// An existing item keeps its flags and only its text changes. A newly created amount cell loses
// ItemIsEditable, so an amount is only ever computed and never typed.
void setCellText(QTableWidget* grid, int row, int column, const QString& text) {
    if (QTableWidgetItem* item = grid->item(row, column)) {
        item->setText(text);
        return;
    }
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    if (column == kAmount)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row, column, item);
}
} // namespace

void CalcReceiptTotal(QTableWidget* grid, QLineEdit* totalBox) {
    ReceiptTotalInput input;
    input.currentColumn = grid->currentColumn();
    input.currentLine = grid->currentRow();
    // currentRow() is -1 when no cell is current; quantity and price then stay empty, and only the
    // amounts feed the total.
    if (input.currentLine >= 0) {
        input.quantity = cellText(grid, input.currentLine, kQuantity);
        input.price = cellText(grid, input.currentLine, kPrice);
    }
    // Every row's amount goes in, not just the current one's, because the total is rebuilt from
    // all lines each time.
    for (int row = 0; row < grid->rowCount(); ++row)
        input.amounts << cellText(grid, row, kAmount);
    const ReceiptTotalResult result = RecalcReceiptTotal(input);
    if (!result.message.isEmpty())
        ShowErrorBox(result.message);
    // A message is shown before this check, so a refused figure reports its error and still leaves
    // the grid and the total box untouched.
    if (!result.changed)
        return;
    if (result.lineAmountChanged)
        setCellText(grid, input.currentLine, kAmount, result.lineAmount);
    totalBox->setText(result.total);
}

QVector<ReceiptLine> ReadReceiptLines(const QTableWidget* grid) {
    QVector<ReceiptLine> lines;
    lines.reserve(grid->rowCount());
    for (int row = 0; row < grid->rowCount(); ++row)
        lines.push_back({cellText(grid, row, kProduct), cellText(grid, row, kUnit),
                         cellText(grid, row, kQuantity), cellText(grid, row, kPrice),
                         cellText(grid, row, kAmount), cellText(grid, row, kRemark)});
    return lines;
}

void WriteReceiptLines(QTableWidget* grid, const QVector<ReceiptLine>& lines) {
    // Stops at whichever is shorter. Extra lines are dropped, and rows past the last line keep
    // their old texts.
    for (int row = 0; row < lines.size() && row < grid->rowCount(); ++row) {
        const ReceiptLine& l = lines[row];
        setCellText(grid, row, kProduct, l.product);
        setCellText(grid, row, kUnit, l.unit);
        setCellText(grid, row, kQuantity, l.quantity);
        setCellText(grid, row, kPrice, l.price);
        setCellText(grid, row, kAmount, l.amount);
        setCellText(grid, row, kRemark, l.remark);
    }
}
