#pragma once
#include "receipts/ReceiptStore.h"

class QLineEdit;
class QTableWidget;

// Adapters between the receipt editor's line grid and the core. The grid's caption row is its
// horizontal header, so line k is grid row k-1; columns as described: 0 line number,
// 1 course item, 2 unit, 3 quantity, 4 price, 5 amount, 6 line remark.

// Recomputes the current line's amount and the total box (the capital box follows the total
// box's change). An amount of 10^12 yuan or more changes nothing and shows an error box.
void CalcReceiptTotal(QTableWidget* grid, QLineEdit* totalBox);
// Lines 1..n of the grid (cell texts as they stand).
QVector<ReceiptLine> ReadReceiptLines(const QTableWidget* grid);
// Writes lines into rows 0.. of the grid, columns 1..6 (other rows are left alone).
void WriteReceiptLines(QTableWidget* grid, const QVector<ReceiptLine>& lines);
