#include "app/ui/GridColumns.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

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

void FitColumnsAfterEveryFill(QTableView* grid, int minimum, int maximum) {
    QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model)
        return;
    // The connections live with the caption row: it goes before a model that the grid owns, which
    // resets itself while it is destroyed, when the grid is no longer whole.
    QHeaderView* header = grid->horizontalHeader();
    auto fit = [grid, minimum, maximum] { FitColumnsToContents(grid, minimum, maximum); };
    auto* later = new QTimer(header);
    later->setSingleShot(true);
    later->setInterval(0);
    QObject::connect(later, &QTimer::timeout, header, fit);
    QObject::connect(model, &QAbstractItemModel::modelReset, header, [later, fit] {
        later->stop();
        fit();
    });
    auto fitLater = [later] { later->start(); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, later, fitLater);
    QObject::connect(model, &QAbstractItemModel::dataChanged, later, fitLater);
}
