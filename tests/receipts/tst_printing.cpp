#include "../report/ReceiptFixture.h"
#include "AwkwardTexts.h"
#include "TestSupport.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/SearchFileHelper.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "report/ReportRenderer.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/IniHelper.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QProcess>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

const QStringList kShipped = {
    "三等分（固定行数）", "三等分（自适应行数）", "二等分（固定行数）", "二等分（自适应行数）",
    "A4纸张（固定行数）", "A4纸张（自适应行数）", "三等分无明细"};
const QString kCapital = QStringLiteral("叁佰零柒元零角零分");

// One student and the receipt R001 of three lines (100 x 1, 101 x 2, 102 x 3 = 608.00) or of
// `lines` lines.
void seedReceipt(int lines = 3) {
    QVERIFY(fixture::addStudent("S001", "张小明", "第一中学"));
    QVERIFY(fixture::addReceipt("R001", "S001", fixture::sampleLines(lines), kCapital));
}

void touch(const QString& path, const QByteArray& content = "x") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    void cleanup() {
        report::SetPreviewRunner({});
        report::SetPrintRedirect(QString());
    }

    void listingRule() {
        QTemporaryDir dir;
        touch(dir.filePath("A.fr3"));
        touch(dir.filePath("B.FR3"));
        touch(dir.filePath("C.txt"));
        touch(dir.filePath("收据.fr3"));
        QDir(dir.path()).mkdir("D.fr3"); // a folder is never a template
        QCOMPARE(SearchFiles(dir.path(), true, ".fr3"), QStringList({"A", "收据"}));
        QCOMPARE(SearchFiles(dir.path(), false, ".fr3"), QStringList({"A.fr3", "收据.fr3"}));
        QCOMPARE(SearchFiles(dir.path(), true, QString()), QStringList({"A", "B", "C", "收据"}));
        QVERIFY(SearchFiles(dir.filePath("missing"), true, ".fr3").isEmpty());

        QComboBox box;
        box.addItem("old");
        SearchFilesToComboBox(dir.path(), &box, true, ".fr3");
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.itemText(0), QString("A"));

        QTableWidget grid(5, 2);
        SearchFilesToGrid(dir.path(), &grid, true, ".fr3");
        QCOMPARE(grid.rowCount(), 2);
        QCOMPARE(grid.item(0, 0)->text(), QString("1"));
        QCOMPARE(grid.item(1, 0)->text(), QString("2"));
        QCOMPARE(grid.item(1, 1)->text(), QString("收据"));
        SearchFilesToGrid(dir.filePath("missing"), &grid, true, ".fr3");
        QCOMPARE(grid.rowCount(), 0);
    }

    void templateBox() {
        TestAppFolder app;
        DialogRecorder dialogs;
        TemplateComboBox box;
        QCOMPARE(box.count(), 7); // the shipped names before the folder is listed
        QCOMPARE(box.itemText(0), kShipped.first());

        BindTemplateNames(&box);
        QCOMPARE(box.count(), 7);
        QCOMPARE(box.currentIndex(), 0);
        QStringList listed;
        for (int i = 0; i < box.count(); ++i)
            listed << box.itemText(i);
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()),
                 QSet<QString>(kShipped.begin(), kShipped.end()));

        // A choice is kept in the settings and selected again on the next start.
        box.setCurrentIndex(2);
        emit box.activated(2);
        QCOMPARE(ReadIniInteger("Main", "ReceiptTemplateIndex", 0, kConfigIni), 2);
        TemplateComboBox again;
        again.FillOnShow();
        QCOMPARE(again.currentIndex(), 2);

        // Opening the list lists new files and keeps the chosen template chosen.
        const QString chosen = again.currentText();
        touch(QDir(TemplateFolder()).filePath("我的模板.fr3"));
        again.showPopup();
        again.hidePopup();
        QCOMPARE(again.count(), 8);
        QVERIFY(again.findText("我的模板") >= 0);
        QCOMPARE(again.currentText(), chosen);
        QCOMPARE(ReadIniInteger("Main", "ReceiptTemplateIndex", 0, kConfigIni), 2);

        // A kept position beyond the list leaves the first template chosen.
        WriteIniInteger("Main", "ReceiptTemplateIndex", 40, kConfigIni);
        TemplateComboBox third;
        third.FillOnShow();
        QCOMPARE(third.currentIndex(), 0);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void dataSetsOfAReceipt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        const report::ReportData data = BuildReceiptReportData("R001");
        const report::DataSet* main = data.dataSet("Main");
        const report::DataSet* detail = data.dataSet("Detail");
        const report::DataSet* setting = data.dataSet("Setting");
        QVERIFY(main && detail && setting);
        QCOMPARE(main->rowCount(), 1);
        QCOMPARE(main->value(0, "ReceiptNO").toString(), QString("R001"));
        QCOMPARE(main->value(0, "StudentName").toString(), QString("张小明"));
        QCOMPARE(main->value(0, "SchoolName").toString(), QString("第一中学"));
        QCOMPARE(main->value(0, "TotalMoneyBig").toString(), kCapital);
        QCOMPARE(detail->rowCount(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(detail->value(i, "index").toInt(), i + 1);
        // 102 x 3 = 306.00: digits from the right, "￥" above the highest one
        const QStringList digits = {"0", "0", "6", "0", "3", "￥", "", "", ""};
        for (int place = 1; place <= 9; ++place)
            QCOMPARE(detail->value(2, QStringLiteral("Money%1").arg(place)).toString(),
                     digits[place - 1]);
        QCOMPARE(setting->rowCount(), 1);
        QCOMPARE(setting->value(0, "ReceiptTitle").toString(), QString("收 款 收 据"));
        QVERIFY(data.picture(kPictureLogo).isNull()); // no paths: the templates keep theirs

        const report::ReportData none = BuildReceiptReportData("NOPE");
        QCOMPARE(none.dataSet("Main")->rowCount(), 0);
        QCOMPARE(none.dataSet("Detail")->rowCount(), 0);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void awkwardReceiptNumbers_data() { addAwkwardTextRows(); }
    // The receipt number is bound: a receipt numbered with any storable text prints its own
    // data; a number no row can hold finds nothing, without a statement error.
    void awkwardReceiptNumbers() {
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        const bool storable = refusal.isEmpty();
        if (storable)
            QVERIFY(fixture::addReceipt(text, "S001", fixture::sampleLines(2), kCapital));
        const report::ReportData data = BuildReceiptReportData(text);
        QCOMPARE(data.dataSet("Main")->rowCount(), storable ? 1 : 0);
        QCOMPARE(data.dataSet("Detail")->rowCount(), storable ? 2 : 0);
        if (storable) {
            QCOMPARE(data.dataSet("Main")->value(0, "ReceiptNO").toString(), text);
            QCOMPARE(data.dataSet("Main")->value(0, "StudentName").toString(), QString("张小明"));
        }
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
    }

    void aReceiptWhoseStudentLeftStillPrintsItsData() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        QVERIFY(ExecSql("delete from tb_Student"));
        const report::ReportData data = BuildReceiptReportData("R001");
        QCOMPARE(data.dataSet("Main")->rowCount(), 1);
        QCOMPARE(data.dataSet("Main")->value(0, "TotalMoneyBig").toString(), kCapital);
        QCOMPARE(data.dataSet("Main")->value(0, "StudentName").toString(), QString());
    }

    void everyShippedTemplatePrintsTheReceipt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        for (const QString& name : kShipped) {
            const bool fixed = name.contains("固定");
            const bool adaptiveThird = name.contains("自适应") && !name.startsWith("A4");
            QTest::newRow(qPrintable(name + " 3")) << name << 3 << 1;
            QTest::newRow(qPrintable(name + " 11"))
                << name << 11 << (fixed || adaptiveThird ? 2 : 1);
        }
    }
    void everyShippedTemplatePrintsTheReceipt() {
        QFETCH(QString, name);
        QFETCH(int, lines);
        QFETCH(int, pages);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt(lines);
        const QString pdf = QDir(app.appDir()).filePath("receipt.pdf");
        QString error;
        QVERIFY2(RenderReceiptToPdf("R001", name, pdf, &error), qPrintable(error));
        QCOMPARE(fixture::pdfPageCount(pdf), pages);
        const QString text = fixture::pdfText(pdf);
        QVERIFY2(text.contains("R001"), qPrintable(text));
        QVERIFY(text.contains("张小明"));
        QVERIFY(text.contains("第一中学"));
        QVERIFY(text.contains(kCapital));
        QVERIFY(text.contains("2024 年 06 月 01 日"));
        QVERIFY(QString(text).remove(' ').contains("收款收据"));
        QVERIFY(text.contains("微信") && text.contains("李会计") && text.contains("赵出纳"));
        const bool withLines = name != "三等分无明细";
        QCOMPARE(text.contains("高中数学同步提高班1"), withLines);
        if (withLines && lines == 11)
            QVERIFY(text.contains("书法12") == false && text.contains("美术素描11"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // A course item too long for its fixed-height row is printed smaller, wholly inside the row,
    // instead of being cut at the row's edges.
    void aLongCourseItemShrinksIntoItsRow() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(fixture::addStudent("S001", "张小明", "第一中学"));
        const QString longName =
            QStringLiteral("钢琴演奏级强化训练营（周末班含乐理视唱练耳及考级辅导全套课程）");
        QVERIFY(fixture::addReceipt("R001", "S001",
                                    {{longName, "期", 100, 1, ""}, {"美术", "期", 50, 2, ""}},
                                    kCapital));
        const QString pdf = QDir(app.appDir()).filePath("long.pdf");
        QString error;
        QVERIFY2(RenderReceiptToPdf("R001", "二等分（固定行数）", pdf, &error), qPrintable(error));
        QProcess bbox;
        bbox.start("pdftotext", {"-bbox", pdf, "-"});
        QVERIFY(bbox.waitForFinished(30000));
        const QString xml = QString::fromUtf8(bbox.readAllStandardOutput());
        // Word boxes of the first page: text -> (yMin, yMax).
        QList<QPair<QString, QPair<double, double>>> words;
        static const QRegularExpression word(
            R"RX(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)RX");
        for (auto it = word.globalMatch(xml); it.hasNext();) {
            const auto m = it.next();
            words.append({m.captured(3), {m.captured(1).toDouble(), m.captured(2).toDouble()}});
        }
        auto box = [&](const QString& text) {
            for (const auto& w : words)
                if (w.first.contains(text))
                    return w.second;
            return qMakePair(-1.0, -1.0);
        };
        const auto first = box("钢琴演奏级"), last = box("全套课程"), header = box("序号"),
                   next = box("美术");
        QVERIFY(first.first > 0 && last.first > 0 && header.first > 0 && next.first > 0);
        QVERIFY(first.first >= header.second); // not above its row
        QVERIFY(last.second <= next.first);     // not into the next row
        QVERIFY(first.second - first.first < next.second - next.first); // a smaller font
    }

    void picturesComeFromTheSettingsPaths() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        const QString red = QDir(app.appDir()).filePath("红色 logo.png");
        QVERIFY(fixture::writeImage(red, Qt::red));
        const QString notPicture = QDir(app.appDir()).filePath("qr.png");
        touch(notPicture, "not a picture");
        QVERIFY(ExecSql("update tb_PrintSetting set Logo = ?, QRCode = ? where id = 1",
                        QVariantList{red, notPicture}));
        report::ReportData data = BuildReceiptReportData("R001");
        QCOMPARE(data.picture(kPictureLogo).pixelColor(1, 1), QColor(Qt::red));
        QVERIFY(data.picture(kPictureQRCode).isNull());

        // Rendered: the logo box shows red; without the file it shows the template's own.
        report::ReportDocument document;
        QString error;
        QVERIFY(PrepareReceiptDocument("R001", "A4纸张（固定行数）", document, &error));
        const report::ReportTemplate& layout = document.templateOf(0);
        const QRectF box = layout.findObject(kPictureLogo)
                               ->rect.translated(layout.page.leftMargin, layout.page.topMargin);
        const double dpmm = 50 / 25.4;
        const QPoint centre(qRound(box.center().x() * dpmm), qRound(box.center().y() * dpmm));
        QCOMPARE(report::RenderPageImage(document, 0, 50).pixelColor(centre), QColor(Qt::red));
        QVERIFY(QFile::remove(red));
        QVERIFY(PrepareReceiptDocument("R001", "A4纸张（固定行数）", document, &error));
        QVERIFY(report::RenderPageImage(document, 0, 50).pixelColor(centre) != QColor(Qt::red));
        QVERIFY(document.dataOf(0).picture(kPictureLogo).isNull());
    }

    void previewShowsTheReceipt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt(11);
        int runs = 0;
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            ++runs;
            QCOMPARE(dialog.document().pageCount(), 2);
            QVERIFY(dialog.isModal());
            dialog.show();
            QCoreApplication::processEvents();
            QCOMPARE(dialog.previewWidget()->pageCount(), 2);
            QCOMPARE(dialog.previewWidget()->zoomFactor(), 1.0);
            const QString pdf = QDir(app.appDir()).filePath("saved.pdf");
            dialogs.fileAnswers.enqueue(pdf);
            dialog.savePdfAction()->trigger();
            QVERIFY(fixture::pdfText(pdf).contains("R001"));
            dialog.close();
        });
        QVERIFY(PrintReceipt("R001", "三等分（固定行数）", PrintMode::Preview));
        QCOMPARE(runs, 1);
        QVERIFY(dialogs.lastText().contains("saved.pdf"));
    }

    void printingGoesToThePrinter() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        ReceiptPrintBar bar;
        bar.setReceiptNumberSource([] { return QStringLiteral("R001"); });
        bar.FormShow();
        bar.templateBox()->setCurrentText("二等分（固定行数）");
        QCOMPARE(bar.previewAction()->text(), QString("预览选中收据(&V)"));
        QCOMPARE(bar.printAction()->text(), QString("打印选中收据(&P)"));
        QCOMPARE(bar.findChild<QToolButton*>("imgPreviewReceipt")->toolTip(), QString("预览收据"));
        auto* button = bar.findChild<QPushButton*>("btnPrintReceipt");
        QCOMPARE(button->text(), QString("打印收据"));
        button->click();
        QVERIFY(dialogs.messages.isEmpty());
        const QString text = fixture::pdfText(pdf);
        QVERIFY2(text.contains("R001") && text.contains("高中数学同步提高班1"), qPrintable(text));
    }

    void anEmptyListPrintsTheTemplateWithoutData() {
        TestAppFolder app;
        DialogRecorder dialogs;
        int runs = 0;
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            ++runs;
            QCOMPARE(dialog.document().pageCount(), 1);
        });
        QVERIFY(PrintReceipt(QString(), "三等分（固定行数）", PrintMode::Preview));
        QCOMPARE(runs, 1);
    }

    void aBrokenOrMissingTemplateIsReportedAndNothingStarts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("broken") << "坏模板" << QByteArray("<ReceiptTemplate version='1'><Page")
                                << "无效";
        QTest::newRow("not ours") << "旧模板" << QByteArray("\xff\xfe binary") << "无效";
        QTest::newRow("missing") << "不存在" << QByteArray() << "不存在";
        QTest::newRow("no name") << "" << QByteArray() << "请先选择收据模板";
        QTest::newRow("path in name") << "../Config" << QByteArray() << "无效";
    }
    void aBrokenOrMissingTemplateIsReportedAndNothingStarts() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        if (!content.isEmpty())
            touch(TemplateFilePath(name), content);
        bool previewed = false;
        report::SetPreviewRunner([&](report::ReportPreviewDialog&) { previewed = true; });
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        for (PrintMode mode : {PrintMode::Preview, PrintMode::Print}) {
            dialogs.clear();
            QVERIFY(!PrintReceipt("R001", name, mode));
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(dialogs.messages.first().caption, QString("错误"));
            QVERIFY2(dialogs.lastText().contains(message), qPrintable(dialogs.lastText()));
            if (!name.isEmpty() && !name.contains('/'))
                QVERIFY(dialogs.lastText().contains(name + ".fr3"));
        }
        QVERIFY(!previewed);
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
