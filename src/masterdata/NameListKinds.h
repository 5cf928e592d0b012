#pragma once
#include "app/ScreenKinds.h"

#include <QString>
#include <QVector>

// The ten named-list screens are one editor configured by this table, in the order of the
// base-data navigation group. The screen caption is also the caption of the name column.
struct NameListKind {
    ScreenKind kind;
    QString table;
    bool refusesEmptyName; // Add and Update stop with "提示: 请填写名称！"
    bool disablesButtons;  // Update and Delete disabled again after a success
    QString receiptPicker; // picker of the receipt screen refilled after a change, or empty
};

const QVector<NameListKind>& NameListKinds();
// The entry of that screen kind; throws AppError for a kind that is no named list.
const NameListKind& NameListKindOf(ScreenKind kind);
