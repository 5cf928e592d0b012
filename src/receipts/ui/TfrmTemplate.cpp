/*
 * Lists receipt templates in a two-column grid (number, name), opens the template folder in the
 * desktop file manager, and on a double click loads the chosen template file into the report
 * designer. The constructor builds and lays out the widgets and connects the buttons and the grid
 * before calling FormCreate, which sets the headers, fills the grid through LoadTemplateGrid and
 * sizes the columns. The refresh button refills the same grid, and every resize recomputes the
 * column widths so that the name column fills the grid.
 */
#include "receipts/ui/TfrmTemplate.h"

#include "app/ScreenKinds.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/ReceiptPrinting.h"
#include "receipts/SearchFileHelper.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "report/ReportXml.h"
#include "report/ui/ReportDesigner.h"
#include "storage/Dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

REGISTER_SCREEN(ScreenKind::Template, TfrmTemplate)

TfrmTemplate::TfrmTemplate(QWidget* parent) : ScreenBase(parent) {
    setObjectName(QStringLiteral("TfrmTemplate"));
    setWindowTitle(ScreenCaption(ScreenKind::Template));
    lbl4_ = new QLabel(QStringLiteral("双击下面需要修改的收据模板，即可打开模板设计器。\n"
                                      "移动模块：选择模块，然后按住Ctrl + 上/下/左/右4个箭头\n"
                                      "修改模块：双击模块，弹出编辑框"),
                       this);
    lbl4_->setObjectName(QStringLiteral("lbl4"));
    QFont bold = lbl4_->font();
    bold.setBold(true);
    lbl4_->setFont(bold);
    btnOpenFolder_ = new QPushButton(QStringLiteral("打开模板目录"), this);
    btnOpenFolder_->setObjectName(QStringLiteral("btnOpenFolder"));
    btnRefresh_ = new QPushButton(QStringLiteral("刷新模板列表"), this);
    btnRefresh_->setObjectName(QStringLiteral("btnRefresh"));
    // Starts with no rows; LoadTemplateGrid fills them, and the name it puts in column 1 is what a
    // double click opens.
    sg_ = new QTableWidget(0, 2, this);
    sg_->setObjectName(QStringLiteral("sg"));
    sg_->setToolTip(QStringLiteral("双击修改"));
    // With no edit triggers, a double click never opens a cell editor on a template name; it only
    // reaches sgDblClick.
    sg_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg_->setSelectionMode(QAbstractItemView::SingleSelection);
    sg_->verticalHeader()->setVisible(false);
    sg_->verticalHeader()->setDefaultSectionSize(30);
    sg_->horizontalHeader()->setStretchLastSection(false);
    sg_->setAlternatingRowColors(true);

    auto* top = new QHBoxLayout();
    top->addWidget(lbl4_, 1);
    auto* buttons = new QVBoxLayout();
    buttons->addWidget(btnOpenFolder_);
    buttons->addWidget(btnRefresh_);
    buttons->addStretch(1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(top);
    layout->addWidget(sg_, 1);

    connect(btnRefresh_, &QPushButton::clicked, this, &TfrmTemplate::btnRefreshClick);
    connect(btnOpenFolder_, &QPushButton::clicked, this, &TfrmTemplate::btnOpenFolderClick);
    connect(sg_, &QTableWidget::cellDoubleClicked, this, &TfrmTemplate::sgDblClick);
    // Runs last, because it needs the grid to exist and its headers to be settable.
    FormCreate();
}

void TfrmTemplate::FormCreate() {
    sg_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("模板名称")});
    LoadTemplateGrid(sg_);
    FormResize();
}

// Column 0 is fixed at 60 px, and column 1 gets the rest less 60 and 30 more: a 500 px grid gives
// 410. qMax keeps the width at 0 when the grid is narrower than 90 px.
void TfrmTemplate::FormResize() {
    sg_->setColumnWidth(0, 60);
    sg_->setColumnWidth(1, qMax(0, sg_->width() - 60 - 30));
}

// Calls the base handler first, so the grid has its new width before the columns are sized.
void TfrmTemplate::resizeEvent(QResizeEvent* event) {
    ScreenBase::resizeEvent(event);
    FormResize();
}

void TfrmTemplate::btnRefreshClick() {
    LoadTemplateGrid(sg_);
}

void TfrmTemplate::btnOpenFolderClick() {
    const QString folder = TemplateFolder();
    // Does nothing when the folder is not a directory; a message appears only when the folder
    // exists but could not be opened.
    if (QFileInfo(folder).isDir() && !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        ShowHintBox(QStringLiteral("无法启动文件管理器，请自行打开模板目录：\r%1")
                        .arg(QDir::toNativeSeparators(folder)));
}

void TfrmTemplate::sgDblClick() {
    // Reads the current row rather than the clicked cell; the double click has already made that
    // row current.
    const int row = sg_->currentRow();
    if (row < 0 || !sg_->item(row, 1))
        return;
    const QString name = sg_->item(row, 1)->text();
    const QString file = TemplateFilePath(name);
    // The file may have gone since the list was loaded, so it is checked again and the clerk is
    // told to refresh.
    if (!QFileInfo(file).isFile()) {
        ShowErrorBox(QStringLiteral("收据模板“%1”的文件不存在：%2\n请点击“刷新模板列表”。")
                         .arg(name, QDir::toNativeSeparators(file)));
        return;
    }
    report::ReportTemplate layout;
    QString error;
    if (!report::LoadTemplateFile(file, layout, &error)) {
        ShowErrorBox(error);
        return;
    }
    // The designer is a local object, a separate top-level window parented to this screen, and is
    // destroyed when this method returns.
    report::ReportDesigner designer(this);
    designer.setWindowFlag(Qt::Window);
    designer.setTemplate(layout, file);
    designer.setFieldCatalog(ReceiptFieldCatalog());
    // The preview is filled with the data of the latest receipt.
    designer.setPreviewData(BuildReceiptReportData(LatestReceiptNumber()));
    report::RunDesigner(designer);
}
