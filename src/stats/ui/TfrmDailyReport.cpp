/*
 * Builds the daily takings screen: date and cashier pickers, a summary line, four group-total
 * grids, grids of refunds, voided receipts and voided refunds, and one detail grid of every
 * receipt and refund in the range. FormShow sets both dates to today, fills the cashier choices
 * and runs the report at once. btnStatClick turns the pickers into a query, stores the resulting
 * DailyReport in report_, and showReport refills every model from it. The exports write only the
 * detail grid, titled with the summary line, while preview, print and the designer all read
 * report_, so they follow the last run rather than the current pickers.
 */
#include "stats/ui/TfrmDailyReport.h"

#include "app/ui/GridColumns.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/Money.h"
#include "report/ReportXml.h"
#include "report/ui/ReportDesigner.h"
#include "report/ui/ReportPreviewDialog.h"
#include "stats/StatResults.h"
#include "stats/ui/StatExportUi.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The first entry of the cashier box; btnStatClick passes an empty cashier to BuildDailyReport
// when this entry is chosen.
const QString kAllCashiers = QStringLiteral("（全部出纳）");

// Every cell is read-only; amounts are right-aligned so figures of different lengths line up at
// their right edge.
QStandardItem* cell(const QString& text, bool amount = false) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    if (amount)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// A read-only grid that selects whole rows, has no row numbers and stretches its last column; the
// view has no parent until boxAround puts it into a layout.
QTableView* gridOver(QStandardItemModel* model, const QString& name) {
    auto* grid = new QTableView;
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Wraps one widget in a titled group box with small margins, so each grid gets its heading.
QGroupBox* boxAround(const QString& title, QWidget* content) {
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    return box;
}

// Replaces every row of a group model with one row per group, in the order given: name, count,
// collected, refunded and net, the net taken from netCents().
void fillGroups(QStandardItemModel* model, const QVector<DailyGroupTotal>& groups) {
    model->removeRows(0, model->rowCount());
    for (const DailyGroupTotal& group : groups)
        model->appendRow({cell(group.name), cell(QString::number(group.count), true),
                          cell(FigureText(group.cents), true),
                          cell(FigureText(group.refundCents), true),
                          cell(FigureText(group.netCents()), true)});
}

// The model starts with no rows and one column per heading; parent owns it, so it is deleted with
// the screen.
QStandardItemModel* modelWithHeadings(QObject* parent, const QStringList& headings) {
    auto* model = new QStandardItemModel(0, int(headings.size()), parent);
    model->setHorizontalHeaderLabels(headings);
    return model;
}

QStandardItemModel* groupModel(QObject* parent, const QString& nameHeading) {
    return modelWithHeadings(parent, {nameHeading, QStringLiteral("张数"), QStringLiteral("收款"),
                                      QStringLiteral("退费"), QStringLiteral("净额")});
}

// A row of the list of the range's documents.
QList<QStandardItem*> receiptRow(const DailyReceipt& x) {
    // Eleven cells in the order of the receipts_ headings; the original-receipt column stays empty
    // for a receipt, and the status and reason columns are filled only when it is voided.
    QList<QStandardItem*> row{cell(x.receiptNO),
                              cell(x.receiptDate),
                              cell(kReceiptKind),
                              cell(QString()),
                              cell(x.cardNo),
                              cell(x.payType),
                              cell(x.accountant),
                              cell(x.cashier),
                              cell(FigureText(x.cents), true),
                              cell(x.voided ? QStringLiteral("已作废") : QString()),
                              cell(x.voided ? x.voidReason : QString())};
    if (x.voided) // counted in no total: drawn grey
        for (QStandardItem* item : row)
            item->setForeground(Qt::gray);
    return row;
}

// A refund in the same list: its amount paid back as a negative, drawn red (grey when voided).
QList<QStandardItem*> refundRow(const DailyRefund& x) {
    // The same eleven columns; the amount is negated, so a refund whose cents is 5000 shows
    // FigureText(-5000) among the positive receipts. The reason column holds the void reason when
    // voided and the refund reason otherwise.
    QList<QStandardItem*> row{cell(x.refundNO),
                              cell(x.refundDate),
                              cell(kRefundKind),
                              cell(x.receiptNO),
                              cell(x.cardNo),
                              cell(x.payType),
                              cell(x.accountant),
                              cell(x.cashier),
                              cell(FigureText(-x.cents), true),
                              cell(x.voided ? QStringLiteral("已作废") : QString()),
                              cell(x.voided ? x.voidReason : x.reason)};
    // Every cell takes the colour, not just the amount, so a voided refund is grey like a voided
    // receipt.
    for (QStandardItem* item : row)
        item->setForeground(x.voided ? Qt::gray : Qt::red);
    return row;
}

} // namespace

// Creates the widgets, models and layout and wires the buttons; no query runs here, the first run
// happens in FormShow.
TfrmDailyReport::TfrmDailyReport(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmDailyReport"));
    setWindowTitle(QStringLiteral("收款日报"));
    deBegin_ = new QDateEdit(this);
    deBegin_->setObjectName(QStringLiteral("deBegin"));
    deEnd_ = new QDateEdit(this);
    deEnd_->setObjectName(QStringLiteral("deEnd"));
    // Both date boxes get a calendar popup and the same year-month-day display.
    for (QDateEdit* edit : {deBegin_, deEnd_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    cbCashier_ = new QComboBox(this);
    cbCashier_->setObjectName(QStringLiteral("cbCashier"));
    cbCashier_->setMinimumContentsLength(10);
    btnStat_ = new QPushButton(QStringLiteral("统计"), this);
    btnStat_->setObjectName(QStringLiteral("btnStat"));
    auto* btnExcel = new QPushButton(QStringLiteral("导出Excel"), this);
    btnExcel->setObjectName(QStringLiteral("btnExportExcel"));
    auto* btnDoc = new QPushButton(QStringLiteral("导出Word"), this);
    btnDoc->setObjectName(QStringLiteral("btnExportDoc"));
    auto* btnHtml = new QPushButton(QStringLiteral("导出网页"), this);
    btnHtml->setObjectName(QStringLiteral("btnExportHtml"));
    auto* btnPreview = new QPushButton(QStringLiteral("打印预览"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    auto* btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    auto* btnDesign = new QPushButton(QStringLiteral("设计报表"), this);
    btnDesign->setObjectName(QStringLiteral("btnDesign"));

    // The condition row: dates, cashier and 统计 on the left; preview, print, design and the three
    // exports are pushed to the right by the stretch.
    auto* conditions = new QHBoxLayout;
    conditions->addWidget(new QLabel(QStringLiteral("收据日期:"), this));
    conditions->addWidget(deBegin_);
    conditions->addWidget(new QLabel(QStringLiteral("至"), this));
    conditions->addWidget(deEnd_);
    conditions->addSpacing(12);
    conditions->addWidget(new QLabel(QStringLiteral("出纳:"), this));
    conditions->addWidget(cbCashier_);
    conditions->addWidget(btnStat_);
    conditions->addStretch();
    conditions->addWidget(btnPreview);
    conditions->addWidget(btnPrint);
    conditions->addWidget(btnDesign);
    conditions->addSpacing(12);
    conditions->addWidget(btnExcel);
    conditions->addWidget(btnDoc);
    conditions->addWidget(btnHtml);

    lblSummary_ = new QLabel(this);
    lblSummary_->setObjectName(QStringLiteral("lblSummary"));
    lblSummary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The four group models share the five columns that fillGroups writes.
    payTypes_ = groupModel(this, QStringLiteral("付款方式"));
    cashiers_ = groupModel(this, QStringLiteral("出纳"));
    accountants_ = groupModel(this, QStringLiteral("会计"));
    storingUsers_ = groupModel(this, QStringLiteral("录入人"));
    // Four columns, matching the cells showReport appends for each voided receipt.
    voided_ = modelWithHeadings(this, {QStringLiteral("收据编号"), QStringLiteral("收据日期"),
                                       QStringLiteral("金额"), QStringLiteral("作废原因")});
    // Nine columns, matching the cells showReport appends for each valid refund.
    refunds_ = modelWithHeadings(
        this, {QStringLiteral("退费编号"), QStringLiteral("退费日期"), QStringLiteral("原收据编号"),
               QStringLiteral("学生编号"), QStringLiteral("学生姓名"), QStringLiteral("付款方式"),
               QStringLiteral("录入人"), QStringLiteral("金额"), QStringLiteral("退费原因")});
    // Five columns, matching the cells showReport appends for each voided refund.
    voidedRefunds_ = modelWithHeadings(
        this, {QStringLiteral("退费编号"), QStringLiteral("退费日期"), QStringLiteral("原收据编号"),
               QStringLiteral("金额"), QStringLiteral("作废原因")});
    // Eleven columns, filled by receiptRow and refundRow.
    receipts_ = modelWithHeadings(
        this, {QStringLiteral("编号"), QStringLiteral("日期"), QStringLiteral("类型"),
               QStringLiteral("原收据编号"), QStringLiteral("学生编号"), QStringLiteral("付款方式"),
               QStringLiteral("会计"), QStringLiteral("出纳"), QStringLiteral("金额"),
               QStringLiteral("状态"), QStringLiteral("原因")});

    // Totals area: the four group grids along row 0; in row 1 the refunds grid spans two columns,
    // beside the voided receipts and voided refunds.
    auto* totals = new QGridLayout;
    totals->addWidget(boxAround(QStringLiteral("按付款方式"), gridOver(payTypes_, "sgPayType")), 0,
                      0);
    totals->addWidget(boxAround(QStringLiteral("按出纳"), gridOver(cashiers_, "sgCashier")), 0, 1);
    totals->addWidget(boxAround(QStringLiteral("按会计"), gridOver(accountants_, "sgAccountant")),
                      0, 2);
    totals->addWidget(boxAround(QStringLiteral("按录入人"), gridOver(storingUsers_, "sgStoredBy")),
                      0, 3);
    totals->addWidget(boxAround(QStringLiteral("退费"), gridOver(refunds_, "sgRefunds")), 1, 0, 1,
                      2);
    totals->addWidget(
        boxAround(QStringLiteral("作废收据（不计入合计）"), gridOver(voided_, "sgVoided")), 1, 2);
    totals->addWidget(boxAround(QStringLiteral("作废退费（不计入合计）"),
                                gridOver(voidedRefunds_, "sgVoidedRefunds")),
                      1, 3);
    auto* totalsWidget = new QWidget(this);
    totalsWidget->setLayout(totals);
    // Only the detail grid is kept as a member; showReport reaches the other grids through
    // findChildren.
    sgReceipts_ = gridOver(receipts_, QStringLiteral("sgReceipts"));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(totalsWidget);
    splitter->addWidget(boxAround(QStringLiteral("收据与退费明细"), sgReceipts_));
    // Extra height goes to the detail grid, not the totals.
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(conditions);
    layout->addWidget(lblSummary_);
    layout->addWidget(splitter, 1);

    connect(btnStat_, &QPushButton::clicked, this, &TfrmDailyReport::btnStatClick);
    // Changing either date refreshes the cashier choices for the new range. The refresh is skipped
    // while hasBeenShown() is false; FormShow fills the choices itself after setting both dates.
    for (QDateEdit* edit : {deBegin_, deEnd_})
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            if (hasBeenShown())
                fillCashierChoices();
        });
    connect(btnExcel, &QPushButton::clicked, this, &TfrmDailyReport::btnExportExcelClick);
    connect(btnDoc, &QPushButton::clicked, this, &TfrmDailyReport::btnExportDocClick);
    connect(btnHtml, &QPushButton::clicked, this, &TfrmDailyReport::btnExportHtmlClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmDailyReport::btnPreviewClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmDailyReport::btnPrintClick);
    connect(btnDesign, &QPushButton::clicked, this, &TfrmDailyReport::btnDesignClick);
}

// Resets both dates to today, offers that day's cashiers with the all-cashiers entry selected, and
// runs the report at once.
void TfrmDailyReport::FormShow() {
    const QDate today = Clock::now().date();
    deBegin_->setDate(today);
    deEnd_->setDate(today);
    fillCashierChoices();
    cbCashier_->setCurrentIndex(0);
    btnStatClick();
}

void TfrmDailyReport::fillCashierChoices() {
    // Read before clear() so the same cashier can be chosen again afterwards.
    const QString chosen = cbCashier_->currentText();
    // Keeps clear, addItem and setCurrentIndex from emitting the box's change signals while it is
    // rebuilt.
    const QSignalBlocker quiet(cbCashier_);
    cbCashier_->clear();
    cbCashier_->addItem(kAllCashiers);
    cbCashier_->addItems(DailyCashierChoices(deBegin_->date(), deEnd_->date()));
    // findText gives -1 when the old cashier is not among the new choices; max turns that into 0,
    // the all-cashiers entry.
    cbCashier_->setCurrentIndex(std::max(0, cbCashier_->findText(chosen)));
}

void TfrmDailyReport::btnStatClick() {
    // A reversed range is refused before any query; report_ and the grids keep the previous run.
    if (deBegin_->date() > deEnd_->date()) {
        ShowErrorBox(QStringLiteral("开始日期不能晚于结束日期。"));
        return;
    }
    // The all-cashiers entry becomes an empty cashier in the query.
    const QString cashier =
        cbCashier_->currentText() == kAllCashiers ? QString() : cbCashier_->currentText();
    // report_ is replaced as a whole, so preview, print and the designer use this run from now on.
    report_ = BuildDailyReport({deBegin_->date(), deEnd_->date(), cashier});
    showReport();
}

QString DailyReportSummary(const DailyReport& r) {
    // Each chained arg() fills the lowest remaining placeholder, %1 to %3 in turn; the last call
    // fills %4 to %6 together, the net in figures and in MoneyToCapitalCents form.
    QString summary = QStringLiteral("收据 %1 张，收款 %2 元；退费 %3 笔 %4 元；净额 %5 元（%6）")
                          .arg(r.count)
                          .arg(FigureText(r.totalCents))
                          .arg(r.refundCount)
                          .arg(FigureText(r.refundCents), FigureText(r.netCents()),
                               MoneyToCapitalCents(r.netCents()));
    // The range of receipt numbers is left out when the report has no first number.
    if (!r.firstNO.isEmpty())
        summary += QStringLiteral("；收据编号 %1 至 %2").arg(r.firstNO, r.lastNO);
    // The count of voided receipts is always shown, 0 included; the count of voided refunds only
    // when there is at least one.
    summary += QStringLiteral("；作废 %1 张").arg(r.voided.size());
    if (!r.voidedRefunds.isEmpty())
        summary += QStringLiteral("；作废退费 %1 笔").arg(r.voidedRefunds.size());
    return summary;
}

// Refills every model from report_; each model is emptied first, so a smaller result leaves no
// rows of the previous run.
void TfrmDailyReport::showReport() {
    const DailyReport& r = report_;
    lblSummary_->setText(DailyReportSummary(r));
    fillGroups(payTypes_, r.byPayType);
    fillGroups(cashiers_, r.byCashier);
    fillGroups(accountants_, r.byAccountant);
    fillGroups(storingUsers_, r.byStoredBy);
    voided_->removeRows(0, voided_->rowCount());
    for (const DailyReceipt& v : r.voided)
        voided_->appendRow({cell(v.receiptNO), cell(v.receiptDate), cell(FigureText(v.cents), true),
                            cell(v.voidReason)});
    refunds_->removeRows(0, refunds_->rowCount());
    for (const DailyRefund& x : r.refunds)
        refunds_->appendRow({cell(x.refundNO), cell(x.refundDate), cell(x.receiptNO),
                             cell(x.cardNo), cell(x.studentName), cell(x.payType), cell(x.userName),
                             cell(FigureText(x.cents), true), cell(x.reason)});
    voidedRefunds_->removeRows(0, voidedRefunds_->rowCount());
    for (const DailyRefund& v : r.voidedRefunds)
        voidedRefunds_->appendRow({cell(v.refundNO), cell(v.refundDate), cell(v.receiptNO),
                                   cell(FigureText(v.cents), true), cell(v.voidReason)});
    receipts_->removeRows(0, receipts_->rowCount());
    for (const DailyReceipt& x : r.receipts)
        receipts_->appendRow(receiptRow(x));
    // After the receipts in report order, the detail grid lists all refunds, valid and voided
    // together, sorted by refundNO, so a voided refund sits among the others rather than after
    // them.
    QVector<DailyRefund> allRefunds = r.refunds + r.voidedRefunds;
    std::sort(allRefunds.begin(), allRefunds.end(),
              [](const DailyRefund& a, const DailyRefund& b) { return a.refundNO < b.refundNO; });
    for (const DailyRefund& x : allRefunds)
        receipts_->appendRow(refundRow(x));
    // Column widths follow the new contents in every grid of the screen, the detail grid included.
    for (QTableView* grid : findChildren<QTableView*>())
        FitColumnsToContents(grid);
}

void TfrmDailyReport::btnExportExcelClick() {
    exportTo(StatExportFormat::Excel);
}
void TfrmDailyReport::btnExportDocClick() {
    exportTo(StatExportFormat::Word);
}
void TfrmDailyReport::btnExportHtmlClick() {
    exportTo(StatExportFormat::Html);
}

// Only the detail grid is exported; its title is the caption followed by the summary line as it is
// currently shown.
void TfrmDailyReport::exportTo(StatExportFormat format) {
    const QString caption = QStringLiteral("收款日报");
    ExportGridAskingFile(*receipts_, format, caption,
                         caption + QStringLiteral(" ") + lblSummary_->text());
}

// The caption followed by the query's begin date as yyyyMMdd; the end date is not part of the
// name.
QString TfrmDailyReport::documentName() const {
    return QStringLiteral("收款日报%1")
        .arg(report_.query.begin.toString(QStringLiteral("yyyyMMdd")));
}

// Shared by preview and print: refuses when report_.ok is false, otherwise lets
// PrepareDailyReportDocument fill document and shows its error when that fails.
bool TfrmDailyReport::prepareDocument(report::ReportDocument& document) {
    if (!report_.ok) { // nothing shown yet, or the database could not be read
        ShowErrorBox(QStringLiteral("请先统计收款日报。"));
        return false;
    }
    QString error;
    if (!PrepareDailyReportDocument(report_, document, &error)) {
        ShowErrorBox(error);
        return false;
    }
    return true;
}

// The preview opens only when the document could be prepared, parented to the screen's top-level
// window.
void TfrmDailyReport::btnPreviewClick() {
    report::ReportDocument document;
    if (prepareDocument(document))
        report::ShowReportPreview(document, documentName(), window());
}

void TfrmDailyReport::btnPrintClick() {
    report::ReportDocument document;
    if (!prepareDocument(document))
        return;
    QString error;
    // A print failure shows the reason on a second line of the message.
    if (!report::PrintReportDocument(document, documentName(), &error))
        ShowErrorBox(QStringLiteral("收款日报没有打印。\n%1").arg(error));
}

void TfrmDailyReport::btnDesignClick() {
    // The designer opens only when the template at DailyReportTemplatePath loads; otherwise the
    // load error is shown.
    const QString file = DailyReportTemplatePath();
    report::ReportTemplate layout;
    QString error;
    if (!report::LoadTemplateFile(file, layout, &error)) {
        ShowErrorBox(error);
        return;
    }
    // The shown report (or an empty one) is what the designer's fields and preview offer.
    const report::ReportData data = DailyReportData(report_);
    // The designer is a local object, so it is gone when this method returns; the Window flag
    // gives it its own window while it stays a child of the screen.
    report::ReportDesigner designer(this);
    designer.setWindowFlag(Qt::Window);
    designer.setTemplate(layout, file);
    designer.setFieldCatalog(report::FieldCatalogOf(data));
    designer.setPreviewData(data);
    report::RunDesigner(designer);
}

// Registers TfrmDailyReport under ScreenKind::DailyReport.
REGISTER_SCREEN(ScreenKind::DailyReport, TfrmDailyReport)
