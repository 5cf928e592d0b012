#pragma once
#include "storage/ADOHelper.h"

class QComboBox;

// Fills the list with one column of the select; the number of rows, or 0 after the error
// report (the list then keeps its items).
int BindComboBox1(QComboBox* list, const QString& sql, const QString& column,
                  const QString& kind = kAccess);
// Selects the first item equal to the text; else the first item (non-empty text) or none.
void SetComboBoxItemIndex(QComboBox* list, const QString& text);
