/*
 * Tests for receipt printing: listing template files, the template chooser and its remembered
 * choice, the data sets built from a stored receipt, and rendering each shipped template. Most
 * tests create a TestAppFolder and a DialogRecorder, seed a student and a receipt through the
 * fixture, then render with RenderReceiptToPdf, or with PrepareReceiptDocument followed by
 * report::RenderToPdf. The output is checked by running the external pdftotext tool, either for
 * plain text or for word boxes in millimetres. Those boxes are compared with object rectangles
 * worked out from the prepared ReportDocument by placedRect. Some tests install a preview runner
 * or a print redirect, and cleanup clears both after every test.
 */
#include "../report/ReceiptFixture.h"
#include "AwkwardTexts.h"
#include "TestSupport.h"
#include "receipts/Money.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/SearchFileHelper.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "report/PrinterOffset.h"
#include "report/ReportExpression.h"
#include "report/ReportRenderer.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/IniHelper.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// These are the seven template names the tests expect to be listed. 三等分无明细 is the only one
// expected to print no detail lines.
const QStringList kShipped = {
    "三等分（固定行数）", "三等分（自适应行数）", "二等分（固定行数）", "二等分（自适应行数）",
    "A4纸张（固定行数）", "A4纸张（自适应行数）", "三等分无明细"};
// This matches the 608.00 total of seedReceipt's three lines only. With other line counts the
// stored capital does not agree with the lines' total, and previewShowsTheReceipt rewrites it for
// that reason.
const QString kCapital = QStringLiteral("陆佰零拾捌元零角零分"); // of R001 with three lines

// One student and the receipt R001 of three lines (100 x 1, 101 x 2, 102 x 3 = 608.00) or of
// `lines` lines.
void seedReceipt(int lines = 3) {
    // On failure, QVERIFY returns from this helper rather than from the test, but the failure is
    // still recorded for the calling test.
    QVERIFY(fixture::addStudent("S001", "张小明", "第一中学"));
    QVERIFY(fixture::addReceipt("R001", "S001", fixture::sampleLines(lines), kCapital));
}

// The file is closed when it goes out of scope. The default content "x" keeps the file from being
// empty.
void touch(const QString& path, const QByteArray& content = "x") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The page rectangle (mm) of an object as placed on a page: in the detail row of data row `row`,
// or in whichever band holds it when row is -1.
QRectF placedRect(const report::ReportDocument& document, int pageIndex, const QString& name,
                  int row = -1) {
    // Object rectangles are relative to their band. Adding the page margins and the band's placed
    // top gives page coordinates in millimetres.
    const report::ReportTemplate& layout = document.templateOf(pageIndex);
    for (const report::PlacedBand& placed : document.page(pageIndex).bands) {
        const report::Band& band = layout.bands[placed.band];
        // When a row is given, only the detail band placed for that data row counts, because every
        // detail row repeats the same object names.
        if (row >= 0 && (band.kind != report::BandKind::Detail || placed.row != row))
            continue;
        for (const report::ReportObject& object : band.objects)
            if (object.name == name)
                return object.rect.translated(layout.page.leftMargin,
                                              layout.page.topMargin + placed.top);
    }
    // An invalid rectangle means the name was not found; callers check isValid before using it.
    return QRectF();
}

// The text that pdftotext finds inside a rectangle (mm) of a page (1-based).
QString pdfTextIn(const QString& pdf, int page, const QRectF& mm) {
    // At -r 72, pdftotext pixels are PDF points, and there are about 2.835 points per millimetre.
    // For example, 10 mm becomes 28.35, which is then rounded to 28.
    const double k = 72 / 25.4; // at 72 dpi a pixel is a point
    const QRectF r(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k);
    QProcess process;
    // -x, -y, -W and -H crop the page to the rectangle, -layout keeps the spacing, and "-" sends
    // the text to standard output.
    process.start("pdftotext",
                  {"-f", QString::number(page), "-l", QString::number(page), "-r", "72", "-x",
                   QString::number(qRound(r.x())), "-y", QString::number(qRound(r.y())), "-W",
                   QString::number(qRound(r.width())), "-H", QString::number(qRound(r.height())),
                   "-layout", pdf, "-"});
    // On a timeout the empty string is returned, and it then fails the caller's comparison.
    if (!process.waitForFinished(30000))
        return QString();
    // pdftotext ends each page with a form feed, which is stripped before trimming.
    return QString::fromUtf8(process.readAllStandardOutput()).remove(QChar('\f')).trimmed();
}

// The words of a page (1-based) with their boxes in millimetres.
QList<QPair<QString, QRectF>> pdfWords(const QString& pdf, int page) {
    // -bbox produces HTML with one word element per word, whose coordinates are in points.
    QProcess process;
    process.start("pdftotext",
                  {"-f", QString::number(page), "-l", QString::number(page), "-bbox", pdf, "-"});
    process.waitForFinished(30000);
    const QString xml = QString::fromUtf8(process.readAllStandardOutput());
    // The captures are xMin, yMin, xMax, yMax and the word text. The pattern is static so it is
    // compiled only once.
    static const QRegularExpression word(
        R"RX(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)RX");
    QList<QPair<QString, QRectF>> words;
    // This converts points back to millimetres, about 0.3528 mm per point.
    const double k = 25.4 / 72;
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        const QPointF from(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k);
        const QPointF to(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k);
        words.append({m.captured(5), QRectF(from, to)});
    }
    return words;
}

// Text height in mm of a printed font size (the em box; the font's own box is a little taller).
constexpr double kMmPerPoint = 25.4 / 72;

// These are the three fixed-row templates, which carry the nine digit boxes and the capDigit
// captions.
const QStringList kDigitBoxTemplates = {"三等分（固定行数）", "二等分（固定行数）",
                                        "A4纸张（固定行数）"};

} // namespace

class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SKIP_WITHOUT_TEST_SERVER(); }
    // This runs after every test. The runners installed by tests capture their locals by
    // reference, so leaving one in place would let a later PrintReceipt call it after those locals
    // are gone.
    void cleanup() {
        report::SetPreviewRunner({});
        report::SetPrintRedirect(QString());
    }

    // With ".fr3", B.FR3 is not listed, so the extension match is case-sensitive. A folder named
    // D.fr3 is skipped, and the results come back sorted.
    void listingRule() {
        QTemporaryDir dir;
        touch(dir.filePath("A.fr3"));
        touch(dir.filePath("B.FR3"));
        touch(dir.filePath("C.txt"));
        touch(dir.filePath("收据.fr3"));
        QDir(dir.path()).mkdir("D.fr3"); // a folder is never a template
        // The flag true strips the extension from each name; false keeps it.
        QCOMPARE(SearchFiles(dir.path(), true, ".fr3"), QStringList({"A", "收据"}));
        QCOMPARE(SearchFiles(dir.path(), false, ".fr3"), QStringList({"A.fr3", "收据.fr3"}));
        // An empty extension lists every file.
        QCOMPARE(SearchFiles(dir.path(), true, QString()), QStringList({"A", "B", "C", "收据"}));
        QVERIFY(SearchFiles(dir.filePath("missing"), true, ".fr3").isEmpty());

        QComboBox box;
        box.addItem("old");
        // Any earlier item is removed, leaving only the two templates.
        SearchFilesToComboBox(dir.path(), &box, true, ".fr3");
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.itemText(0), QString("A"));

        QTableWidget grid(5, 2);
        // The grid is resized to one row per file. Column 0 holds a number starting at 1 and
        // column 1 holds the name; a missing folder empties the grid.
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
        // Even before BindTemplateNames, the box already holds the seven shipped names.
        QCOMPARE(box.count(), 7); // the shipped names before the folder is listed
        QCOMPARE(box.itemText(0), kShipped.first());

        BindTemplateNames(&box);
        QCOMPARE(box.count(), 7);
        QCOMPARE(box.currentIndex(), 0);
        QStringList listed;
        for (int i = 0; i < box.count(); ++i)
            listed << box.itemText(i);
        // The names are compared as sets because the listing order is not fixed here.
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()),
                 QSet<QString>(kShipped.begin(), kShipped.end()));

        // A choice is kept in the settings and selected again on the next start.
        box.setCurrentIndex(2);
        // setCurrentIndex does not emit activated, since that signal only follows user
        // interaction. It is emitted by hand so that the choice is saved.
        emit box.activated(2);
        QCOMPARE(ReadIniInteger("Main", "ReceiptTemplateIndex", 0, kConfigIni), 2);
        TemplateComboBox again;
        // FillOnShow reads the saved index back and selects it.
        again.FillOnShow();
        QCOMPARE(again.currentIndex(), 2);

        // Opening the list lists new files and keeps the chosen template chosen.
        const QString chosen = again.currentText();
        touch(QDir(TemplateFolder()).filePath("我的模板.fr3"));
        // Opening the popup lists the folder again, which picks up the new file.
        again.showPopup();
        again.hidePopup();
        QCOMPARE(again.count(), 8);
        QVERIFY(again.findText("我的模板") >= 0);
        QCOMPARE(again.currentText(), chosen);
        // The saved index is still 2 after the list grows.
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
        // The line index in the Detail set starts at 1.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(detail->value(i, "index").toInt(), i + 1);
        // 102 x 3 = 306.00: digits from the right, "￥" above the highest one
        const QStringList digits = {"0", "0", "6", "0", "3", "￥", "", "", ""};
        // Place 1 is the fen, so digits[0] belongs to Money1.
        for (int place = 1; place <= 9; ++place)
            QCOMPARE(detail->value(2, QStringLiteral("Money%1").arg(place)).toString(),
                     digits[place - 1]);
        QCOMPARE(setting->rowCount(), 1);
        QCOMPARE(setting->value(0, "ReceiptTitle").toString(), QString("收 款 收 据"));
        QVERIFY(data.picture(kPictureLogo).isNull()); // no paths: the templates keep theirs

        // An unknown receipt number gives data sets with no rows, not null pointers, since they
        // are dereferenced here.
        const report::ReportData none = BuildReceiptReportData("NOPE");
        QCOMPARE(none.dataSet("Main")->rowCount(), 0);
        QCOMPARE(none.dataSet("Detail")->rowCount(), 0);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The rows come from the shared awkward-text table. An empty refusal marks a text that can be
    // stored as a receipt number.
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
        // A stored receipt gives one Main row and the two sample lines; any other text gives no
        // rows.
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
        // Every student is deleted, but the Main row survives with an empty StudentName, so the
        // receipt's data does not depend on its student row.
        QVERIFY(ExecSql("delete from tb_Student"));
        const report::ReportData data = BuildReceiptReportData("R001");
        QCOMPARE(data.dataSet("Main")->rowCount(), 1);
        QCOMPARE(data.dataSet("Main")->value(0, "TotalMoneyBig").toString(), kCapital);
        QCOMPARE(data.dataSet("Main")->value(0, "StudentName").toString(), QString());
    }

    // Three lines fit on one page everywhere. Eleven lines take two pages on the fixed templates
    // and on the two adaptive templates other than A4. They stay on one page on A4 adaptive and on
    // 三等分无明细, whose name has neither 固定 nor 自适应.
    void everyShippedTemplatePrintsTheReceipt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pages");
        for (const QString& name : kShipped) {
            const bool fixed = name.contains("固定");
            // adaptiveThird is true for both the 三等分 and 二等分 adaptive names, since only the A4
            // name is excluded.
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
        // Spaces are removed because the title is printed with spaced characters.
        QVERIFY(QString(text).remove(' ').contains("收款收据"));
        QVERIFY(text.contains("微信") && text.contains("李会计") && text.contains("赵出纳"));
        const bool withLines = name != "三等分无明细";
        // Only 三等分无明细 leaves the detail lines out.
        QCOMPARE(text.contains("高中数学同步提高班1"), withLines);
        if (withLines && lines == 11)
            QVERIFY(text.contains("书法12") == false && text.contains("美术素描11"));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The receipt screen prints its template once without data when it opens; the template
    // kept from that print must not keep the empty data, and nothing is written or shown.
    void aPrintAfterTheWarmUpCarriesTheReceipt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt(3);
        const QStringList before = QDir(app.appDir()).entryList(QDir::Files);
        // The warm-up print must leave no new file in the application folder and show no dialog.
        WarmUpReceiptPrinting("A4纸张（自适应行数）");
        QCOMPARE(QDir(app.appDir()).entryList(QDir::Files), before);
        QVERIFY(dialogs.messages.isEmpty());
        const QString pdf = QDir(app.appDir()).filePath("receipt.pdf");
        QString error;
        // A later print through the same template must carry the receipt's data, not the empty
        // data of the warm-up.
        QVERIFY2(RenderReceiptToPdf("R001", "A4纸张（自适应行数）", pdf, &error),
                 qPrintable(error));
        const QString text = fixture::pdfText(pdf);
        QVERIFY2(text.contains("R001") && text.contains("张小明") && text.contains(kCapital),
                 qPrintable(text));
        QVERIFY(text.contains("高中数学同步提高班1"));
    }

    // A course item too long for its fixed-height row is printed smaller, wholly inside the row,
    // instead of being cut at the row's edges.
    void aLongCourseItemShrinksIntoItsRow() {
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(fixture::addStudent("S001", "张小明", "第一中学"));
        const QString longName =
            QStringLiteral("钢琴演奏级强化训练营（周末班含乐理视唱练耳及考级辅导全套课程）");
        QVERIFY(fixture::addReceipt(
            "R001", "S001", {{longName, "期", 100, 1, ""}, {"美术", "期", 50, 2, ""}}, kCapital));
        const QString pdf = QDir(app.appDir()).filePath("long.pdf");
        QString error;
        QVERIFY2(RenderReceiptToPdf("R001", "二等分（固定行数）", pdf, &error), qPrintable(error));
        QProcess bbox;
        // Without -f and -l, every page is extracted; each word carries its box in points, with y
        // growing downward.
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
        // This returns the first word containing the text, or (-1, -1) when there is none, which
        // the > 0 check then rejects.
        auto box = [&](const QString& text) {
            for (const auto& w : words)
                if (w.first.contains(text))
                    return w.second;
            return qMakePair(-1.0, -1.0);
        };
        const auto first = box("钢琴演奏级"), last = box("全套课程"), header = box("序号"),
                   next = box("美术");
        QVERIFY(first.first > 0 && last.first > 0 && header.first > 0 && next.first > 0);
        // The long name starts no higher than the bottom of the header caption.
        QVERIFY(first.first >= header.second);                          // not above its row
        // Its last piece ends no lower than the top of the next line's text.
        QVERIFY(last.second <= next.first);                             // not into the next row
        // A shorter word box than the one for the normal-sized next line means a smaller font.
        QVERIFY(first.second - first.first < next.second - next.first); // a smaller font
    }

    // Nine boxes 佰 拾 万 千 佰 拾 元 角 分 print Money9 to Money1, with "￥" in the box above the
    // leading digit, on every template with digit boxes.
    void digitBoxesPrintTheWholeAmount_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("boxes"); // Money9 ... Money1, "." for an empty box
        for (const QString& name : kDigitBoxTemplates) {
            // 1234567.89 fills all nine boxes, so there is no room for ￥. 123456.78 puts ￥ in
            // Money9. 5.0 puts ￥ in Money4 and leaves the five boxes above it empty.
            QTest::newRow(qPrintable(name + " millions")) << name << 1234567.89 << "123456789";
            QTest::newRow(qPrintable(name + " 6 figures")) << name << 123456.78 << "￥12345678";
            QTest::newRow(qPrintable(name + " small")) << name << 5.0 << ".....￥500";
        }
    }
    void digitBoxesPrintTheWholeAmount() {
        QFETCH(QString, name);
        QFETCH(double, amount);
        QFETCH(QString, boxes);
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(fixture::addStudent("S001", "张小明"));
        // There is a single line of the given amount; the stored capital text plays no part in the
        // digit boxes.
        QVERIFY(fixture::addReceipt("R001", "S001", {{"学费", "期", amount, 1, ""}}, kCapital));
        report::ReportDocument document;
        QString error;
        // Preparing the document separately gives access to the placed bands that placedRect
        // needs.
        QVERIFY2(PrepareReceiptDocument("R001", name, document, &error), qPrintable(error));
        const QString pdf = QDir(app.appDir()).filePath("digits.pdf");
        QVERIFY(report::RenderToPdf(document, pdf, &error));
        const QStringList captions = {"分", "角", "元", "拾", "佰", "千", "万", "拾", "佰"};
        for (int place = 9; place >= 1; --place) {
            // The boxes of the first detail row on the first page are used.
            const QRectF box = placedRect(document, 0, QStringLiteral("memMoney%1").arg(place), 0);
            QVERIFY2(box.isValid(), qPrintable(QStringLiteral("memMoney%1").arg(place)));
            const QString expected =
                boxes.mid(9 - place, 1) == "." ? QString() : boxes.mid(9 - place, 1);
            // Each box is shrunk by 0.3 mm on every side so that text from a neighbouring box on a
            // shared edge is not picked up.
            QCOMPARE(pdfTextIn(pdf, 1, box.adjusted(0.3, 0.3, -0.3, -0.3)), expected);
            // The captions sit in whichever band holds them, so no row is given.
            const QRectF caption = placedRect(document, 0, QStringLiteral("capDigit%1").arg(place));
            QCOMPARE(pdfTextIn(pdf, 1, caption.adjusted(0.3, 0.3, -0.3, -0.3)),
                     captions[place - 1]);
        }
    }

    // A line the nine boxes cannot hold whole would print as a smaller amount: such a receipt is
    // refused on a template with boxes, naming the line and templates without them; a template
    // without boxes prints it.
    void aLineTooLargeForTheDigitBoxesIsRefused_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("shown");
        // 10^7 yuan needs ten digit places including the jiao and fen. -10^6 needs nine digits
        // plus a column for the minus sign.
        QTest::newRow("ten million") << 10000000.0 << "10,000,000.00";
        QTest::newRow("larger") << 12345678.5 << "12,345,678.50";
        QTest::newRow("minus one million") << -1000000.0 << "-1,000,000.00";
    }
    void aLineTooLargeForTheDigitBoxesIsRefused() {
        QFETCH(double, amount);
        QFETCH(QString, shown);
        TestAppFolder app;
        DialogRecorder dialogs;
        QVERIFY(fixture::addStudent("S001", "张小明"));
        QVERIFY(fixture::addReceipt(
            "R001", "S001", {{"报名费", "次", 50, 1, ""}, {"校舍捐建", "项", amount, 1, ""}},
            kCapital));
        const QString pdf = QDir(app.appDir()).filePath("refused.pdf");
        for (const QString& name : kDigitBoxTemplates) {
            QString error;
            QVERIFY(!RenderReceiptToPdf("R001", name, pdf, &error));
            QVERIFY2(error.contains("第 2 行") && error.contains("校舍捐建") &&
                         error.contains(shown) && error.contains(name) &&
                         error.contains("三等分（自适应行数）") &&
                         !error.contains("，例如 “" + name),
                     qPrintable(error));
            // A refused print leaves no PDF behind.
            QVERIFY(!QFile::exists(pdf));
        }
        // With the redirect in place, a real print would go to this file, so its absence shows the
        // print was refused. The refusal reaches the user as a dialog naming the item.
        report::SetPrintRedirect(pdf);
        QVERIFY(!PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print));
        QVERIFY(dialogs.lastText().contains("校舍捐建"));
        QVERIFY(!QFile::exists(pdf));
        QString error;
        // The adaptive thirds template has no digit boxes, so it prints the amount.
        QVERIFY2(RenderReceiptToPdf("R001", "三等分（自适应行数）", pdf, &error),
                 qPrintable(error));
        QVERIFY(fixture::pdfText(pdf).contains(shown));
        // Just below the limit the boxes hold the amount and the receipt prints.
        QVERIFY(ExecSql("update tb_ReceiptDetail set SubTotal = 9999999.99 where [index] = 2"));
        QVERIFY2(RenderReceiptToPdf("R001", "三等分（固定行数）", pdf, &error), qPrintable(error));
    }

    // The capital text of the largest amount the desk stores stands on one line, at a readable
    // size, on every delivered template.
    void theCapitalTextOfTheLargestAmountStaysOnOneLine_data() {
        QTest::addColumn<QString>("name");
        for (const QString& name : kShipped)
            QTest::newRow(qPrintable(name)) << name;
    }
    void theCapitalTextOfTheLargestAmountStaysOnOneLine() {
        QFETCH(QString, name);
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt(1);
        // This is the largest amount below the limit. It is stored in yuan because TotalMoney
        // holds yuan.
        const qint64 largest = kMoneyLimitCents - 1;
        const QString capital = MoneyToCapitalCents(largest);
        QVERIFY(capital.size() >= 20);
        QVERIFY(ExecSql("update tb_ReceiptMain set TotalMoney = ?, TotalMoneyBig = ?",
                        QVariantList{largest / 100.0, capital}));
        report::ReportDocument document;
        QString error;
        QVERIFY2(PrepareReceiptDocument("R001", name, document, &error), qPrintable(error));
        const QString pdf = QDir(app.appDir()).filePath("large.pdf");
        QVERIFY(report::RenderToPdf(document, pdf, &error));
        const QRectF box = placedRect(document, 0, "memTotalBig");
        QVERIFY(box.isValid());
        // The whole capital text is found in the box as one string, so no line break occurred
        // inside it.
        QCOMPARE(pdfTextIn(pdf, 1, box), capital); // one line: no break inside
        bool found = false;
        for (const auto& word : pdfWords(pdf, 1)) {
            // pdftotext may split the text into several words, so any word holding its first four
            // characters is checked.
            if (!word.first.contains(capital.left(4)))
                continue;
            found = true;
            // The box must be at least 6.8 points tall, about 2.4 mm, and its centre must lie
            // inside the capital's box.
            QVERIFY2(word.second.height() >= 6.8 * kMmPerPoint, qPrintable(name));
            QVERIFY(box.contains(word.second.center()));
        }
        QVERIFY(found);
    }

    // A receipt of several pages: every page but the last shows its own subtotal and "续下页"
    // in place of the grand total; the last shows the grand total and the capital text; every
    // page is numbered "第 n 页 / 共 N 页".
    void aReceiptOfSeveralPagesShowsPageSubtotals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pages");
        // A page count of 0 means the count is not fixed; only more than one page is required.
        QTest::newRow("thirds fixed") << "三等分（固定行数）" << 7;
        QTest::newRow("halves fixed") << "二等分（固定行数）" << 5;
        QTest::newRow("A4 fixed") << "A4纸张（固定行数）" << 4;
        QTest::newRow("thirds adaptive") << "三等分（自适应行数）" << 0;
        QTest::newRow("halves adaptive") << "二等分（自适应行数）" << 0;
        QTest::newRow("A4 adaptive") << "A4纸张（自适应行数）" << 0;
    }
    void aReceiptOfSeveralPagesShowsPageSubtotals() {
        QFETCH(QString, name);
        QFETCH(int, pages);
        TestAppFolder app;
        DialogRecorder dialogs;
        // With 40 lines every template needs several pages.
        seedReceipt(40);
        report::ReportDocument document;
        QString error;
        QVERIFY2(PrepareReceiptDocument("R001", name, document, &error), qPrintable(error));
        if (pages > 0)
            QCOMPARE(document.pageCount(), pages);
        pages = document.pageCount();
        QVERIFY(pages > 1);
        const QString pdf = QDir(app.appDir()).filePath("pages.pdf");
        QVERIFY(report::RenderToPdf(document, pdf, &error));
        const report::DataSet* lines = document.dataOf(0).dataSet("Detail");
        qint64 grand = 0;
        for (int page = 1; page <= pages; ++page) {
            qint64 cents = 0;
            // Only detail bands carry a data row. Summing their SubTotal values gives the cents
            // printed on this page.
            for (const report::PlacedBand& placed : document.page(page - 1).bands)
                if (placed.row >= 0 &&
                    document.templateOf(0).bands[placed.band].kind == report::BandKind::Detail)
                    cents += qRound64(lines->value(placed.row, "SubTotal").toDouble() * 100);
            grand += cents;
            QProcess text;
            text.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page),
                                     "-layout", pdf, "-"});
            QVERIFY(text.waitForFinished(30000));
            const QString pageText = QString::fromUtf8(text.readAllStandardOutput());
            const QString numbering =
                pdfTextIn(pdf, page, placedRect(document, page - 1, "memPage")).remove(' ');
            QCOMPARE(numbering, QStringLiteral("第%1页/共%2页").arg(page).arg(pages));
            const bool last = page == pages;
            QCOMPARE(pageText.contains("本页小计"), !last);
            QCOMPARE(pageText.contains("续下页"), !last);
            QCOMPARE(pageText.contains(kCapital), last);
            QCOMPARE(pageText.contains("合计人民币"), last);
            // The subtotal is formatted with the same "%2.2n" pattern as the template, with ￥ in
            // front, so that the strings can be compared.
            const QString pageSum = "￥" + report::FormatValue(fixture::figureText(cents), "%2.2n");
            if (!last)
                QVERIFY2(pageText.contains(pageSum), qPrintable(pageSum + "\n" + pageText));
        }
        const QString total = fixture::pdfText(pdf);
        QVERIFY(total.contains("￥" + report::FormatValue(fixture::figureText(grand), "%2.2n")));
        // The grand total appears exactly once in the whole PDF, on the last page.
        QCOMPARE(total.count("￥" + report::FormatValue(fixture::figureText(grand), "%2.2n")), 1);
    }

    // Long names never shrink below a readable size: they wrap inside their box first.
    void longNamesWrapAtAReadableSize_data() {
        QTest::addColumn<QString>("name");
        for (const QString& name : kShipped)
            if (name != "三等分无明细")
                QTest::newRow(qPrintable(name)) << name;
    }
    void longNamesWrapAtAReadableSize() {
        QFETCH(QString, name);
        TestAppFolder app;
        DialogRecorder dialogs;
        const QString school = QStringLiteral("北京市海淀区中关村第二实验小学分校高年级部");
        QVERIFY(fixture::addStudent("S001", "欧阳司马长名字同学", school));
        const QString product =
            QStringLiteral("钢琴演奏级强化训练营周末班含乐理视唱练耳及考级辅导全套课程");
        QVERIFY(fixture::addReceipt("R001", "S001", {{product, "期", 100, 1, ""}}, kCapital));
        report::ReportDocument document;
        QString error;
        QVERIFY2(PrepareReceiptDocument("R001", name, document, &error), qPrintable(error));
        const QString pdf = QDir(app.appDir()).filePath("long.pdf");
        QVERIFY(report::RenderToPdf(document, pdf, &error));
        // Product pieces must lie within the height of the first detail row's memLine2 box.
        const QRectF row = placedRect(document, 0, "memLine2", 0);
        QVERIFY(row.isValid());
        int pieces = 0;
        for (const auto& word : pdfWords(pdf, 1)) {
            // Pieces of the wrapped texts (not single characters of the captions).
            if (word.first.size() < 3 ||
                (!product.contains(word.first) && !school.contains(word.first)))
                continue;
            // No piece may be shorter than 6.8 points, about 2.4 mm.
            QVERIFY2(word.second.height() >= 6.8 * kMmPerPoint,
                     qPrintable(word.first + QString::number(word.second.height())));
            if (product.contains(word.first)) {
                ++pieces;
                // A tolerance of 0.5 mm allows for the font's box being taller than its em box.
                QVERIFY2(word.second.top() >= row.top() - 0.5 &&
                             word.second.bottom() <= row.bottom() + 0.5,
                         qPrintable(QStringLiteral("%1: %2..%3 outside %4..%5")
                                        .arg(word.first)
                                        .arg(word.second.top())
                                        .arg(word.second.bottom())
                                        .arg(row.top())
                                        .arg(row.bottom())));
            }
        }
        // At least one piece of the product name must be found; otherwise the loop would check
        // nothing.
        QVERIFY(pieces >= 1);
    }

    // Each printer keeps its own offset by name, whatever characters the name holds; PDF output
    // and printing move the whole receipt by it.
    void printerOffsetsMoveTheReceipt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        // The names include spaces, Chinese characters, =;[]#, backslashes, a name that differs
        // from another only by case and a suffix, and the PDF output name. Each gets its own
        // offset (i + 0.5, -i).
        const QStringList names = {"HP LaserJet 1020", "打印机=A;[B] #1", "\\\\srv\\Epson LQ-630K",
                                   "hp laserjet 1020x", report::kPdfOutputName};
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(report::SetPrinterOffset(names[i], QPointF(i + 0.5, -i)));
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(report::PrinterOffset(names[i]), QPointF(i + 0.5, -i));
        // A name that was never set reads as a zero offset.
        QCOMPARE(report::PrinterOffset("Other"), QPointF());
        QVERIFY(report::SetPrinterOffset("Wide", QPointF(99, -0.04)));
        // An x of 99 is capped at kMaxPrinterOffsetMm, and a y of -0.04 reads back as 0.
        QCOMPARE(report::PrinterOffset("Wide"), QPointF(report::kMaxPrinterOffsetMm, 0));

        // The receipt number's word box on page 1 is used to measure how far the receipt moved.
        auto receiptNumberBox = [&](const QString& pdf) {
            for (const auto& word : pdfWords(pdf, 1))
                if (word.first.contains("R001"))
                    return word.second;
            return QRectF();
        };
        const QString plain = QDir(app.appDir()).filePath("plain.pdf");
        // With a zero offset this render is the baseline.
        QVERIFY(report::SetPrinterOffset(report::kPdfOutputName, QPointF()));
        QString error;
        QVERIFY(RenderReceiptToPdf("R001", "三等分（固定行数）", plain, &error));
        const QRectF before = receiptNumberBox(plain);
        QVERIFY(before.isValid());
        QVERIFY(report::SetPrinterOffset(report::kPdfOutputName, QPointF(3, -2)));
        const QString moved = QDir(app.appDir()).filePath("moved.pdf");
        QVERIFY(RenderReceiptToPdf("R001", "三等分（固定行数）", moved, &error));
        // The shift must be (3, -2) mm, within 0.1 mm.
        const QPointF shift = receiptNumberBox(moved).topLeft() - before.topLeft();
        QVERIFY2(qAbs(shift.x() - 3) < 0.1 && qAbs(shift.y() + 2) < 0.1,
                 qPrintable(QString("%1 %2").arg(shift.x()).arg(shift.y())));
        // Printing to a PDF printer takes the same offset.
        const QString printed = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(printed);
        QVERIFY(PrintReceipt("R001", "三等分（固定行数）", PrintMode::Print));
        const QPointF printedShift = receiptNumberBox(printed).topLeft() - before.topLeft();
        // The redirected print must move by the same amount, measured against the same baseline.
        QVERIFY(qAbs(printedShift.x() - 3) < 0.1 && qAbs(printedShift.y() + 2) < 0.1);
    }

    void picturesComeFromTheSettingsPaths() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        // The name contains a space and Chinese characters to show that such paths are read.
        const QString red = QDir(app.appDir()).filePath("红色 logo.png");
        QVERIFY(fixture::writeImage(red, Qt::red));
        const QString notPicture = QDir(app.appDir()).filePath("qr.png");
        touch(notPicture, "not a picture");
        QVERIFY(ExecSql("update tb_PrintSetting set Logo = ?, QRCode = ? where id = 1",
                        QVariantList{red, notPicture}));
        report::ReportData data = BuildReceiptReportData("R001");
        QCOMPARE(data.picture(kPictureLogo).pixelColor(1, 1), QColor(Qt::red));
        // A file that is not an image gives a null picture.
        QVERIFY(data.picture(kPictureQRCode).isNull());
        // Decoded pictures are kept for the next receipt, never past a change of their file.
        QVERIFY(fixture::writeImage(red, Qt::blue));
        QCOMPARE(BuildReceiptReportData("R001").picture(kPictureLogo).pixelColor(1, 1),
                 QColor(Qt::blue));
        // Red is restored for the rendered check below.
        QVERIFY(fixture::writeImage(red, Qt::red));

        // Rendered: the logo box shows red; without the file it shows the template's own.
        report::ReportDocument document;
        QString error;
        QVERIFY(PrepareReceiptDocument("R001", "A4纸张（固定行数）", document, &error));
        const report::ReportTemplate& layout = document.templateOf(0);
        // The logo object is found in the template and moved by the margins only; no band offset
        // is added here.
        const QRectF box = layout.findObject(kPictureLogo)
                               ->rect.translated(layout.page.leftMargin, layout.page.topMargin);
        // At 50 dpi there are 50/25.4 pixels per millimetre, so 100 mm lands on pixel 197.
        const double dpmm = 50 / 25.4;
        const QPoint centre(qRound(box.center().x() * dpmm), qRound(box.center().y() * dpmm));
        QCOMPARE(report::RenderPageImage(document, 0, 50).pixelColor(centre), QColor(Qt::red));
        QVERIFY(QFile::remove(red));
        QVERIFY(PrepareReceiptDocument("R001", "A4纸张（固定行数）", document, &error));
        // With the file removed, the centre pixel is no longer red and the data holds no logo.
        QVERIFY(report::RenderPageImage(document, 0, 50).pixelColor(centre) != QColor(Qt::red));
        QVERIFY(document.dataOf(0).picture(kPictureLogo).isNull());
    }

    void previewShowsTheReceipt() {
        TestAppFolder app;
        DialogRecorder dialogs;
        // Eleven lines make two pages on 三等分（固定行数）.
        seedReceipt(11);
        // Saving a PDF is a print: the stored capital must agree with the eleven lines' total.
        QVERIFY(ExecSql("update tb_ReceiptMain set TotalMoneyBig = ?",
                        QVariantList{MoneyToCapital(BuildReceiptReportData("R001")
                                                        .dataSet("Main")
                                                        ->value(0, "TotalMoney")
                                                        .toDouble())}));
        int runs = 0;
        // The runner is called in place of running the dialog. The dialog is shown and events are
        // processed so that the preview widget has laid out its pages.
        report::SetPreviewRunner([&](report::ReportPreviewDialog& dialog) {
            ++runs;
            QCOMPARE(dialog.document().pageCount(), 2);
            QVERIFY(dialog.isModal());
            dialog.show();
            QCoreApplication::processEvents();
            QCOMPARE(dialog.previewWidget()->pageCount(), 2);
            QCOMPARE(dialog.previewWidget()->zoomFactor(), 1.0);
            const QString pdf = QDir(app.appDir()).filePath("saved.pdf");
            // The queued answer is used for the save-file dialog that the action opens.
            dialogs.fileAnswers.enqueue(pdf);
            dialog.savePdfAction()->trigger();
            QVERIFY(fixture::pdfText(pdf).contains("R001"));
            dialog.close();
        });
        QVERIFY(PrintReceipt("R001", "三等分（固定行数）", PrintMode::Preview));
        QCOMPARE(runs, 1);
        // A dialog reports the path where the PDF was saved.
        QVERIFY(dialogs.lastText().contains("saved.pdf"));
    }

    void printingGoesToThePrinter() {
        TestAppFolder app;
        DialogRecorder dialogs;
        seedReceipt();
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        // Printing goes to this file instead of to a printer.
        report::SetPrintRedirect(pdf);
        ReceiptPrintBar bar;
        // The bar asks this callback for the receipt number when it prints.
        bar.setReceiptNumberSource([] { return QStringLiteral("R001"); });
        // FormShow fills the template box before a template is chosen.
        bar.FormShow();
        bar.templateBox()->setCurrentText("二等分（固定行数）");
        QCOMPARE(bar.previewAction()->text(), QString("预览选中收据(&V)"));
        QCOMPARE(bar.printAction()->text(), QString("打印选中收据(&P)"));
        QCOMPARE(bar.findChild<QToolButton*>("imgPreviewReceipt")->toolTip(), QString("预览收据"));
        auto* button = bar.findChild<QPushButton*>("btnPrintReceipt");
        QCOMPARE(button->text(), QString("打印收据"));
        // The button prints the chosen receipt with the chosen template.
        button->click();
        QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.lastText()));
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
        // An empty receipt number still previews a single page of the template.
        QVERIFY(PrintReceipt(QString(), "三等分（固定行数）", PrintMode::Preview));
        QCOMPARE(runs, 1);
    }

    void aBrokenOrMissingTemplateIsReportedAndNothingStarts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // The rows cover cut-off template text, bytes that are not a template, a file that is
        // absent, an empty name and a name containing a path.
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
        // A file is written only for the rows that have content.
        if (!content.isEmpty())
            touch(TemplateFilePath(name), content);
        bool previewed = false;
        report::SetPreviewRunner([&](report::ReportPreviewDialog&) { previewed = true; });
        const QString pdf = QDir(app.appDir()).filePath("printed.pdf");
        report::SetPrintRedirect(pdf);
        WarmUpReceiptPrinting(name); // silent: the print reports the fault
        QVERIFY(dialogs.messages.isEmpty());
        // Both preview and print must fail with exactly one 错误 dialog containing the row's
        // message.
        for (PrintMode mode : {PrintMode::Preview, PrintMode::Print}) {
            dialogs.clear();
            QVERIFY(!PrintReceipt("R001", name, mode));
            QCOMPARE(dialogs.messages.size(), 1);
            QCOMPARE(dialogs.messages.first().caption, QString("错误"));
            QVERIFY2(dialogs.lastText().contains(message), qPrintable(dialogs.lastText()));
            // Messages for ordinary names include the file name with its .fr3 extension.
            if (!name.isEmpty() && !name.contains('/'))
                QVERIFY(dialogs.lastText().contains(name + ".fr3"));
        }
        // A failed print shows no preview and writes no PDF.
        QVERIFY(!previewed);
        QVERIFY(!QFile::exists(pdf));
    }
};

// QTEST_MAIN supplies main, and the .moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
