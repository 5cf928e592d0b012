/*
 * Builds the window that shows one student's account. OpenStudentAccount either reuses an open
 * window for the same trimmed student number or creates one. The constructor lays out a summary
 * line, four buttons and two read-only grids, then calls Reload. Reload reads a StudentAccount
 * through ReadStudentAccount into account_, and ShowAccount refills the title, summary and both
 * grids from that one struct. The export actions, preview and print all work from account_ and the
 * two QStandardItemModels as last filled, not from a fresh read.
 */
#include "masterdata/ui/TfrmStudentAccount.h"

#include "app/ui/GridColumns.h"
#include "receipts/Money.h"
#include "report/ui/ReportPreviewDialog.h"
#include "stats/ui/StatExportUi.h"
#include "storage/Dialogs.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Column order of entries_. It must match the ten header labels set in the constructor, and
// FillEntries picks the cell to draw red by ColPaid or ColRefunded; EntryColumnCount is therefore
// 10.
enum EntryColumn {
    ColTime,
    ColKind,
    ColDocument,
    ColReceipt,
    ColPayType,
    ColPaid,
    ColRefunded,
    ColBalance,
    ColStatus,
    ColNote,
    EntryColumnCount
};

// The item is read-only, and amount cells are right-aligned so the figures line up; the model owns
// the item once the row is appended.
QStandardItem* cell(const QString& text, bool amount = false) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    if (amount)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// Gives an empty text, not a zero, when the column does not apply to the entry, e.g. the 退款 cell
// of a receipt.
QString amountText(qint64 cents, bool shown) {
    return shown ? FigureText(cents) : QString();
}

// Rows are selected whole and cannot be edited, there are no row numbers, and the last column
// stretches; the constructor turns that stretch off again for the item grid.
QTableView* gridOver(QStandardItemModel* model, const char* name, QWidget* parent) {
    auto* grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

QGroupBox* boxAround(const QString& title, QWidget* inner, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(inner);
    return box;
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// A caption that can stand in a file name: the characters file systems refuse become "_".
QString fileNameSafe(const QString& text) {
    // Static, so the expression is built once. It matches backslash, slash, colon, star, question
    // mark, double quote, angle brackets, bar and control characters 0 to 31; e.g. "对账单-A/1"
    // becomes "对账单-A_1". QString(text) makes a copy because replace works in place.
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f])"));
    return QString(text).replace(refused, QStringLiteral("_"));
}

} // namespace

void OpenStudentAccount(const QString& cardNo, QWidget* parent) {
    // Trimming makes " A01 " and "A01" find the same window, and an empty number never reaches the
    // database.
    const QString number = cardNo.trimmed();
    if (number.isEmpty()) {
        ShowHintBox(QStringLiteral("请先选择学生。"));
        return;
    }
    if (parent) {
        // Only windows that are children of parent are searched, and case is ignored, so "a01"
        // finds the window opened for "A01"; that window is read again before it is raised.
        for (auto* open : parent->findChildren<TfrmStudentAccount*>())
            if (open->cardNo().compare(number, Qt::CaseInsensitive) == 0) {
                open->Reload();
                open->raise();
                open->activateWindow();
                return;
            }
    }
    // The constructor already reads the account, so the checks below can test the result before
    // anything is shown.
    auto* window = new TfrmStudentAccount(number, parent);
    if (!window->account().ok) { // the database layer has reported it
        delete window;
        return;
    }
    // A number is refused only when there is no student and also no document; documents under a
    // number with no student still open the window.
    if (!window->account().studentFound && window->account().entries.isEmpty()) {
        delete window;
        ShowHintBox(QStringLiteral("没有学生编号为 %1 的学生。").arg(number));
        return;
    }
    // Shown only after both checks, so a refused number never flashes a window.
    window->show();
}

// Qt::Window makes it top-level even with a parent, which is still what lets OpenStudentAccount
// find it with findChildren; WA_DeleteOnClose frees it on close.
TfrmStudentAccount::TfrmStudentAccount(const QString& cardNo, QWidget* parent)
    : QWidget(parent, Qt::Window), cardNo_(cardNo) {
    setObjectName(QStringLiteral("TfrmStudentAccount"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 640);

    lblSummary_ = new QLabel(this);
    lblSummary_->setObjectName(QStringLiteral("lblSummary"));
    lblSummary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* btnRefresh = button("btnRefresh", QStringLiteral("刷新"), this);
    auto* btnPreview = button("btnPreview", QStringLiteral("预览对账单"), this);
    auto* btnPrint = button("btnPrint", QStringLiteral("打印对账单"), this);
    btnExport_ = button("btnExport", QStringLiteral("导出"), this);
    // The export button has no clicked handler; its menu carries all six exports.
    btnExport_->setMenu(BuildExportMenu());

    entries_ = new QStandardItemModel(0, EntryColumnCount, this);
    entries_->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("类型"),
                                         QStringLiteral("单号"), QStringLiteral("原收据号"),
                                         QStringLiteral("付款方式"), QStringLiteral("收款"),
                                         QStringLiteral("退款"), QStringLiteral("余额"),
                                         QStringLiteral("状态"), QStringLiteral("说明")});
    items_ = new QStandardItemModel(0, 4, this);
    items_->setHorizontalHeaderLabels({QStringLiteral("课程项目"), QStringLiteral("已缴"),
                                       QStringLiteral("已退"), QStringLiteral("净额")});
    sgEntries_ = gridOver(entries_, "sgEntries", this);
    sgItems_ = gridOver(items_, "sgItems", this);
    // The item grid stretches column 0 instead, which ShowAccount sets after each fill, so the
    // course item name takes the spare width.
    sgItems_->horizontalHeader()->setStretchLastSection(false);

    auto* bar = new QHBoxLayout;
    bar->addWidget(lblSummary_, 1);
    for (QPushButton* b : {btnRefresh, btnPreview, btnPrint, btnExport_})
        bar->addWidget(b);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(boxAround(QStringLiteral("收支明细"), sgEntries_, splitter));
    splitter->addWidget(boxAround(QStringLiteral("按课程项目"), sgItems_, splitter));
    // The entry grid gets three parts of the height for every one part given to the item grid.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmStudentAccount::btnRefreshClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmStudentAccount::btnPreviewClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmStudentAccount::btnPrintClick);
    // Reload runs last, when every widget it fills exists; OpenStudentAccount then reads the
    // outcome through account().
    Reload();
}

QMenu* TfrmStudentAccount::BuildExportMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmExport"));
    struct Choice {
        const char* name;
        QString text;
        bool items;
        StatExportFormat format;
    };
    const Choice choices[] = {
        {"miExportEntriesExcel", QStringLiteral("收支明细 - Excel"), false,
         StatExportFormat::Excel},
        {"miExportEntriesWord", QStringLiteral("收支明细 - Word"), false, StatExportFormat::Word},
        {"miExportEntriesHtml", QStringLiteral("收支明细 - Html"), false, StatExportFormat::Html},
        {"miExportItemsExcel", QStringLiteral("按课程项目 - Excel"), true, StatExportFormat::Excel},
        {"miExportItemsWord", QStringLiteral("按课程项目 - Word"), true, StatExportFormat::Word},
        {"miExportItemsHtml", QStringLiteral("按课程项目 - Html"), true, StatExportFormat::Html},
    };
    for (const Choice& choice : choices) {
        // The separator goes in once, before the first item choice, when the three entry actions
        // are the only actions; the entries must stay first in choices for that count to hold.
        if (choice.items && menu->actions().size() == 3)
            menu->addSeparator();
        QAction* action = menu->addAction(choice.text);
        action->setObjectName(QLatin1String(choice.name));
        // Copied so the lambda captures values, not the loop variable; it exports whatever the
        // grid holds when triggered.
        const bool items = choice.items;
        const StatExportFormat format = choice.format;
        connect(action, &QAction::triggered, this, [this, items, format] {
            if (items)
                ExportGrid(*items_, QStringLiteral("按课程项目"), format);
            else
                ExportGrid(*entries_, QStringLiteral("收支明细"), format);
        });
    }
    return menu;
}

bool TfrmStudentAccount::Reload() {
    // account_ is replaced even when the read fails; ShowAccount then shows the failure text in
    // the summary and fills the grids from what was returned.
    account_ = ReadStudentAccount(cardNo_);
    ShowAccount();
    return account_.ok;
}

void TfrmStudentAccount::btnRefreshClick() {
    Reload();
}

void TfrmStudentAccount::ShowAccount() {
    setWindowTitle(StudentAccountCaption(account_));
    lblSummary_->setText(account_.ok ? StudentAccountSummary(account_)
                                     : QStringLiteral("缴费记录读取失败。"));
    FillEntries();
    FillItems();
    FitColumnsToContents(sgEntries_);
    FitColumnsToContents(sgItems_);
    sgItems_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

void TfrmStudentAccount::FillEntries() {
    // Old rows go first, so a refresh never appends to the previous list.
    entries_->removeRows(0, entries_->rowCount());
    for (const AccountEntry& e : account_.entries) {
        // Receipts and receipt voids show their amount under 收款, every other kind under 退款; the
        // other column stays empty.
        const bool receiptSide =
            e.kind == AccountEntryKind::Receipt || e.kind == AccountEntryKind::ReceiptVoid;
        QList<QStandardItem*> row{cell(e.time),
                                  cell(AccountEntryKindText(e.kind)),
                                  cell(e.documentNO),
                                  cell(e.receiptNO),
                                  cell(e.payType),
                                  cell(amountText(e.paidCents, receiptSide), true),
                                  cell(amountText(e.refundedCents, !receiptSide), true),
                                  cell(FigureText(e.balanceCents), true),
                                  cell(e.voided ? QStringLiteral("已作废") : QString()),
                                  cell(AccountEntryNote(e))};
        // Grey takes precedence: a voided entry gets no red. Otherwise a refund-side entry, or a
        // void on the receipt side, gets its amount cell red.
        if (e.voided) // counted only up to its void: drawn grey
            for (QStandardItem* item : row)
                item->setForeground(Qt::gray);
        else if (!receiptSide || e.isVoid()) // money going back out: red
            row[receiptSide ? ColPaid : ColRefunded]->setForeground(Qt::red);
        entries_->appendRow(row);
    }
}

void TfrmStudentAccount::FillItems() {
    items_->removeRows(0, items_->rowCount());
    // One row per course item, its net taken from netCents().
    for (const AccountItem& item : account_.items)
        items_->appendRow({cell(item.product), cell(FigureText(item.paidCents), true),
                           cell(FigureText(item.refundedCents), true),
                           cell(FigureText(item.netCents()), true)});
    // With no items, no 合计 row is added, so the grid stays empty rather than showing a row of
    // totals.
    if (account_.items.isEmpty())
        return;
    // The totals come from account_'s own figures, not from summing the rows above; balanceCents()
    // goes in the 净额 column.
    QList<QStandardItem*> total{cell(QStringLiteral("合计")),
                                cell(FigureText(account_.paidCents), true),
                                cell(FigureText(account_.refundedCents), true),
                                cell(FigureText(account_.balanceCents()), true)};
    for (QStandardItem* item : total) {
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
    }
    items_->appendRow(total);
}

void TfrmStudentAccount::ExportGrid(const QStandardItemModel& grid, const QString& what,
                                    StatExportFormat format) {
    // The caption plus what, e.g. "<caption> 收支明细", is passed through fileNameSafe as the
    // suggested file name, and passed again with the summary text appended.
    const QString caption = StudentAccountCaption(account_) + QStringLiteral(" ") + what;
    ExportGridAskingFile(grid, format, fileNameSafe(caption),
                         caption + QStringLiteral(" ") + lblSummary_->text());
}

QString TfrmStudentAccount::DocumentName() const {
    // E.g. card number "A/01" gives "对账单-A_01".
    return fileNameSafe(QStringLiteral("对账单-%1").arg(cardNo_));
}

bool TfrmStudentAccount::PrepareStatement(report::ReportDocument& document) {
    // Refused here because account_ holds a read that failed, so there would be nothing valid to
    // build the statement from.
    if (!account_.ok) {
        ShowErrorBox(QStringLiteral("缴费记录读取失败，请刷新后再试。"));
        return false;
    }
    QString error;
    // PrepareStudentStatement gives its reason through error, which is shown as it stands.
    if (!PrepareStudentStatement(account_, document, &error)) {
        ShowErrorBox(error);
        return false;
    }
    return true;
}

void TfrmStudentAccount::btnPreviewClick() {
    report::ReportDocument document;
    // Preview and print share PrepareStatement, so both refuse the same cases with the same boxes.
    if (PrepareStatement(document))
        report::ShowReportPreview(document, DocumentName(), this);
}

void TfrmStudentAccount::btnPrintClick() {
    report::ReportDocument document;
    if (!PrepareStatement(document))
        return;
    QString error;
    // The printer's error text is shown under a fixed first line.
    if (!report::PrintReportDocument(document, DocumentName(), &error))
        ShowErrorBox(QStringLiteral("对账单没有打印。\n%1").arg(error));
}
