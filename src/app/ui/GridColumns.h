#pragma once

class QTableView;

// Columns as wide as their captions and contents (judged on the first few hundred rows), never
// narrower than the caption with its sort arrow, within [minimum, maximum] pixels; hidden
// columns stay hidden. Call after filling the grid.
void FitColumnsToContents(QTableView* grid, int minimum = 48, int maximum = 320);
