/*
 * Builds the frame the statistics screens share: a 统计条件 box of tick-box conditions with their
 * editors and list-refresh buttons, a display-style picker, the run and export buttons, and a 统计结果
 * box for the results. Ticks and the chosen style are read from stored settings on show and
 * written back when the user changes them. A run goes through runIntoGrid, which either refills a
 * table model or turns the query result into chart points and shows dbcht1 in place of the grid;
 * explainEmptyResult and showResultTitle then describe the result. The derived screen must call
 * placeGridAndChart before a chart run or showGrid, because both use shownGrid_. The exports write
 * the model of the derived screen's exportGrid().
 */
#include "stats/ui/TfrmStatBase.h"

#include "app/ui/GridColumns.h"
#include "stats/StatTableModel.h"
#include "stats/ui/GapCheckBox.h"
#include "stats/ui/StatChartView.h"
#include "stats/ui/StatExportUi.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"
#include "storage/NameList.h"
#include "storage/ui/NameListWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {
QCheckBox* makeBox(const QString& name, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// A pick-only combo box, at least 150 pixels wide so a short name list does not make it narrow.
QComboBox* makePicker(const QString& name, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setObjectName(name);
    picker->setEditable(false); // pick-only
    picker->setMinimumWidth(150);
    return picker;
}

// A flat reload button that takes no focus, so clicking it leaves the keyboard focus where it was.
QToolButton* makeRefresh(const QString& name, const QString& hint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_BrowserReload));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QDateEdit* makeDate(const QString& name, QWidget* parent) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Room for the whole date beside the calendar button.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 44);
    return edit;
}

QPushButton* makeButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// Long runs and exports show the wait cursor.
struct WaitCursor {
    // The cursor is restored in the destructor, so a run that returns early still gets its normal
    // cursor back.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

// Builds the condition and result boxes and wires the signals; the derived screen adds its grid to
// the result area later through placeGridAndChart.
TfrmStatBase::TfrmStatBase(const QString& className, const QString& caption, QWidget* parent)
    : ScreenBase(parent), caption_(caption) {
    setObjectName(className);
    setWindowTitle(caption);

    gbCondition = new QGroupBox(QStringLiteral("统计条件"), this);
    gbCondition->setObjectName(QStringLiteral("gbCondition"));
    auto* grid = new QGridLayout(gbCondition);
    grid->setHorizontalSpacing(6);

    chkReceiptDate =
        new GapCheckBox(QStringLiteral("开单日期:                       至"), gbCondition);
    chkReceiptDate->setObjectName(QStringLiteral("chkReceiptDate"));
    deBegein = makeDate(QStringLiteral("deBegein"), gbCondition);
    chkReceiptDate->setGapWidget(deBegein);
    deEnd = makeDate(QStringLiteral("deEnd"), gbCondition);
    chkReceiptNO =
        makeBox(QStringLiteral("chkReceiptNO"), QStringLiteral("收据编号:"), gbCondition);
    edtReceiptNO = new QLineEdit(gbCondition);
    edtReceiptNO->setObjectName(QStringLiteral("edtReceiptNO"));
    chkPayType = makeBox(QStringLiteral("chkPayType"), QStringLiteral("付款方式:"), gbCondition);
    cbPayType = makePicker(QStringLiteral("cbPayType"), gbCondition);
    imgRefreshPayType = makeRefresh(QStringLiteral("imgRefreshPayType"),
                                    QStringLiteral("刷新付款方式列表"), gbCondition);
    chkAccountant =
        makeBox(QStringLiteral("chkAccountant"), QStringLiteral("会       计:"), gbCondition);
    cbAccountant = makePicker(QStringLiteral("cbAccountant"), gbCondition);
    imgRefreshAccountant = makeRefresh(QStringLiteral("imgRefreshAccountant"),
                                       QStringLiteral("刷新会计列表"), gbCondition);
    chkRecheck = makeBox(QStringLiteral("chkRecheck"), QStringLiteral("复       核:"), gbCondition);
    cbRecheck = makePicker(QStringLiteral("cbRecheck"), gbCondition);
    imgRefreshRecheck = makeRefresh(QStringLiteral("imgRefreshRecheck"),
                                    QStringLiteral("刷新复核列表"), gbCondition);
    chkCashier = makeBox(QStringLiteral("chkCashier"), QStringLiteral("出       纳:"), gbCondition);
    cbCashier = makePicker(QStringLiteral("cbCashier"), gbCondition);
    imgRefreshCashier = makeRefresh(QStringLiteral("imgRefreshCashier"),
                                    QStringLiteral("刷新出纳列表"), gbCondition);

    auto* lblShowStyle = new QLabel(QStringLiteral("显示方式:"), gbCondition);
    lblShowStyle->setObjectName(QStringLiteral("lblShowStyle"));
    cbShowStyle = makePicker(QStringLiteral("cbShowStyle"), gbCondition);
    cbShowStyle->addItems(StatShowStyleItems());
    cbShowStyle->setMinimumWidth(110);
    btnStat = makeButton(QStringLiteral("btnStat"), QStringLiteral("统计"), gbCondition);
    btnStat->setDefault(true);
    btnExportExcel =
        makeButton(QStringLiteral("btnExportExcel"), QStringLiteral("导出Excel"), gbCondition);
    btnExportDoc =
        makeButton(QStringLiteral("btnExportDoc"), QStringLiteral("导出Word"), gbCondition);
    btnExportHtml =
        makeButton(QStringLiteral("btnExportHtml"), QStringLiteral("导出Html"), gbCondition);

    // Row 0 of the grid holds the date condition across columns 0 to 2, with no spacing between
    // its parts.
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(0);
    dateRow->addWidget(chkReceiptDate);
    dateRow->addWidget(deEnd);
    dateRow->addStretch(1);
    grid->addLayout(dateRow, 0, 0, 1, 3);
    // The pickers below start where the first date box starts.
    const int captionWidth = qMax(chkPayType->sizeHint().width(), chkRecheck->sizeHint().width());
    // The date gap starts no earlier than the wider of the two captions plus spacing; column 0 is
    // then made as wide as that caption or the gap start less spacing, whichever is larger, so the
    // pickers line up under the first date.
    chkReceiptDate->setMinimumGapStart(captionWidth + grid->horizontalSpacing());
    grid->setColumnMinimumWidth(
        0, qMax(captionWidth, chkReceiptDate->gapStart() - grid->horizontalSpacing()));
    grid->addWidget(chkReceiptNO, 0, 4);
    grid->addWidget(edtReceiptNO, 0, 5);
    grid->addWidget(chkPayType, 1, 0);
    grid->addWidget(cbPayType, 1, 1);
    grid->addWidget(imgRefreshPayType, 1, 2);
    grid->addWidget(chkAccountant, 1, 4);
    grid->addWidget(cbAccountant, 1, 5);
    grid->addWidget(imgRefreshAccountant, 1, 6);
    grid->addWidget(chkRecheck, 2, 0);
    grid->addWidget(cbRecheck, 2, 1);
    grid->addWidget(imgRefreshRecheck, 2, 2);
    grid->addWidget(chkCashier, 2, 4);
    grid->addWidget(cbCashier, 2, 5);
    grid->addWidget(imgRefreshCashier, 2, 6);
    // Columns 3 and 7 are empty 24-pixel separators: one between the two condition columns, one
    // before the style and button column.
    grid->setColumnMinimumWidth(3, 24);
    grid->setColumnMinimumWidth(7, 24);
    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(lblShowStyle);
    styleRow->addWidget(cbShowStyle);
    styleRow->addStretch(1);
    grid->addLayout(styleRow, 0, 8);
    auto* buttonRow = new QHBoxLayout;
    for (QPushButton* button : {btnStat, btnExportExcel, btnExportDoc, btnExportHtml})
        buttonRow->addWidget(button);
    grid->addLayout(buttonRow, 2, 8);
    // Column 9 takes any extra width, so the conditions stay packed to the left.
    grid->setColumnStretch(9, 1);
    // A fixed height for the conditions, so the splitter gives the extra height to the results.
    gbCondition->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    gbResult = new QGroupBox(QStringLiteral("统计结果"), this);
    gbResult->setObjectName(QStringLiteral("gbResult"));
    // The chart stays hidden until a chart-style run.
    dbcht1 = new StatChartView(this);
    dbcht1->hide();
    lblNoResult = new QLabel(this);
    lblNoResult->setObjectName(QStringLiteral("lblNoResult"));
    lblNoResult->setWordWrap(true);
    // Plain text, so an explanation is never read as markup; the label stays hidden until
    // explainEmptyResult has something to say.
    lblNoResult->setTextFormat(Qt::PlainText);
    lblNoResult->setStyleSheet(QStringLiteral("color: #b00000; padding: 4px;"));
    lblNoResult->hide();

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(gbCondition);
    splitter->addWidget(gbResult);
    splitter->setStretchFactor(1, 1);
    // Neither part can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);

    connect(chkReceiptDate, &QCheckBox::clicked, this, &TfrmStatBase::chkReceiptDateClick);
    connect(chkReceiptNO, &QCheckBox::clicked, this, &TfrmStatBase::chkReceiptNOClick);
    connect(chkPayType, &QCheckBox::clicked, this, &TfrmStatBase::chkPayTypeClick);
    connect(chkAccountant, &QCheckBox::clicked, this, &TfrmStatBase::chkAccountantClick);
    connect(chkRecheck, &QCheckBox::clicked, this, &TfrmStatBase::chkRecheckClick);
    connect(chkCashier, &QCheckBox::clicked, this, &TfrmStatBase::chkCashierClick);
    connect(imgRefreshPayType, &QToolButton::clicked, this, &TfrmStatBase::imgRefreshPayTypeClick);
    connect(imgRefreshAccountant, &QToolButton::clicked, this,
            &TfrmStatBase::imgRefreshAccountantClick);
    connect(imgRefreshRecheck, &QToolButton::clicked, this, &TfrmStatBase::imgRefreshRecheckClick);
    connect(imgRefreshCashier, &QToolButton::clicked, this, &TfrmStatBase::imgRefreshCashierClick);
    // Only a choice of the user counts as a change of the style.
    connect(cbShowStyle, &QComboBox::activated, this, &TfrmStatBase::cbShowStyleChange);
    // The run is wrapped so the wait cursor shows for the whole of btnStatClick, the query
    // included.
    connect(btnStat, &QPushButton::clicked, this, [this] {
        WaitCursor wait;
        btnStatClick();
    });
    connect(btnExportExcel, &QPushButton::clicked, this, &TfrmStatBase::btnExportExcelClick);
    connect(btnExportDoc, &QPushButton::clicked, this, &TfrmStatBase::btnExportDocClick);
    connect(btnExportHtml, &QPushButton::clicked, this, &TfrmStatBase::btnExportHtmlClick);
}

// Column widths come from the model's column list. The sort indicator is cleared before sorting is
// enabled, so enabling it sorts by no column and rows keep the query's order.
QTableView* TfrmStatBase::makeGrid(const QString& name, StatTableModel* model) {
    auto* grid = new QTableView;
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    // Fixed row heights keep long lists fast.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < model->columns().size(); ++c)
        grid->setColumnWidth(c, model->columns()[c].width);
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    FitColumnsAfterEveryFill(grid); // the widths above until the first result
    return grid;
}

// Puts the empty-result label, the grid and the chart into the derived screen's layout in that
// order; shownGrid_ is the grid that a chart run hides and showGrid shows again.
void TfrmStatBase::placeGridAndChart(QVBoxLayout* layout, QTableView* grid) {
    layout->addWidget(lblNoResult);
    layout->addWidget(grid);
    layout->addWidget(dbcht1);
    dbcht1->hide();
    shownGrid_ = grid;
}

// Clears the header's sort indicator, so no column is marked as sorted.
void TfrmStatBase::resetSorting(QTableView* grid) {
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

// Maps each condition to its tick box; the trailing nullptr is reached only by a value that no
// case names.
QCheckBox* TfrmStatBase::box(StatCondition condition) const {
    switch (condition) {
    case StatCondition::ReceiptDate:
        return chkReceiptDate;
    case StatCondition::ReceiptNO:
        return chkReceiptNO;
    case StatCondition::PayType:
        return chkPayType;
    case StatCondition::Accountant:
        return chkAccountant;
    case StatCondition::Recheck:
        return chkRecheck;
    case StatCondition::Cashier:
        return chkCashier;
    }
    return nullptr;
}

// Each condition's editors are enabled exactly while its box is ticked; the date condition has two
// editors.
void TfrmStatBase::enableEditors(StatCondition condition) {
    const bool on = box(condition)->isChecked();
    switch (condition) {
    case StatCondition::ReceiptDate:
        deBegein->setEnabled(on);
        deEnd->setEnabled(on);
        break;
    case StatCondition::ReceiptNO:
        edtReceiptNO->setEnabled(on);
        break;
    case StatCondition::PayType:
        cbPayType->setEnabled(on);
        break;
    case StatCondition::Accountant:
        cbAccountant->setEnabled(on);
        break;
    case StatCondition::Recheck:
        cbRecheck->setEnabled(on);
        break;
    case StatCondition::Cashier:
        cbCashier->setEnabled(on);
        break;
    }
}

void TfrmStatBase::FormShow() {
    cbShowStyle->setCurrentIndex(ReadStatShowStyle()); // not a change: nothing written
    const QDate today = Clock::now().date();
    deBegein->setDate(StatDefaultBeginDate(today));
    deEnd->setDate(today);
    // setChecked emits no clicked signal, so the editors are enabled here by hand and the stored
    // ticks are not written back.
    for (StatCondition condition : kStatConditions) {
        box(condition)->setChecked(ReadStatConditionTicked(condition));
        enableEditors(condition);
    }
    // The name lists are loaded again on each show; each refresh button reloads just its own list.
    BindComboBoxNames(NameTables::PayType, cbPayType);
    BindComboBoxNames(NameTables::Accountant, cbAccountant);
    BindComboBoxNames(NameTables::ReCheck, cbRecheck);
    BindComboBoxNames(NameTables::Cashier, cbCashier);
}

void TfrmStatBase::keyPressEvent(QKeyEvent* event) {
    // Return and Enter reaching the screen run the statistics through btnStat->click(), so they
    // get the same wait cursor as a click; other keys go on to ScreenBase.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnStat->click();
        return;
    }
    ScreenBase::keyPressEvent(event);
}

// Every tick and every editor's value is collected, also for conditions that are not ticked.
StatConditionValues TfrmStatBase::conditionValues() const {
    StatConditionValues values;
    for (StatCondition condition : kStatConditions)
        values.setTicked(condition, box(condition)->isChecked());
    values.begin = deBegein->date();
    values.end = deEnd->date();
    values.receiptNO = edtReceiptNO->text();
    values.payType = cbPayType->currentText();
    values.accountant = cbAccountant->currentText();
    values.recheck = cbRecheck->currentText();
    values.cashier = cbCashier->currentText();
    return values;
}

// A click updates the editors and stores the new tick at once.
void TfrmStatBase::conditionClicked(StatCondition condition) {
    enableEditors(condition);
    WriteStatConditionTicked(condition, box(condition)->isChecked());
}

void TfrmStatBase::chkReceiptDateClick() {
    conditionClicked(StatCondition::ReceiptDate);
}
void TfrmStatBase::chkReceiptNOClick() {
    conditionClicked(StatCondition::ReceiptNO);
}
void TfrmStatBase::chkPayTypeClick() {
    conditionClicked(StatCondition::PayType);
}
void TfrmStatBase::chkAccountantClick() {
    conditionClicked(StatCondition::Accountant);
}
void TfrmStatBase::chkRecheckClick() {
    conditionClicked(StatCondition::Recheck);
}
void TfrmStatBase::chkCashierClick() {
    conditionClicked(StatCondition::Cashier);
}

void TfrmStatBase::imgRefreshPayTypeClick() {
    BindComboBoxNames(NameTables::PayType, cbPayType);
}
void TfrmStatBase::imgRefreshAccountantClick() {
    BindComboBoxNames(NameTables::Accountant, cbAccountant);
}
void TfrmStatBase::imgRefreshRecheckClick() {
    BindComboBoxNames(NameTables::ReCheck, cbRecheck);
}
void TfrmStatBase::imgRefreshCashierClick() {
    BindComboBoxNames(NameTables::Cashier, cbCashier);
}

// Stores the chosen position; only position 0 keeps the three export buttons enabled.
void TfrmStatBase::cbShowStyleChange() {
    const int position = cbShowStyle->currentIndex();
    WriteStatShowStyle(position);
    const bool table = position == 0;
    btnExportExcel->setEnabled(table);
    btnExportDoc->setEnabled(table);
    btnExportHtml->setEnabled(table);
}

// For a table style this fills grid and returns true when the query ran. For a chart style it
// builds points from labelField and valueField, shows them in dbcht1 in place of the grid and
// returns false; a failed query also gives false. So true means grid holds a new result.
bool TfrmStatBase::runIntoGrid(const StatStatement& statement, StatTableModel& grid,
                               const QString& labelField, const QString& valueField) {
    // The shown result goes before the next is read, so a second run holds one result at its
    // peak, not two. A chart run leaves the grid alone: the exports still write its table.
    dbcht1->clear();
    // The style is taken from the picker's current text at run time, not from the stored setting.
    if (IsTableStyle(cbShowStyle->currentText())) {
        grid.clear();
        if (RunStatStatement(statement, grid)) {
            explainEmptyResult(grid.rowCount() == 0);
            return true;
        }
        // On failure the label is hidden and the result title goes back to 统计结果 with no voided
        // notes or tooltip.
        explainEmptyResult(false);
        showResultTitle(QStringLiteral("统计结果"), VoidedReceipts{}, VoidedReceipts{});
        return false;
    }
    QVector<StatChartPoint> points;
    {
        // The query result lives only in this block, so its rows are released once the points have
        // been taken from it.
        AdoQuery result;
        if (!RunStatStatement(statement, result)) {
            explainEmptyResult(false);
            return false;
        }
        points = StatChartPoints(result, labelField, valueField);
    }
    explainEmptyResult(points.isEmpty());
    // When ChartKindForStyle gives no kind, the chart keeps the kind it had.
    dbcht1->showResult(caption_, ChartKindForStyle(cbShowStyle->currentText()), points);
    shownGrid_->hide();
    dbcht1->show();
    return false;
}

// Reverses a chart run: the grid comes back and the chart is hidden.
void TfrmStatBase::showGrid() {
    shownGrid_->show();
    dbcht1->hide();
}

// Counts are read only for an empty result; the label is shown with an explanation only then, and
// is hidden and emptied otherwise.
void TfrmStatBase::explainEmptyResult(bool empty) {
    std::optional<EmptyResultCounts> counts;
    if (empty)
        counts = ReadEmptyResultCounts(conditionValues());
    lblNoResult->setVisible(counts.has_value());
    lblNoResult->setText(counts ? EmptyResultExplanation(conditionValues(), *counts, searchedRows_)
                                : QString());
}

// Appends the refund note to totals and reads the voided receipts and voided refunds for the
// current conditions, so every call queries them again.
void TfrmStatBase::showResultTitle(const QString& totals) {
    const StatConditionValues values = conditionValues();
    showResultTitle(totals + RefundTotalsNote(ReadRefundTotals(values)), ReadVoidedReceipts(values),
                    ReadVoidedRefunds(values));
}

// The title is the totals followed by both voided notes; the tooltip gives one list per line, and
// empty lists are dropped so no blank line is left.
void TfrmStatBase::showResultTitle(const QString& totals, const VoidedReceipts& voided,
                                   const VoidedReceipts& voidedRefunds) {
    gbResult->setTitle(totals + VoidedReceiptsNote(voided) + VoidedRefundsNote(voidedRefunds));
    QStringList tip{VoidedReceiptsList(voided), VoidedReceiptsList(voidedRefunds)};
    tip.removeAll(QString());
    gbResult->setToolTip(tip.join(u'\n'));
}

void TfrmStatBase::btnExportExcelClick() {
    exportTo(StatExportFormat::Excel);
}
void TfrmStatBase::btnExportDocClick() {
    exportTo(StatExportFormat::Word);
}
void TfrmStatBase::btnExportHtmlClick() {
    exportTo(StatExportFormat::Html);
}

void TfrmStatBase::exportTo(StatExportFormat format) {
    // The caption serves as both the base of the proposed file name and the export's title.
    ExportGridAskingFile(*exportGrid()->model(), format, caption_, caption_);
}
