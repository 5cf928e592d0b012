/*
 * Builds the audit-log dialog: filter widgets above a read-only table fed by AuditLogModel, with
 * export and chain-check buttons. A query turns the widgets into an AuditLog::Filter through
 * filterOf and hands it to the model. Exports read back the model's filter through
 * model->filter(), so they use what was last queried. The check drives AuditChain::Check one step
 * at a time under a progress window. ShowAuditLog opens the dialog modally, and only after the
 * permission check passes.
 */
#include "app/ui/TfrmAuditLog.h"

#include "app/AuditLogModel.h"
#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/GridColumns.h"
#include "audit/AuditChain.h"
#include "audit/AuditLog.h"
#include "stats/StatExport.h"
#include "stats/StatResults.h"
#include "stats/StatTableModel.h"
#include "stats/ui/StatExportUi.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The object name lets the widget be found by name, as every widget of this dialog is.
QPushButton* makeButton(const char* name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A detail of several lines is painted as its first line and "…" on a one-line row; the cell's
// text (and its tooltip) stays the whole detail.
class FirstLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only the first line break counts: "a\nb\nc" is painted as "a…", while the model's text
        // and tooltip keep all three lines.
        const qsizetype end = option->text.indexOf(u'\n');
        if (end >= 0)
            option->text = option->text.left(end) + QStringLiteral("…");
    }
};

// The combo box's choice; the first item ("all") is no filter.
QString chosen(const QComboBox* box) {
    // Index 0 is the "all" item and gives an empty string, which the filter treats as no
    // restriction; any later item gives its own text.
    return box->currentIndex() > 0 ? box->currentText() : QString();
}
} // namespace

TfrmAuditLog::TfrmAuditLog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmAuditLog"));
    setWindowTitle(QStringLiteral("操作日志"));
    resize(1000, 600);
    // The default range runs from 30 days before today through today, as read from Clock.
    const QDate today = Clock::now().date();
    deFrom = new QDateEdit(today.addDays(-30), this);
    deTo = new QDateEdit(today, this);
    for (QDateEdit* edit : {deFrom, deTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    deFrom->setObjectName(QStringLiteral("deFrom"));
    deTo->setObjectName(QStringLiteral("deTo"));
    cbUser = new QComboBox(this);
    cbUser->setObjectName(QStringLiteral("cbUser"));
    cbUser->addItem(QStringLiteral("全部用户"));
    // The user and action lists are filled once, when the dialog is built, so entries logged while
    // it stays open do not appear until it is opened again.
    cbUser->addItems(AuditLog::LoggedUserNames());
    cbAction = new QComboBox(this);
    cbAction->setObjectName(QStringLiteral("cbAction"));
    cbAction->addItem(QStringLiteral("全部操作"));
    cbAction->addItems(AuditLog::Actions());
    edtReceiptNO = new QLineEdit(this);
    edtReceiptNO->setObjectName(QStringLiteral("edtReceiptNO"));
    edtReceiptNO->setPlaceholderText(QStringLiteral("收据编号"));
    btnQuery = makeButton("btnQuery", QStringLiteral("查询"), this);
    btnExportExcel = makeButton("btnExportExcel", QStringLiteral("导出Excel"), this);
    btnExportDoc = makeButton("btnExportDoc", QStringLiteral("导出Word"), this);
    btnExportHtml = makeButton("btnExportHtml", QStringLiteral("导出Html"), this);
    btnCheck = makeButton("btnCheck", QStringLiteral("校验日志"), this);
    btnCheck->setToolTip(QStringLiteral("按序号逐行核对每一行的校验值，找出被改动或缺失的行"));

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("日期"), this));
    filter->addWidget(deFrom);
    filter->addWidget(new QLabel(QStringLiteral("至"), this));
    filter->addWidget(deTo);
    filter->addWidget(new QLabel(QStringLiteral("用户"), this));
    filter->addWidget(cbUser);
    filter->addWidget(new QLabel(QStringLiteral("操作"), this));
    filter->addWidget(cbAction);
    filter->addWidget(new QLabel(QStringLiteral("收据编号"), this));
    filter->addWidget(edtReceiptNO);
    filter->addWidget(btnQuery);
    filter->addStretch();
    filter->addWidget(btnExportExcel);
    filter->addWidget(btnExportDoc);
    filter->addWidget(btnExportHtml);
    filter->addWidget(btnCheck);

    model = new AuditLogModel(this);
    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grdLog"));
    grid->setModel(model);
    // The grid never edits, so rows can only be read, selected and exported here.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    // One line per row, never measured row by row: a long detail ends in "…" (tooltip: all).
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The fixed height is the font's line height plus 8 pixels, which makes every row one line
    // whatever its detail holds.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    // The delegate is set for the detail column only; other columns keep the default painting, cut
    // off with "…" at the right.
    grid->setItemDelegateForColumn(AuditLogModel::ColDetail, new FirstLineDelegate(grid));
    grid->horizontalHeader()->setStretchLastSection(true);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(grid, 1);
    layout->addWidget(lblCount);

    connect(btnQuery, &QPushButton::clicked, this, &TfrmAuditLog::btnQueryClick);
    connect(btnExportExcel, &QPushButton::clicked, this,
            [this] { exportTo(StatExportFormat::Excel); });
    connect(btnExportDoc, &QPushButton::clicked, this,
            [this] { exportTo(StatExportFormat::Word); });
    connect(btnExportHtml, &QPushButton::clicked, this,
            [this] { exportTo(StatExportFormat::Html); });
    connect(btnCheck, &QPushButton::clicked, this, &TfrmAuditLog::btnCheckClick);
    // This runs last because it needs the model, the grid and the label, so the dialog opens
    // already listing the default range.
    btnQueryClick();
}

namespace {
// Reads the widgets as they stand now; the receipt number is passed exactly as typed, even when
// empty.
AuditLog::Filter filterOf(const TfrmAuditLog& screen) {
    return {screen.deFrom->date(), screen.deTo->date(), chosen(screen.cbUser),
            chosen(screen.cbAction), screen.edtReceiptNO->text()};
}
} // namespace

void TfrmAuditLog::btnQueryClick() {
    // When setFilter returns false, the count label is cleared rather than showing a stale total.
    const bool listed = model->setFilter(filterOf(*this));
    grid->scrollToTop();
    // Column widths are measured after scrolling to the top, so they fit the rows of the first
    // page.
    FitColumnsToContents(grid); // on the first page
    lblCount->setText(listed ? QStringLiteral("共 %1 条").arg(model->totalRows()) : QString());
}

bool TfrmAuditLog::exportTo(StatExportFormat format) {
    StatTableModel rows(AuditLogTableColumns());
    // The wait cursor covers only the read of all rows and is restored before the file dialog, so
    // the user is not shown a busy cursor while choosing a file.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The filter is the one the model holds from the last query, so filter edits not yet queried
    // do not change what is exported.
    const bool read = ReadAuditLogTable(model->filter(), rows);
    QApplication::restoreOverrideCursor();
    return read && ExportGridAskingFile(rows, format, windowTitle(), windowTitle());
}

QString TfrmAuditLog::btnCheckClick() {
    AuditChain::Check check;
    // The highest id is read once before the walk and sets the scale for the progress bar.
    const qint64 highest = AuditChain::Check::HighestId();
    QProgressDialog progress(QStringLiteral("正在校验操作日志……"), QStringLiteral("取消"), 0,
                             kProgressSteps, this);
    progress.setObjectName(QStringLiteral("dlgCheckProgress"));
    progress.setWindowTitle(QStringLiteral("校验日志"));
    progress.setWindowModality(Qt::WindowModal);
    // The window appears only if the check lasts longer than half a second; window modality blocks
    // this dialog but lets the walk run in this loop.
    progress.setMinimumDuration(500);
    while (!check.done() && !progress.wasCanceled()) {
        check.step();
        // This guards the division when the highest id is zero or less, and the bar then stays at
        // 0. The min keeps the bar at or below its maximum. For example, with highest 5000 and
        // last checked 1250, the value is 1000*1250/5000 = 250.
        if (highest > 0)
            progress.setValue(int(kProgressSteps * std::min(check.lastCheckedId(), highest) /
                                  highest));
    }
    // The progress window is closed before any message box opens over the dialog.
    progress.reset();
    if (!check.done())
        return QString(); // cancelled
    const QString text = check.resultText();
    // Only a whole chain gets the done box; every other outcome is shown as an error, with the
    // same text that is returned.
    if (check.outcome() == AuditChain::Check::Outcome::Whole)
        ShowDoneBox(text);
    else
        ShowErrorBox(text);
    return text;
}

void ShowAuditLog(QWidget* parent) {
    // If the check fails, no dialog is built at all.
    if (!Permissions::Check(Permissions::Right::ViewAuditLog))
        return;
    // The dialog lives on the stack, so it is destroyed as soon as exec returns.
    TfrmAuditLog window(parent);
    window.exec();
}
