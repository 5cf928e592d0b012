#pragma once
#include <QString>
#include <array>

// The work screens of the program. Each kind has one instance slot for the whole run and a
// fixed caption, which is also its tab caption.
enum class ScreenKind {
    Print,
    PrintSetting,
    Template,
    ReceiptNO,
    School,
    Major,
    Teacher,
    Product,
    ProductUnit,
    StudyTime,
    Student,
    PayType,
    Accountant,
    ReCheck,
    Cashier,
    Remark,
    User,
    StatReceipt,
    StatSale,
    DailyReport,
};
inline constexpr int kScreenKindCount = 20;

QString ScreenCaption(ScreenKind kind);
QString ScreenClassName(ScreenKind kind);
