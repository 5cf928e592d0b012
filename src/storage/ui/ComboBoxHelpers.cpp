/*
 * Fills a QComboBox from one column of a select and selects an item by its text. Fetching, error
 * reporting and the text lookup are left to ColumnValuesForComboBox and ComboBoxIndexForText.
 */
#include "storage/ui/ComboBoxHelpers.h"

#include <QComboBox>

int BindComboBox1(QComboBox* list, const QString& sql, const QString& column,
                  const QString& kind) {
    const auto values = ColumnValuesForComboBox(sql, column, kind);
    if (!values)
        return 0;
    list->clear();
    list->addItems(*values);
    // An empty result clears the list and leaves no item selected (index -1).
    list->setCurrentIndex(values->isEmpty() ? -1 : 0);
    return values->size();
}

void SetComboBoxItemIndex(QComboBox* list, const QString& text) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    list->setCurrentIndex(ComboBoxIndexForText(items, text));
}
