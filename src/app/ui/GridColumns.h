#pragma once

class QTableView;

// Columns as wide as their captions and contents (judged on the first few hundred rows), never
// narrower than the caption with its sort arrow, within [minimum, maximum] pixels; hidden
// columns stay hidden. Call after filling the grid.
void FitColumnsToContents(QTableView* grid, int minimum = 48, int maximum = 320);

// Fits the columns of the grid's present model after every fill: at once when the model is
// reset, and once control returns to the event loop after rows are inserted or cells change
// (a table widget filled cell by cell is fitted once, not for every cell). A sort keeps the
// widths. A column the user dragged wider or narrower is fitted again at the next fill.
void FitColumnsAfterEveryFill(QTableView* grid, int minimum = 48, int maximum = 320);
