/*
 * Puts the records of a named table into widgets. It fills either a grid of running number, ID and
 * name with a count caption, or pickers of IDs and/or names from one load of entries. Each
 * function loads before it changes a widget. A failed load therefore leaves the widgets' items as
 * they were.
 */
#include "storage/ui/NameListWidgets.h"

#include "storage/NameList.h"

#include <QComboBox>
#include <QGroupBox>
#include <QTableWidget>

namespace {
void fillPicker(QComboBox* picker, const QStringList& items) {
    picker->clear();
    picker->addItems(items);
    picker->setCurrentIndex(items.isEmpty() ? -1 : 0);
}
// Reuses the item already in the cell and only creates one where there is none, as in rows that
// setRowCount has just added.
void setCell(QTableWidget* grid, int row, int column, const QString& text) {
    auto* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}
} // namespace

void LoadNameList(const QString& table, QTableWidget* grid, QGroupBox* box) {
    const QVector<NameRecord> records = LoadNameRecords(table); // throws before touching the grid
    const bool sorting = grid->isSortingEnabled();
    // Sorting is off while cells are written, because a sorting grid would move a row as its cells
    // change and later writes would land in the wrong row. The caller's setting is restored
    // afterwards.
    grid->setSortingEnabled(false);
    // Rows beyond the new count, left from an earlier and longer load, are dropped here.
    grid->setRowCount(records.size());
    for (int k = 1; k <= records.size(); ++k) {
        // The running number starts at 1: record k = 3 goes to row 2 with "3" in column 0 and its
        // ID in column 1.
        setCell(grid, k - 1, 0, QString::number(k));
        setCell(grid, k - 1, 1, QString::number(records[k - 1].id));
        setCell(grid, k - 1, 2, records[k - 1].name);
    }
    grid->setSortingEnabled(sorting);
    box->setTitle(RecordCountCaption(records.size()));
}

void BindComboBoxIDs(const QString& table, QComboBox* picker) {
    NamePickerEntries entries;
    // On a failed load the picker keeps its old items and only gets its first one selected, if it
    // has any.
    if (LoadNamePickerEntries(table, entries))
        fillPicker(picker, entries.ids);
    else if (picker->count() > 0)
        picker->setCurrentIndex(0);
}

void BindComboBoxNames(const QString& table, QComboBox* picker) {
    NamePickerEntries entries;
    if (LoadNamePickerEntries(table, entries))
        fillPicker(picker, entries.names);
    else if (picker->count() > 0)
        picker->setCurrentIndex(0);
}

void BindComboBoxIDsAndNames(const QString& table, QComboBox* idPicker, QComboBox* namePicker) {
    NamePickerEntries entries;
    // A failed load leaves both pickers untouched, so the two lists never come from different
    // loads.
    if (!LoadNamePickerEntries(table, entries))
        return;
    fillPicker(idPicker, entries.ids);
    fillPicker(namePicker, entries.names);
}
