#pragma once
#include <QString>

class QComboBox;
class QGroupBox;
class QTableWidget;

// Widget adapters of the named-list helpers.

// Fills the grid with one row per record, newest first: running number, ID and Name (the
// caption row is the grid's header, so record k is grid row k-1). Surplus rows of an earlier
// load go. Sets the group box caption to "记录总数: n". A select that fails throws AppError
// and leaves grid and caption as they were.
void LoadNameList(const QString& table, QTableWidget* grid, QGroupBox* box);
// Fill a picker with the IDs or the names of a table; the first entry selected.
void BindComboBoxIDs(const QString& table, QComboBox* picker);
void BindComboBoxNames(const QString& table, QComboBox* picker);
// Both pickers from one select, so entry i of the ID picker is the ID of entry i of the names.
void BindComboBoxIDsAndNames(const QString& table, QComboBox* idPicker, QComboBox* namePicker);
