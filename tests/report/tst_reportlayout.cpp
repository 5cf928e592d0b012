/*
 * Lays out a receipt template of title, detail, footer and overlay bands on a 100 mm page against
 * generated Main and Detail data, and counts each page's placements by band kind through
 * summarize. Fixed-row detail bands must pad every page to fixedRows with placements whose row is
 * negative; with fixedRows 0, rows flow until the footer would pass the 90 mm printable height.
 * Further tests cover page numbers within each appended receipt, PDF and image output at the
 * template's paper size, and pictures supplied with the data.
 */
#include "ReceiptFixture.h"
#include "report/ReportLayout.h"
#include "report/ReportRenderer.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace report;

namespace {

ReportObject text(const QString& name, const QString& value, QRectF rect) {
    ReportObject o;
    o.kind = ObjectKind::Text;
    o.name = name;
    o.text = value;
    o.rect = rect;
    return o;
}

// Page 100 mm high with 5 mm margins: 90 mm to fill.
ReportTemplate receiptLayout(int fixedRows, double rowHeight = 10) {
    ReportTemplate t;
    t.page.width = 210;
    t.page.height = 100;
    t.page.leftMargin = t.page.topMargin = t.page.rightMargin = t.page.bottomMargin = 5;
    Band title{BandKind::Title,
               "bndTitle",
               20,
               {},
               0,
               {text("memNo", "NO.[Main.\"ReceiptNO\"]", {0, 0, 80, 8})}};
    // With fixedRows 0, rows flow until the footer no longer fits; a positive count fills each
    // page with exactly that many rows.
    Band detail{BandKind::Detail,
                "bndDetail",
                rowHeight,
                "Detail",
                fixedRows,
                {text("memLine", "[Line#]:[Detail.\"Product\"]", {0, 0, 100, rowHeight})}};
    Band footer{BandKind::Footer,
                "bndFooter",
                20,
                {},
                0,
                {text("memPage", "P[Page#]/[TotalPages#]", {0, 0, 60, 8})}};
    // Spans the 90 mm printable height and is placed once on every page.
    Band overlay{
        BandKind::Overlay, "bndOverlay", 90, {}, 0, {text("memSide", "SIDE", {190, 0, 10, 90})}};
    // Tests rely on this order: index 1 is the detail band.
    t.bands = {title, detail, footer, overlay};
    return t;
}

ReportData dataWithLines(int lines) {
    ReportData data;
    DataSet main;
    main.name = "Main";
    main.fields = {"ReceiptNO"};
    main.rows = {{"R-1"}};
    data.setDataSet(main);
    DataSet detail;
    detail.name = "Detail";
    detail.fields = {"Product"};
    for (int i = 0; i < lines; ++i)
        detail.rows << QVector<QVariant>{QStringLiteral("P%1").arg(i + 1)};
    data.setDataSet(detail);
    return data;
}

struct PageSummary {
    int dataRows = 0;
    int paddingRows = 0;
    int titles = 0;
    int footers = 0;
    int overlays = 0;
};

// Placements name their band by index into t.bands, so t must be the template the page was laid
// out from.
PageSummary summarize(const ReportTemplate& t, const PreparedPage& page) {
    PageSummary s;
    for (const PlacedBand& placed : page.bands) {
        switch (t.bands[placed.band].kind) {
        case BandKind::Title:
            ++s.titles;
            break;
        case BandKind::Footer:
            ++s.footers;
            break;
        case BandKind::Overlay:
            ++s.overlays;
            break;
        case BandKind::Detail:
            // A negative row marks an empty padding row added to reach fixedRows.
            if (placed.row < 0)
                ++s.paddingRows;
            else
                ++s.dataRows;
            break;
        }
    }
    return s;
}

} // namespace

class TestReportLayout : public QObject {
    Q_OBJECT
private slots:
    void fixedRowsPadEveryPage_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("fixedRows");
        QTest::addColumn<QList<int>>("dataRowsPerPage");
        QTest::newRow("no lines") << 0 << 5 << QList<int>{0};
        QTest::newRow("three lines") << 3 << 5 << QList<int>{3};
        QTest::newRow("exactly full") << 5 << 5 << QList<int>{5};
        QTest::newRow("one more") << 6 << 5 << QList<int>{5, 1};
        QTest::newRow("eleven in eight") << 11 << 8 << QList<int>{8, 3};
        // For example, 11 lines in 6 fixed rows give a page of 6, then a page of 5 plus one
        // padding row; no lines still gives one page, all padding.
        QTest::newRow("eleven in six") << 11 << 6 << QList<int>{6, 5};
        QTest::newRow("three pages") << 13 << 6 << QList<int>{6, 6, 1};
    }
    void fixedRowsPadEveryPage() {
        QFETCH(int, lines);
        QFETCH(int, fixedRows);
        QFETCH(QList<int>, dataRowsPerPage);
        // Rows of 5 mm keep even 8 rows within a page (20 + 40 + 20 = 80 ≤ 90 mm), so page breaks
        // come from fixedRows alone.
        const ReportTemplate t = receiptLayout(fixedRows, 5);
        const QVector<PreparedPage> pages = LayoutPages(t, dataWithLines(lines));
        QCOMPARE(pages.size(), dataRowsPerPage.size());
        int line = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const PageSummary s = summarize(t, pages[p]);
            QCOMPARE(s.dataRows, dataRowsPerPage[p]);
            QCOMPARE(s.dataRows + s.paddingRows, fixedRows);
            QCOMPARE(s.titles, 1);
            QCOMPARE(s.footers, 1);
            QCOMPARE(s.overlays, 1);
            QCOMPARE(pages[p].pageInPart, p + 1);
            QCOMPARE(pages[p].pagesInPart, pages.size());
            for (const PlacedBand& placed : pages[p].bands)
                if (t.bands[placed.band].kind == BandKind::Detail && placed.row >= 0)
                    QCOMPARE(placed.line, ++line);
        }
        // the footer follows the padded rows: title 20 + rows
        const PlacedBand& footer = pages.first().bands[1 + fixedRows];
        // Placements run title, then fixedRows rows, then footer, and tops count from the title at
        // 0: five rows put the footer at 20 + 25 = 45.
        QCOMPARE(footer.top, 20 + fixedRows * 5.0);
    }

    void adaptiveRowsBreakBeforeTheFooterWouldOverflow_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("dataRowsPerPage");
        // 90 mm: title 20 + footer 20 leave 50 mm, five rows of 10 mm
        QTest::newRow("none") << 0 << QList<int>{0};
        QTest::newRow("three") << 3 << QList<int>{3};
        QTest::newRow("five fit") << 5 << QList<int>{5};
        QTest::newRow("six") << 6 << QList<int>{5, 1};
        QTest::newRow("eleven") << 11 << QList<int>{5, 5, 1};
    }
    void adaptiveRowsBreakBeforeTheFooterWouldOverflow() {
        QFETCH(int, lines);
        QFETCH(QList<int>, dataRowsPerPage);
        const ReportTemplate t = receiptLayout(0);
        const QVector<PreparedPage> pages = LayoutPages(t, dataWithLines(lines));
        QCOMPARE(pages.size(), dataRowsPerPage.size());
        for (int p = 0; p < pages.size(); ++p) {
            const PageSummary s = summarize(t, pages[p]);
            QCOMPARE(s.dataRows, dataRowsPerPage[p]);
            QCOMPARE(s.paddingRows, 0);
            QCOMPARE(s.titles, 1);
            QCOMPARE(s.footers, 1);
            // Lowest edge of the flowing bands, with the overlay skipped; 1e-9 absorbs rounding in
            // the summed tops.
            double bottom = 0;
            for (const PlacedBand& placed : pages[p].bands)
                if (t.bands[placed.band].kind != BandKind::Overlay)
                    bottom = qMax(bottom, placed.top + t.bands[placed.band].height);
            QVERIFY(bottom <= 90 + 1e-9);
        }
    }

    // Each 200 mm row overflows the 90 mm page on its own, yet must still be placed, one per page.
    void aRowTallerThanThePageStillEndsTheLayout() {
        const ReportTemplate t = receiptLayout(0, 200);
        const QVector<PreparedPage> pages = LayoutPages(t, dataWithLines(3));
        QCOMPARE(pages.size(), 3); // one row per page, never an endless run of empty pages
    }

    void aMissingDataSetPrintsNoRows() {
        ReportTemplate t = receiptLayout(0);
        // An unknown data set gives no rows: one page of title and footer, or four padding rows
        // once fixedRows is 4.
        t.bands[1].dataSet = "Nope";
        QCOMPARE(LayoutPages(t, dataWithLines(4)).size(), 1);
        t.bands[1].fixedRows = 4;
        const QVector<PreparedPage> pages = LayoutPages(t, dataWithLines(4));
        QCOMPARE(summarize(t, pages[0]).paddingRows, 4);
    }

    void pageNumbersCountWithinEachReceipt() {
        auto t = std::make_shared<ReportTemplate>(receiptLayout(5, 5));
        ReportDocument document;
        document.append(t, dataWithLines(7));
        document.append(t, dataWithLines(2));
        // 7 lines at 5 fixed rows take 2 pages and 2 lines take 1; pages are indexed across the
        // whole document, part counts from 0 and pageInPart from 1.
        QCOMPARE(document.pageCount(), 3);
        QCOMPARE(document.page(1).pageInPart, 2);
        QCOMPARE(document.page(2).part, 1);
        QCOMPARE(document.page(2).pageInPart, 1);
        QCOMPARE(document.page(2).pagesInPart, 1);

        QTemporaryDir dir;
        const QString pdf = dir.filePath("two.pdf");
        QVERIFY(RenderToPdf(document, pdf));
        QCOMPARE(fixture::pdfPageCount(pdf), 3);
        const QString text = fixture::pdfText(pdf);
        // Page numbers restart in each receipt: P1/2, P2/2, then P1/1.
        QVERIFY2(text.contains("P1/2") && text.contains("P2/2") && text.contains("P1/1"),
                 qPrintable(text));
        QVERIFY(text.contains("6:P6"));
        QVERIFY(text.contains("SIDE"));
    }

    void thePaperIsTheTemplatesPage() {
        ReportTemplate t = receiptLayout(5, 5);
        t.page.width = 210;
        t.page.height = 99;
        ReportDocument document;
        document.append(std::make_shared<ReportTemplate>(t), dataWithLines(1));
        const QPageLayout layout = PageLayoutOf(t.page);
        QCOMPARE(layout.fullRect(QPageLayout::Millimeter).size(), QSizeF(210, 99));
        // At 100 dpi, 210 × 100 / 25.4 ≈ 826.8 → 827 and 99 × 100 / 25.4 ≈ 389.8 → 390 pixels.
        const QImage image = RenderPageImage(document, 0, 100);
        QCOMPARE(image.size(), QSize(qRound(210 * 100 / 25.4), qRound(99 * 100 / 25.4)));
        t.page.landscape = true;
        // Landscape swaps pageSize without touching width and height.
        QCOMPARE(t.page.pageSize(), QSizeF(99, 210));
    }

    void dataPicturesReplaceTheTemplatesOwn() {
        ReportTemplate t;
        t.page.width = 50;
        t.page.height = 50;
        t.page.leftMargin = t.page.topMargin = t.page.rightMargin = t.page.bottomMargin = 0;
        ReportObject picture;
        picture.kind = ObjectKind::Picture;
        picture.name = "picLogo";
        picture.rect = QRectF(10, 10, 30, 30);
        picture.fit = PictureFit::Stretch;
        picture.image = QImage(4, 4, QImage::Format_ARGB32);
        picture.image.fill(Qt::blue);
        t.bands = {Band{BandKind::Title, "t", 50, {}, 0, {picture}}};
        auto layout = std::make_shared<ReportTemplate>(t);
        // The blue picture is stretched over 10–40 mm of a 50 mm page without margins; its centre
        // at 25 mm is pixel 25 × 50 / 25.4 ≈ 49.2 → 49 at 50 dpi.
        auto colourAtCentre = [&](const ReportData& data) {
            ReportDocument document;
            document.append(layout, data);
            return RenderPageImage(document, 0, 50)
                .pixelColor(qRound(25 * 50 / 25.4), qRound(25 * 50 / 25.4));
        };
        QCOMPARE(colourAtCentre(ReportData()), QColor(Qt::blue));
        ReportData data;
        QImage red(3, 3, QImage::Format_ARGB32);
        red.fill(Qt::red);
        // A data picture under the object's name replaces the template's image.
        data.setPicture("picLogo", red);
        QCOMPARE(colourAtCentre(data), QColor(Qt::red));
        data.setPicture("picLogo", QImage()); // a null picture is no picture
        QCOMPARE(colourAtCentre(data), QColor(Qt::blue));
    }
};

// QTEST_MAIN supplies main() and runs each private slot; the moc include is needed for the
// Q_OBJECT class declared in this file.
QTEST_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
