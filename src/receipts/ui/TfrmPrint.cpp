#include "receipts/ui/TfrmPrint.h"

#include "app/Permissions.h"
#include "app/Session.h"
#include "app/ui/MessageLine.h"
#include "receipts/Money.h"
#include "receipts/ProductSearch.h"
#include "receipts/ReceiptListModel.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/StudentLookup.h"
#include "receipts/ui/BatchPrintUi.h"
#include "receipts/ui/ReceiptGridTotals.h"
#include "receipts/ui/ReceiptListSearch.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "receipts/ui/SplitterMemory.h"
#include "receipts/ui/TfrmPrintWidgets.h"
#include "receipts/ui/TfrmReceiptNO.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"
#include "storage/FieldLengths.h"
#include "storage/NameList.h"
#include "storage/ui/ComboBoxHelpers.h"
#include "storage/ui/NameListWidgets.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
constexpr int kLineCount = 40;

bool isEnterKey(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}
constexpr int kLineRowHeight = 22;
constexpr int kPickerLeft = 55; // the picker's distance from the screen's left edge
// Item data of a name offered only for the receipt loaded for changing.
constexpr int kOnlyOnLoadedReceipt = 1;

enum LineColumn {
    ColNo = 0,
    ColItem = 1,
    ColUnit = 2,
    ColQuantity = 3,
    ColPrice = 4,
    ColAmount = 5,
    ColRemark = 6,
    LineColumnCount = 7
};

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

QTableWidgetItem* cellItem(bool editable) {
    auto* item = new QTableWidgetItem;
    item->setTextAlignment(Qt::AlignCenter);
    if (!editable)
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void setColumnWidths(QHeaderView* header, const QVector<int>& widths) {
    for (int column = 0; column < widths.size(); ++column)
        header->resizeSection(column, widths[column]);
}

QStringList namesOrNothing(const std::optional<QStringList>& names) {
    return names ? *names : QStringList();
}

} // namespace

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
    splAddList_->setStretchFactor(0, 3);
    splAddList_->setStretchFactor(1, 2);
    InitGrids();
    ShowEditingState();
    msg_ = new MessageLine(lblMsg_, tmrAutoHideMsg_, this);
    connect(tmrAutoHideMsg_, &QTimer::timeout, this, &TfrmPrint::FollowDayChange);
    preedit_ = new PreeditWatch(this);
    ShowRights();
    connect(&Session::notifier(), &SessionNotifier::changed, this, &TfrmPrint::ShowRights);
}

// ---------------------------------------------------------------------------------- layout

void TfrmPrint::buildEditor() {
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
    edtReceiptNO_->setText(QStringLiteral("000001"));
    edtReceiptNO_->setToolTip(QStringLiteral("单击: 获取最新收据编号\n双击: 重新设置收据编号"));
    edtReceiptNO_->setStyleSheet(QStringLiteral("color:#b03a2e;"));
    edtReceiptNO_->installEventFilter(this);
    // Read-only boxes are no tab stops; a click still selects their text for copying.
    for (QLineEdit* box : {edtSchool_, edtMajor_, edtTeacher_, edtStudyTime_, edtPhone_, edtQQ_,
                           edtAddr_, edtReceiptNO_})
        box->setFocusPolicy(Qt::ClickFocus);

    lblCardNo_ = new QLabel(QStringLiteral("0"), pnlAddTop_);
    lblCardNo_->setObjectName(QStringLiteral("lblCardNo"));
    lblCardNo_->hide();
    lblReceiptNO_ = new QLabel(QStringLiteral("0"), pnlAddTop_);
    lblReceiptNO_->setObjectName(QStringLiteral("lblReceiptNO"));
    lblReceiptNO_->hide();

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
    auto put = [grid](int row, int pair, QLabel* label, QWidget* field, int span = 1) {
        grid->addWidget(label, row, pair * 2);
        grid->addWidget(field, row, pair * 2 + 1, 1, span);
    };
    put(0, 0, fieldLabel(QStringLiteral("学生编号:"), true, true), edtCardNo_);
    put(0, 1, fieldLabel(QStringLiteral("学生姓名:"), true, true), edtStuName_);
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
    for (int column = 1; column < 8; column += 2)
        grid->setColumnStretch(column, 1);

    connect(edtCardNo_, &QLineEdit::textChanged, this, &TfrmPrint::edtCardNoChange);
    connect(edtStuName_, &QLineEdit::textChanged, this, &TfrmPrint::edtStuNameChange);
    for (QLineEdit* box : {edtCardNo_, edtStuName_}) {
        // Typed text (not a text filled in by a lookup) offers the candidate list.
        connect(box, &QLineEdit::textEdited, this,
                [this, box](const QString& text) { ShowStudentCandidates(box, text); });
        box->installEventFilter(this);
    }
    connect(deReceiptDate_, &QDateEdit::dateChanged, this, [this] {
        if (!showingWhen_)
            dateSetByClerk_ = true;
    });
    connect(tpReceiptTime_, &QTimeEdit::timeChanged, this, [this] {
        if (!showingWhen_)
            timeSetByClerk_ = true;
    });
    pnlAddTop_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlAddTop_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowListMenu(pnlAddTop_, pos); });
    return pnlAddTop_;
}

QWidget* TfrmPrint::buildBottomPanel() {
    pnlAddBotton_ = new QWidget;
    pnlAddBotton_->setObjectName(QStringLiteral("pnlAddBotton"));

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
    const Refresh refreshes[] = {
        {"imgRefreshPayType", "刷新付款方式列表", cbPayType_, NameTables::PayType},
        {"imgRefreshAccountant", "刷新会计列表", cbAccountant_, NameTables::Accountant},
        {"imgRefreshRecheck", "刷新复核列表", cbRecheck_, NameTables::ReCheck},
        {"imgRefreshCashier", "刷新出纳列表", cbCashier_, NameTables::Cashier},
        {"imgRefreshRemarkMain", "刷新收据备注列表", cbRemarkMain_, NameTables::Remark},
    };
    QVector<QToolButton*> refreshButtons;
    for (const Refresh& refresh : refreshes) {
        auto* button = imageButton(QString::fromLatin1(refresh.name), TfrmPrintIcons::Refresh(),
                                   QString::fromUtf8(refresh.hint), 18);
        QComboBox* box = refresh.box;
        const QString table = refresh.table;
        connect(button, &QToolButton::clicked, this,
                [box, table] { BindComboBoxNames(table, box); });
        refreshButtons << button;
    }

    imgClean_ = imageButton(QStringLiteral("imgClean"), TfrmPrintIcons::Clean(),
                            QStringLiteral("重置/清空已输入的内容"), 24);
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
    grid->addWidget(lblMsg_, 2, 4, 1, 4);
    for (int column = 1; column < 8; column += 2)
        grid->setColumnStretch(column, 1);
    return pnlAddBotton_;
}

void TfrmPrint::buildLineGrid() {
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
    lineDelegate_ = new ReceiptLineDelegate([] { return namesOrNothing(GetProductUnitNames()); },
                                            [] { return namesOrNothing(GetRemarkNames()); }, this);
    sgAdd_->setItemDelegate(lineDelegate_);
    connect(lineDelegate_, &ReceiptLineDelegate::lineTextEdited, this,
            &TfrmPrint::sgAddLineTextEdited);
    // Queued: the editor commits and closes first (queued by the delegate itself).
    connect(
        lineDelegate_, &ReceiptLineDelegate::editorEnterPressed, this,
        [this](int row, int column) { LineEnter(row, column); }, Qt::QueuedConnection);
    connect(lineDelegate_, &ReceiptLineDelegate::editorEscPressed, this, [this](int, int column) {
        if (column == ColItem)
            HidePicker();
    });
    lineDelegate_->setKeyHook(
        [this](int row, int column, QKeyEvent* key) { return LineEditorKey(row, column, key); });
    connect(lineDelegate_, &ReceiptLineDelegate::editorOpened, this, &TfrmPrint::ItemEditorOpened);
    // Queued: a pick by Enter or by a click on the picker lands first; a course item typed
    // and left unpicked is refused afterwards.
    connect(lineDelegate_, &QAbstractItemDelegate::closeEditor, this, [this](QWidget* editor) {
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
                if (column != ColItem || row != previousRow)
                    HidePicker();
            });
    sgAdd_->installEventFilter(this);
    sgAdd_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgAdd_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmAdd_->popup(sgAdd_->viewport()->mapToGlobal(pos)); });
}

void TfrmPrint::buildPicker() {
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
    lblNoMatch_ = new QLabel(QStringLiteral("无匹配"), sgSelectProduct_->viewport());
    lblNoMatch_->setObjectName(QStringLiteral("lblNoMatch"));
    lblNoMatch_->setAlignment(Qt::AlignCenter);
    lblNoMatch_->setStyleSheet(QStringLiteral("color:#b03a2e;font-weight:bold;"));
    lblNoMatch_->hide();
    sgSelectProduct_->hide();
    connect(sgSelectProduct_, &QTableView::clicked, this, &TfrmPrint::sgSelectProductClick);
    connect(sgSelectProduct_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmPrint::HidePicker);
    sgSelectProduct_->installEventFilter(this);
}

void TfrmPrint::buildList() {
    gbList_ = new QGroupBox(ReceiptListCaption(0));
    gbList_->setObjectName(QStringLiteral("gbList"));
    cbListFilter_ = picker(QStringLiteral("cbListFilter"));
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
    btnPrintReceipt_->installEventFilter(this);
    btnVoidReceipt_ = new QPushButton(QStringLiteral("作废收据"));
    btnVoidReceipt_->setObjectName(QStringLiteral("btnVoidReceipt"));
    btnVoidReceipt_->setAutoDefault(false);
    btnVoidReceipt_->setToolTip(QStringLiteral("作废选中的收据（保留单号和内容，不计入统计）"));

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
    bar->addStretch(1);

    listModel_ = new ReceiptListModel(this);
    sgList_ = new QTableView;
    sgList_->setObjectName(QStringLiteral("sgList"));
    sgList_->setModel(listModel_);
    sgList_->setItemDelegate(new CentredCellDelegate(sgList_));
    sgList_->setToolTip(QStringLiteral("双击修改收据"));
    sgList_->setSelectionBehavior(QAbstractItemView::SelectRows);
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
    splAddList_->handle(1)->setToolTip(QStringLiteral("上下拖动，调整编辑区和收据列表的高度"));

    connect(cbListFilter_, &QComboBox::currentIndexChanged, this, &TfrmPrint::cbListFilterChange);
    connect(edtListSearch_, &ReceiptListSearch::searchRequested, this,
            &TfrmPrint::edtListSearchChange);
    connect(listModel_, &ReceiptListModel::countChanged, this, &TfrmPrint::ShowListCount);
    connect(imgPreviewReceipt_, &QToolButton::clicked, this,
            [this] { PrintSelectedReceipt(true); });
    connect(btnPrintReceipt_, &QPushButton::clicked, this, [this] { PrintSelectedReceipt(false); });
    connect(btnVoidReceipt_, &QPushButton::clicked, this, &TfrmPrint::VoidSelectedReceipt);
    connect(sgList_, &QTableView::doubleClicked, this, [this] { EditSelectedReceipt(); });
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
    add("miEditReceipt", QStringLiteral("修改选中收据(&E)"), [this] { EditSelectedReceipt(); });
    add("miDeleteReceipt", QStringLiteral("删除选中收据(&D)"), [this] { DeleteSelectedReceipt(); });
    pmList_->addSeparator();
    add("miVoidReceipt", QStringLiteral("作废收据(&Z)"), [this] { VoidSelectedReceipt(); });
    add("miUndoVoidReceipt", QStringLiteral("恢复收据(&R)"), [this] { UndoVoidSelectedReceipt(); });
    pmList_->addSeparator();
    add("miDeleteAllReceipts", QStringLiteral("删除所有收据(&C)"), [this] { DeleteAllReceipts(); });
}

void TfrmPrint::InitGrids() {
    sgAdd_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("课程项目"),
                                       QStringLiteral("单位"), QStringLiteral("数量"),
                                       QStringLiteral("单价"), QStringLiteral("金额"),
                                       QStringLiteral("明细备注")});
    setColumnWidths(sgAdd_->horizontalHeader(), {45, 350, 130, 130, 130, 130, 200});
    for (int row = 0; row < kLineCount; ++row)
        SetLineText(row, ColNo, QString::number(row + 1));
    setColumnWidths(sgSelectProduct_->horizontalHeader(), ProductPickerModel::columnWidths());
    setColumnWidths(sgList_->horizontalHeader(), ReceiptListModel::columnWidths());
}

// ------------------------------------------------------------------------------- show steps

void TfrmPrint::FormShow() {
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
        const QSignalBlocker quiet(cbListFilter_);
        cbListFilter_->setCurrentIndex(static_cast<int>(ReadReceiptListFilter()));
    }
    LoadReceiptList();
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
    if (!hasBeenShown() || today == numberDay_)
        return;
    numberDay_ = today;
    if (!editing_.isActive())
        edtReceiptNO_->setText(GetNewReceiptNO());
}

// The pickers keep each choice the restored lists still hold, the number box follows the
// restored counter unless a stored receipt is loaded, and the list shows the restored receipts.
void TfrmPrint::ReloadData() {
    if (!hasBeenShown())
        return;
    for (const NamePicker& entry : NamePickers()) {
        const QString chosen = entry.box->currentText();
        BindComboBoxNames(entry.table, entry.box);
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

// --------------------------------------------------------------------------- student lookup

void TfrmPrint::edtCardNoChange(const QString& text) {
    LookupStudentBy(text, edtStuName_);
    ShowStudentNoMatch(edtCardNo_);
}
void TfrmPrint::edtStuNameChange(const QString& text) {
    LookupStudentBy(text, edtCardNo_);
    ShowStudentNoMatch(edtStuName_);
}

// A text that matches nobody also empties the other search box, so no number or name of an
// earlier student stands beside empty details.
void TfrmPrint::LookupStudentBy(const QString& text, QLineEdit* otherBox) {
    const StudentLookupResult result = LookupStudent(text);
    if (!result.searched)
        return;
    if (!result.student) {
        lblCardNo_->setText(QStringLiteral("0"));
        ClearStudentDetails();
        if (otherBox)
            otherBox->clear();
        return;
    }
    const StudentDetails& student = *result.student;
    // Filling a search box looks the student up again; it finds the same one.
    edtCardNo_->setText(student.cardNo);
    lblCardNo_->setText(edtCardNo_->text());
    edtStuName_->setText(student.name);
    edtSchool_->setText(student.school);
    edtMajor_->setText(student.major);
    edtTeacher_->setText(student.teacher);
    edtStudyTime_->setText(student.studyTime);
    edtPhone_->setText(student.phone);
    edtQQ_->setText(student.qq);
    edtAddr_->setText(student.addr);
}

void TfrmPrint::ClearStudentDetails() {
    for (QLineEdit* box :
         {edtSchool_, edtMajor_, edtTeacher_, edtStudyTime_, edtPhone_, edtQQ_, edtAddr_})
        box->clear();
}

// ------------------------------------------------------------------------------- number box

void TfrmPrint::edtReceiptNOClick() {
    QString problem;
    edtReceiptNO_->setText(GetNewReceiptNO(&problem));
    if (!problem.isEmpty())
        ShowHintBox(problem);
}

// There is one rule form in the program: the one in its slot, created on the first double
// click. It is shown as a window of its own, modeless, centred on the desktop, so the receipt
// editor stays usable; a rule form that the work area shows as a page is brought to the front.
void TfrmPrint::edtReceiptNODblClick() {
    ScreenHost* host = ScreenHost::instance();
    QWidget* form = host ? host->ScreenInSlot(ScreenKind::ReceiptNO) : nullptr;
    if (!form) {
        TfrmReceiptNO::ShowReceiptNOForm(); // no host: the form keeps a slot of its own
        return;
    }
    if (!form->isWindow()) {
        host->OpenFormInTab(ScreenKind::ReceiptNO);
        return;
    }
    if (!form->isVisible()) {
        form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint);
        form->setFixedSize(form->sizeHint());
        if (const QScreen* desktop = QGuiApplication::primaryScreen()) {
            QRect frame = form->frameGeometry();
            frame.moveCenter(desktop->availableGeometry().center());
            form->move(frame.topLeft());
        }
    }
    form->showNormal();
    form->raise();
    form->activateWindow();
}

bool TfrmPrint::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == edtReceiptNO_) {
        const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        if (mouse && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (type == QEvent::MouseButtonPress)
                edtReceiptNOClick();
            else
                edtReceiptNODblClick();
        }
        return ScreenBase::eventFilter(watched, event);
    }
    if (type == QEvent::FocusOut && (watched == edtCardNo_ || watched == edtStuName_))
        HideStudentCandidates();
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((watched == edtCardNo_ || watched == edtStuName_) &&
            StudentBoxKey(static_cast<QLineEdit*>(watched), key))
            return true;
        if ((watched == btnAdd_ || watched == btnEdit_ || watched == btnPrintReceipt_) &&
            isEnterKey(key)) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (QWidget* stop = TabStopOf(watched)) {
                const bool forward =
                    key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                if (stop == sgAdd_)
                    TabInGrid(sgAdd_->currentRow(), sgAdd_->currentColumn(), forward,
                              key->modifiers() & Qt::ControlModifier);
                else
                    FocusNextStop(stop, forward);
                return true;
            }
        }
    }
    if (watched == sgAdd_ && sgAdd_->hasFocus()) {
        // Keys typed into an open cell editor are handled by the editor signals instead.
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isEnterKey(key)) {
                LineEnter(sgAdd_->currentRow(), sgAdd_->currentColumn());
                return true;
            }
            if (key->key() == Qt::Key_Escape && sgAdd_->currentColumn() == ColItem)
                HidePicker();
        } else if (type == QEvent::KeyRelease) {
            // Passing through a cell (Tab, modifier keys) opens no picker.
            const int key = static_cast<QKeyEvent*>(event)->key();
            static const QSet<int> passing{Qt::Key_Return,  Qt::Key_Enter,   Qt::Key_Escape,
                                           Qt::Key_Tab,     Qt::Key_Backtab, Qt::Key_Shift,
                                           Qt::Key_Control, Qt::Key_Alt};
            if (!passing.contains(key))
                sgAddKeyUp(key);
        }
    } else if (watched == sgSelectProduct_ && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            HidePicker();
            sgAdd_->setFocus();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sgSelectProductClick();
            return true;
        }
    }
    return ScreenBase::eventFilter(watched, event);
}

// ------------------------------------------------------------------------------- keyboard

void TfrmPrint::buildShortcuts() {
    auto add = [this](const QKeySequence& keys, const char* name, auto handler) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QString::fromLatin1(name));
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    add(QKeySequence(Qt::Key_F9), "scStore", [this] { StoreReceipt(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_S), "scStore2", [this] { StoreReceipt(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_P), "scStorePrint", [this] { StoreAndPrintReceipt(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_N), "scClear", [this] { imgCleanClick(); });
    add(QKeySequence(Qt::Key_F5), "scPreview", [this] { PrintSelectedReceipt(true); });
}

QList<QWidget*> TfrmPrint::TabStops() const {
    return {edtCardNo_,     edtStuName_,   deReceiptDate_, tpReceiptTime_,   sgAdd_,  cbPayType_,
            cbAccountant_,  cbRecheck_,    cbCashier_,     cbRemarkMain_,    btnAdd_, btnEdit_,
            edtListSearch_, cbListFilter_, cbTemplate_,    btnPrintReceipt_, sgList_};
}

// Tab and Shift+Tab are taken by the screen on every stop (and on the boxes inside a date
// box or a drop-down), so the date and time are one stop each and the grids trap nobody.
void TfrmPrint::buildTabOrder() {
    const QList<QWidget*> stops = TabStops();
    for (int i = 0; i + 1 < stops.size(); ++i)
        setTabOrder(stops[i], stops[i + 1]);
    for (QWidget* stop : stops) {
        stop->installEventFilter(this);
        for (QLineEdit* inner : stop->findChildren<QLineEdit*>())
            inner->installEventFilter(this);
    }
}

QWidget* TfrmPrint::TabStopOf(QObject* watched) const {
    const QList<QWidget*> stops = TabStops();
    for (QObject* object = watched; object && object != this; object = object->parent()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget && stops.contains(widget))
            return widget;
    }
    return nullptr;
}

void TfrmPrint::FocusNextStop(QWidget* from, bool forward) {
    const QList<QWidget*> stops = TabStops();
    const int count = int(stops.size());
    const int at = std::max(0, int(stops.indexOf(from)));
    if (from == sgAdd_)
        HidePicker();
    for (int step = 1; step < count; ++step) {
        QWidget* next = stops[(at + (forward ? step : -step) + count) % count];
        if (!next->isEnabled() || !next->isVisible())
            continue;
        if (next == sgAdd_) {
            // Entering the grid: line 1's course item, or from below the last edited cell.
            const int last = LastUsedLine();
            if (forward || last < 0)
                MoveToCell(0, ColItem);
            else
                MoveToCell(last, ColRemark);
            return;
        }
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

int TfrmPrint::LastUsedLine() const {
    for (int line = kLineCount - 1; line >= 0; --line)
        for (int column = ColItem; column <= ColRemark; ++column)
            if (!LineText(line, column).trimmed().isEmpty())
                return line;
    return -1;
}

// Tab moves over the cells a clerk fills (not the line number or the amount) and leaves the
// grid after the last edited line; Shift+Tab leaves it before line 1; Ctrl+Tab always leaves.
void TfrmPrint::TabInGrid(int row, int column, bool forward, bool leaveAlways) {
    static const QVector<int> cells{ColItem, ColUnit, ColQuantity, ColPrice, ColRemark};
    const int last = LastUsedLine();
    row = std::max(row, 0);
    const bool leaves = leaveAlways || (forward ? row > last || (row == last && column >= ColRemark)
                                                : row == 0 && column <= ColItem);
    if (leaves) {
        FocusNextStop(sgAdd_, forward);
        return;
    }
    int next = -1;
    if (forward) {
        for (int cell : cells)
            if (cell > column && next < 0)
                next = cell;
    } else {
        for (int cell : cells)
            if (cell < column)
                next = cell;
    }
    if (next < 0) {
        row += forward ? 1 : -1;
        next = forward ? ColItem : ColRemark;
    }
    MoveToCell(row, next);
}

void TfrmPrint::MoveToCell(int row, int column) {
    if (row >= kLineCount) {
        FocusNextStop(sgAdd_, true);
        return;
    }
    sgAdd_->setCurrentCell(row, column);
    sgAdd_->scrollTo(sgAdd_->model()->index(row, column));
    sgAdd_->setFocus(Qt::OtherFocusReason);
}

// Keys in an open line editor, seen before the editor takes them.
bool TfrmPrint::LineEditorKey(int row, int column, QKeyEvent* key) {
    const int code = key->key();
    if (code == Qt::Key_Tab || code == Qt::Key_Backtab) {
        sgAdd_->setFocus(); // the editor commits as it loses the focus
        TabInGrid(row, column, code == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier),
                  key->modifiers() & Qt::ControlModifier);
        return true;
    }
    if (column != ColItem)
        return false;
    if (code == Qt::Key_Up || code == Qt::Key_Down) {
        // The arrows move the picker's highlight; the half-typed text stays in its cell.
        if (!PickerVisible()) {
            SearchPicker(LineText(row, ColItem));
            ShowPicker();
            pickerChosen_ = true; // asked for by an arrow: the highlight is the clerk's
        } else {
            MovePickerHighlight(code == Qt::Key_Down ? 1 : -1);
        }
        return true;
    }
    if (isEnterKey(key) && PickerVisible() && pickerModel_->rowCount() == 0)
        return true; // "无匹配": the clerk stays in the cell to mend the text
    if (code == Qt::Key_Escape) {
        if (itemEditRow_ == row)
            SetLineText(row, ColItem, itemTextBeforeEdit_);
        HidePicker();
    }
    return false;
}

void TfrmPrint::ItemEditorOpened(int row, int column, const QString& text, QWidget* editor) {
    if (column != ColItem)
        return;
    itemEditor_ = qobject_cast<QLineEdit*>(editor);
    itemEditRow_ = row;
    itemTextBeforeEdit_ = text;
}

// Enter moves on: a pick to its quantity; a quantity left at 1 to the next line, another
// quantity to the price; a price to the next line; an empty course item to the pay type.
void TfrmPrint::LineEnter(int row, int column) {
    if (row < 0)
        return;
    if (column == ColItem) {
        if (PickerVisible() && pickerChosen_) {
            const QModelIndex current = sgSelectProduct_->currentIndex();
            if (pickerModel_->rowCount() == 0 || !current.isValid())
                return; // "无匹配": nothing to take
            TakePickIntoLine(current.row(), false);
            MoveToCell(row, ColQuantity);
            return;
        }
        HidePicker(); // a list only opened by a click or a key passing by: nothing was picked
        if (LineText(row, ColItem).trimmed().isEmpty()) {
            FocusNextStop(sgAdd_, true);
        } else {
            MoveToCell(row, ColQuantity);
        }
        return;
    }
    HidePicker();
    if (column == ColQuantity) {
        const bool defaultQuantity = LineText(row, ColQuantity).trimmed() == QStringLiteral("1");
        MoveToCell(defaultQuantity ? row + 1 : row, defaultQuantity ? ColItem : ColPrice);
    } else if (column == ColPrice) {
        MoveToCell(row + 1, ColItem);
    }
}

// An open line editor writes its text into its cell now (storing reads the cells).
void TfrmPrint::CommitOpenLineEditor() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus != sgAdd_ && sgAdd_->isAncestorOf(focus))
        sgAdd_->setFocus();
}

// A course item typed and left without a pick is refused at its line: the cell gets back what
// it held and the clerk is told. True when refused.
bool TfrmPrint::RefuseUnknownItem() {
    if (itemEditRow_ < 0 || itemEditor_)
        return false; // nothing typed, or still being typed
    const int row = itemEditRow_;
    itemEditRow_ = -1;
    const QString text = LineText(row, ColItem).trimmed();
    if (text.isEmpty() || text == itemTextBeforeEdit_.trimmed() || IsKnownProduct(text))
        return false;
    HidePicker();
    SetLineText(row, ColItem, itemTextBeforeEdit_);
    MoveToCell(row, ColItem);
    ShowErrorBox(QStringLiteral("第 %1 行: 课程项目“%2”不在课程项目列表中！\r\r"
                                "请输入助记码或名称，用上下键在列表中选择，回车确定。")
                     .arg(row + 1)
                     .arg(text));
    return true;
}

void TfrmPrint::imgCleanClick() {
    if (RefuseWhileComposing(QStringLiteral("清空收据")) || !SettleUnsavedWork())
        return;
    ClearReceipt();
    edtCardNo_->setFocus(Qt::OtherFocusReason);
}

void TfrmPrint::StoreReceipt() {
    if (editing_.isActive() && btnEdit_->isEnabled())
        btnEditClick();
    else
        btnAddClick();
}

void TfrmPrint::StoreAndPrintReceipt() {
    if (RefuseWhileComposing(QStringLiteral("存储并打印收据")))
        return;
    lastStoredReceiptNO_.clear();
    StoreReceipt();
    if (!lastStoredReceiptNO_.isEmpty())
        PrintReceipt(lastStoredReceiptNO_, cbTemplate_->currentText(), PrintMode::Print, this);
}

void TfrmPrint::ShowWhen(const QDateTime& when, bool setByClerk) {
    showingWhen_ = true;
    deReceiptDate_->setDate(when.date());
    tpReceiptTime_->setTime(when.time());
    showingWhen_ = false;
    dateSetByClerk_ = setByClerk;
    timeSetByClerk_ = setByClerk;
}

// ---------------------------------------------------------------------------- unsaved work

bool TfrmPrint::HasUnsavedWork() const {
    if (OpenLineEditorChangesItsCell())
        return true;
    if (editing_.isActive())
        return EditorFingerprint() != loadedFingerprint_;
    return !edtCardNo_->text().trimmed().isEmpty() || !edtStuName_->text().trimmed().isEmpty() ||
           LastUsedLine() >= 0;
}

bool TfrmPrint::MayLeave() {
    return SettleUnsavedWork();
}

bool TfrmPrint::SettleUnsavedWork() {
    CommitOpenLineEditor();
    if (!HasUnsavedWork())
        return true;
    const bool loaded = editing_.isActive();
    QString question;
    if (loaded) {
        question =
            QStringLiteral("收据 %1 的修改还没有存储。\r\r"
                           "选【存储】修改收据，选【放弃】不要这些修改，选【取消】回到收据。")
                .arg(editing_.key.receiptNO);
    } else {
        const QString student = !edtStuName_->text().trimmed().isEmpty()  ? edtStuName_->text()
                                : !edtCardNo_->text().trimmed().isEmpty() ? edtCardNo_->text()
                                                                          : QStringLiteral("未选");
        question = QStringLiteral("编辑中的收据还没有存储（学生: %1，%2 行，合计 %3）。\r\r"
                                  "选【存储】添加收据，选【放弃】清空不存，选【取消】回到收据。")
                       .arg(student.trimmed())
                       .arg(LastUsedLine() + 1)
                       .arg(edtTotalMoney_->text());
    }
    switch (ConfirmOrCancelBox(question, QStringLiteral("存储"), QStringLiteral("放弃"))) {
    case DialogHandler::Choice::Yes:
        return loaded ? ChangeLoadedReceipt() : AddReceipt();
    case DialogHandler::Choice::No:
        ClearReceipt();
        btnEdit_->setEnabled(false);
        return true;
    case DialogHandler::Choice::Cancel:
        break;
    }
    return false;
}

// Everything the clerk can change in the editor, as one text.
QString TfrmPrint::EditorFingerprint() const {
    QStringList parts{edtReceiptNO_->text(),
                      edtCardNo_->text(),
                      edtStuName_->text(),
                      lblCardNo_->text(),
                      deReceiptDate_->date().toString(Qt::ISODate),
                      tpReceiptTime_->time().toString(Qt::ISODate),
                      cbPayType_->currentText(),
                      cbAccountant_->currentText(),
                      cbRecheck_->currentText(),
                      cbCashier_->currentText(),
                      cbRemarkMain_->currentText()};
    for (int line = 0; line < kLineCount; ++line)
        for (int column = ColItem; column <= ColRemark; ++column)
            parts << LineText(line, column);
    return parts.join(QChar(0x1f));
}

// An editor open in the line grid whose text is not yet in its cell.
bool TfrmPrint::OpenLineEditorChangesItsCell() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == sgAdd_ || !sgAdd_->isAncestorOf(focus))
        return false;
    QString text;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        text = line->text();
    else if (auto* box = qobject_cast<QComboBox*>(focus))
        text = box->currentText();
    else
        return false;
    return text != LineText(sgAdd_->currentRow(), sgAdd_->currentColumn());
}

void TfrmPrint::NoteLoadedState() {
    loadedFingerprint_ = EditorFingerprint();
}

bool TfrmPrint::RefuseWhileComposing(const QString& what) {
    QWidget* composing = preedit_->composingWidget();
    if (!composing)
        return false;
    msg_->show(QStringLiteral("提示: 输入法中还有未确认的文字“%1”，请先选字确认（或按 Esc 取消），"
                              "再%2。")
                   .arg(preedit_->preeditText(), what));
    return true;
}

// ------------------------------------------------------------------------------ rights

void TfrmPrint::showEvent(QShowEvent* event) {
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
    if (!mayEdit)
        btnEdit_->setEnabled(false); // a receipt loaded before another user logged in
    btnEdit_->setToolTip(
        mayEdit ? QStringLiteral("修改收据: F9 或 Ctrl+S (修改选中的收据时)\n修改并打印: Ctrl+P")
                : rightNeeded(Right::EditReceipt));
    sgList_->setToolTip(mayEdit ? QStringLiteral("双击修改收据") : rightNeeded(Right::EditReceipt));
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
            action->setToolTip(allowed ? action->text() : rightNeeded(right));
        }
    }
}

// ------------------------------------------------------------------- student candidates

void TfrmPrint::buildStudentCandidates() {
    lstStudents_ = new QTableWidget(0, 3, this);
    lstStudents_->setObjectName(QStringLiteral("lstStudents"));
    lstStudents_->setHorizontalHeaderLabels(
        {QStringLiteral("学生编号"), QStringLiteral("学生姓名"), QStringLiteral("在读学校")});
    lstStudents_->setFocusPolicy(Qt::NoFocus); // the clerk keeps typing in the search box
    lstStudents_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstStudents_->setSelectionMode(QAbstractItemView::SingleSelection);
    lstStudents_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstStudents_->verticalHeader()->hide();
    lstStudents_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstStudents_->verticalHeader()->setDefaultSectionSize(kLineRowHeight);
    lstStudents_->horizontalHeader()->setHighlightSections(false);
    lstStudents_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstStudents_->setItemDelegate(new CentredCellDelegate(lstStudents_));
    lstStudents_->setStyleSheet(
        QStringLiteral("QTableWidget#lstStudents{border:2px solid #2e75b6;background:#ffffff;}"));
    setColumnWidths(lstStudents_->horizontalHeader(), {110, 100, 160});
    lstStudents_->hide();
    lblStudentNoMatch_ = new QLabel(QStringLiteral("无匹配"), edtCardNo_);
    lblStudentNoMatch_->setObjectName(QStringLiteral("lblStudentNoMatch"));
    lblStudentNoMatch_->setStyleSheet(QStringLiteral("color:#b03a2e;font-weight:bold;"));
    lblStudentNoMatch_->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblStudentNoMatch_->hide();
    connect(lstStudents_, &QTableWidget::cellClicked, this,
            [this](int row, int) { ChooseStudentCandidate(row); });
}

void TfrmPrint::ShowStudentCandidates(QLineEdit* box, const QString& text) {
    const QString wanted = text.trimmed();
    const QVector<StudentCandidate> found = FindStudentCandidates(wanted);
    const bool onlyTheExactOne =
        found.size() == 1 && (found[0].cardNo.compare(wanted, Qt::CaseInsensitive) == 0 ||
                              found[0].name.compare(wanted, Qt::CaseInsensitive) == 0);
    if (found.isEmpty() || onlyTheExactOne) {
        HideStudentCandidates();
        ShowStudentNoMatch(box);
        return;
    }
    lstStudents_->setRowCount(int(found.size()));
    for (int row = 0; row < found.size(); ++row) {
        const QStringList texts{found[row].cardNo, found[row].name, found[row].school};
        for (int column = 0; column < 3; ++column)
            lstStudents_->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    lstStudents_->setCurrentCell(0, 0);
    int width = 2 * lstStudents_->frameWidth();
    for (int column = 0; column < 3; ++column)
        width += lstStudents_->columnWidth(column);
    const int height = lstStudents_->horizontalHeader()->sizeHint().height() +
                       int(found.size()) * kLineRowHeight + 2 * lstStudents_->frameWidth();
    const QPoint below = box->mapTo(this, QPoint(0, box->height() + 1));
    lstStudents_->setGeometry(std::min(below.x(), std::max(0, this->width() - width)), below.y(),
                              width, height);
    lstStudents_->show();
    lstStudents_->raise();
    ShowStudentNoMatch(box);
}

// "无匹配" stands at the right end of a search box whose text matches no student (as over an
// empty course-item picker), until the text finds one or is erased.
void TfrmPrint::ShowStudentNoMatch(QLineEdit* box) {
    const bool nobody = !box->text().trimmed().isEmpty() &&
                        lblCardNo_->text() == QStringLiteral("0") && !lstStudents_->isVisible();
    if (!nobody) {
        if (lblStudentNoMatch_->parentWidget() == box)
            lblStudentNoMatch_->hide();
        return;
    }
    if (lblStudentNoMatch_->parentWidget() != box)
        lblStudentNoMatch_->setParent(box);
    const QSize size = lblStudentNoMatch_->sizeHint();
    lblStudentNoMatch_->setGeometry(box->width() - size.width() - 6,
                                    (box->height() - size.height()) / 2, size.width(),
                                    size.height());
    lblStudentNoMatch_->show();
    lblStudentNoMatch_->raise();
}

void TfrmPrint::HideStudentCandidates() {
    lstStudents_->hide();
}

void TfrmPrint::MoveCandidate(int step) {
    const int rows = lstStudents_->rowCount();
    if (rows == 0)
        return;
    lstStudents_->setCurrentCell(std::clamp(lstStudents_->currentRow() + step, 0, rows - 1), 0);
}

// True when the chosen candidate is now the receipt's student.
bool TfrmPrint::ChooseStudentCandidate(int row) {
    const QTableWidgetItem* number = lstStudents_->item(row, 0);
    HideStudentCandidates();
    if (!number)
        return false;
    edtCardNo_->setText(number->text()); // the lookup fills the name and the details
    if (lblCardNo_->text() != number->text())
        LookupStudentBy(number->text(), nullptr);
    return lblCardNo_->text() != QStringLiteral("0");
}

// Arrows and Enter choose from the candidates; Enter with a student found moves on to the
// first line's course item.
bool TfrmPrint::StudentBoxKey(QLineEdit*, QKeyEvent* key) {
    const int code = key->key();
    if (lstStudents_->isVisible()) {
        if (code == Qt::Key_Down || code == Qt::Key_Up) {
            MoveCandidate(code == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (code == Qt::Key_Escape) {
            HideStudentCandidates();
            return true;
        }
        if (isEnterKey(key)) {
            if (ChooseStudentCandidate(lstStudents_->currentRow()))
                MoveToCell(0, ColItem);
            return true;
        }
        return false;
    }
    if (isEnterKey(key)) {
        if (lblCardNo_->text() != QStringLiteral("0"))
            MoveToCell(0, ColItem);
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ line grid and the picker

QString TfrmPrint::LineText(int row, int column) const {
    const QTableWidgetItem* item = sgAdd_->item(row, column);
    return item ? item->text() : QString();
}

void TfrmPrint::SetLineText(int row, int column, const QString& text) {
    QTableWidgetItem* item = sgAdd_->item(row, column);
    if (!item) {
        item = cellItem(column != ColNo && column != ColAmount);
        sgAdd_->setItem(row, column, item);
    }
    if (item->text() != text)
        item->setText(text);
}

void TfrmPrint::sgAddClickCell(int row, int column) {
    if (column != ColItem) {
        HidePicker();
        return;
    }
    SearchPicker(LineText(row, ColItem));
    ShowPicker(); // right below the clicked line
}

void TfrmPrint::sgAddKeyUp(int) {
    const int column = sgAdd_->currentColumn();
    if (column == ColItem) {
        SearchPicker(LineText(sgAdd_->currentRow(), ColItem));
        ShowPicker();
    } else if (column == ColQuantity || column == ColPrice) {
        RecalcTotal();
    }
}

void TfrmPrint::sgAddLineTextEdited(int row, int column, const QString& text, QWidget* editor) {
    if (column == ColItem) {
        SetLineText(row, column, text);
        SearchPicker(text);
        pickerChosen_ = !text.trimmed().isEmpty();
        ShowPicker();
        return;
    }
    if (RefusesTotal(row, column, text)) {
        // The key that would make an amount too large is refused: the cell keeps its text.
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setText(LineText(row, column));
        return;
    }
    SetLineText(row, column, text);
    RecalcTotal();
}

// True (after an error box) when the typed quantity or price would give a line amount or a
// total of 10^12 yuan or more.
bool TfrmPrint::RefusesTotal(int row, int column, const QString& typed) {
    ReceiptTotalInput input;
    input.currentColumn = column;
    input.currentLine = row;
    input.quantity = (column == ColQuantity ? typed : LineText(row, ColQuantity)).trimmed();
    input.price = (column == ColPrice ? typed : LineText(row, ColPrice)).trimmed();
    for (int line = 0; line < kLineCount; ++line)
        input.amounts << LineText(line, ColAmount);
    const ReceiptTotalResult result = RecalcReceiptTotal(input);
    if (result.message.isEmpty())
        return false;
    ShowErrorBox(result.message);
    return true;
}

void TfrmPrint::RecalcTotal() {
    CalcReceiptTotal(sgAdd_, edtTotalMoney_);
}

void TfrmPrint::edtTotalMoneyChange(const QString& text) {
    const MoneyValue total = ParseMoney(text);
    edtTotalMoneyBig_->setText(total.ok() ? MoneyToCapitalCents(total.cents) : QString());
}

// A search shows its first row highlighted; Enter takes it only once the clerk chose it (typed
// the text searched for, moved the highlight or clicked a row).
void TfrmPrint::SearchPicker(const QString& text) {
    pickerChosen_ = false;
    pickerModel_->search(text);
    if (pickerModel_->rowCount() > 0)
        sgSelectProduct_->setCurrentIndex(pickerModel_->index(0, 0));
    lblNoMatch_->setVisible(pickerModel_->rowCount() == 0);
}

void TfrmPrint::MovePickerHighlight(int step) {
    const int rows = pickerModel_->rowCount();
    if (rows == 0)
        return;
    pickerChosen_ = true;
    const int row = std::clamp(sgSelectProduct_->currentIndex().row() + step, 0, rows - 1);
    sgSelectProduct_->setCurrentIndex(pickerModel_->index(row, 0));
    sgSelectProduct_->scrollTo(sgSelectProduct_->currentIndex());
}

// The picker stands 55 pixels from the screen's left edge, just below the clicked line, so the
// clerk still sees what is typed into the line; near the bottom it opens above the line.
void TfrmPrint::PlacePickerAtLine(int row) {
    int width = 2 * sgSelectProduct_->frameWidth() + 2;
    for (int column = 0; column < pickerModel_->columnCount(); ++column)
        width += sgSelectProduct_->columnWidth(column);
    // Ten rows high, the caption row included.
    const int height = 10 * kLineRowHeight + 2 * sgSelectProduct_->frameWidth();
    sgSelectProduct_->resize(width, height);
    const QRect cell = sgAdd_->visualRect(sgAdd_->model()->index(std::max(0, row), ColItem));
    const int lineTop = sgAdd_->viewport()->mapTo(this, cell.topLeft()).y();
    const int lineBottom = lineTop + cell.height();
    int top = lineBottom + 1;
    if (top + height > this->height() && lineTop - height - 1 >= 0)
        top = lineTop - height - 1;
    pickerTop_ = std::clamp(top, 0, std::max(0, this->height() - height));
    sgSelectProduct_->move(kPickerLeft, pickerTop_);
}

// The picker opens right below the line being typed (above it near the bottom), never over it.
void TfrmPrint::ShowPicker() {
    PlacePickerAtLine(sgAdd_->currentRow());
    lblNoMatch_->setGeometry(sgSelectProduct_->viewport()->rect());
    sgSelectProduct_->show();
    sgSelectProduct_->raise();
}

void TfrmPrint::HidePicker() {
    sgSelectProduct_->hide();
}

bool TfrmPrint::PickerVisible() const {
    return sgSelectProduct_->isVisible();
}

void TfrmPrint::sgSelectProductClick() {
    const QModelIndex current = sgSelectProduct_->currentIndex();
    if (pickerModel_->rowCount() == 0 || !current.isValid()) {
        HidePicker();
        return;
    }
    TakePickIntoLine(current.row(), true);
}

void TfrmPrint::TakePickIntoLine(int pickerRow, bool withRemark) {
    const int line = sgAdd_->currentRow();
    HidePicker();
    if (line < 0 || pickerRow < 0 || pickerRow >= pickerModel_->rowCount())
        return;
    const ProductRow product = pickerModel_->rowAt(pickerRow);
    if (itemEditor_)
        itemEditor_->setText(product.name); // an editor still open commits the pick, not the typing
    SetLineText(line, ColItem, product.name);
    SetLineText(line, ColUnit, product.unit);
    SetLineText(line, ColQuantity, QStringLiteral("1"));
    SetLineText(line, ColPrice, product.price);
    SetLineText(line, ColAmount, product.price);
    if (withRemark)
        SetLineText(line, ColRemark, product.remark);
    RecalcTotal();
    sgAdd_->setFocus();
}

void TfrmPrint::ClearSelectedLine() {
    const int line = sgAdd_->currentRow();
    if (line < 0)
        return;
    for (int column = ColItem; column <= ColRemark; ++column)
        SetLineText(line, column, QString());
    RecalcTotal();
}

void TfrmPrint::ClearAllLines() {
    for (int line = 0; line < kLineCount; ++line)
        for (int column = ColItem; column <= ColRemark; ++column)
            SetLineText(line, column, QString());
    RecalcTotal();
}

// ---------------------------------------------------------------------------- the receipt

void TfrmPrint::ClearReceipt() {
    for (QLineEdit* box : {edtCardNo_, edtStuName_})
        box->clear();
    ClearStudentDetails();
    lblCardNo_->setText(QStringLiteral("0"));
    editing_.clear();
    ShowEditingState();
    ShowWhen(Clock::now(), false);
    edtTotalMoney_->setText(QStringLiteral("0.00"));
    cbRemarkMain_->setCurrentIndex(-1);
    cbRemarkMain_->setEditText(QString());
    DropNamesOfLoadedReceipt();
    HidePicker();
    for (int line = 0; line < kLineCount; ++line)
        for (int column = ColItem; column <= ColRemark; ++column)
            SetLineText(line, column, QString());
    sgAdd_->setCurrentCell(0, ColQuantity);
}

// Names that only the receipt loaded for changing carried leave the lists with it; a picker
// that showed one goes back to its first name.
void TfrmPrint::DropNamesOfLoadedReceipt() {
    for (QComboBox* box : {cbPayType_, cbAccountant_, cbRecheck_, cbCashier_}) {
        const bool wasShown = box->currentData() == kOnlyOnLoadedReceipt;
        for (int i = box->count() - 1; i >= 0; --i)
            if (box->itemData(i) == kOnlyOnLoadedReceipt)
                box->removeItem(i);
        if (wasShown)
            box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
}

// lblReceiptNO shows the number of the receipt being changed ("0" when none).
void TfrmPrint::ShowEditingState() {
    lblReceiptNO_->setText(editing_.isActive() ? editing_.key.receiptNO : QStringLiteral("0"));
}

ReceiptDraft TfrmPrint::GatherDraft() const {
    ReceiptDraft draft;
    draft.receiptNO = edtReceiptNO_->text();
    // A box the clerk left alone takes the moment of storing: a receipt begun before midnight
    // and stored after it carries the new day, as its number does.
    const QDateTime now = Clock::now();
    draft.receiptDate = QDateTime(dateSetByClerk_ ? deReceiptDate_->date() : now.date(),
                                  timeSetByClerk_ ? tpReceiptTime_->time() : now.time());
    draft.cardNo = lblCardNo_->text();
    draft.payType = cbPayType_->currentText();
    draft.accountant = cbAccountant_->currentText();
    draft.recheck = cbRecheck_->currentText();
    draft.cashier = cbCashier_->currentText();
    draft.totalMoney = edtTotalMoney_->text();
    draft.totalMoneyBig = edtTotalMoneyBig_->text();
    draft.remark = cbRemarkMain_->currentText();
    draft.lines = ReadReceiptLines(sgAdd_);
    return draft;
}

// A receipt loaded for changing is stored as a new one only when the clerk says so: a copy
// dated now, or the change of the loaded one.
void TfrmPrint::btnAddClick() {
    if (RefuseWhileComposing(QStringLiteral("添加收据")))
        return;
    if (!editing_.isActive()) {
        AddReceipt();
        return;
    }
    const QString question =
        QStringLiteral("正在修改的是已存储的收据 %1。\r\r"
                       "选【存为新收据】另存一张新收据（新编号，日期时间为现在），原收据不变；\r"
                       "选【修改收据】修改收据 %1；选【取消】不存储。")
            .arg(editing_.key.receiptNO);
    switch (
        ConfirmOrCancelBox(question, QStringLiteral("存为新收据"), QStringLiteral("修改收据"))) {
    case DialogHandler::Choice::Yes:
        StoreCopyOfLoadedReceipt();
        break;
    case DialogHandler::Choice::No:
        ChangeLoadedReceipt();
        break;
    case DialogHandler::Choice::Cancel:
        break;
    }
}

bool TfrmPrint::AddReceipt(bool datedNow) {
    CommitOpenLineEditor();
    if (RefuseUnknownItem())
        return false;
    ReceiptDraft draft = GatherDraft();
    if (datedNow) {
        draft.receiptDate = Clock::now();
        // The box holds the loaded receipt's number, which a copy must never take, even when
        // that receipt was deleted meanwhile: it is on paper already.
        draft.receiptNO.clear();
    }
    const StoreResult result = StoreNewReceipt(draft);
    if (!result.boxReceiptNO.isEmpty())
        edtReceiptNO_->setText(result.boxReceiptNO);
    if (!result.stored)
        return false; // refused or failed: the clerk's input stays
    lastStoredReceiptNO_ = result.receiptNO;
    numberDay_ = Clock::now().date();
    ShowStoredReceipt(result.id);
    // The number the box showed went to another desk (or the day changed): the clerk is told
    // the number on the receipt. A copy of a loaded receipt never had the box's number.
    if (!datedNow && !result.numberNote.isEmpty())
        msg_->show(QStringLiteral("提示: ") + result.numberNote);
    ClearReceipt();
    edtCardNo_->setFocus(Qt::OtherFocusReason); // ready for the next receipt
    return true;
}

// The copy takes the next free number and the moment it is stored, never the loaded
// receipt's; the loaded receipt stays as stored and is no longer being changed.
bool TfrmPrint::StoreCopyOfLoadedReceipt() {
    if (!AddReceipt(true))
        return false;
    btnEdit_->setEnabled(false);
    return true;
}

void TfrmPrint::btnEditClick() {
    if (RefuseWhileComposing(QStringLiteral("修改收据")))
        return;
    ChangeLoadedReceipt();
}

bool TfrmPrint::ChangeLoadedReceipt() {
    if (!Permissions::Check(Permissions::Right::EditReceipt))
        return false;
    CommitOpenLineEditor();
    if (RefuseUnknownItem())
        return false;
    const qint64 replacedId = editing_.key.id;
    const StoreResult result = StoreEditedReceipt(editing_, GatherDraft());
    if (!result.stored)
        return false; // refused or failed: the stored receipt and the editor stay as they were
    lastStoredReceiptNO_ = result.receiptNO;
    ShowStoredReceipt(result.id, replacedId);
    if (!result.boxReceiptNO.isEmpty())
        edtReceiptNO_->setText(result.boxReceiptNO);
    btnEdit_->setEnabled(false);
    ClearReceipt();
    edtCardNo_->setFocus(Qt::OtherFocusReason);
    return true;
}

// Loading a receipt replaces what the editor holds: unsaved work is asked about first.
void TfrmPrint::EditSelectedReceipt() {
    const QModelIndex current = sgList_->currentIndex();
    if (!current.isValid())
        return;
    if (!Permissions::Check(Permissions::Right::EditReceipt))
        return;
    const ReceiptKey key = listModel_->keyAt(current.row());
    if (!key.isValid() || !SettleUnsavedWork())
        return;
    const std::optional<LoadedReceipt> loaded = LoadReceiptForEditing(key);
    if (loaded)
        ShowLoadedReceipt(*loaded);
}

void TfrmPrint::ShowLoadedReceipt(const LoadedReceipt& loaded) {
    const ReceiptDraft& draft = loaded.draft;
    btnEdit_->setEnabled(true);
    ClearReceipt();
    editing_.key = loaded.key;
    ShowEditingState();
    edtReceiptNO_->setText(draft.receiptNO);
    ShowWhen(draft.receiptDate, true); // a stored receipt keeps its date and time
    edtTotalMoney_->setText(draft.totalMoney);
    edtCardNo_->setText(draft.cardNo); // the student lookup fills the details
    lblCardNo_->setText(draft.cardNo);
    // A stored name that has left its list since (deleted or renamed) is offered as it was
    // stored, so storing the receipt again does not put another person's name on it.
    for (const auto& [box, name] :
         {std::pair{cbPayType_, draft.payType}, std::pair{cbAccountant_, draft.accountant},
          std::pair{cbRecheck_, draft.recheck}, std::pair{cbCashier_, draft.cashier}}) {
        if (!name.isEmpty() && box->findText(name, Qt::MatchExactly) < 0)
            box->addItem(name, kOnlyOnLoadedReceipt);
        SetComboBoxItemIndex(box, name);
    }
    // The remark box takes typed text: a remark that is not in the list comes back as it was.
    const int remarkIndex = cbRemarkMain_->findText(draft.remark);
    cbRemarkMain_->setCurrentIndex(remarkIndex);
    if (remarkIndex < 0)
        cbRemarkMain_->setEditText(draft.remark);
    WriteReceiptLines(sgAdd_, draft.lines);
    NoteLoadedState();
}

void TfrmPrint::DeleteSelectedReceipt() {
    if (!Permissions::Check(Permissions::Right::DeleteReceipt))
        return;
    const QModelIndex current = sgList_->currentIndex();
    if (!current.isValid())
        return;
    const ReceiptKey key = listModel_->keyAt(current.row());
    if (!key.isValid())
        return;
    if (!ConfirmBox(QStringLiteral(
                        "即将删除收据 %1，删除后不能恢复！\r\r选【是】执行删除，选【否】取消操作")
                        .arg(key.receiptNO)))
        return;
    if (::DeleteSelectedReceipt(key))
        listModel_->receiptsRemoved({key.id});
}

void TfrmPrint::DeleteAllReceipts() {
    if (!Permissions::Check(Permissions::Right::DeleteAllReceipts))
        return;
    if (DeleteAllListedReceipts(listModel_->allKeys()))
        LoadReceiptList();
}

// A receipt the list shows voided is named at once; the reason may not be left empty.
void TfrmPrint::VoidSelectedReceipt() {
    if (!Permissions::Check(Permissions::Right::VoidReceipt))
        return;
    const ReceiptKey key = CurrentListKey();
    if (!key.isValid())
        return;
    if (listModel_->isVoidedAt(sgList_->currentIndex().row())) {
        ShowErrorBox(QStringLiteral("收据（单号: %1）已经作废。").arg(key.receiptNO));
        return;
    }
    const std::optional<QString> reason =
        AskRequiredTextBox(QStringLiteral("作废收据"),
                           QStringLiteral("作废收据 %1 的原因（必填）:").arg(key.receiptNO),
                           QStringLiteral("请填写作废原因！"));
    if (reason && VoidReceipt(key, *reason))
        listModel_->receiptUpdated(key.id);
}

void TfrmPrint::UndoVoidSelectedReceipt() {
    if (!Permissions::Check(Permissions::Right::UndoVoidReceipt))
        return;
    const ReceiptKey key = CurrentListKey();
    if (!key.isValid())
        return;
    const std::optional<QString> reason =
        AskRequiredTextBox(QStringLiteral("恢复收据"),
                           QStringLiteral("恢复收据 %1 的原因（必填）:").arg(key.receiptNO),
                           QStringLiteral("请填写恢复原因！"));
    if (reason && UndoVoidReceipt(key, *reason))
        listModel_->receiptUpdated(key.id);
}

// ---------------------------------------------------------------------------------- the list

// Reads the first page of the range; the count follows from its own statement (for the whole
// list on a worker thread, so the screen is ready before a large table is counted).
int TfrmPrint::LoadReceiptList() {
    if (!listModel_->reload(ReceiptListRangeFromIndex(cbListFilter_->currentIndex())))
        return listModel_->rowCount(); // the select failed and was reported; the list stays
    listModel_->startCounting();
    FitReceiptNumberColumn();
    return listModel_->rowCount();
}

void TfrmPrint::ShowListCount(int count) {
    gbList_->setTitle(ReceiptListCaption(count));
}

// A receipt stored (or changed: stored anew after `replacedId` went) takes its place in the
// list without reading the list again, and is selected.
void TfrmPrint::ShowStoredReceipt(qint64 id, qint64 replacedId) {
    listModel_->receiptStored(id, replacedId);
    FitReceiptNumberColumn();
    SelectListReceipt(id);
}

// The receipt number column is as wide as its longest number among the rows shown (receipt
// numbers with a prefix and a date are longer than the column's first width).
void TfrmPrint::FitReceiptNumberColumn() {
    constexpr int kRowsMeasured = 60; // more than a screen shows
    const int column = ReceiptListModel::ColReceiptNO;
    const QFontMetrics metrics(sgList_->font());
    int needed = 0;
    const int rows = std::min(listModel_->rowCount(), kRowsMeasured);
    for (int row = 0; row < rows; ++row)
        needed = std::max(needed, metrics.horizontalAdvance(listModel_->textAt(row, column)));
    needed += 24; // the cell's margins and the grid line
    QHeaderView* header = sgList_->horizontalHeader();
    if (header->sectionSize(column) < needed)
        header->resizeSection(column, needed);
}

void TfrmPrint::cbListFilterChange(int index) {
    WriteReceiptListFilter(ReceiptListRangeFromIndex(index));
    LoadReceiptList();
}

void TfrmPrint::edtListSearchChange(const QString& text) {
    listModel_->setSearch(text);
    LoadReceiptList();
}

ReceiptKey TfrmPrint::CurrentListKey() const {
    const QModelIndex current = sgList_->currentIndex();
    return current.isValid() ? listModel_->keyAt(current.row()) : ReceiptKey();
}

void TfrmPrint::SelectListReceipt(qint64 id) {
    if (id <= 0)
        return;
    const int row = listModel_->rowOf(id);
    if (row < 0)
        return;
    sgList_->setCurrentIndex(listModel_->index(row, ReceiptListModel::ColReceiptNO));
    sgList_->scrollTo(sgList_->currentIndex());
}

void TfrmPrint::ShowListMenu(QWidget* source, const QPoint& pos) {
    ShowRights();
    // A voided receipt offers "恢复收据" (to administrators) instead of "作废收据".
    const bool voided = listModel_->isVoidedAt(sgList_->currentIndex().row());
    if (auto* voidAction = pmList_->findChild<QAction*>(QStringLiteral("miVoidReceipt")))
        voidAction->setEnabled(voidAction->isEnabled() && !voided);
    if (auto* undo = pmList_->findChild<QAction*>(QStringLiteral("miUndoVoidReceipt"))) {
        undo->setVisible(Permissions::CanUndoVoidReceipt(Session::role()));
        undo->setEnabled(voided);
    }
    pmList_->popup(source->mapToGlobal(pos));
}

// ------------------------------------------------------------------------------ printing

// Open to every user. With no receipt selected the template is shown without receipt data.
void TfrmPrint::PrintSelectedReceipt(bool preview) {
    PrintReceipt(CurrentListKey().receiptNO, cbTemplate_->currentText(),
                 preview ? PrintMode::Preview : PrintMode::Print, this);
}

QStringList TfrmPrint::BatchReceiptNumbers() const {
    QStringList numbers;
    const QModelIndexList selected = sgList_->selectionModel()->selectedRows();
    if (selected.size() > 1) {
        for (const QModelIndex& index : selected)
            numbers << listModel_->keyAt(index.row()).receiptNO;
        return numbers;
    }
    for (const ReceiptKey& key : listModel_->allKeys())
        numbers << key.receiptNO;
    return numbers;
}

void TfrmPrint::PrintReceiptsInBatch(bool toPdf) {
    PrintReceiptBatch(BatchReceiptNumbers(), cbTemplate_->currentText(), toPdf, this);
}

REGISTER_SCREEN(ScreenKind::Print, TfrmPrint)
