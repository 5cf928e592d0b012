#include "receipts/ReceiptPrinting.h"

#include "receipts/SearchFileHelper.h"
#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

report::DataSet dataSetFrom(const QString& name, const AdoQuery& query) {
    report::DataSet set;
    set.name = name;
    if (!query.isOpen())
        return set; // the database layer has reported the failure
    set.fields = query.FieldNames();
    set.rows = query.rows();
    return set;
}

report::DataSet runDataSet(const QString& name, const QStringList& lines,
                           const QVariantList& binds = {}) {
    AdoQuery query;
    GetQuery(query, JoinSqlLines(lines), binds);
    return dataSetFrom(name, query);
}

} // namespace

QImage LoadPictureFile(const QString& path) {
    if (path.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

report::ReportData BuildReceiptReportData(const QString& receiptNO) {
    report::ReportData data;
    const QVariantList number{receiptNO};
    const report::DataSet setting =
        runDataSet(QStringLiteral("Setting"),
                   {QStringLiteral(" select * "), QStringLiteral(" from tb_PrintSetting "),
                    QStringLiteral(" where id = 1 ")});
    if (setting.rowCount() > 0) {
        data.setPicture(kPictureLogo, LoadPictureFile(setting.value(0, "Logo").toString()));
        data.setPicture(kPictureQRCode, LoadPictureFile(setting.value(0, "QRCode").toString()));
    }
    data.setDataSet(setting);
    // An outer join: a receipt whose student has left the archive still prints its own data.
    data.setDataSet(runDataSet(QStringLiteral("Main"),
                               {QStringLiteral(" select  a.*,   b.*                     "),
                                QStringLiteral("   from  tb_ReceiptMain a left join vb_Student b "),
                                QStringLiteral("     on  a.CardNo     = b.StudentCardNo "),
                                QStringLiteral("  where  a.ReceiptNO  = ?")},
                               number));
    data.setDataSet(
        runDataSet(QStringLiteral("Detail"),
                   {QStringLiteral(" select * "), QStringLiteral(" from tb_ReceiptDetail "),
                    QStringLiteral(" where ReceiptNO =?"), QStringLiteral(" order by ID ")},
                   number));
    return data;
}

QMap<QString, QStringList> ReceiptFieldCatalog() {
    QStringList detail = {"ID",    "index", "ReceiptNO", "Product", "ProUnit",
                          "Price", "Num",   "SubTotal",  "Remark"};
    for (int i = 1; i <= 9; ++i)
        detail << QStringLiteral("Money%1").arg(i);
    return {
        {QStringLiteral("Main"),
         {"ID",         "ReceiptNO", "ReceiptDate", "CardNo",        "PayType",       "Accountant",
          "Recheck",    "Cashier",   "TotalMoney",  "TotalMoneyBig", "Remark",        "aID",
          "SchoolName", "MajorName", "TeacherName", "StudyTimeName", "StudentCardNo", "StudentName",
          "Sex",        "Phone",     "QQ",          "IDcard",        "Addr"}},
        {QStringLiteral("Detail"), detail},
        {QStringLiteral("Setting"),
         {"id", "Logo", "QRCode", "ReceiptTitle", "RightRemark", "BottomRemark"}}};
}

QString LatestReceiptNumber() {
    const auto numbers = GetFirstColumnList(
        JoinSqlLines({QStringLiteral(" select ReceiptNO "), QStringLiteral(" from tb_ReceiptMain "),
                      QStringLiteral(" order by ID desc limit 1 ")}));
    return numbers && !numbers->isEmpty() ? numbers->first() : QString();
}

bool LoadReceiptTemplate(const QString& templateName, report::ReportTemplate& report,
                         QString* error) {
    if (!IsPlainTemplateName(templateName)) {
        if (error)
            *error = templateName.isEmpty()
                         ? QStringLiteral("请先选择收据模板。")
                         : QStringLiteral("收据模板名称“%1”无效。").arg(templateName);
        return false;
    }
    return report::LoadTemplateFile(TemplateFilePath(templateName), report, error);
}

bool PrepareReceiptDocument(const QString& receiptNO, const QString& templateName,
                            report::ReportDocument& document, QString* error) {
    document.clear();
    auto layout = std::make_shared<report::ReportTemplate>();
    if (!LoadReceiptTemplate(templateName, *layout, error))
        return false;
    document.append(std::move(layout), BuildReceiptReportData(receiptNO));
    return true;
}

bool RenderReceiptToPdf(const QString& receiptNO, const QString& templateName,
                        const QString& pdfFile, QString* error) {
    report::ReportDocument document;
    if (!PrepareReceiptDocument(receiptNO, templateName, document, error))
        return false;
    return report::RenderToPdf(document, pdfFile, error);
}
