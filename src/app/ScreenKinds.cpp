/*
 * Maps each ScreenKind to its form class name and its caption through one table indexed by the
 * enum's value.
 */
#include "app/ScreenKinds.h"

namespace {
// Both fields point at string literals. Captions are UTF-8 and decoded with fromUtf8, while class
// names are ASCII and read as Latin-1.
struct KindInfo {
    const char* className;
    const char* caption;
};
// In the order of ScreenKind.
constexpr std::array<KindInfo, kScreenKindCount> kKinds{{
    {"TfrmPrint", "打印收据"},        {"TfrmPrintSetting", "打印设置"},
    {"TfrmTemplate", "修改收据模板"}, {"TfrmReceiptNO", "收据编号"},
    {"TfrmSchool", "学校信息"},       {"TfrmMajor", "专业课程"},
    {"TfrmTeacher", "专业教师"},      {"TfrmProduct", "课程项目"},
    {"TfrmProductUnit", "课程单位"},  {"TfrmStudyTime", "学习时间"},
    {"TfrmStudent", "学生档案"},      {"TfrmPayType", "付款方式"},
    {"TfrmAccountant", "会计"},       {"TfrmReCheck", "复核"},
    {"TfrmCashier", "出纳"},          {"TfrmRemark", "备注"},
    {"TfrmUser", "登录用户"},         {"TfrmStatReceipt", "收据统计"},
    {"TfrmStatSale", "销量统计"},     {"TfrmDailyReport", "收款日报"},
}};
} // namespace

QString ScreenCaption(ScreenKind kind) {
    // The enum's value is used directly as the index, so the table's entries must stay in
    // ScreenKind order.
    return QString::fromUtf8(kKinds[static_cast<int>(kind)].caption);
}
QString ScreenClassName(ScreenKind kind) {
    return QString::fromLatin1(kKinds[static_cast<int>(kind)].className);
}
