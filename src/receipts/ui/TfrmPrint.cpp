/*
 * Builds the receipt screen TfrmPrint as a vertical splitter. The upper pane is the editor: header
 * fields, the line grid sgAdd, totals, named pickers and the add and edit buttons. The lower pane
 * is the receipt list, with its search box, range filter, template box, and print, void and refund
 * commands. The constructor builds the parts in a fixed order, then numbers the grid, shows the
 * editing state and applies the rights. FormShow fills the pickers, the template box and the list
 * each time the screen is shown. ShowRights runs at construction, on every show and on every
 * session change. The message-line timer also drives FollowDayChange.
 */
#include "receipts/ui/TfrmPrint.h"

#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/MessageLine.h"
#include "receipts/ProductSearch.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/ui/ReceiptListSearch.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "receipts/ui/SplitterMemory.h"
#include "receipts/ui/TfrmPrintParts.h"
#include "receipts/ui/TfrmPrintWidgets.h"
#include "storage/Clock.h"
#include "storage/FieldLengths.h"
#include "storage/NameList.h"
#include "storage/ui/NameListWidgets.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

// The receipt screen: construction, layout, showing and the rights shown on its commands.
// The editor, the line grid, the student lookup, the keyboard, the list and printing live in
// the TfrmPrint*.cpp files beside this one.

using namespace TfrmPrintParts;

namespace {
// Shared by the refund button's tooltip here and by ShowRights, which puts it back when the right
// is held.
const QString kRefundHint = QStringLiteral("选中的收据退费: 按行退回数量或金额 (Ctrl+R)");

// Every selector starts with TfrmPrint, so the sheet set on this screen styles only its own
// children. Focused buttons get an orange border; focused edits and tables get a blue one.
const QString kAppStyle = QStringLiteral(R"(
TfrmPrint QGroupBox { font-weight: bold; border: 1px solid #c9d3dd; border-radius: 4px;
                      margin-top: 12px; padding-top: 6px; background: #fbfcfd; }
TfrmPrint QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 4px;
                             color: #1f4e79; }
TfrmPrint QLineEdit[readOnly="true"] { background: #f1f4f7; color: #333; }
TfrmPrint QLineEdit, TfrmPrint QComboBox, TfrmPrint QDateEdit, TfrmPrint QTimeEdit {
    min-height: 24px; }
TfrmPrint QTableView { gridline-color: #d5dde5; selection-background-color: #cfe3f7;
                       selection-color: #000; }
TfrmPrint QHeaderView::section { background: #e9eef3; border: 0; border-right: 1px solid #cfd8e1;
                                 border-bottom: 1px solid #cfd8e1; padding: 3px; font-weight: bold; }
TfrmPrint QTableView QLineEdit, TfrmPrint QTableView QComboBox { min-height: 0px; }
TfrmPrint QPushButton { min-height: 28px; padding: 0 14px; border: 1px solid #9aa9b8;
                        border-radius: 4px; background: #f4f6f8; }
TfrmPrint QPushButton:hover { background: #e3edf7; }
TfrmPrint QPushButton:disabled { color: #9aa3ab; background: #eef0f2; border-color: #cfd6dd; }
TfrmPrint QPushButton:focus { border: 2px solid #e08a00; background: #fff4e0; }
TfrmPrint QToolButton { border: 0; }
TfrmPrint QToolButton:hover { background: #e3edf7; border-radius: 3px; }
TfrmPrint QToolButton:focus { border: 2px solid #e08a00; border-radius: 3px; }
TfrmPrint QLineEdit:focus { border: 2px solid #2e75b6; border-radius: 3px; }
TfrmPrint QTableView:focus { border: 2px solid #2e75b6; }
)");

// The text is escaped before any markup is added, so "<" in a caption shows as itself. A required
// field gets a red asterisk in front, and bold wraps the whole label.
QLabel* fieldLabel(const QString& text, bool bold = false, bool required = false) {
    QString html = text.toHtmlEscaped();
    if (required)
        html = QStringLiteral("<span style='color:#c0392b'>*</span>") + html;
    if (bold)
        html = QStringLiteral("<b>") + html + QStringLiteral("</b>");
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Made without a parent; adding it to a layout gives it one.
QLineEdit* lineEdit(const QString& name, bool readOnly, bool bold = false) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    if (bold) {
        QFont font = edit->font();
        font.setBold(true);
        edit->setFont(font);
    }
    return edit;
}

// An editable box uses NoInsert, so typed text stays as the box's text and is never added to its
// list. Its length is capped like other text fields.
QComboBox* picker(const QString& name, bool takesText = false) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setEditable(takesText);
    if (takesText) {
        box->setInsertPolicy(QComboBox::NoInsert);
        box->lineEdit()->setMaxLength(FieldLength::Text);
    }
    box->setMinimumWidth(120);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// Icon buttons take no focus, so Tab passes over them.
QToolButton* imageButton(const QString& name, const QIcon& icon, const QString& hint,
                         int size = 20) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
    button->setToolTip(hint);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus); // icon buttons are no stops: their keys are shortcuts
    return button;
}

QHBoxLayout* pickerWithRefresh(QComboBox* box, QToolButton* refresh) {
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(box, 1);
    row->addWidget(refresh);
    return row;
}

// An absent list becomes an empty one, so the line editor offers no names rather than failing.
QStringList namesOrNothing(const std::optional<QStringList>& names) {
    return names ? *names : QStringList();
}
} // namespace

// Construction order matters: buildEditor adds pane 0 and buildList pane 1 of the splitter, so the
// stretch factors below and handle(1) refer to them. buildMenus must run before ShowRights, which
// looks up actions by name. buildBottomPanel creates lblMsg_ and tmrAutoHideMsg_, which
// MessageLine needs.
TfrmPrint::TfrmPrint(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmPrint"));
    setWindowTitle(QStringLiteral("打印收据"));
    setStyleSheet(kAppStyle);

    splAddList_ = new QSplitter(Qt::Vertical, this);
    splAddList_->setObjectName(QStringLiteral("splAddList"));
    splAddList_->setChildrenCollapsible(false);
    splAddList_->setHandleWidth(6);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->addWidget(splAddList_);

    buildEditor();
    buildList();
    buildPicker();
    buildStudentCandidates();
    buildMenus();
    buildShortcuts();
    buildTabOrder();
    // Extra height is shared 3:2 between the editor and the list.
    splAddList_->setStretchFactor(0, 3);
    splAddList_->setStretchFactor(1, 2);
    InitGrids();
    ShowEditingState();
    // The message line uses the label and timer made in buildBottomPanel.
    msg_ = new MessageLine(lblMsg_, tmrAutoHideMsg_, this);
    // Each timeout of the auto-hide timer also checks for a change of day, so no extra timer is
    // needed.
    connect(tmrAutoHideMsg_, &QTimer::timeout, this, &TfrmPrint::FollowDayChange);
    preedit_ = new PreeditWatch(this);
    ShowRights();
    // Rights are re-applied whenever the session changes, for example when another user logs in
    // while the screen is open.
    connect(&Session::notifier(), &SessionNotifier::changed, this, &TfrmPrint::ShowRights);
}

// ---------------------------------------------------------------------------------- layout

void TfrmPrint::buildEditor() {
    // The editor group stacks the header panel, the line grid, which takes all spare height, and
    // the bottom panel.
    gbAdd_ = new QGroupBox(QStringLiteral("【编辑收据】"));
    gbAdd_->setObjectName(QStringLiteral("gbAdd"));
    auto* box = new QVBoxLayout(gbAdd_);
    box->setContentsMargins(10, 12, 10, 8);
    box->setSpacing(8);
    box->addWidget(buildHeaderPanel());
    buildLineGrid();
    box->addWidget(sgAdd_, 1);
    box->addWidget(buildBottomPanel());
    splAddList_->addWidget(gbAdd_);
}

QWidget* TfrmPrint::buildHeaderPanel() {
    pnlAddTop_ = new QWidget;
    pnlAddTop_->setObjectName(QStringLiteral("pnlAddTop"));
    const QString findHint = QStringLiteral("输入学生编号或姓名进行查找");
    // The card number and the name are the only editable header boxes; the other header boxes are
    // read-only.
    edtCardNo_ = lineEdit(QStringLiteral("edtCardNo"), false, true);
    edtCardNo_->setToolTip(findHint);
    edtCardNo_->setPlaceholderText(findHint);
    edtStuName_ = lineEdit(QStringLiteral("edtStuName"), false, true);
    edtStuName_->setToolTip(findHint);
    edtStuName_->setPlaceholderText(findHint);
    for (QLineEdit* box : {edtCardNo_, edtStuName_})
        box->setMaxLength(FieldLength::Text);
    edtSchool_ = lineEdit(QStringLiteral("edtSchool"), true);
    edtMajor_ = lineEdit(QStringLiteral("edtMajor"), true);
    edtTeacher_ = lineEdit(QStringLiteral("edtTeacher"), true);
    edtStudyTime_ = lineEdit(QStringLiteral("edtStudyTime"), true);
    edtPhone_ = lineEdit(QStringLiteral("edtPhone"), true);
    edtQQ_ = lineEdit(QStringLiteral("edtQQ"), true);
    edtAddr_ = lineEdit(QStringLiteral("edtAddr"), true);
    edtReceiptNO_ = lineEdit(QStringLiteral("edtReceiptNO"), true, true);
    // Shown only until FormShow sets the next new receipt number.
    edtReceiptNO_->setText(QStringLiteral("000001"));
    edtReceiptNO_->setToolTip(QStringLiteral("单击: 获取最新收据编号\n双击: 重新设置收据编号"));
    edtReceiptNO_->setStyleSheet(QStringLiteral("color:#b03a2e;"));
    // The screen's eventFilter receives this box's events, behind the click and double-click
    // behaviour its tooltip names.
    edtReceiptNO_->installEventFilter(this);
    // Read-only boxes are no tab stops; a click still selects their text for copying.
    for (QLineEdit* box : {edtSchool_, edtMajor_, edtTeacher_, edtStudyTime_, edtPhone_, edtQQ_,
                           edtAddr_, edtReceiptNO_})
        box->setFocusPolicy(Qt::ClickFocus);

    // Both hidden labels belong to the panel but are in no layout, so they never take space.
    lblCardNo_ = new QLabel(QStringLiteral("0"), pnlAddTop_);
    lblCardNo_->setObjectName(QStringLiteral("lblCardNo"));
    lblCardNo_->hide();
    lblReceiptNO_ = new QLabel(QStringLiteral("0"), pnlAddTop_);
    lblReceiptNO_->setObjectName(QStringLiteral("lblReceiptNO"));
    lblReceiptNO_->hide();

    // Date and time are set from the clock at construction, and FormShow shows them again from the
    // clock.
    deReceiptDate_ = new QDateEdit(Clock::now().date());
    deReceiptDate_->setObjectName(QStringLiteral("deReceiptDate"));
    deReceiptDate_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    deReceiptDate_->setCalendarPopup(true);
    tpReceiptTime_ = new QTimeEdit(Clock::now().time());
    tpReceiptTime_->setObjectName(QStringLiteral("tpReceiptTime"));
    tpReceiptTime_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* when = new QHBoxLayout;
    when->setSpacing(4);
    when->addWidget(deReceiptDate_, 3);
    when->addWidget(tpReceiptTime_, 2);

    auto* grid = new QGridLayout(pnlAddTop_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Pair p puts its label in column 2p and its field in column 2p+1. For example, pair 2 on row
    // 0 uses columns 4 and 5, and the address with span 3 fills columns 5 to 7.
    auto put = [grid](int row, int pair, QLabel* label, QWidget* field, int span = 1) {
        grid->addWidget(label, row, pair * 2);
        grid->addWidget(field, row, pair * 2 + 1, 1, span);
    };
    put(0, 0, fieldLabel(QStringLiteral("学生编号:"), true, true), edtCardNo_);
    btnStudentAccount_ = new QPushButton(QStringLiteral("缴费记录"));
    btnStudentAccount_->setObjectName(QStringLiteral("btnStudentAccount"));
    btnStudentAccount_->setAutoDefault(false);
    btnStudentAccount_->setFocusPolicy(Qt::NoFocus); // no stop between name and date
    btnStudentAccount_->setToolTip(QStringLiteral("所选学生的收据、退费和余额"));
    btnStudentAccount_->setEnabled(false);
    connect(btnStudentAccount_, &QPushButton::clicked, this, &TfrmPrint::OpenAccountOfStudent);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    nameRow->addWidget(edtStuName_, 1);
    nameRow->addWidget(btnStudentAccount_);
    // Placed by hand because the name field is a layout holding the box and the account button,
    // not a single widget.
    grid->addWidget(fieldLabel(QStringLiteral("学生姓名:"), true, true), 0, 2);
    grid->addLayout(nameRow, 0, 3);
    put(0, 2, fieldLabel(QStringLiteral("收据编号:"), true), edtReceiptNO_);
    grid->addWidget(fieldLabel(QStringLiteral("开单日期:")), 0, 6);
    grid->addLayout(when, 0, 7);
    put(1, 0, fieldLabel(QStringLiteral("在读学校:")), edtSchool_);
    put(1, 1, fieldLabel(QStringLiteral("专业课程:")), edtMajor_);
    put(1, 2, fieldLabel(QStringLiteral("专业教师:")), edtTeacher_);
    put(1, 3, fieldLabel(QStringLiteral("学习时间:")), edtStudyTime_);
    put(2, 0, fieldLabel(QStringLiteral("联系电话:")), edtPhone_);
    put(2, 1, fieldLabel(QStringLiteral("QQ / 微信:")), edtQQ_);
    put(2, 2, fieldLabel(QStringLiteral("现在住址:")), edtAddr_, 3);
    // Only the field columns 1, 3, 5 and 7 stretch, so the labels keep their natural width.
    for (int column = 1; column < 8; column += 2)
        grid->setColumnStretch(column, 1);

    // textChanged fires for text set by a lookup too; textEdited, below, fires only for typing.
    connect(edtCardNo_, &QLineEdit::textChanged, this, &TfrmPrint::edtCardNoChange);
    connect(edtStuName_, &QLineEdit::textChanged, this, &TfrmPrint::edtStuNameChange);
    for (QLineEdit* box : {edtCardNo_, edtStuName_}) {
        // Typed text (not a text filled in by a lookup) offers the candidate list.
        connect(box, &QLineEdit::textEdited, this,
                [this, box](const QString& text) { ShowStudentCandidates(box, text); });
        box->installEventFilter(this);
    }
    // showingWhen_ is set while the screen itself writes the date or time. Only a change outside
    // that marks the field as set by the clerk.
    connect(deReceiptDate_, &QDateEdit::dateChanged, this, [this] {
        if (!showingWhen_)
            dateSetByClerk_ = true;
    });
    connect(tpReceiptTime_, &QTimeEdit::timeChanged, this, [this] {
        if (!showingWhen_)
            timeSetByClerk_ = true;
    });
    // A right click on the header panel opens the same list menu as the receipt list, placed at
    // the click.
    pnlAddTop_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlAddTop_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowListMenu(pnlAddTop_, pos); });
    return pnlAddTop_;
}

QWidget* TfrmPrint::buildBottomPanel() {
    pnlAddBotton_ = new QWidget;
    pnlAddBotton_->setObjectName(QStringLiteral("pnlAddBotton"));

    // The capital and small totals start at zero; the small total box's changes drive
    // edtTotalMoneyChange.
    edtTotalMoneyBig_ = lineEdit(QStringLiteral("edtTotalMoneyBig"), true, true);
    edtTotalMoneyBig_->setText(QStringLiteral("零元零角零分"));
    edtTotalMoneyBig_->setStyleSheet(QStringLiteral("color:#b03a2e;"));
    edtTotalMoney_ = lineEdit(QStringLiteral("edtTotalMoney"), true, true);
    edtTotalMoney_->setText(QStringLiteral("0.00"));
    edtTotalMoney_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edtTotalMoney_->setStyleSheet(QStringLiteral("color:#b03a2e;"));
    connect(edtTotalMoney_, &QLineEdit::textChanged, this, &TfrmPrint::edtTotalMoneyChange);

    cbPayType_ = picker(QStringLiteral("cbPayType"));
    cbAccountant_ = picker(QStringLiteral("cbAccountant"));
    cbRecheck_ = picker(QStringLiteral("cbRecheck"));
    cbCashier_ = picker(QStringLiteral("cbCashier"));
    cbRemarkMain_ = picker(QStringLiteral("cbRemarkMain"), true);
    cbRemarkMain_->setToolTip(QStringLiteral("当收据模板不支持每个产品分别备注时使用"));

    struct Refresh {
        const char* name;
        const char* hint;
        QComboBox* box;
        QString table;
    };
    // The order is used below: refreshButtons[0] to [4] are matched to the pay type, accountant,
    // recheck, cashier and remark pickers by position.
    const Refresh refreshes[] = {
        {"imgRefreshPayType", "刷新付款方式列表", cbPayType_, NameTables::PayType},
        {"imgRefreshAccountant", "刷新会计列表", cbAccountant_, NameTables::Accountant},
        {"imgRefreshRecheck", "刷新复核列表", cbRecheck_, NameTables::ReCheck},
        {"imgRefreshCashier", "刷新出纳列表", cbCashier_, NameTables::Cashier},
        {"imgRefreshRemarkMain", "刷新收据备注列表", cbRemarkMain_, NameTables::Remark},
    };
    QVector<QToolButton*> refreshButtons;
    for (const Refresh& refresh : refreshes) {
        // The object names are ASCII and are read as Latin-1; the hints hold Chinese and are read
        // as UTF-8.
        auto* button = imageButton(QString::fromLatin1(refresh.name), TfrmPrintIcons::Refresh(),
                                   QString::fromUtf8(refresh.hint), 18);
        QComboBox* box = refresh.box;
        // The box and table are copied into the lambda, so it does not refer to the loop's array
        // entry after construction.
        const QString table = refresh.table;
        connect(button, &QToolButton::clicked, this,
                [box, table] { BindComboBoxNames(table, box); });
        refreshButtons << button;
    }

    imgClean_ = imageButton(QStringLiteral("imgClean"), TfrmPrintIcons::Clean(),
                            QStringLiteral("重置/清空已输入的内容"), 24);
    // Replaces the hint given just above with one that also names the shortcut.
    imgClean_->setToolTip(QStringLiteral("重置/清空已输入的内容 (Ctrl+N)"));
    connect(imgClean_, &QToolButton::clicked, this, &TfrmPrint::imgCleanClick);
    btnAdd_ = new QPushButton(QStringLiteral("添加收据"));
    btnAdd_->setToolTip(QStringLiteral("添加收据: F9 或 Ctrl+S\n添加并打印: Ctrl+P"));
    btnAdd_->setObjectName(QStringLiteral("btnAdd"));
    btnAdd_->setDefault(false);
    btnAdd_->setAutoDefault(false);
    btnAdd_->setMinimumWidth(110);
    btnAdd_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#2e75b6;color:white;font-weight:bold;border-radius:4px;"
        "border:2px solid #2e75b6;}"
        "QPushButton:hover{background:#3a86c8;}"
        "QPushButton:focus{border:2px solid #e08a00;background:#1f5f9e;}"));
    connect(btnAdd_, &QPushButton::clicked, this, &TfrmPrint::btnAddClick);
    btnEdit_ = new QPushButton(QStringLiteral("修改收据"));
    btnEdit_->setToolTip(
        QStringLiteral("修改收据: F9 或 Ctrl+S (修改选中的收据时)\n修改并打印: Ctrl+P"));
    btnEdit_->setObjectName(QStringLiteral("btnEdit"));
    btnEdit_->setAutoDefault(false);
    btnEdit_->setMinimumWidth(110);
    btnEdit_->setEnabled(false);
    connect(btnEdit_, &QPushButton::clicked, this, &TfrmPrint::btnEditClick);

    auto* grid = new QGridLayout(pnlAddBotton_);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Four label | picker+refresh pairs per row.
    grid->addWidget(fieldLabel(QStringLiteral("收据总额:"), true), 0, 0);
    grid->addWidget(edtTotalMoneyBig_, 0, 1, 1, 3);
    grid->addWidget(fieldLabel(QStringLiteral("小写:"), true), 0, 4);
    grid->addWidget(edtTotalMoney_, 0, 5);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(imgClean_);
    buttons->addWidget(btnAdd_);
    buttons->addWidget(btnEdit_);
    grid->addLayout(buttons, 0, 6, 1, 2);

    grid->addWidget(fieldLabel(QStringLiteral("付款方式:")), 1, 0);
    grid->addLayout(pickerWithRefresh(cbPayType_, refreshButtons[0]), 1, 1);
    grid->addWidget(fieldLabel(QStringLiteral("会计:")), 1, 2);
    grid->addLayout(pickerWithRefresh(cbAccountant_, refreshButtons[1]), 1, 3);
    grid->addWidget(fieldLabel(QStringLiteral("复核:")), 1, 4);
    grid->addLayout(pickerWithRefresh(cbRecheck_, refreshButtons[2]), 1, 5);
    grid->addWidget(fieldLabel(QStringLiteral("出       纳:")), 1, 6);
    grid->addLayout(pickerWithRefresh(cbCashier_, refreshButtons[3]), 1, 7);

    grid->addWidget(fieldLabel(QStringLiteral("收据备注:")), 2, 0);
    grid->addLayout(pickerWithRefresh(cbRemarkMain_, refreshButtons[4]), 2, 1, 1, 3);
    lblMsg_ = new QLabel;
    lblMsg_->setObjectName(QStringLiteral("lblMsg"));
    lblMsg_->setStyleSheet(QStringLiteral("color:#b03a2e;"));
    lblMsg_->setWordWrap(true);
    tmrAutoHideMsg_ = new QTimer(this);
    tmrAutoHideMsg_->setObjectName(QStringLiteral("tmrAutoHideMsg"));
    // The message shares row 2 with the remark picker and fills columns 4 to 7, with word wrap for
    // long messages.
    grid->addWidget(lblMsg_, 2, 4, 1, 4);
    for (int column = 1; column < 8; column += 2)
        grid->setColumnStretch(column, 1);
    return pnlAddBotton_;
}

void TfrmPrint::buildLineGrid() {
    // Every row and column exists from the start; ReceiptGridTotals' column numbers must match
    // these columns.
    sgAdd_ = new QTableWidget(kLineCount, LineColumnCount);
    sgAdd_->setObjectName(QStringLiteral("sgAdd"));
    sgAdd_->verticalHeader()->hide();
    sgAdd_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgAdd_->verticalHeader()->setDefaultSectionSize(kLineRowHeight);
    sgAdd_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgAdd_->horizontalHeader()->setHighlightSections(false);
    sgAdd_->setSelectionMode(QAbstractItemView::SingleSelection);
    sgAdd_->setSelectionBehavior(QAbstractItemView::SelectItems);
    sgAdd_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    sgAdd_->setMinimumHeight(kLineRowHeight * 6 + 30);
    // Every cell gets an item up front. The number and amount columns are not editable, and only
    // the number column is filled here, with 1 to kLineCount.
    for (int row = 0; row < kLineCount; ++row) {
        for (int column = 0; column < LineColumnCount; ++column) {
            const bool editable = column != ColNo && column != ColAmount;
            QTableWidgetItem* item = cellItem(editable);
            if (column == ColNo) {
                item->setText(QString::number(row + 1));
                item->setBackground(QColor(0xee, 0xf2, 0xf6));
            } else if (column == ColAmount) {
                item->setBackground(QColor(0xf8, 0xf9, 0xfb));
            }
            sgAdd_->setItem(row, column, item);
        }
    }
    // The unit and remark names are passed as lambdas, so the delegate reads them at its own times
    // rather than once at construction.
    lineDelegate_ = new ReceiptLineDelegate([] { return namesOrNothing(GetProductUnitNames()); },
                                            [] { return namesOrNothing(GetRemarkNames()); }, this);
    sgAdd_->setItemDelegate(lineDelegate_);
    connect(lineDelegate_, &ReceiptLineDelegate::lineTextEdited, this,
            &TfrmPrint::sgAddLineTextEdited);
    // Queued: the editor commits and closes first (queued by the delegate itself).
    connect(
        lineDelegate_, &ReceiptLineDelegate::editorEnterPressed, this,
        [this](int row, int column) { LineEnter(row, column); }, Qt::QueuedConnection);
    // Esc in a course-item editor also closes the picker that follows that cell; in other columns
    // it does nothing here.
    connect(lineDelegate_, &ReceiptLineDelegate::editorEscPressed, this, [this](int, int column) {
        if (column == ColItem)
            HidePicker();
    });
    // Key presses in a line editor go first to LineEditorKey, whose result the delegate receives.
    lineDelegate_->setKeyHook(
        [this](int row, int column, QKeyEvent* key) { return LineEditorKey(row, column, key); });
    connect(lineDelegate_, &ReceiptLineDelegate::editorOpened, this, &TfrmPrint::ItemEditorOpened);
    // Queued: a pick by Enter or by a click on the picker lands first; a course item typed
    // and left unpicked is refused afterwards.
    connect(lineDelegate_, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
        // Only the tracked course-item editor counts. It is cleared before the check is queued, so
        // a second close of the same editor queues nothing more.
        if (!itemEditor_ || editor != itemEditor_)
            return;
        itemEditor_ = nullptr;
        QMetaObject::invokeMethod(
            this, [this] { RefuseUnknownItem(); }, Qt::QueuedConnection);
    });
    connect(sgAdd_, &QTableWidget::cellClicked, this, &TfrmPrint::sgAddClickCell);
    // The picker belongs to the course-item cell it was opened on.
    connect(sgAdd_, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int previousRow, int) {
                // Moving to another row, or to another column of the same row, hides the picker.
                // Staying on the course-item cell of the same row keeps it.
                if (column != ColItem || row != previousRow)
                    HidePicker();
            });
    sgAdd_->installEventFilter(this);
    sgAdd_->setContextMenuPolicy(Qt::CustomContextMenu);
    // pmAdd_ is built later, in buildMenus; the lambda reads it only when a right click happens.
    connect(sgAdd_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmAdd_->popup(sgAdd_->viewport()->mapToGlobal(pos)); });
}

void TfrmPrint::buildPicker() {
    // The picker is a child of the screen, not of any layout, so it can be placed over the line
    // grid.
    pickerModel_ = new ProductPickerModel(this);
    sgSelectProduct_ = new QTableView(this);
    sgSelectProduct_->setObjectName(QStringLiteral("sgSelectProduct"));
    sgSelectProduct_->setModel(pickerModel_);
    sgSelectProduct_->setItemDelegate(new CentredCellDelegate(sgSelectProduct_));
    sgSelectProduct_->setToolTip(QStringLiteral("按ESC: 关闭"));
    sgSelectProduct_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgSelectProduct_->setSelectionMode(QAbstractItemView::SingleSelection);
    sgSelectProduct_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgSelectProduct_->verticalHeader()->hide();
    sgSelectProduct_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgSelectProduct_->verticalHeader()->setDefaultSectionSize(kLineRowHeight);
    sgSelectProduct_->horizontalHeader()->setHighlightSections(false);
    sgSelectProduct_->setStyleSheet(
        QStringLiteral("QTableView#sgSelectProduct{border:2px solid #2e75b6;background:#ffffff;}"));
    // The clerk keeps typing in the line while the picker follows: it never takes the focus.
    sgSelectProduct_->setFocusPolicy(Qt::NoFocus);
    // Parented to the picker's viewport, so it shows inside the picker when nothing matches.
    lblNoMatch_ = new QLabel(QStringLiteral("无匹配"), sgSelectProduct_->viewport());
    lblNoMatch_->setObjectName(QStringLiteral("lblNoMatch"));
    lblNoMatch_->setAlignment(Qt::AlignCenter);
    lblNoMatch_->setStyleSheet(QStringLiteral("color:#b03a2e;font-weight:bold;"));
    lblNoMatch_->hide();
    sgSelectProduct_->hide();
    connect(sgSelectProduct_, &QTableView::clicked, this, &TfrmPrint::sgSelectProductClick);
    // A click on the picker's header closes it instead of acting on the columns.
    connect(sgSelectProduct_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmPrint::HidePicker);
    sgSelectProduct_->installEventFilter(this);
}

void TfrmPrint::buildList() {
    // Captioned with a count of 0 until ShowListCount receives the model's first countChanged.
    gbList_ = new QGroupBox(ReceiptListCaption(0));
    gbList_->setObjectName(QStringLiteral("gbList"));
    cbListFilter_ = picker(QStringLiteral("cbListFilter"));
    // FormShow later sets the saved range with the box's signals blocked.
    cbListFilter_->addItems(ReceiptListRangeNames());
    cbListFilter_->setCurrentIndex(0);
    edtListSearch_ = new ReceiptListSearch;
    cbTemplate_ = new TemplateComboBox; // shipped names until the folder is listed
    cbTemplate_->setMinimumWidth(200);
    imgPreviewReceipt_ = imageButton(QStringLiteral("imgPreviewReceipt"), TfrmPrintIcons::Preview(),
                                     QStringLiteral("预览收据 (F5)"), 24);
    btnPrintReceipt_ = new QPushButton(QStringLiteral("打印收据"));
    btnPrintReceipt_->setObjectName(QStringLiteral("btnPrintReceipt"));
    btnPrintReceipt_->setAutoDefault(false);
    btnPrintReceipt_->setMinimumWidth(100);
    btnPrintReceipt_->setToolTip(
        QStringLiteral("打印选中的收据\nCtrl+P: 先添加编辑中的收据，再打印它"));
    // The screen's eventFilter also sees the print button's events.
    btnPrintReceipt_->installEventFilter(this);
    btnVoidReceipt_ = new QPushButton(QStringLiteral("作废收据"));
    btnVoidReceipt_->setObjectName(QStringLiteral("btnVoidReceipt"));
    btnVoidReceipt_->setAutoDefault(false);
    btnVoidReceipt_->setToolTip(QStringLiteral("作废选中的收据（保留单号和内容，不计入统计）"));
    btnRefund_ = new QPushButton(QStringLiteral("退费"));
    btnRefund_->setObjectName(QStringLiteral("btnRefund"));
    btnRefund_->setAutoDefault(false);
    btnRefund_->setToolTip(kRefundHint);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(fieldLabel(QStringLiteral("查找:")));
    bar->addWidget(edtListSearch_);
    bar->addSpacing(16);
    bar->addWidget(fieldLabel(QStringLiteral("显示范围:")));
    bar->addWidget(cbListFilter_);
    bar->addSpacing(24);
    bar->addWidget(fieldLabel(QStringLiteral("收据模板:")));
    bar->addWidget(cbTemplate_);
    bar->addWidget(imgPreviewReceipt_);
    bar->addWidget(btnPrintReceipt_);
    bar->addSpacing(24);
    bar->addWidget(btnVoidReceipt_);
    bar->addWidget(btnRefund_);
    bar->addStretch(1);

    listModel_ = new ReceiptListModel(this);
    sgList_ = new QTableView;
    sgList_->setObjectName(QStringLiteral("sgList"));
    sgList_->setModel(listModel_);
    sgList_->setItemDelegate(new CentredCellDelegate(sgList_));
    sgList_->setToolTip(QStringLiteral("双击修改收据"));
    sgList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be chosen, which the batch print and PDF commands use.
    sgList_->setSelectionMode(QAbstractItemView::ExtendedSelection); // several for a batch
    sgList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgList_->setAlternatingRowColors(true);
    sgList_->verticalHeader()->hide();
    // Fixed row heights and no measuring of contents: the list stays quick with many rows.
    sgList_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgList_->verticalHeader()->setDefaultSectionSize(kLineRowHeight);
    sgList_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgList_->horizontalHeader()->setHighlightSections(false);
    sgList_->horizontalHeader()->setStretchLastSection(true);
    // Sorting is on from the start, ascending by receipt number.
    sgList_->setSortingEnabled(true);
    sgList_->sortByColumn(ReceiptListModel::ColNumber, Qt::AscendingOrder);
    sgList_->setContextMenuPolicy(Qt::CustomContextMenu);
    sgList_->setTabKeyNavigation(false); // the list is one tab stop

    auto* box = new QVBoxLayout(gbList_);
    box->setContentsMargins(10, 12, 10, 8);
    box->setSpacing(6);
    box->addLayout(bar);
    box->addWidget(sgList_, 1);
    splAddList_->addWidget(gbList_);
    // The clerk's split between the editor and the list is kept from run to run.
    new SplitterMemory(splAddList_, QStringLiteral("Main"), QStringLiteral("ReceiptListSplitter"));
    // handle(1) sits between pane 0 and pane 1 and exists only once the second pane has been
    // added.
    splAddList_->handle(1)->setToolTip(QStringLiteral("上下拖动，调整编辑区和收据列表的高度"));

    // This signal also fires on changes made by code, which is why FormShow blocks it while
    // restoring the range.
    connect(cbListFilter_, &QComboBox::currentIndexChanged, this, &TfrmPrint::cbListFilterChange);
    connect(edtListSearch_, &ReceiptListSearch::searchRequested, this,
            &TfrmPrint::edtListSearchChange);
    connect(listModel_, &ReceiptListModel::countChanged, this, &TfrmPrint::ShowListCount);
    connect(imgPreviewReceipt_, &QToolButton::clicked, this,
            [this] { PrintSelectedReceipt(true); });
    connect(btnPrintReceipt_, &QPushButton::clicked, this, [this] { PrintSelectedReceipt(false); });
    connect(btnVoidReceipt_, &QPushButton::clicked, this, &TfrmPrint::VoidSelectedReceipt);
    connect(btnRefund_, &QPushButton::clicked, this, &TfrmPrint::RefundSelectedReceipt);
    connect(sgList_, &QTableView::doubleClicked, this, [this] { EditSelectedReceipt(); });
    // The void button names what it voids: the receipt, or the refund of a refund row.
    connect(sgList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The void button names what it voids: the refund on a refund row, otherwise the
                // receipt.
                btnVoidReceipt_->setText(listModel_->isRefundAt(current.row())
                                             ? QStringLiteral("作废退费")
                                             : QStringLiteral("作废收据"));
            });
    connect(sgList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowListMenu(sgList_->viewport(), pos); });
}

void TfrmPrint::buildMenus() {
    pmAdd_ = new QMenu(this);
    pmAdd_->setObjectName(QStringLiteral("pmAdd"));
    QAction* clearLine = pmAdd_->addAction(QStringLiteral("清空选中行数据(&D)"));
    clearLine->setObjectName(QStringLiteral("miClearLine"));
    connect(clearLine, &QAction::triggered, this, &TfrmPrint::ClearSelectedLine);
    QAction* clearAll = pmAdd_->addAction(QStringLiteral("清空所有行数据(&C)"));
    clearAll->setObjectName(QStringLiteral("miClearAllLines"));
    connect(clearAll, &QAction::triggered, this, &TfrmPrint::ClearAllLines);

    pmList_ = new QMenu(this);
    pmList_->setObjectName(QStringLiteral("pmList"));
    pmList_->setToolTipsVisible(true); // a disabled entry says which right it needs
    // Each action gets an object name so that ShowRights can find it with findChild. The handler
    // is a generic parameter, so any lambda can be connected.
    auto add = [this](const char* name, const QString& caption, auto handler) {
        QAction* action = pmList_->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    add("miPrintReceipt", QStringLiteral("打印选中收据(&P)"),
        [this] { PrintSelectedReceipt(false); });
    add("miPreviewReceipt", QStringLiteral("预览选中收据(&V)"),
        [this] { PrintSelectedReceipt(true); });
    add("miBatchPrint", QStringLiteral("批量打印收据(&B)"),
        [this] { PrintReceiptsInBatch(false); });
    add("miBatchPdf", QStringLiteral("批量保存为PDF(&F)"), [this] { PrintReceiptsInBatch(true); });
    pmList_->addSeparator();
    // The entries that need rights come after the first separator; ShowRights enables or disables
    // them by name.
    add("miEditReceipt", QStringLiteral("修改选中收据(&E)"), [this] { EditSelectedReceipt(); });
    add("miDeleteReceipt", QStringLiteral("删除选中收据(&D)"), [this] { DeleteSelectedReceipt(); });
    pmList_->addSeparator();
    add("miVoidReceipt", QStringLiteral("作废收据(&Z)"), [this] { VoidSelectedReceipt(); });
    add("miUndoVoidReceipt", QStringLiteral("恢复收据(&R)"), [this] { UndoVoidSelectedReceipt(); });
    add("miRefund", QStringLiteral("退费(&T)"), [this] { RefundSelectedReceipt(); });
    pmList_->addSeparator();
    add("miDeleteAllReceipts", QStringLiteral("删除所有收据(&C)"), [this] { DeleteAllReceipts(); });
}

void TfrmPrint::InitGrids() {
    // One caption per column, in the column order ColNo to the remark column.
    sgAdd_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("课程项目"),
                                       QStringLiteral("单位"), QStringLiteral("数量"),
                                       QStringLiteral("单价"), QStringLiteral("金额"),
                                       QStringLiteral("明细备注")});
    // Seven widths, one per column; the course item gets the widest, 350.
    setColumnWidths(sgAdd_->horizontalHeader(), {45, 350, 130, 130, 130, 130, 200});
    // The line numbers are written again through SetLineText, so the number column reads 1 to
    // kLineCount after InitGrids too.
    for (int row = 0; row < kLineCount; ++row)
        SetLineText(row, ColNo, QString::number(row + 1));
    setColumnWidths(sgSelectProduct_->horizontalHeader(), ProductPickerModel::columnWidths());
    setColumnWidths(sgList_->horizontalHeader(), ReceiptListModel::columnWidths());
}

// ------------------------------------------------------------------------------- show steps

void TfrmPrint::FormShow() {
    // Each show takes a new number and records its day, which FollowDayChange compares with today.
    edtReceiptNO_->setText(GetNewReceiptNO());
    numberDay_ = Clock::now().date();
    ShowWhen(Clock::now(), false);
    BindComboBoxNames(NameTables::PayType, cbPayType_);
    BindComboBoxNames(NameTables::Accountant, cbAccountant_);
    BindComboBoxNames(NameTables::ReCheck, cbRecheck_);
    BindComboBoxNames(NameTables::Cashier, cbCashier_);
    BindComboBoxNames(NameTables::Remark, cbRemarkMain_);
    // The template box lists the template folder and chooses the kept ReceiptTemplateIndex;
    // it lists the folder afresh each time it opens and keeps each choice in the settings.
    cbTemplate_->FillOnShow();
    {
        // With the signals blocked, restoring the saved range does not trigger cbListFilterChange.
        // LoadReceiptList below then loads the list once.
        const QSignalBlocker quiet(cbListFilter_);
        cbListFilter_->setCurrentIndex(static_cast<int>(ReadReceiptListFilter()));
    }
    LoadReceiptList();
    // The first line's quantity cell is made current, while keyboard focus starts on the card
    // number box.
    sgAdd_->setCurrentCell(0, ColQuantity);
    edtCardNo_->setFocus();
    // Once the screen is drawn: the first print then costs no more than any later one.
    QTimer::singleShot(0, this, [this] { WarmUpReceiptPrinting(cbTemplate_->currentText()); });
}

QVector<TfrmPrint::NamePicker> TfrmPrint::NamePickers() const {
    return {{NameTables::PayType, cbPayType_},
            {NameTables::Accountant, cbAccountant_},
            {NameTables::ReCheck, cbRecheck_},
            {NameTables::Cashier, cbCashier_},
            {NameTables::Remark, cbRemarkMain_}};
}

// A named-list editor's change refills the pay-type, accountant, recheck and cashier pickers;
// the remark box is read again only with the rest of the screen's data.
void TfrmPrint::RefreshPicker(const QString& table) {
    // Remark is skipped on purpose. The match ignores case, and the first matching picker alone is
    // refilled.
    for (const NamePicker& entry : NamePickers()) {
        if (entry.table == NameTables::Remark)
            continue;
        if (entry.table.compare(table, Qt::CaseInsensitive) == 0) {
            BindComboBoxNames(entry.table, entry.box);
            return;
        }
    }
}

void TfrmPrint::SetReceiptNumber(const QString& receiptNO) {
    edtReceiptNO_->setText(receiptNO);
}

// A desk open over midnight: the number box of a new receipt shows the new day's number (the
// rule's date part), checked on each tick of the message-line timer; a store in between takes
// the new day's number itself.
void TfrmPrint::FollowDayChange() {
    const QDate today = Clock::now().date();
    // Before the first show there is no number to follow; on the same day nothing changes.
    if (!hasBeenShown() || today == numberDay_)
        return;
    numberDay_ = today;
    // A receipt being edited keeps its own number; only a new receipt's number box follows the new
    // day.
    if (!editing_.isActive())
        edtReceiptNO_->setText(GetNewReceiptNO());
}

// The pickers keep each choice the restored lists still hold, the number box follows the
// restored counter unless a stored receipt is loaded, and the list shows the restored receipts.
void TfrmPrint::ReloadData() {
    // Before the first show the pickers and list are still unfilled, and FormShow fills them
    // anyway.
    if (!hasBeenShown())
        return;
    for (const NamePicker& entry : NamePickers()) {
        const QString chosen = entry.box->currentText();
        BindComboBoxNames(entry.table, entry.box);
        // findText matches exactly and case-sensitively by default. An editable box, such as the
        // remark box, keeps a typed text that is no longer listed.
        const int index = entry.box->findText(chosen);
        if (index >= 0)
            entry.box->setCurrentIndex(index);
        else if (entry.box->isEditable())
            entry.box->setCurrentText(chosen);
    }
    if (!editing_.isActive())
        edtReceiptNO_->setText(GetNewReceiptNO());
    LoadReceiptList();
}

// ------------------------------------------------------------------------------ rights

void TfrmPrint::showEvent(QShowEvent* event) {
    // Rights are applied before the base show, so the commands are already right when the screen
    // appears.
    ShowRights();
    ScreenBase::showEvent(event);
}

// Commands an administrator alone may use are disabled for everyone else, their tooltip
// naming the right they need ("作废收据需要管理员权限"); printing stays open to every user.
void TfrmPrint::ShowRights() {
    using Permissions::Right;
    const QString role = Session::role();
    auto rightNeeded = [](Right right) {
        return Permissions::ActionName(right) + Permissions::kNeedsAdministrator;
    };
    const bool mayVoid = Permissions::Allowed(Right::VoidReceipt, role);
    btnVoidReceipt_->setEnabled(mayVoid);
    btnVoidReceipt_->setToolTip(mayVoid
                                    ? QStringLiteral("作废选中的收据（保留单号和内容，不计入统计）")
                                    : rightNeeded(Right::VoidReceipt));
    const bool mayEdit = Permissions::Allowed(Right::EditReceipt, role);
    // Edit is only ever disabled here, never enabled; enabling it is left to the code that loads a
    // receipt for editing.
    if (!mayEdit)
        btnEdit_->setEnabled(false); // a receipt loaded before another user logged in
    btnEdit_->setToolTip(
        mayEdit ? QStringLiteral("修改收据: F9 或 Ctrl+S (修改选中的收据时)\n修改并打印: Ctrl+P")
                : rightNeeded(Right::EditReceipt));
    sgList_->setToolTip(mayEdit ? QStringLiteral("双击修改收据") : rightNeeded(Right::EditReceipt));
    // Refunds take the right of voiding a receipt.
    const QString refundNeeds = QStringLiteral("退费") + Permissions::kNeedsAdministrator;
    btnRefund_->setEnabled(mayVoid);
    btnRefund_->setToolTip(mayVoid ? kRefundHint : refundNeeds);
    // Looked up by object name from buildMenus; if the action is not found, this step is skipped.
    if (auto* refund = pmList_->findChild<QAction*>(QStringLiteral("miRefund"))) {
        refund->setEnabled(mayVoid);
        refund->setToolTip(mayVoid ? refund->text() : refundNeeds);
    }
    // List entries not named here, such as printing, previewing, batch printing and undoing a
    // void, stay enabled for every role.
    const std::pair<const char*, Right> entries[] = {
        {"miEditReceipt", Right::EditReceipt},
        {"miDeleteReceipt", Right::DeleteReceipt},
        {"miVoidReceipt", Right::VoidReceipt},
        {"miDeleteAllReceipts", Right::DeleteAllReceipts},
    };
    for (const auto& [name, right] : entries) {
        if (auto* action = pmList_->findChild<QAction*>(QString::fromLatin1(name))) {
            const bool allowed = Permissions::Allowed(right, role);
            action->setEnabled(allowed);
            // An allowed entry shows its own caption as tooltip; a refused one names the right it
            // needs.
            action->setToolTip(allowed ? action->text() : rightNeeded(right));
        }
    }
}

REGISTER_SCREEN(ScreenKind::Print, TfrmPrint)
