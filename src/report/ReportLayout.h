#pragma once
#include "report/ReportData.h"
#include "report/ReportModel.h"

#include <QString>
#include <QVector>
#include <memory>

// Band layout: a template and its data become pages of placed bands.
//  - Title bands open every page; footer bands follow the detail rows of every page.
//  - A detail band with fixed rows N prints N rows on every page, padding the last page with
//    empty rows, and starts a new page after N rows; an adaptive one prints one band per row
//    and starts a new page when the next row and the footers no longer fit.
//  - Overlay bands cover the printable area of every page.
// A document holds one or more receipts; page numbers count within each receipt.
namespace report {

struct PlacedBand {
    int band = 0;   // index into the template's bands
    double top = 0; // mm below the top of the printable area
    int row = 0;    // detail: row of the data set, -1 for an empty padding row
    int line = 0;   // detail: 1-based line number, 0 for padding
};

struct PreparedPage {
    int part = 0;        // which receipt of the document
    int pageInPart = 1;  // [Page#]
    int pagesInPart = 1; // [TotalPages#]
    QVector<PlacedBand> bands;
};

class ReportDocument {
public:
    // Lays out one template with its data and appends its pages.
    void append(std::shared_ptr<const ReportTemplate> report, ReportData data);
    void clear();

    int pageCount() const { return pages_.size(); }
    bool isEmpty() const { return pages_.isEmpty(); }
    const PreparedPage& page(int index) const { return pages_[index]; }
    const ReportTemplate& templateOf(int pageIndex) const;
    const ReportData& dataOf(int pageIndex) const;
    PageSetup pageSetup(int pageIndex) const;

    // The title a PDF of the document carries in its properties.
    void setTitle(const QString& title) { title_ = title; }
    const QString& title() const { return title_; }

private:
    struct Part {
        std::shared_ptr<const ReportTemplate> report;
        ReportData data;
    };
    QVector<Part> parts_;
    QVector<PreparedPage> pages_;
    QString title_ = QStringLiteral("收据");
};

// The pages of one template with its data (without document bookkeeping), for tests.
QVector<PreparedPage> LayoutPages(const ReportTemplate& report, const ReportData& data);

} // namespace report
