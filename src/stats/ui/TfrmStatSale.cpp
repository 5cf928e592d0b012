/*
 * Builds the sales statistics screen: one grid (or the chart) under the shared condition panel.
 * btnStatClick fills it through the base's runIntoGrid and captions it with the row count and the
 * net total column.
 */
#include "stats/ui/TfrmStatSale.h"

#include "app/ui/ScreenRegistry.h"
#include "stats/StatTableModel.h"

#include <QGroupBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kNetTotalColumn = 8;
} // namespace

TfrmStatSale::TfrmStatSale(QWidget* parent)
    : TfrmStatBase(QStringLiteral("TfrmStatSale"), QStringLiteral("销量统计"), parent),
      model_(new StatTableModel(SaleStatColumns(), this)) {
    // An empty result is explained as finding no sales records, where the base's default names
    // receipts.
    searchedRows_ = QStringLiteral("销售记录");
    sg1 = makeGrid(QStringLiteral("sg1"), model_);
    placeGridAndChart(new QVBoxLayout(gbResult), sg1);
}

void TfrmStatSale::btnStatClick() {
    if (!runIntoGrid(SaleStatStatementLines(conditionValues()), *model_, QStringLiteral("Product"),
                     QStringLiteral("NetTotal")))
        return;
    resetSorting(sg1);
    showResultTitle(
        SaleTotalsCaption(model_->rowCount(), model_->amountTotalCents(kNetTotalColumn)));
    showGrid();
}

REGISTER_SCREEN(ScreenKind::StatSale, TfrmStatSale)
