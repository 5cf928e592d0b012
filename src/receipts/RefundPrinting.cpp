/*
 * Turns one stored refund into a document through a chosen template, and counts and logs each
 * print. Template names come from their own subfolder, and the last choice is kept in Config.ini.
 * BuildRefundReportData runs three queries into the data sets "Setting", "Main" and "Detail",
 * raising Main's print count by one before storing it. PrepareRefundDocument loads the template
 * first and then joins it with that data into a ReportDocument. SaveRefundPdf checks the stored
 * figures, renders the PDF and then calls RecordRefundPrinted, whose update, read-back and log row
 * all run in one transaction.
 */
#include "receipts/RefundPrinting.h"

#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/SearchFileHelper.h"
#include "report/PrinterOffset.h"
#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "storage/ADOHelper.h"
#include "storage/IniHelper.h"
#include "storage/SqlDialect.h"

#include <QDir>

namespace {

const QString kRefundFolder = QStringLiteral("退费");
const QString kSection = QStringLiteral("Main");
const QString kTemplateKey = QStringLiteral("RefundTemplate");

// Joins the SQL lines and runs them with the binds. When the query does not open, the set keeps
// only its name, with no fields and no rows, so callers see a row count of 0 rather than an error.
report::DataSet runDataSet(const QString& name, const QStringList& lines,
                           const QVariantList& binds) {
    report::DataSet set;
    set.name = name;
    AdoQuery query;
    GetQuery(query, JoinSqlLines(lines), binds);
    if (!query.isOpen())
        return set; // the database layer has reported the failure
    set.fields = query.FieldNames();
    set.rows = query.rows();
    return set;
}

// The stored count becomes the count of the print being made; a reprint is marked as on
// receipts.
void markPrintCount(report::DataSet& main) {
    // A set without the column (for example one whose query failed) is left as it is, and it gets
    // no ReprintMark column either.
    const int index = main.fieldIndex(QStringLiteral("PrintCount"));
    if (index < 0)
        return;
    main.fields << QStringLiteral("ReprintMark");
    for (auto& row : main.rows) {
        // The stored count is raised by one to give the count this print will carry. Stored 0
        // gives 1 with an empty mark; stored 2 gives 3 and the mark PrintCountNote(3).
        const int thisPrint = row[index].toInt() + 1;
        row[index] = thisPrint;
        // The mark is appended at the end of each row, so it matches the field name added to the
        // end of the field list above.
        row << (thisPrint > 1 ? PrintCountNote(thisPrint) : QString());
    }
}

// The refund with the original receipt's date and total and the student's fields under the
// names a receipt's "Main" gives them. Outer joins: a refund whose student left the archive
// still prints its own data.
const QStringList kMainSql = {
    QStringLiteral(" select  r.*, a.ReceiptDate as ReceiptDate, a.TotalMoney as ReceiptTotal, "),
    QStringLiteral("         s.ID as aID, sc.Name as SchoolName, m.Name as MajorName, "),
    QStringLiteral("         t.Name as TeacherName, st.Name as StudyTimeName, "),
    QStringLiteral("         s.StudentCardNo as StudentCardNo, s.StudentName as StudentName, "),
    QStringLiteral("         s.Sex as Sex, s.Phone as Phone, s.QQ as QQ, s.IDcard as IDcard, "),
    QStringLiteral("         s.Addr as Addr "),
    QStringLiteral("   from  tb_Refund r "),
    QStringLiteral("         left join tb_ReceiptMain a on a.ID = r.ReceiptID "),
    QStringLiteral("         left join tb_Student s on r.CardNo = s.StudentCardNo "),
    QStringLiteral("         left join tb_School sc on sc.ID = s.SchoolID "),
    QStringLiteral("         left join tb_Major m on m.ID = s.MajorID "),
    QStringLiteral("         left join tb_Teacher t on t.ID = s.TeacherID "),
    QStringLiteral("         left join tb_StudyTime st on st.ID = s.StudyTimeID "),
    QStringLiteral("  where  r.ID = ? ")};

// Ordered by LineIndex first and then ID, so lines that share an index come out in the order they
// were inserted.
const QStringList kDetailSql = {
    QStringLiteral(" select  ID, RefundID, LineIndex, Product, ProUnit, Price, Num, SubTotal "),
    QStringLiteral("   from  tb_RefundDetail "), QStringLiteral("  where  RefundID = ? "),
    QStringLiteral("  order by LineIndex, ID ")};

} // namespace

QString RefundTemplateFolder() {
    // A subfolder of the receipt template folder, so the refund templates sit apart from the
    // receipt templates.
    return QDir(TemplateFolder()).filePath(kRefundFolder);
}

QStringList RefundTemplateNames() {
    return SearchFiles(RefundTemplateFolder(), true, kTemplateExtension);
}

QString ChosenRefundTemplate() {
    const QStringList names = RefundTemplateNames();
    // The kept name is used only while a file of that name is still found. Otherwise the first
    // name found is used, and with no templates the result is empty.
    const QString kept = ReadIniString(kSection, kTemplateKey, QString(), kConfigIni);
    if (names.contains(kept))
        return kept;
    return names.isEmpty() ? QString() : names.first();
}

bool KeepRefundTemplateChoice(const QString& templateName) {
    // The name is not checked against the folder here; ChosenRefundTemplate falls back to the
    // first name when the kept one is no longer present.
    return WriteIniString(kSection, kTemplateKey, templateName, kConfigIni);
}

bool LoadRefundTemplate(const QString& templateName, report::ReportTemplate& report,
                        QString* error) {
    // The name must pass IsPlainTemplateName before it becomes part of a file path. An empty name
    // asks the user to choose a template, and any other rejected name is quoted in the error.
    if (!IsPlainTemplateName(templateName)) {
        if (error)
            *error = templateName.isEmpty()
                         ? QStringLiteral("请先选择退费凭证模板。")
                         : QStringLiteral("退费凭证模板名称“%1”无效。").arg(templateName);
        return false;
    }
    const QString file = QDir(RefundTemplateFolder()).filePath(templateName + kTemplateExtension);
    return report::LoadTemplateFile(file, report, error);
}

report::ReportData BuildRefundReportData(qint64 refundId) {
    report::ReportData data;
    const QVariantList id{refundId};
    // Only the settings row with id 1 is read.
    const report::DataSet setting = runDataSet(
        QStringLiteral("Setting"),
        {QStringLiteral(" select * from tb_PrintSetting "), QStringLiteral(" where id = 1 ")}, {});
    // The logo picture is set only when that settings row exists. Its path comes from the row's
    // Logo column.
    if (setting.rowCount() > 0)
        data.setPicture(kPictureLogo, LoadPictureFile(setting.value(0, "Logo").toString()));
    data.setDataSet(setting);
    report::DataSet main = runDataSet(QStringLiteral("Main"), kMainSql, id);
    // The print count is adjusted before the set is moved into the data, so templates see the
    // count of the print being made.
    markPrintCount(main);
    data.setDataSet(std::move(main));
    data.setDataSet(runDataSet(QStringLiteral("Detail"), kDetailSql, id));
    return data;
}

QString RefundFigureMismatch(const report::ReportData& data) {
    // StoredFigureDifferences compares the stored figures under the given label. When nothing
    // differs, an empty string means the refund may be printed.
    const QStringList differences = StoredFigureDifferences(data, QStringLiteral("退费金额"));
    if (differences.isEmpty())
        return QString();
    // Reads the refund number from the first "Main" row only to name the refund in the message.
    const QString number =
        data.dataSet(QStringLiteral("Main"))->value(0, QStringLiteral("RefundNO")).toString();
    return QStringLiteral(
               "退费凭证 %1 的金额数据不一致：%2。\n数据库中的这笔退费可能被改动或已损坏，"
               "所以没有打印。")
        .arg(number, differences.join(QStringLiteral("；")));
}

bool PrepareRefundDocument(qint64 refundId, const QString& templateName,
                           report::ReportDocument& document, QString* error) {
    // The document is cleared and titled first, so a failed preparation leaves an empty document
    // behind.
    document.clear();
    document.setTitle(QStringLiteral("退费凭证"));
    auto layout = std::make_shared<report::ReportTemplate>();
    // The template is loaded before any query runs, so a bad template name fails without touching
    // the database.
    if (!LoadRefundTemplate(templateName, *layout, error))
        return false;
    report::ReportData data = BuildRefundReportData(refundId);
    const report::DataSet* main = data.dataSet(QStringLiteral("Main"));
    // The case of a missing or empty "Main" covers an id that no refund carries. Detail rows alone
    // are never printed.
    if (!main || main->rowCount() == 0) {
        if (error)
            *error = QStringLiteral("找不到这笔退费（编号 %1），无法打印退费凭证。").arg(refundId);
        return false;
    }
    document.append(std::move(layout), std::move(data));
    return true;
}

namespace {
// Counts the print and logs it in one transaction; the count is read back inside it, so the
// log tells the first print from a reprint even with two desks printing.
bool countAndLog(DbTransaction& tx, qint64 refundId, const QString& detail, PrintOutput output) {
    const QVariantList id{refundId};
    // A result below 0 from exec is treated as failure. The count is then read back in the same
    // transaction, so it includes this print.
    if (tx.exec(QStringLiteral("update tb_Refund set PrintCount = PrintCount + 1 where ID = ?"),
                id) < 0)
        return false;
    AdoQuery count;
    if (!tx.query(count, QStringLiteral("select RefundNO, PrintCount from tb_Refund where ID = ?"),
                  id))
        return false;
    // An unknown id still returns true, so RecordRefundPrinted commits a transaction that changed
    // nothing.
    if (count.RecordCount() == 0)
        return true; // no such refund: nothing printed to log
    count.First();
    const int printCount = count.AsInteger(QStringLiteral("PrintCount"));
    // PDF output is always logged as kSavePdf, whatever the count. Printer output uses the count:
    // 1 gives kRefundPrintAction, and 3 gives kRefundReprintAction.
    QString action = AuditLog::kSavePdf;
    if (output == PrintOutput::Printer)
        action = printCount > 1 ? kRefundReprintAction : kRefundPrintAction;
    const QString note = PrintCountNote(printCount);
    // With a detail of "a.pdf" the text becomes "a.pdf（note）"; an empty detail leaves the note
    // alone.
    const QString fullDetail =
        detail.isEmpty() ? note : QStringLiteral("%1（%2）").arg(detail, note);
    return AuditLog::Append(tx, action, count.AsString(QStringLiteral("RefundNO")), fullDetail);
}
} // namespace

bool RecordRefundPrinted(qint64 refundId, const QString& detail, PrintOutput output) {
    DbTransaction tx;
    // Short-circuit order: commit is reached only when the transaction opened and both the count
    // and the log row succeeded.
    return tx.isOpen() && countAndLog(tx, refundId, detail, output) && tx.commit();
}

bool RenderRefundToPdf(qint64 refundId, const QString& templateName, const QString& pdfFile,
                       QString* error) {
    report::ReportDocument document;
    if (!PrepareRefundDocument(refundId, templateName, document, error))
        return false;
    // Nothing is counted and the figures are not checked, unlike SaveRefundPdf. The offset is the
    // one kept for PDF output.
    return report::RenderToPdf(document, pdfFile, error,
                               report::PrinterOffset(report::kPdfOutputName));
}

bool SaveRefundPdf(qint64 refundId, const QString& templateName, const QString& pdfFile,
                   QString* error) {
    report::ReportDocument document;
    if (!PrepareRefundDocument(refundId, templateName, document, error))
        return false;
    // Only the first data entry of the document is checked, since PrepareRefundDocument appends
    // exactly one.
    const QString refusal = RefundFigureMismatch(document.dataOf(0));
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return false;
    }
    // The file is written before the print is counted, so a failed render counts nothing.
    if (!report::RenderToPdf(document, pdfFile, error,
                             report::PrinterOffset(report::kPdfOutputName)))
        return false;
    // The PDF path becomes the log detail, and the output kind makes the log action kSavePdf.
    if (RecordRefundPrinted(refundId, pdfFile, PrintOutput::PreviewPdf))
        return true;
    // At this point the file already exists on disk, so the message says it was saved even though
    // the count was not stored.
    if (error)
        *error = QStringLiteral("退费凭证已保存为“%1”，但打印次数没能记入数据库。").arg(pdfFile);
    return false;
}

QMap<QString, QStringList> RefundFieldCatalog() {
    // The names must follow the column aliases of kMainSql and the detail select, plus
    // ReprintMark, which markPrintCount adds. The "Setting" names are listed by hand, because that
    // query selects all columns.
    return {{QStringLiteral("Main"),
             {"ID",
              "RefundNO",
              "RefundDate",
              "ReceiptID",
              "ReceiptNO",
              "ReceiptDate",
              "ReceiptTotal",
              "CardNo",
              "PayType",
              "Accountant",
              "Cashier",
              "UserName",
              "Reason",
              "TotalMoney",
              "TotalMoneyBig",
              "Voided",
              "VoidReason",
              "aID",
              "SchoolName",
              "MajorName",
              "TeacherName",
              "StudyTimeName",
              "StudentCardNo",
              "StudentName",
              "Sex",
              "Phone",
              "QQ",
              "IDcard",
              "Addr",
              "PrintCount",
              "ReprintMark"}},
            {QStringLiteral("Detail"),
             {"ID", "RefundID", "LineIndex", "Product", "ProUnit", "Price", "Num", "SubTotal"}},
            {QStringLiteral("Setting"),
             {"id", "Logo", "QRCode", "ReceiptTitle", "RightRemark", "BottomRemark"}}};
}
