/*
 * Gathers the data of one stored receipt for a report template and records each print of it.
 * BuildReceiptReportData runs three selects into the data sets Setting, Main and Detail. It
 * decodes the logo and code pictures through a small cache and marks in Main the print count this
 * print will have. PrepareReceiptDocument loads the named template and refuses a receipt whose
 * line amounts need more digit boxes than the template offers; RenderReceiptToPdf and
 * WarmUpReceiptPrinting render such a document. RecordReceiptPrinted counts and logs one print in
 * a transaction, RecordReceiptsPrinted does so for a batch, and StoredFigureDifferences compares a
 * stored total with its lines and its capital text.
 */
#include "receipts/ReceiptPrinting.h"

#include "audit/AuditLog.h"

#include "receipts/SearchFileHelper.h"
#include "report/PrinterOffset.h"
#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "storage/ADOHelper.h"
#include "storage/ParsedFileCache.h"
#include "storage/SqlDialect.h"

#include "receipts/Money.h"
#include "report/ReportExpression.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

namespace {

// A closed query gives a set that has the name but no fields or rows, so data.dataSet(name) still
// finds it, empty.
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

// The stored print count becomes the count of the print being made, and the reprint mark joins.
void markPrintCount(report::DataSet& main) {
    // When the select gave no PrintCount column, one is added. Each row is then resized to the
    // field count before ReprintMark, which pads the new column with null (read as 0) and drops
    // any values past it.
    int index = main.fieldIndex(QStringLiteral("PrintCount"));
    if (index < 0) {
        main.fields << QStringLiteral("PrintCount");
        index = int(main.fields.size()) - 1;
    }
    main.fields << QStringLiteral("ReprintMark");
    for (auto& row : main.rows) {
        row.resize(main.fields.size() - 1);
        // Example: a stored 0 becomes 1 with an empty mark; a stored 2 becomes 3 with the mark 补打
        // 第3次, the text PrintCountNote gives. Each call appends another ReprintMark field, so it
        // runs once per set.
        const int thisPrint = row[index].toInt() + 1;
        row[index] = thisPrint;
        row << (thisPrint > 1 ? QStringLiteral("补打 第%1次").arg(thisPrint) : QString());
    }
}

} // namespace

QImage LoadPictureFile(const QString& path) {
    // A blank path, a path that is not a file, and a file that cannot be opened all give a null
    // QImage.
    if (path.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    // The whole file is read on every call because the cache is looked up by path and bytes, so a
    // changed file is decoded anew.
    QByteArray bytes = file.readAll();
    // The logo and the code of the print settings are on every receipt: decoded once for as
    // long as their files stay as they are.
    static ParsedFileCache<QImage, 4> decoded;
    QImage image;
    if (decoded.find(path, bytes, image))
        return image;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The bytes are already in memory, so the suffix only guides the format choice; auto-transform
    // applies any orientation stored in the image.
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1()); // the suffix as a hint
    reader.setAutoTransform(true);
    image = reader.read();
    decoded.keep(path, bytes, image);
    return image;
}

report::ReportData BuildReceiptReportData(const QString& receiptNO) {
    report::ReportData data;
    const QVariantList number{receiptNO};
    // Only the settings row with id 1 is read; without that row no pictures are set, but the empty
    // Setting set is still added.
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
    report::DataSet main = runDataSet(
        QStringLiteral("Main"),
        {QStringLiteral(" select  a.*, s.ID as aID, sc.Name as SchoolName, m.Name as MajorName, "),
         QStringLiteral("         t.Name as TeacherName, st.Name as StudyTimeName, "),
         QStringLiteral(
             "         s.StudentCardNo as StudentCardNo, s.StudentName as StudentName, "),
         QStringLiteral(
             "         s.Sex as Sex, s.Phone as Phone, s.QQ as QQ, s.IDcard as IDcard, "),
         QStringLiteral("         s.Addr as Addr, s.Inactive as Inactive "),
         QStringLiteral("   from  tb_ReceiptMain a "),
         QStringLiteral("         left join tb_Student s on a.CardNo = s.StudentCardNo "),
         QStringLiteral("         left join tb_School sc on sc.ID = s.SchoolID "),
         QStringLiteral("         left join tb_Major m on m.ID = s.MajorID "),
         QStringLiteral("         left join tb_Teacher t on t.ID = s.TeacherID "),
         QStringLiteral("         left join tb_StudyTime st on st.ID = s.StudyTimeID "),
         QStringLiteral("  where  a.ReceiptNO = ?")},
        number);
    // This must run before the set is moved into data. The count it writes is the stored one plus
    // one, because this print is counted only later by RecordReceiptPrinted.
    markPrintCount(main);
    data.setDataSet(std::move(main));
    // Lines come in ID order.
    data.setDataSet(
        runDataSet(QStringLiteral("Detail"),
                   {QStringLiteral(" select * "), QStringLiteral(" from tb_ReceiptDetail "),
                    QStringLiteral(" where ReceiptNO =?"), QStringLiteral(" order by ID ")},
                   number));
    return data;
}

namespace {
const QString kCountPrintSql =
    QStringLiteral("update tb_ReceiptMain set PrintCount = PrintCount + 1 "
                   "where ReceiptNO = ?");
const QString kPrintCountSql =
    QStringLiteral("select PrintCount from tb_ReceiptMain where ReceiptNO = ?");

// Counts the print in `tx` and logs it. The count is read after the update, inside the same
// transaction, so the log tells the original from a reprint even with two desks printing.
bool countAndLog(DbTransaction& tx, const QString& receiptNO, const QString& detail,
                 PrintOutput output) {
    // A negative count from exec is the failure; an update of zero rows goes on to the select,
    // which then finds no receipt.
    if (tx.exec(kCountPrintSql, QVariantList{receiptNO}) < 0)
        return false;
    AdoQuery count;
    if (!tx.query(count, kPrintCountSql, QVariantList{receiptNO}))
        return false;
    if (count.RecordCount() == 0)
        return true; // no such receipt: nothing printed to log
    count.First();
    const int printCount = count.AsInteger(QStringLiteral("PrintCount"));
    // A PDF is always logged as kSavePdf whatever its count; only printer output is told apart as
    // first print or reprint.
    QString action = AuditLog::kSavePdf;
    if (output == PrintOutput::Printer)
        action = printCount > 1 ? AuditLog::kReprint : AuditLog::kPrint;
    const QString note = PrintCountNote(printCount);
    // Example: a detail "batch" with count 2 gives "batch（补打 第2次）"; an empty detail gives the note
    // alone.
    const QString fullDetail =
        detail.isEmpty() ? note : QStringLiteral("%1（%2）").arg(detail, note);
    // The log entry is written through tx, so it is committed or dropped together with the count.
    return AuditLog::Append(tx, action, receiptNO, fullDetail);
}
} // namespace

QString PrintCountNote(int printCount) {
    // A count of 1, or anything lower, is reported as the first print.
    return printCount > 1 ? QStringLiteral("补打 第%1次").arg(printCount)
                          : QStringLiteral("首次打印");
}

bool RecordReceiptPrinted(const QString& receiptNO, const QString& detail, PrintOutput output) {
    DbTransaction tx;
    // Commits only when both the count and the log succeeded; on any failure nothing is committed.
    return tx.isOpen() && countAndLog(tx, receiptNO, detail, output) && tx.commit();
}

bool RecordReceiptsPrinted(const QStringList& receiptNumbers, const QString& detail) {
    // One transaction: a file system sync per batch rather than per receipt.
    DbTransaction tx;
    if (!tx.isOpen())
        return false;
    // The first receipt that fails ends the loop without a commit, so no receipt of the batch is
    // counted.
    for (const QString& number : receiptNumbers)
        if (!countAndLog(tx, number, detail, PrintOutput::Printer))
            return false;
    return tx.commit();
}

namespace {
std::optional<qint64> storedCents(const QVariant& value) {
    // Null or invalid values have no amount. A Double is converted with CentsOf, any other value
    // is parsed as money text, and text that ParseMoney rejects has no amount either.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (value.metaType().id() == QMetaType::Double)
        return CentsOf(value.toDouble());
    const MoneyValue parsed = ParseMoney(value.toString());
    return parsed.ok() ? std::optional<qint64>(parsed.cents) : std::nullopt;
}

QString centsText(std::optional<qint64> cents) {
    return cents ? FigureText(*cents) : QStringLiteral("（无）");
}
} // namespace

QStringList StoredFigureDifferences(const report::ReportData& data, const QString& totalName) {
    const report::DataSet* main = data.dataSet(QStringLiteral("Main"));
    const report::DataSet* lines = data.dataSet(QStringLiteral("Detail"));
    if (!main || main->rowCount() == 0)
        return {};
    const std::optional<qint64> total = storedCents(main->value(0, QStringLiteral("TotalMoney")));
    // sum starts at 0, so a receipt with no lines, or without a Detail set, sums to 0; once a line
    // has no amount sum becomes empty and the loop stops.
    std::optional<qint64> sum = 0;
    for (int row = 0; lines && row < lines->rowCount() && sum; ++row) {
        const auto line = storedCents(lines->value(row, QStringLiteral("SubTotal")));
        sum = line ? std::optional<qint64>(*sum + *line) : std::nullopt;
    }
    QStringList differences;
    // A missing total or sum counts as a difference too and is shown through centsText's
    // placeholder.
    if (!total || !sum || *total != *sum)
        differences << QStringLiteral("%1 %2 与各行金额之和 %3 不符")
                           .arg(totalName, centsText(total), centsText(sum));
    const QString capital = main->value(0, QStringLiteral("TotalMoneyBig")).toString().trimmed();
    // A capital written another way (壹佰元整 for 壹佰元零角零分) is the same amount.
    if (total && capital != MoneyToCapitalCents(*total) && CentsOfCapital(capital) != total)
        differences << QStringLiteral("大写金额“%1”与%2 %3（%4）不符")
                           .arg(capital, totalName, FigureText(*total),
                                MoneyToCapitalCents(*total));
    return differences;
}

QString ReceiptFigureMismatch(const report::ReportData& data) {
    const QStringList differences = StoredFigureDifferences(data, QStringLiteral("合计金额"));
    if (differences.isEmpty())
        return QString();
    // Main with a row is certain here, since StoredFigureDifferences returns nothing without one.
    const QString number =
        data.dataSet(QStringLiteral("Main"))->value(0, QStringLiteral("ReceiptNO")).toString();
    return QStringLiteral("收据 %1 的金额数据不一致：%2。\n数据库中的这张收据可能被改动或已损坏，"
                          "所以没有打印。")
        .arg(number, differences.join(QStringLiteral("；")));
}

QMap<QString, QStringList> ReceiptFieldCatalog() {
    // Field names per data set. Main lists the receipt columns, the student columns of the join
    // and the two columns markPrintCount adds, and Detail gets Money1 to Money9 appended.
    QStringList detail = {"ID",    "index", "ReceiptNO", "Product", "ProUnit",
                          "Price", "Num",   "SubTotal",  "Remark"};
    for (int i = 1; i <= 9; ++i)
        detail << QStringLiteral("Money%1").arg(i);
    return {
        {QStringLiteral("Main"),
         {"ID",         "ReceiptNO", "ReceiptDate", "CardNo",        "PayType",       "Accountant",
          "Recheck",    "Cashier",   "TotalMoney",  "TotalMoneyBig", "Remark",        "aID",
          "SchoolName", "MajorName", "TeacherName", "StudyTimeName", "StudentCardNo", "StudentName",
          "Sex",        "Phone",     "QQ",          "IDcard",        "Addr",          "PrintCount",
          "ReprintMark"}},
        {QStringLiteral("Detail"), detail},
        {QStringLiteral("Setting"),
         {"id", "Logo", "QRCode", "ReceiptTitle", "RightRemark", "BottomRemark"}}};
}

QString LatestReceiptNumber() {
    // The receipt with the highest ID; empty text when the select failed or the table has no rows.
    const auto numbers = GetFirstColumnList(
        JoinSqlLines({QStringLiteral(" select ReceiptNO "), QStringLiteral(" from tb_ReceiptMain "),
                      QStringLiteral(" order by ID desc limit 1 ")}));
    return numbers && !numbers->isEmpty() ? numbers->first() : QString();
}

bool LoadReceiptTemplate(const QString& templateName, report::ReportTemplate& report,
                         QString* error) {
    // The name is checked before it becomes a file path; an empty name and an invalid one get
    // different messages.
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
    // Matches an expression that is exactly Detail.Money1 to Detail.Money9, letter case aside,
    // with optional spaces around the dot and optional quotes around the field name.
    static const QRegularExpression digitField(QStringLiteral(R"(^Detail\s*\.\s*"?Money[1-9]"?$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    // Only text objects are searched, and the first match ends the search.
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
        // The amount is formatted as a figure whatever type it is stored as; with the dot removed,
        // its length is the number of digit boxes the line would need.
        const QString figure = amount.metaType().id() == QMetaType::Double
                                   ? FigureTextOf(amount.toDouble())
                                   : FigureTextOf(amount.toString());
        if (QString(figure).remove(u'.').size() <= kDigitBoxCount)
            continue;
        QStringList boxless;
        // Every other template that loads and has no digit boxes is collected, and at most three
        // of them appear in the message.
        for (const QString& name : TemplateNames()) {
            report::ReportTemplate other;
            if (name != templateName &&
                report::LoadTemplateFile(TemplateFilePath(name), other, nullptr) &&
                !TemplateHasDigitBoxes(other))
                boxless << QStringLiteral("“%1”").arg(name);
        }
        // The line is named by its index column, or by its position counted from 1 when that
        // column is empty.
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
        // Only the first line that does not fit is reported.
        return message + QStringLiteral("。");
    }
    return QString();
}

bool PrepareReceiptDocument(const QString& receiptNO, const QString& templateName,
                            report::ReportDocument& document, QString* error) {
    // Cleared first, so the document is left empty on any refusal.
    document.clear();
    auto layout = std::make_shared<report::ReportTemplate>();
    if (!LoadReceiptTemplate(templateName, *layout, error))
        return false;
    report::ReportData data = BuildReceiptReportData(receiptNO);
    // The digit-box check runs only for templates that print Money1 to Money9.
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
    // Uses the offset configured for the PDF output rather than a printer's offset.
    return report::RenderToPdf(document, pdfFile, error,
                               report::PrinterOffset(report::kPdfOutputName));
}

void WarmUpReceiptPrinting(const QString& templateName) {
    // The PDF writer lists the image writers before it embeds any picture, which loads every
    // image plugin; done here also for a template without pictures of its own.
    (void)QImageWriter::supportedImageFormats();
    auto layout = std::make_shared<report::ReportTemplate>();
    if (!LoadReceiptTemplate(templateName, *layout, nullptr))
        return;
    report::ReportDocument document;
    // No receipt has an empty number: the print settings and their pictures, no receipt.
    document.append(std::move(layout), BuildReceiptReportData(QString()));
    QBuffer discarded;
    discarded.open(QIODevice::WriteOnly);
    // The render goes into an in-memory buffer that is thrown away, and its result is ignored;
    // only the loading the render causes matters.
    report::RenderToPdf(document, &discarded);
}
