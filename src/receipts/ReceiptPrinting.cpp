#include "receipts/ReceiptPrinting.h"

#include "receipts/SearchFileHelper.h"
#include "report/PrinterOffset.h"
#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "storage/ADOHelper.h"
#include "storage/SqlDialect.h"

#include "receipts/Money.h"
#include "report/ReportExpression.h"

#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>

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
    // The receipt with the columns of vb_Student, in its order and names. The view's tables are
    // joined here directly: SQLite would build the whole view (every student) for each receipt,
    // while this reaches the one student through ix_Student_CardNo. Outer joins: a receipt whose
    // student has left the archive still prints its own data.
    data.setDataSet(runDataSet(
        QStringLiteral("Main"),
        {QStringLiteral(" select  a.*, s.ID as aID, sc.Name as SchoolName, m.Name as MajorName, "),
         QStringLiteral("         t.Name as TeacherName, st.Name as StudyTimeName, "),
         QStringLiteral(
             "         s.StudentCardNo as StudentCardNo, s.StudentName as StudentName, "),
         QStringLiteral(
             "         s.Sex as Sex, s.Phone as Phone, s.QQ as QQ, s.IDcard as IDcard, "),
         QStringLiteral("         s.Addr as Addr "), QStringLiteral("   from  tb_ReceiptMain a "),
         QStringLiteral("         left join tb_Student s on a.CardNo = s.StudentCardNo "),
         QStringLiteral("         left join tb_School sc on sc.ID = s.SchoolID "),
         QStringLiteral("         left join tb_Major m on m.ID = s.MajorID "),
         QStringLiteral("         left join tb_Teacher t on t.ID = s.TeacherID "),
         QStringLiteral("         left join tb_StudyTime st on st.ID = s.StudyTimeID "),
         QStringLiteral("  where  a.ReceiptNO = ?")},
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

bool TemplateHasDigitBoxes(const report::ReportTemplate& report) {
    static const QRegularExpression digitField(QStringLiteral(R"(^Detail\s*\.\s*"?Money[1-9]"?$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    for (const report::Band& band : report.bands)
        for (const report::ReportObject& object : band.objects)
            if (object.kind == report::ObjectKind::Text)
                for (const QString& expression : report::ExpressionsIn(object.text))
                    if (digitField.match(expression).hasMatch())
                        return true;
    return false;
}

QString DigitBoxRefusal(const report::ReportData& data, const QString& templateName) {
    const report::DataSet* lines = data.dataSet(QStringLiteral("Detail"));
    if (!lines)
        return QString();
    for (int row = 0; row < lines->rowCount(); ++row) {
        const QVariant amount = lines->value(row, QStringLiteral("SubTotal"));
        const QString figure = amount.metaType().id() == QMetaType::Double
                                   ? FigureTextOf(amount.toDouble())
                                   : FigureTextOf(amount.toString());
        if (QString(figure).remove(u'.').size() <= kDigitBoxCount)
            continue;
        QStringList boxless;
        for (const QString& name : TemplateNames()) {
            report::ReportTemplate other;
            if (name != templateName &&
                report::LoadTemplateFile(TemplateFilePath(name), other, nullptr) &&
                !TemplateHasDigitBoxes(other))
                boxless << QStringLiteral("“%1”").arg(name);
        }
        const QString index = lines->value(row, QStringLiteral("index")).toString();
        QString message =
            QStringLiteral("第 %1 行“%2”的金额 %3 超出了收据模板“%4”的金额数字格"
                           "（最多 9,999,999.99），按这个模板打印会少印数字，所以没有打印。\n"
                           "请改用不带金额数字格的模板打印")
                .arg(index.isEmpty() ? QString::number(row + 1) : index,
                     lines->value(row, QStringLiteral("Product")).toString(),
                     report::FormatValue(figure, QStringLiteral("%2.2n")), templateName);
        if (!boxless.isEmpty())
            message +=
                QStringLiteral("，例如 %1").arg(boxless.mid(0, 3).join(QStringLiteral("、")));
        return message + QStringLiteral("。");
    }
    return QString();
}

bool PrepareReceiptDocument(const QString& receiptNO, const QString& templateName,
                            report::ReportDocument& document, QString* error) {
    document.clear();
    auto layout = std::make_shared<report::ReportTemplate>();
    if (!LoadReceiptTemplate(templateName, *layout, error))
        return false;
    report::ReportData data = BuildReceiptReportData(receiptNO);
    if (TemplateHasDigitBoxes(*layout)) {
        const QString refusal = DigitBoxRefusal(data, templateName);
        if (!refusal.isEmpty()) {
            if (error)
                *error = refusal;
            return false;
        }
    }
    document.append(std::move(layout), std::move(data));
    return true;
}

bool RenderReceiptToPdf(const QString& receiptNO, const QString& templateName,
                        const QString& pdfFile, QString* error) {
    report::ReportDocument document;
    if (!PrepareReceiptDocument(receiptNO, templateName, document, error))
        return false;
    return report::RenderToPdf(document, pdfFile, error,
                               report::PrinterOffset(report::kPdfOutputName));
}
