/*
 * Loads and saves the single print-settings row whose id is 1. Loading copies five named columns
 * into a PrintSettingRow. Saving trims each value and checks, under its on-screen caption, that
 * the database can store it. It then runs the update with the five values bound in placeholder
 * order.
 */
#include "receipts/PrintSetting.h"

#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"
#include "storage/StorableText.h"

QString TrimBlanks(const QString& text) {
    int begin = 0;
    int end = text.size();
    // Every code unit up to 0x20 counts as a blank, so tabs, CR, LF and other control characters
    // go; for example, "\t Title\r\n" gives "Title".
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

std::optional<PrintSettingRow> LoadPrintSetting() {
    AdoQuery query;
    GetQuery(query,
             JoinSqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_PrintSetting "),
                           QStringLiteral(" where id = 1")}));
    // Covers both a missing row and a select that did not open.
    if (!query.isOpen() || query.RecordCount() == 0)
        return std::nullopt;
    query.First();
    PrintSettingRow row;
    row.logo = query.AsString(QStringLiteral("Logo"));
    row.qrCode = query.AsString(QStringLiteral("QRCode"));
    row.receiptTitle = query.AsString(QStringLiteral("ReceiptTitle"));
    row.rightRemark = query.AsString(QStringLiteral("RightRemark"));
    row.bottomRemark = query.AsString(QStringLiteral("BottomRemark"));
    return row;
}

QString PrintSettingUpdateSql() {
    return JoinSqlLines({QStringLiteral(" update tb_PrintSetting set "), QStringLiteral(" Logo =?"),
                         QStringLiteral(",QRCode =?"), QStringLiteral(",ReceiptTitle =?"),
                         QStringLiteral(",RightRemark  =?"), QStringLiteral(",BottomRemark =?"),
                         QStringLiteral(" where id = 1 ")});
}

bool SavePrintSetting(const PrintSettingRow& row) {
    // Braced initialisation follows the struct's field order, so each trimmed value lands in its
    // own field.
    const PrintSettingRow t{TrimBlanks(row.logo), TrimBlanks(row.qrCode),
                            TrimBlanks(row.receiptTitle), TrimBlanks(row.rightRemark),
                            TrimBlanks(row.bottomRemark)};
    // The Chinese captions are the names the error box shows for a value that cannot be stored.
    if (!RequireStorableTexts({{"LOGO", t.logo},
                               {"二维码", t.qrCode},
                               {"收据标题", t.receiptTitle},
                               {"右侧备注", t.rightRemark},
                               {"下方备注", t.bottomRemark}}))
        return false;
    // The bind order must match the order of the "?" marks in PrintSettingUpdateSql.
    return ExecSql(PrintSettingUpdateSql(),
                   QVariantList{t.logo, t.qrCode, t.receiptTitle, t.rightRemark, t.bottomRemark});
}
