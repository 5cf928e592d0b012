#include "receipts/PrintSetting.h"

#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"

QString TrimBlanks(const QString& text) {
    int begin = 0;
    int end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

std::optional<PrintSettingRow> LoadPrintSetting() {
    AdoQuery query;
    GetQuery(query, JoinSqlLines({QStringLiteral(" select * "),
                                  QStringLiteral(" from tb_PrintSetting "),
                                  QStringLiteral(" where id = 1")}));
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

QString PrintSettingUpdateSql(const PrintSettingRow& row) {
    using SqlDialect::quote;
    return JoinSqlLines({QStringLiteral(" update tb_PrintSetting set "),
                         QStringLiteral(" Logo =") + quote(TrimBlanks(row.logo)),
                         QStringLiteral(",QRCode =") + quote(TrimBlanks(row.qrCode)),
                         QStringLiteral(",ReceiptTitle =") + quote(TrimBlanks(row.receiptTitle)),
                         QStringLiteral(",RightRemark  =") + quote(TrimBlanks(row.rightRemark)),
                         QStringLiteral(",BottomRemark =") + quote(TrimBlanks(row.bottomRemark)),
                         QStringLiteral(" where id = 1 ")});
}

bool SavePrintSetting(const PrintSettingRow& row) { return UpdateSql(PrintSettingUpdateSql(row)); }
