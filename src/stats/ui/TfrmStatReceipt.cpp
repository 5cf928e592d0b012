/*
 * Builds the receipt statistics screen: the matching receipts and refunds go into the upper grid,
 * or into the shared chart when the display style asks for it. A clicked row's lines go into the
 * lower grid. btnStatClick fills mainModel_ through the base's runIntoGrid and then captions the
 * result from its rows. sgMainClick reads the current row's receipt and refund numbers and fills
 * detailModel_ from one of two detail statements. The column constants index mainModel_'s columns
 * in the order ReceiptStatColumns gives them.
 */
#include "stats/ui/TfrmStatReceipt.h"

#include "app/ui/ScreenRegistry.h"
#include "stats/StatTableModel.h"

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kReceiptNOColumn = 1;
constexpr int kTotalMoneyColumn = 7;
constexpr int kKindColumn = 9;
constexpr int kRefundNOColumn = 10;
} // namespace

TfrmStatReceipt::TfrmStatReceipt(QWidget* parent)
    : TfrmStatBase(QStringLiteral("TfrmStatReceipt"), QStringLiteral("收据统计"), parent),
      mainModel_(new StatTableModel(ReceiptStatColumns(), this)),
      detailModel_(new StatTableModel(ReceiptDetailColumns(), this)) {
    // Rows whose kind column holds kRefundKind are marked, and the same test removes them from the
    // receipt count in btnStatClick.
    mainModel_->setMarkedRows(kKindColumn, kRefundKind);
    gbMain = new QGroupBox(QStringLiteral("收据信息"));
    gbMain->setObjectName(QStringLiteral("gbMain"));
    sgMain = makeGrid(QStringLiteral("sgMain"), mainModel_);
    placeGridAndChart(new QVBoxLayout(gbMain), sgMain);

    grpDetail = new QGroupBox(QStringLiteral("收据明细"));
    grpDetail->setObjectName(QStringLiteral("grpDetail"));
    sgDetail = makeGrid(QStringLiteral("sgDetail"), detailModel_);
    (new QVBoxLayout(grpDetail))->addWidget(sgDetail);

    splitterResult = new QSplitter(Qt::Vertical);
    splitterResult->setObjectName(QStringLiteral("splitterResult"));
    splitterResult->addWidget(gbMain);
    splitterResult->addWidget(grpDetail);
    // The list takes three fifths of the height and the lines two fifths;
    // setChildrenCollapsible(false) keeps either pane from being dragged shut.
    splitterResult->setStretchFactor(0, 3);
    splitterResult->setStretchFactor(1, 2);
    splitterResult->setChildrenCollapsible(false);
    (new QVBoxLayout(gbResult))->addWidget(splitterResult);

    connect(sgMain, &QTableView::clicked, this, &TfrmStatReceipt::sgMainClick);
    // Moving through the list with the keys lists the lines as a click does.
    connect(sgMain->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // The detail select runs only while the list has focus, so a current row set without the
        // user in the list (such as after a new result) runs none.
        if (sgMain->hasFocus())
            sgMainClick();
    });
}

void TfrmStatReceipt::btnStatClick() {
    if (!runIntoGrid(ReceiptStatStatementLines(conditionValues()), *mainModel_,
                     QStringLiteral("ReceiptDate"), QStringLiteral("TotalMoney")))
        return;
    resetSorting(sgMain);
    // The total is net: the refunds' rows carry their amounts as negatives.
    const int receipts =
        mainModel_->rowCount() - mainModel_->rowsWithText(kKindColumn, kRefundKind);
    showResultTitle(
        ReceiptTotalsCaption(receipts, mainModel_->amountTotalCents(kTotalMoneyColumn)));
    showGrid();
}

void TfrmStatReceipt::sgMainClick() {
    const QModelIndex current = sgMain->currentIndex();
    if (!current.isValid())
        return;
    const QString refundNO = mainModel_->cellText(current.row(), kRefundNOColumn);
    const QString receiptNO = mainModel_->cellText(current.row(), kReceiptNOColumn);
    // A row with a refund number lists the refund's lines; any other row lists the receipt's
    // lines.
    const bool refund = !refundNO.isEmpty();
    if (!RunStatStatement(refund ? RefundDetailStatementLines(refundNO)
                                 : ReceiptDetailStatementLines(receiptNO),
                          *detailModel_))
        return;
    // When the select fails, the group's title keeps naming the previous detail.
    resetSorting(sgDetail);
    grpDetail->setTitle(refund ? RefundDetailCaption(refundNO, detailModel_->rowCount())
                               : ReceiptDetailCaption(detailModel_->rowCount()));
}

REGISTER_SCREEN(ScreenKind::StatReceipt, TfrmStatReceipt)
