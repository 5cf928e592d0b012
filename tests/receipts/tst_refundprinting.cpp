#include "../report/ReceiptFixture.h"
#include "TestSupport.h"
#include "audit/AuditLog.h"
#include "receipts/Money.h"
#include "receipts/RefundPrinting.h"
#include "receipts/SearchFileHelper.h"
#include "receipts/ui/RefundPrintUi.h"
#include "report/ReportRenderer.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/ADOHelper.h"

#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The 退费凭证: a refund printed through the delivered refund templates (a third, a half and a
// whole A4 sheet) names the refund, the original receipt, the refunded lines and the amount in
// figures and capitals, and reads as nothing like a receipt of payment; reprints count and are
// marked as on receipts, a voided refund carries the void mark.
namespace {

const QString kRefundNO = QStringLiteral("TF202406140001");
// R001's lines: 高中数学同步提高班1 100.00 x1, 英语口语2 101.00 x2, 物理竞赛辅导3 102.00 x3
// (608.00). The refund gives back one 英语口语2 (101.00) and an amount of 150.50 on line 3: 251.50.
constexpr qint64 kRefundCents = 25150;

struct RefundLineRow {
    int lineIndex;
    QString product;
    double price;
    QVariant num; // null: an amount was refunded
    double subTotal;
};

QList<RefundLineRow> sampleRefundLines() {
    return {{2, QStringLiteral("英语口语2"), 101.0, 1.0, 101.0},
            {3, QStringLiteral("物理竞赛辅导3"), 102.0, QVariant(), 150.5}};
}

// A refund written straight into the tables; its ID, 0 when the insert failed.
qint64 addRefund(const QString& refundNO, const QList<RefundLineRow>& lines, qint64 totalCents,
                 bool voided = false) {
    const bool stored = ExecSql(
        QStringLiteral(
            "insert into tb_Refund(RefundNO, RefundDate, ReceiptID, ReceiptNO, CardNo, PayType, "
            "Accountant, Cashier, UserName, Reason, TotalMoney, TotalMoneyBig, Voided, VoidReason) "
            "values(?, '2024-06-14 10:20:00', (select ID from tb_ReceiptMain where ReceiptNO = "
            "'R001'), 'R001', 'S001', '现金', '李会计', '赵出纳', '王经办', ?, ?, ?, ?, ?)"),
        {refundNO, QStringLiteral("课程取消，退还未上课时"), totalCents / 100.0,
         MoneyToCapitalCents(totalCents), voided ? 1 : 0,
         voided ? QVariant(QStringLiteral("退错学生")) : QVariant()});
    if (!stored)
        return 0;
    const auto ids = GetFirstColumnList(
        QStringLiteral("select ID from tb_Refund where RefundNO = '%1'").arg(refundNO));
    if (!ids || ids->isEmpty())
        return 0;
    const qint64 id = ids->first().toLongLong();
    for (const RefundLineRow& line : lines)
        if (!ExecSql(
                QStringLiteral("insert into tb_RefundDetail(RefundID, LineIndex, Product, "
                               "ProUnit, Price, Num, SubTotal) values(?, ?, ?, '期', ?, ?, ?)"),
                {id, line.lineIndex, line.product, line.price, line.num, line.subTotal}))
            return 0;
    return id;
}

// S001 张小明 of 实验中学, R001 of three lines and the refund TF202406140001 against it.
qint64 seedRefund(bool voided = false) {
    if (!fixture::addStudent("S001", "张小明", "实验中学") ||
        !fixture::addReceipt("R001", "S001", fixture::sampleLines(3), MoneyToCapitalCents(60800)))
        return 0;
    return addRefund(kRefundNO, sampleRefundLines(), kRefundCents, voided);
}

int printCount(qint64 id) {
    const auto values = GetFirstColumnList(
        QStringLiteral("select PrintCount from tb_Refund where ID = %1").arg(id));
    return values && !values->isEmpty() ? values->first().toInt() : -1;
}

// The log rows of the refund, oldest first: "action|detail".
QStringList logOf(const QString& target) {
    AdoQuery rows;
    AuditLog::Filter filter;
    filter.receiptNO = target;
    if (!AuditLog::Query(filter, rows))
        return {QStringLiteral("(log not readable)")};
    QStringList entries;
    for (int row = 0; row < rows.RecordCount(); ++row)
        entries.prepend(rows.value(row, rows.columnIndex("Action")).toString() + '|' +
                        rows.value(row, rows.columnIndex("Detail")).toString());
    return entries;
}

// The page's text with its runs of blanks made one, and none after a label's colon: pdftotext
// lays columns and a label's separate value box out with blanks.
QString squeezed(const QString& text) {
    return QString(text)
        .replace(QRegularExpression(QStringLiteral("[ \\t]+")), " ")
        .replace(QStringLiteral("： "), QStringLiteral("："));
}

QString renderedText(qint64 id, const QString& templateName, const QString& pdf) {
    QString error;
    if (!RenderRefundToPdf(id, templateName, pdf, &error))
        return QStringLiteral("(not rendered: %1)").arg(error);
    return fixture::pdfText(pdf);
}

// The title a PDF carries in its properties, as pdfinfo reads it.
QString pdfTitle(const QString& pdf) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000))
        return QStringLiteral("(pdfinfo did not answer)");
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch title =
        QRegularExpression(QStringLiteral("^Title:\\s*(.*)$"), QRegularExpression::MultilineOption)
            .match(text);
    return title.hasMatch() ? title.captured(1).trimmed() : text;
}

// Pixels of the void mark's red (its outline and its light fill) on a page.
int redPixels(const QImage& page) {
    int count = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 180 && c.red() - c.green() > 30 && qAbs(c.green() - c.blue()) < 20)
                ++count;
        }
    return count;
}

} // namespace

class TestRefundPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void cleanup() {
        report::SetPreviewRunner({});
        report::SetPrintRedirect(QString());
    }

    void eachPaperSizePrintsTheRefund_data() {
        QTest::addColumn<QString>("templateName");
        QTest::newRow("third of A4") << kRefundTemplateThird;
        QTest::newRow("half of A4") << kRefundTemplateHalf;
        QTest::newRow("A4") << kRefundTemplateA4;
    }
    void eachPaperSizePrintsTheRefund() {
        QFETCH(QString, templateName);
        TestAppFolder app;
        const qint64 id = seedRefund();
        QVERIFY(id > 0);
        const QString pdf = QDir(app.appDir()).filePath("refund.pdf");
        const QString text = squeezed(renderedText(id, templateName, pdf));
        if (!qEnvironmentVariableIsEmpty("REFUND_PDF_KEEP"))
            QFile::copy(pdf, QDir(qEnvironmentVariable("REFUND_PDF_KEEP"))
                                 .filePath(templateName + ".pdf")); // to look at
        QCOMPARE(fixture::pdfPageCount(pdf), 1);
        QCOMPARE(pdfTitle(pdf), QString("退费凭证")); // a kept PDF names what it is
        const QStringList expected = {"退费单号：" + kRefundNO,
                                      "原收据号：R001",
                                      "学生姓名：张小明",
                                      "学生编号：S001",
                                      "在读学校：实验中学",
                                      "2024 年 06 月 14 日",
                                      "英语口语2",
                                      "物理竞赛辅导3",
                                      "101.00",
                                      "150.50",
                                      "小写：￥251.50",
                                      "退费金额（大写）：" + MoneyToCapitalCents(kRefundCents),
                                      "退费方式：现金",
                                      "退费原因：课程取消，退还未上课时",
                                      "经办人：王经办"};
        for (const QString& part : expected)
            QVERIFY2(text.contains(part), qPrintable(part + " missing in:\n" + text));
        // The line not refunded is not on it, nor anything a receipt of payment says (the
        // receipt title of the print settings is 收 款 收 据).
        QVERIFY2(!text.contains("高中数学同步提高班1"), qPrintable(text));
        QString words = QString(text).remove(' ');
        QVERIFY2(words.contains("退费凭证"), qPrintable(text));
        words.remove("原收据号");
        QVERIFY2(!words.contains("收款") && !words.contains("收据") &&
                     !words.contains("合计人民币"),
                 qPrintable(text));
        // The refunded lines name the receipt lines they come from and what was given back:
        // a quantity of 1 on line 2, an amount without quantity on line 3.
        QVERIFY2(QRegularExpression("2 英语口语2 期 101.00 1 101.00").match(text).hasMatch(),
                 qPrintable(text));
        QVERIFY2(QRegularExpression("3 物理竞赛辅导3 期 102.00 150.50").match(text).hasMatch(),
                 qPrintable(text));
    }

    // Lines beyond a page go on, with the page's own sum, and the total and capitals on the last.
    void manyLinesContinueOnTheNextPage() {
        TestAppFolder app;
        QVERIFY(fixture::addStudent("S001", "张小明"));
        QVERIFY(
            fixture::addReceipt("R001", "S001", fixture::sampleLines(12), MoneyToCapitalCents(0)));
        QList<RefundLineRow> lines;
        qint64 total = 0;
        for (int index = 1; index <= 12; ++index) {
            lines << RefundLineRow{index, QStringLiteral("退课项目%1").arg(index), 10.0, 1.0, 10.0};
            total += 1000;
        }
        const qint64 id = addRefund(kRefundNO, lines, total);
        QVERIFY(id > 0);
        const QString pdf = QDir(app.appDir()).filePath("refund.pdf");
        const QString text = squeezed(renderedText(id, kRefundTemplateThird, pdf));
        QVERIFY2(fixture::pdfPageCount(pdf) >= 2, qPrintable(text));
        const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
        QVERIFY2(pages.first().contains("本页退费小计") && pages.first().contains("续下页") &&
                     pages.first().contains("￥60.00"),
                 qPrintable(pages.first()));
        QVERIFY(!pages.first().contains(MoneyToCapitalCents(total)));
        QVERIFY2(pages.last().contains("小写：￥120.00") &&
                     pages.last().contains(MoneyToCapitalCents(total)),
                 qPrintable(pages.last()));
        for (int index = 1; index <= 12; ++index)
            QVERIFY2(text.contains(QStringLiteral("退课项目%1 ").arg(index)), qPrintable(text));
    }

    void theFirstPrintIsTheOriginalAndLaterOnesAreMarkedReprints() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const qint64 id = seedRefund();
        QVERIFY(id > 0);
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        for (int print = 1; print <= 3; ++print) {
            QFile::remove(pdf);
            QVERIFY(PrintRefund(id, kRefundTemplateHalf, PrintMode::Print));
            QCOMPARE(printCount(id), print);
            const QString text = fixture::pdfText(pdf);
            QVERIFY2(text.contains(kRefundNO), qPrintable(text));
            QCOMPARE(text.contains("补打"), print > 1);
            if (print > 1)
                QVERIFY2(text.contains(QStringLiteral("补打 第%1次").arg(print)), qPrintable(text));
        }
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
        QCOMPARE(logOf(kRefundNO), QStringList({"打印退费凭证|退费凭证（二等分）（首次打印）",
                                                "补打退费凭证|退费凭证（二等分）（补打 第2次）",
                                                "补打退费凭证|退费凭证（二等分）（补打 第3次）"}));
        // The receipt it refunds keeps its own count.
        const auto receiptCount =
            GetFirstColumnList("select PrintCount from tb_ReceiptMain where ReceiptNO = 'R001'");
        QVERIFY(receiptCount && receiptCount->first().toInt() == 0);
    }

    // Looking counts nothing; a PDF kept, whether from the preview or directly, is a print.
    void previewingCountsNothingButAKeptPdfCounts() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const qint64 id = seedRefund();
        QVERIFY(id > 0);
        report::SetPreviewRunner([](report::ReportPreviewDialog&) {});
        QVERIFY(PrintRefund(id, kRefundTemplateThird, PrintMode::Preview));
        QCOMPARE(printCount(id), 0);

        const QString saved = QDir(app.appDir()).filePath("saved.pdf");
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            dialogs.fileAnswers.enqueue(saved);
            dialog.savePdfAction()->trigger();
        });
        QVERIFY(PrintRefund(id, kRefundTemplateThird, PrintMode::Preview));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(printCount(id), 1);

        const QString kept = QDir(app.appDir()).filePath("kept.pdf");
        QString error;
        QVERIFY2(SaveRefundPdf(id, kRefundTemplateA4, kept, &error), qPrintable(error));
        QCOMPARE(printCount(id), 2);
        QVERIFY(fixture::pdfText(kept).contains("补打 第2次"));
        const QStringList log = logOf(kRefundNO);
        QCOMPARE(log.size(), 2);
        QVERIFY2(log[0].startsWith("预览另存PDF|") && log[0].endsWith("（首次打印）"),
                 qPrintable(log[0]));
        QVERIFY2(log[1] == "预览另存PDF|" + kept + "（补打 第2次）", qPrintable(log[1]));
    }

    void aVoidedRefundCarriesTheVoidMark() {
        TestAppFolder app;
        const qint64 voided = seedRefund(true);
        QVERIFY(voided > 0);
        const qint64 standing = addRefund("TF202406140002", sampleRefundLines(), kRefundCents);
        QVERIFY(standing > 0);
        auto pageOf = [](qint64 id) {
            report::ReportDocument document;
            QString error;
            if (!PrepareRefundDocument(id, kRefundTemplateThird, document, &error))
                return QImage();
            return report::RenderPageImage(document, 0, 60);
        };
        const QImage voidedPage = pageOf(voided);
        const QImage standingPage = pageOf(standing);
        QVERIFY(!voidedPage.isNull() && !standingPage.isNull());
        // The standing one has only its red number; the mark lies across the voided one.
        QVERIFY2(redPixels(voidedPage) > 5 * redPixels(standingPage) + 1000,
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(redPixels(voidedPage))
                                .arg(redPixels(standingPage))));
    }

    // Stored figures that disagree are refused on every way out, naming the refund; nothing is
    // counted or logged.
    void mismatchedFiguresRefuseThePrint_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::newRow("total") << "update tb_Refund set TotalMoney = 300"
                               << "退费金额 300.00 与各行金额之和 251.50 不符";
        QTest::newRow("line") << "update tb_RefundDetail set SubTotal = 1 where LineIndex = 3"
                              << "各行金额之和 102.00";
        QTest::newRow("capital") << "update tb_Refund set TotalMoneyBig = '叁佰元整'"
                                 << "大写金额“叁佰元整”";
    }
    void mismatchedFiguresRefuseThePrint() {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        TestAppFolder app;
        DialogRecorder dialogs;
        const qint64 id = seedRefund();
        QVERIFY(id > 0);
        QVERIFY(ExecSql(damage));
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        QVERIFY(!PrintRefund(id, kRefundTemplateThird, PrintMode::Print));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.lastText().contains("退费凭证 " + kRefundNO) &&
                     dialogs.lastText().contains(named),
                 qPrintable(dialogs.lastText()));

        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            dialogs.fileAnswers.enqueue(pdf);
            dialog.savePdfAction()->trigger();
        });
        QVERIFY(PrintRefund(id, kRefundTemplateThird, PrintMode::Preview));
        QVERIFY(!QFile::exists(pdf));

        QString error;
        QVERIFY(!SaveRefundPdf(id, kRefundTemplateThird, pdf, &error));
        QVERIFY2(error.contains(named), qPrintable(error));
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(printCount(id), 0);
        QVERIFY(logOf(kRefundNO).isEmpty());
    }

    void aMissingRefundOrTemplateIsToldAndNothingCounts() {
        TestAppFolder app;
        DialogRecorder dialogs;
        const qint64 id = seedRefund();
        QVERIFY(id > 0);
        report::SetPrintRedirect(QDir(app.appDir()).filePath("printed.pdf"));
        QVERIFY(!PrintRefund(id + 100, kRefundTemplateThird, PrintMode::Print));
        QVERIFY2(dialogs.lastText().contains("找不到这笔退费"), qPrintable(dialogs.lastText()));
        QVERIFY(!PrintRefund(id, QStringLiteral("三等分（固定行数）"), PrintMode::Print));
        QVERIFY2(dialogs.lastText().contains("三等分（固定行数）.fr3"),
                 qPrintable(dialogs.lastText()));
        QVERIFY(!PrintRefund(id, QStringLiteral("../三等分（固定行数）"), PrintMode::Print));
        QVERIFY2(dialogs.lastText().contains("无效"), qPrintable(dialogs.lastText()));
        QCOMPARE(printCount(id), 0);
    }

    // The refund templates are offered for refunds only, and the clerk's choice is kept.
    void refundTemplatesAreApartFromReceiptTemplates() {
        TestAppFolder app;
        const QStringList refundTemplates = RefundTemplateNames();
        for (const QString& name : {kRefundTemplateThird, kRefundTemplateHalf, kRefundTemplateA4})
            QVERIFY2(refundTemplates.contains(name), qPrintable(refundTemplates.join(',')));
        for (const QString& name : TemplateNames())
            QVERIFY2(!name.contains("退费"), qPrintable(name));

        QComboBox box;
        BindRefundTemplateNames(&box);
        QCOMPARE(box.currentText(), refundTemplates.first());
        QTest::keyClick(&box, Qt::Key_Down); // the clerk picks the next one
        const QString picked = refundTemplates.at(1);
        QCOMPARE(box.currentText(), picked);
        QCOMPARE(ChosenRefundTemplate(), picked);
        QComboBox again;
        BindRefundTemplateNames(&again);
        QCOMPARE(again.currentText(), picked);
        // A kept choice whose file is gone falls back to the first template.
        QVERIFY(QFile::remove(QDir(RefundTemplateFolder()).filePath(picked + ".fr3")));
        QCOMPARE(ChosenRefundTemplate(), refundTemplates.first());
    }
};

QTEST_MAIN(TestRefundPrinting)
#include "tst_refundprinting.moc"
