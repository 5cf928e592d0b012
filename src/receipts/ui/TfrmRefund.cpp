/*
 * Runs the refund dialog for one receipt. RefundReceipt reads the receipt's refundable state,
 * turns away receipts with nothing left to refund, and runs the dialog modally, returning the
 * stored result only when the dialog is accepted. Each receipt line is a table row carrying a
 * tick, a refund quantity box and a refund amount box as cell widgets held in inputs_, which runs
 * parallel to receipt_.lines by row. Ticking or typing updates that row, and RecalcTotal rebuilds
 * the total from every ticked row through RefundCentsOf. accept checks the request with
 * RefundRequestRefusal, stores it and then offers printing; when the store refuses, the refunded
 * figures are read again and the dialog stays open.
 */
#include "receipts/ui/TfrmRefund.h"

#include "receipts/Money.h"
#include "receipts/ui/RefundPrintUi.h"
#include "receipts/ui/TfrmPrintWidgets.h"
#include "storage/Dialogs.h"
#include "storage/FieldLengths.h"
#include "storage/NameList.h"
#include "storage/ui/ComboBoxHelpers.h"
#include "storage/ui/NameListWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Fixed table row height, also used to size the dialog for at most ten lines.
constexpr int kRowHeight = 26;

// A quantity in hundredths as a clerk writes it: 5, 2.5, 1.25.
QString QuantityText(qint64 hundredths) {
    // With a text such as "2.50" the loop leaves "2.5"; "5.00" loses both zeros and then the bare
    // point, leaving "5".
    QString text = FigureText(hundredths);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// Hundredths (or cents) of a typed number; 0 for an empty or unreadable text.
qint64 HundredthsOf(const QString& text) {
    // ParseMoney's cents serve quantities as well, since both are counted in hundredths.
    const MoneyValue value = ParseMoney(text);
    return value.ok() ? value.cents : 0;
}

// Up to nine whole places and two decimals: a quantity or an amount, never negative.
QValidator* FigureValidator(QObject* parent) {
    // The validator matches the whole text, so a minus sign, a tenth whole digit or a third
    // decimal cannot be typed: "12.345" is refused at its last digit.
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(\d{0,9}(\.\d{0,2})?)")), parent);
}

// Enabled but neither selectable nor editable, so the cell is display only.
QTableWidgetItem* ShownCell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QLabel* FieldLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Read-only, and focused only by a click, so Tab passes over these boxes.
QLineEdit* ShownBox(const QString& name, const QString& text = QString()) {
    auto* box = new QLineEdit(text);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

const QString kStyle = QStringLiteral(R"(
TfrmRefund QLineEdit[readOnly="true"] { background: #f1f4f7; color: #333; }
TfrmRefund QTableView { gridline-color: #d5dde5; }
TfrmRefund QHeaderView::section { background: #e9eef3; border: 0; border-right: 1px solid #cfd8e1;
                                  border-bottom: 1px solid #cfd8e1; padding: 3px;
                                  font-weight: bold; }
TfrmRefund QPushButton { min-height: 28px; padding: 0 14px; }
)");

} // namespace

// receipt_ is the dialog's own copy, which ReadReceiptAgain updates. buildTabOrder runs last
// because it needs every line box and bottom box to exist, and RecalcTotal needs the total boxes
// made by buildBottom. Height example: 3 lines give 200 + 26 × 3 + 160 = 438; beyond ten lines the
// height stays at 620.
TfrmRefund::TfrmRefund(const RefundableReceipt& receipt, QWidget* parent)
    : QDialog(parent), receipt_(receipt) {
    setObjectName(QStringLiteral("TfrmRefund"));
    setWindowTitle(QStringLiteral("退费 - 收据 %1").arg(receipt_.key.receiptNO));
    setStyleSheet(kStyle);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addWidget(buildHeader());
    buildLines();
    layout->addWidget(sgLines_, 1);
    layout->addWidget(buildBottom());
    buildTabOrder();
    resize(980, 200 + kRowHeight * int(std::min<qsizetype>(receipt_.lines.size(), 10)) + 160);
    RecalcTotal();
}

QWidget* TfrmRefund::buildHeader() {
    auto* header = new QWidget;
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    // Trimmed so that a missing card number or name leaves no stray space.
    const QString student = (receipt_.cardNo + QLatin1Char(' ') + receipt_.studentName).trimmed();
    grid->addWidget(FieldLabel(QStringLiteral("收据编号:")), 0, 0);
    grid->addWidget(ShownBox(QStringLiteral("edtReceiptNO"), receipt_.key.receiptNO), 0, 1);
    grid->addWidget(FieldLabel(QStringLiteral("学生:")), 0, 2);
    grid->addWidget(ShownBox(QStringLiteral("edtStudent"), student), 0, 3);
    grid->addWidget(FieldLabel(QStringLiteral("开单日期:")), 0, 4);
    grid->addWidget(ShownBox(QStringLiteral("edtReceiptDate"), receipt_.receiptDate), 0, 5);
    grid->addWidget(FieldLabel(QStringLiteral("收据金额:")), 0, 6);
    grid->addWidget(ShownBox(QStringLiteral("edtReceiptTotal"), FigureText(receipt_.totalCents)), 0,
                    7);
    // Only the columns holding boxes (1, 3, 5, 7) stretch; label columns keep their width.
    for (int column = 1; column < 8; column += 2)
        grid->setColumnStretch(column, 1);
    lblRefundable_ = new QLabel;
    lblRefundable_->setObjectName(QStringLiteral("lblRefundable"));
    lblRefundable_->setStyleSheet(QStringLiteral("color:#1f4e79;"));
    grid->addWidget(lblRefundable_, 1, 0, 1, 8);
    ShowRefundable();
    return header;
}

void TfrmRefund::buildLines() {
    // One row per receipt line; the row number indexes both receipt_.lines and inputs_.
    sgLines_ = new QTableWidget(int(receipt_.lines.size()), ColumnCount);
    sgLines_->setObjectName(QStringLiteral("sgLines"));
    sgLines_->setHorizontalHeaderLabels(
        {QStringLiteral("退费"), QStringLiteral("行"), QStringLiteral("课程项目"),
         QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
         QStringLiteral("已付"), QStringLiteral("已退"), QStringLiteral("可退"),
         QStringLiteral("退费数量"), QStringLiteral("退费金额")});
    sgLines_->verticalHeader()->hide();
    sgLines_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgLines_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    sgLines_->horizontalHeader()->setHighlightSections(false);
    sgLines_->horizontalHeader()->setSectionResizeMode(ColItem, QHeaderView::Stretch);
    sgLines_->setSelectionMode(QAbstractItemView::NoSelection);
    // Cells never open an editor; all input goes through the cell widgets placed below.
    sgLines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgLines_->setItemDelegate(new CentredCellDelegate(sgLines_));
    sgLines_->setFocusPolicy(Qt::NoFocus); // the boxes in its cells are the stops
    // The 0 for the course item column is never applied, because that column stretches.
    const int widths[ColumnCount] = {44, 36, 0, 60, 60, 80, 90, 90, 90, 90, 100};
    for (int column = 0; column < ColumnCount; ++column)
        if (column != ColItem)
            sgLines_->setColumnWidth(column, widths[column]);

    inputs_.resize(receipt_.lines.size());
    for (int row = 0; row < receipt_.lines.size(); ++row) {
        const RefundableLine& line = receipt_.lines[row];
        sgLines_->setItem(row, ColLine, ShownCell(QString::number(line.lineIndex)));
        sgLines_->setItem(row, ColItem, ShownCell(line.product));
        sgLines_->setItem(row, ColUnit, ShownCell(line.unit));
        sgLines_->setItem(row, ColQuantity, ShownCell(QuantityText(line.quantityHundredths)));
        sgLines_->setItem(row, ColPrice, ShownCell(FigureText(line.priceCents)));
        // Left empty here; ShowLineFigures fills them and fills them again after a reread.
        sgLines_->setItem(row, ColPaid, ShownCell(QString()));
        sgLines_->setItem(row, ColRefunded, ShownCell(QString()));
        sgLines_->setItem(row, ColRefundable, ShownCell(QString()));

        LineInput& input = inputs_[row];
        input.pick = new QCheckBox;
        input.pick->setObjectName(QStringLiteral("chkPick%1").arg(row + 1));
        input.pick->setToolTip(QStringLiteral("勾选要退费的行"));
        auto* pickCell = new QWidget;
        auto* centred = new QHBoxLayout(pickCell);
        centred->setContentsMargins(0, 0, 0, 0);
        centred->setAlignment(Qt::AlignCenter);
        centred->addWidget(input.pick);
        sgLines_->setCellWidget(row, ColPick, pickCell);

        input.quantity = new QLineEdit;
        input.quantity->setObjectName(QStringLiteral("edtQuantity%1").arg(row + 1));
        input.quantity->setValidator(FigureValidator(input.quantity));
        input.quantity->setAlignment(Qt::AlignCenter);
        input.quantity->setToolTip(QStringLiteral("退费数量: 金额 = 数量 × 单价"));
        sgLines_->setCellWidget(row, ColRefundQuantity, input.quantity);
        input.amount = new QLineEdit;
        input.amount->setObjectName(QStringLiteral("edtAmount%1").arg(row + 1));
        input.amount->setValidator(FigureValidator(input.amount));
        input.amount->setAlignment(Qt::AlignCenter);
        input.amount->setToolTip(QStringLiteral("退费金额: 不按数量退时直接填写"));
        sgLines_->setCellWidget(row, ColRefundAmount, input.amount);

        // Each lambda captures its row, which stays valid because the row count never changes
        // after construction.
        connect(input.pick, &QCheckBox::toggled, this,
                [this, row](bool picked) { PickToggled(row, picked); });
        // textEdited fires only for typing, not for setText, so the boxes filled by the handlers
        // do not call back into them.
        connect(input.quantity, &QLineEdit::textEdited, this,
                [this, row](const QString& text) { QuantityEdited(row, text); });
        connect(input.amount, &QLineEdit::textEdited, this,
                [this, row](const QString& text) { AmountEdited(row, text); });
        ShowLineFigures(row);
    }
}

QWidget* TfrmRefund::buildBottom() {
    auto* bottom = new QWidget;
    auto* grid = new QGridLayout(bottom);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    cbPayType_ = new QComboBox;
    cbPayType_->setObjectName(QStringLiteral("cbPayType"));
    cbPayType_->setToolTip(QStringLiteral("退款的方式（付款方式列表）"));
    BindComboBoxNames(NameTables::PayType, cbPayType_);
    // The receipt's own pay type is offered even when it has left the list since.
    if (!receipt_.payType.isEmpty() && cbPayType_->findText(receipt_.payType) < 0)
        cbPayType_->addItem(receipt_.payType);
    // Preselects the receipt's own pay type, which the step above keeps in the list.
    SetComboBoxItemIndex(cbPayType_, receipt_.payType);
    edtReason_ = new QLineEdit;
    edtReason_->setObjectName(QStringLiteral("edtReason"));
    edtReason_->setMaxLength(FieldLength::Text);
    edtReason_->setPlaceholderText(QStringLiteral("必填，如: 学生退课、课程取消、价格有误"));
    edtTotalMoneyBig_ = ShownBox(QStringLiteral("edtTotalMoneyBig"));
    edtTotalMoneyBig_->setStyleSheet(QStringLiteral("color:#b03a2e;font-weight:bold;"));
    edtTotalMoney_ = ShownBox(QStringLiteral("edtTotalMoney"));
    edtTotalMoney_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtTotalMoney_->setStyleSheet(QStringLiteral("color:#b03a2e;font-weight:bold;"));
    cbTemplate_ = new QComboBox;
    cbTemplate_->setObjectName(QStringLiteral("cbRefundTemplate"));
    cbTemplate_->setToolTip(QStringLiteral("打印退费凭证所用的模板"));
    BindRefundTemplateNames(cbTemplate_);

    btnOk_ = new QPushButton(QStringLiteral("确定"));
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnCancel_ = new QPushButton(QStringLiteral("取消"));
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    // Enter in a box stores nothing: only a click or Space on 确定 does.
    for (QPushButton* button : {btnOk_, btnCancel_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setMinimumWidth(96);
    }
    // 确定 goes to the overridden accept, which closes the dialog only after a refund is stored.
    connect(btnOk_, &QPushButton::clicked, this, &TfrmRefund::accept);
    connect(btnCancel_, &QPushButton::clicked, this, &TfrmRefund::reject);

    auto* reasonLabel = new QLabel(QStringLiteral("<span style='color:#c0392b'>*</span>退费原因:"));
    reasonLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(FieldLabel(QStringLiteral("退款方式:")), 0, 0);
    grid->addWidget(cbPayType_, 0, 1);
    grid->addWidget(reasonLabel, 0, 2);
    grid->addWidget(edtReason_, 0, 3, 1, 3);
    grid->addWidget(FieldLabel(QStringLiteral("退费总额:")), 1, 0);
    grid->addWidget(edtTotalMoneyBig_, 1, 1, 1, 3);
    grid->addWidget(FieldLabel(QStringLiteral("小写:")), 1, 4);
    grid->addWidget(edtTotalMoney_, 1, 5);
    grid->addWidget(FieldLabel(QStringLiteral("凭证模板:")), 2, 0);
    grid->addWidget(cbTemplate_, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk_);
    buttons->addWidget(btnCancel_);
    grid->addLayout(buttons, 2, 2, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);
    grid->setColumnStretch(5, 1);
    return bottom;
}

// Tab runs along each line's tick, quantity and amount, then the boxes below; the dialog opens
// in the first quantity that may still be refunded.
void TfrmRefund::buildTabOrder() {
    // Each stop is chained to the next; focus lands on the first quantity box still enabled,
    // skipping fully refunded lines.
    QList<QWidget*> stops;
    for (const LineInput& input : inputs_)
        stops << input.pick << input.quantity << input.amount;
    stops << cbPayType_ << edtReason_ << cbTemplate_ << btnOk_ << btnCancel_;
    for (int i = 0; i + 1 < stops.size(); ++i)
        setTabOrder(stops[i], stops[i + 1]);
    for (const LineInput& input : inputs_)
        if (input.quantity->isEnabled()) {
            input.quantity->setFocus(Qt::OtherFocusReason);
            break;
        }
}

// 已付 / 已退 / 可退 of a line; a line with nothing left takes no input.
void TfrmRefund::ShowLineFigures(int row) {
    const RefundableLine& line = receipt_.lines[row];
    sgLines_->item(row, ColPaid)->setText(FigureText(line.paidCents));
    sgLines_->item(row, ColRefunded)->setText(FigureText(line.refundedCents));
    sgLines_->item(row, ColRefundable)->setText(FigureText(line.refundableCents()));
    // A line is open only while something is left to refund; closed lines lose all three inputs.
    const bool open = line.refundableCents() > 0;
    const LineInput& input = inputs_[row];
    for (QWidget* box : {static_cast<QWidget*>(input.pick), static_cast<QWidget*>(input.quantity),
                         static_cast<QWidget*>(input.amount)}) {
        box->setEnabled(open);
        box->setToolTip(open ? box->toolTip() : QStringLiteral("本行已全部退费"));
    }
    // Unticking a closed line runs PickToggled, which empties its boxes and recomputes the total.
    if (!open)
        input.pick->setChecked(false);
}

void TfrmRefund::ShowRefundable() {
    qint64 refunded = 0;
    for (const RefundableLine& line : receipt_.lines)
        refunded += line.refundedCents;
    lblRefundable_->setText(QStringLiteral("已退合计: %1 元      可退合计: %2 元")
                                .arg(FigureText(refunded), FigureText(receipt_.refundableCents())));
}

// Ticking a line with nothing typed offers all it may still give back: its whole quantity while
// nothing was refunded on it, else the amount left. Unticking empties its boxes.
void TfrmRefund::PickToggled(int row, bool picked) {
    // Quantity is offered only when nothing was refunded and the whole quantity at the line price,
    // as RefundCentsOf computes it, equals exactly what was paid. Quantity 2 at 150.00 with 300.00
    // paid fills "2" and an amount of 300.00; with 280.00 paid the amount box gets the refundable
    // amount instead. A tick over already typed boxes keeps them and only recomputes.
    LineInput& input = inputs_[row];
    const RefundableLine& line = receipt_.lines[row];
    if (!picked) {
        input.quantity->clear();
        input.amount->clear();
    } else if (input.quantity->text().isEmpty() && input.amount->text().isEmpty()) {
        if (line.refundedCents == 0 && line.quantityHundredths > 0 &&
            RefundCentsOf(line, {line.lineIndex, RefundLineRequest::By::Quantity,
                                 line.quantityHundredths, 0}) == line.paidCents) {
            input.quantity->setText(QuantityText(line.quantityHundredths));
            // setText emits no textEdited, so the amount and mode are derived here; QuantityEdited
            // recomputes the total itself, hence the return.
            QuantityEdited(row, input.quantity->text());
            return;
        }
        input.by = RefundLineRequest::By::Amount;
        input.amount->setText(FigureText(line.refundableCents()));
    }
    RecalcTotal();
}

// A typed quantity gives the amount (quantity × price); the line is ticked.
void TfrmRefund::QuantityEdited(int row, const QString& text) {
    LineInput& input = inputs_[row];
    input.by = RefundLineRequest::By::Quantity;
    // LineRequest reads the quantity box, which already holds the typed text. An empty text clears
    // the amount but leaves the tick on.
    const qint64 cents = RefundCentsOf(receipt_.lines[row], LineRequest(row));
    input.amount->setText(text.isEmpty() ? QString() : FigureText(cents));
    if (!text.isEmpty() && !input.pick->isChecked()) {
        // The signals are blocked so that PickToggled's fill and clear logic does not run on this
        // automatic tick.
        const QSignalBlocker quiet(input.pick);
        input.pick->setChecked(true);
    }
    RecalcTotal();
}

// A typed amount stands for itself: the quantity is emptied; the line is ticked.
void TfrmRefund::AmountEdited(int row, const QString& text) {
    LineInput& input = inputs_[row];
    input.by = RefundLineRequest::By::Amount;
    // Clearing the quantity keeps the row unambiguous: only the amount counts. An empty amount
    // also leaves the tick on.
    input.quantity->clear();
    if (!text.isEmpty() && !input.pick->isChecked()) {
        const QSignalBlocker quiet(input.pick);
        input.pick->setChecked(true);
    }
    RecalcTotal();
}

RefundLineRequest TfrmRefund::LineRequest(int row) const {
    const LineInput& input = inputs_[row];
    RefundLineRequest request;
    request.lineIndex = receipt_.lines[row].lineIndex;
    request.by = input.by;
    // Only the field matching input.by is read from its box; the other keeps the request's
    // default.
    if (input.by == RefundLineRequest::By::Quantity)
        request.quantityHundredths = HundredthsOf(input.quantity->text());
    else
        request.amountCents = HundredthsOf(input.amount->text());
    return request;
}

RefundRequest TfrmRefund::Request() const {
    RefundRequest request;
    request.receipt = receipt_.key;
    for (int row = 0; row < inputs_.size(); ++row)
        if (inputs_[row].pick->isChecked())
            request.lines << LineRequest(row);
    request.payType = cbPayType_->currentText();
    // Trimmed, so a reason of spaces alone reaches the refusal check as empty.
    request.reason = edtReason_->text().trimmed();
    return request;
}

qint64 TfrmRefund::TotalCents() const {
    qint64 total = 0;
    for (int row = 0; row < inputs_.size(); ++row)
        if (inputs_[row].pick->isChecked())
            total += RefundCentsOf(receipt_.lines[row], LineRequest(row));
    return total;
}

void TfrmRefund::RecalcTotal() {
    const qint64 total = TotalCents();
    edtTotalMoney_->setText(FigureText(total));
    // The amount written in capital characters sits above the figure box.
    edtTotalMoneyBig_->setText(MoneyToCapitalCents(total));
}

void TfrmRefund::accept() {
    const RefundRequest request = Request();
    // The local check runs before anything is stored. QDialog::accept is reached only after a
    // stored refund and the print offer, so result_ is set whenever exec returns Accepted.
    if (RefusesRequest(request))
        return;
    result_ = StoreRefund(request); // a refusal is shown by the store
    if (!result_.stored) {
        ReadReceiptAgain();
        return;
    }
    OfferToPrint();
    QDialog::accept();
}

// The refusal of the request as the dialog read the receipt, in an error box; the box to mend
// gets the focus.
bool TfrmRefund::RefusesRequest(const RefundRequest& request) {
    const QString refusal = RefundRequestRefusal(receipt_, request);
    if (refusal.isEmpty())
        return false;
    ShowErrorBox(refusal);
    // Refused for its reason alone (none, or a character the database cannot keep): the clerk
    // is sent to the reason box.
    RefundRequest withReason = request;
    // The request is checked again with a placeholder reason; if only then it passes, the reason
    // alone caused the refusal. Other refusals leave the focus where it was.
    withReason.reason = QStringLiteral("-");
    if (RefundRequestRefusal(receipt_, withReason).isEmpty())
        edtReason_->setFocus(Qt::OtherFocusReason);
    return true;
}

// After the store refused (another desk refunded on this receipt meanwhile, say): 已退 and 可退
// as they stand now; the clerk's input stays.
void TfrmRefund::ReadReceiptAgain() {
    // A failed read changes nothing. Lines are matched by lineIndex and only the refunded amount
    // is taken over, so typed boxes and ticks stay as they were.
    const RefundableRead read = ReadRefundable(receipt_.key);
    if (!read.receipt)
        return;
    for (int row = 0; row < receipt_.lines.size(); ++row)
        for (const RefundableLine& now : read.receipt->lines)
            if (now.lineIndex == receipt_.lines[row].lineIndex) {
                receipt_.lines[row].refundedCents = now.refundedCents;
                ShowLineFigures(row);
            }
    ShowRefundable();
    RecalcTotal();
}

// 打印 prints the refund on the default printer, 预览 shows it first, 取消 prints nothing (it can
// be printed later from the list).
void TfrmRefund::OfferToPrint() {
    const QString stored = QStringLiteral("退费已保存（单号: %1，退费金额 %2 元）。")
                               .arg(result_.refundNO, FigureText(result_.totalCents));
    // With no template chosen there is nothing to print, so the store message is just confirmed.
    if (cbTemplate_->currentText().isEmpty()) {
        ShowDoneBox(stored);
        return;
    }
    const QString question =
        stored + QStringLiteral("\r\r选【打印】打印退费凭证，选【预览】预览退费凭证，"
                                "选【取消】不打印。");
    // Yes maps to printing, No to preview and Cancel to no printing at all.
    switch (ConfirmOrCancelBox(question, QStringLiteral("打印"), QStringLiteral("预览"))) {
    case DialogHandler::Choice::Yes:
        PrintRefund(result_.id, cbTemplate_->currentText(), PrintMode::Print, this);
        break;
    case DialogHandler::Choice::No:
        PrintRefund(result_.id, cbTemplate_->currentText(), PrintMode::Preview, this);
        break;
    case DialogHandler::Choice::Cancel:
        break;
    }
}

// A receipt that cannot be read, or has nothing left to refund, is reported and no dialog opens.
// The dialog lives on the stack, and its result is returned only after acceptance.
std::optional<RefundResult> TfrmRefund::RefundReceipt(const ReceiptKey& key, QWidget* parent) {
    const RefundableRead read = ReadRefundable(key);
    if (!read.receipt) {
        ShowErrorBox(read.refusal);
        return std::nullopt;
    }
    if (read.receipt->refundableCents() <= 0) {
        ShowHintBox(
            QStringLiteral("收据（单号: %1）已全部退费，没有可退的金额。").arg(key.receiptNO));
        return std::nullopt;
    }
    TfrmRefund dialog(*read.receipt, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Result();
}
