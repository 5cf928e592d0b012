#pragma once
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidgetItem>
#include <QVector>

// The shape of the receipt screen's line grid and small helpers its source files share
// (TfrmPrint.cpp and the TfrmPrint*.cpp files beside it).
namespace TfrmPrintParts {

constexpr int kLineCount = 40;
constexpr int kLineRowHeight = 22;

enum LineColumn {
    ColNo = 0,
    ColItem = 1,
    ColUnit = 2,
    ColQuantity = 3,
    ColPrice = 4,
    ColAmount = 5,
    ColRemark = 6,
    LineColumnCount = 7
};

inline bool isEnterKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

inline QTableWidgetItem* cellItem(bool editable) {
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignCenter);
    if (!editable)
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

inline void setColumnWidths(QHeaderView* header, const QVector<int>& widths) {
    for (int column = 0; column < widths.size(); ++column)
        header->resizeSection(column, widths[column]);
}

} // namespace TfrmPrintParts
