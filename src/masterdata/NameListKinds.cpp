/*
 * Holds the fixed table of the ten named-list screens and finds an entry by its screen kind. The
 * table is built on the first call and lives for the rest of the run, so NameListKindOf can hand
 * out references into it.
 */
#include "masterdata/NameListKinds.h"

#include "storage/AppError.h"
#include "storage/NameList.h"

const QVector<NameListKind>& NameListKinds() {
    // Each entry gives, in order: screen kind, list table, refusesEmptyName, disablesButtons and
    // receiptPicker. Only Remark accepts an empty name. Only PayType, Accountant, ReCheck and
    // Cashier name a receipt picker to refill.
    static const QVector<NameListKind> kinds{
        {ScreenKind::School, NameTables::School, true, true, {}},
        {ScreenKind::Major, NameTables::Major, true, true, {}},
        {ScreenKind::Teacher, NameTables::Teacher, true, false, {}},
        {ScreenKind::ProductUnit, NameTables::ProductUnit, true, true, {}},
        {ScreenKind::StudyTime, NameTables::StudyTime, true, false, {}},
        {ScreenKind::PayType, NameTables::PayType, true, false, QStringLiteral("cbPayType")},
        {ScreenKind::Accountant, NameTables::Accountant, true, false,
         QStringLiteral("cbAccountant")},
        {ScreenKind::ReCheck, NameTables::ReCheck, true, true, QStringLiteral("cbRecheck")},
        {ScreenKind::Cashier, NameTables::Cashier, true, true, QStringLiteral("cbCashier")},
        {ScreenKind::Remark, NameTables::Remark, false, true, {}},
    };
    return kinds;
}

const NameListKind& NameListKindOf(ScreenKind kind) {
    // A linear search over the ten entries returns the first match. The reference it returns
    // points into the static table.
    for (const NameListKind& list : NameListKinds())
        if (list.kind == kind)
            return list;
    throw AppError(QStringLiteral("不是名称列表界面: %1").arg(ScreenClassName(kind)));
}
