/*
 * Turns a template and its data into pages of placed bands. LayoutPages runs one PageBuilder.
 * startPage opens a page with the title bands. Detail bands are then placed in template order
 * through placeFixedRows or placeAdaptiveRows, which call newPage to close the page with its
 * footers and overlays and open the next one. finishPage closes the last page, and takePages
 * numbers the pages within this one template. ReportDocument::append stores each template with its
 * data as a part and tags its pages with the part index, so templateOf and dataOf reach both from
 * a page index.
 */
#include "report/ReportLayout.h"

#include <QtGlobal>

namespace report {

namespace {

class PageBuilder {
public:
    // Sorts band indexes by kind once, in template order, and sums the footer heights so adaptive
    // rows keep room for the footers on every page; detail bands are left to LayoutPages.
    PageBuilder(const ReportTemplate& report) : report_(report) {
        available_ = report.page.printableRect().height();
        for (int i = 0; i < report.bands.size(); ++i) {
            switch (report.bands[i].kind) {
            case BandKind::Title:
                titles_ << i;
                break;
            case BandKind::Footer:
                footers_ << i;
                footerHeight_ += report.bands[i].height;
                break;
            case BandKind::Overlay:
                overlays_ << i;
                break;
            case BandKind::Detail:
                break;
            }
        }
    }

    void startPage() {
        current_ = PreparedPage();
        y_ = 0;
        rowsOnPage_ = 0;
        for (int band : titles_)
            place(band, 0, 0);
    }

    void finishPage() {
        for (int band : footers_)
            place(band, 0, 0);
        for (int band : overlays_)
            current_.bands.push_back(PlacedBand{band, 0, 0, 0});
        pages_.push_back(current_);
    }

    void placeFixedRows(int band, int rowCount) {
        const int perPage = report_.bands[band].fixedRows;
        // There is always at least one chunk, so an empty data set still prints one page of N
        // padding rows. Example: 7 rows at 5 per page gives (7 + 4) / 5 = 2 chunks, the second
        // holding rows 5 and 6 and three padding rows.
        const int chunks = qMax(1, (rowCount + perPage - 1) / perPage);
        for (int chunk = 0; chunk < chunks; ++chunk) {
            if (chunk > 0)
                newPage();
            for (int k = 0; k < perPage; ++k) {
                const int row = chunk * perPage + k;
                if (row < rowCount)
                    place(band, row, row + 1);
                else
                    place(band, -1, 0);
            }
        }
    }

    void placeAdaptiveRows(int band, int rowCount) {
        const double height = report_.bands[band].height;
        for (int row = 0; row < rowCount; ++row) {
            // The 1e-6 tolerance keeps a row that ends exactly at the footers on this page. A new
            // page starts only when this page already holds a detail row, so every page gets at
            // least one row even when a single row does not fit.
            const bool overflows = y_ + height + footerHeight_ > available_ + 1e-6;
            if (overflows && rowsOnPage_ > 0)
                newPage();
            place(band, row, row + 1);
        }
    }

    QVector<PreparedPage> takePages() {
        const int total = pages_.size();
        for (int i = 0; i < total; ++i) {
            // Numbers count only this builder's pages, so page numbers restart for each template
            // appended to a document.
            pages_[i].pageInPart = i + 1;
            pages_[i].pagesInPart = total;
        }
        return std::move(pages_);
    }

private:
    void newPage() {
        finishPage();
        startPage();
    }

    void place(int band, int row, int line) {
        current_.bands.push_back(PlacedBand{band, y_, row, line});
        y_ += report_.bands[band].height;
        if (report_.bands[band].kind == BandKind::Detail)
            ++rowsOnPage_;
    }

    const ReportTemplate& report_;
    QVector<int> titles_, footers_, overlays_;
    double footerHeight_ = 0;
    double available_ = 0;
    PreparedPage current_;
    double y_ = 0;
    int rowsOnPage_ = 0;
    QVector<PreparedPage> pages_;
};

} // namespace

QVector<PreparedPage> LayoutPages(const ReportTemplate& report, const ReportData& data) {
    PageBuilder builder(report);
    builder.startPage();
    for (int i = 0; i < report.bands.size(); ++i) {
        const Band& band = report.bands[i];
        if (band.kind != BandKind::Detail)
            continue;
        const DataSet* set = data.dataSet(band.dataSet);
        const int rowCount = set ? set->rowCount() : 0;
        if (band.fixedRows > 0)
            builder.placeFixedRows(i, rowCount);
        else
            builder.placeAdaptiveRows(i, rowCount);
    }
    builder.finishPage();
    return builder.takePages();
}

void ReportDocument::append(std::shared_ptr<const ReportTemplate> report, ReportData data) {
    // The part index is taken before the push, so it equals the new part's position in parts_.
    const int part = parts_.size();
    QVector<PreparedPage> pages = LayoutPages(*report, data);
    parts_.push_back(Part{std::move(report), std::move(data)});
    for (PreparedPage& page : pages) {
        page.part = part;
        pages_.push_back(std::move(page));
    }
}

void ReportDocument::clear() {
    parts_.clear();
    pages_.clear();
}

const ReportTemplate& ReportDocument::templateOf(int pageIndex) const {
    // pageIndex must lie in 0..pageCount()-1.
    return *parts_[pages_[pageIndex].part].report;
}

const ReportData& ReportDocument::dataOf(int pageIndex) const {
    return parts_[pages_[pageIndex].part].data;
}

PageSetup ReportDocument::pageSetup(int pageIndex) const {
    if (pages_.isEmpty())
        return PageSetup();
    // Out-of-range indexes are clamped: with 3 pages, index 10 gives the setup of page 2; an empty
    // document gives the default setup.
    return templateOf(qBound(0, pageIndex, pages_.size() - 1)).page;
}

} // namespace report
