#include "app/ui/GridColumns.h"

#include <QHeaderView>
#include <QTableView>

void FitColumnsToContents(QTableView* grid, int minimum, int maximum) {
    if (!grid || !grid->model())
        return;
    QHeaderView* header = grid->horizontalHeader();
    header->setResizeContentsPrecision(300); // long lists: a sample, not every row
    constexpr int kBreathingRoom = 12;       // pixels beside the widest text
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        if (grid->isColumnHidden(column))
            continue;
        grid->resizeColumnToContents(column);
        // The caption's own size hint leaves room for the sort arrow beside the text.
        const int wanted =
            qMax(grid->columnWidth(column), header->sectionSizeHint(column)) + kBreathingRoom;
        grid->setColumnWidth(column, qBound(minimum, wanted, maximum));
    }
}
