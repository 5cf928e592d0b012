/*
 * Ties receipt printing to widgets. Template names from the template folder fill a combo box or a
 * numbered grid. PrintReceipt prepares the stored receipt's document, checks its figures, and
 * either previews it with hooks that record prints made from the preview, or sends it through
 * PrintDocumentTaken and records the print once it is taken. TemplateComboBox keeps the chosen
 * position in kConfigIni. ReceiptPrintBar lays out the template box and the preview and print
 * commands, and routes them to PrintReceipt with the number from its supplied source.
 */
#include "receipts/ui/ReceiptPrintUi.h"

#include "receipts/SearchFileHelper.h"
#include "receipts/ui/PrintJobUi.h"
#include "report/ui/ReportPreviewDialog.h"
#include "storage/Dialogs.h"
#include "storage/IniHelper.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {
// The section and key under which kConfigIni keeps the template box's chosen position, an index
// rather than a name.
const QString kSection = QStringLiteral("Main");
const QString kTemplateIndexKey = QStringLiteral("ReceiptTemplateIndex");

// Draws a 32×32 icon: a white page with ruled lines at y = 9, 13, 17 and 21, and over its lower
// right a lens with a short handle.
QIcon previewIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x44, 0x55, 0x66), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 3, 18, 24));
    p.setPen(QPen(QColor(0x99, 0xaa, 0xbb), 1.5));
    for (int y = 9; y <= 21; y += 4)
        p.drawLine(QPointF(8, y), QPointF(18, y));
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 3));
    p.setBrush(QColor(0xdd, 0xe8, 0xf5));
    p.drawEllipse(QPointF(20, 19), 6.5, 6.5);
    p.drawLine(QPointF(24.5, 23.5), QPointF(29, 28));
    return QIcon(pixmap);
}
} // namespace

void SearchFilesToComboBox(const QString& folder, QComboBox* box, bool dropExtension,
                           const QString& extension) {
    box->clear();
    box->addItems(SearchFiles(folder, dropExtension, extension));
}

void SearchFilesToGrid(const QString& folder, QTableWidget* grid, bool dropExtension,
                       const QString& extension) {
    // Cutting to zero first drops every old item before the new count is set, so no name from an
    // earlier listing lingers in a reused row.
    grid->setRowCount(0);
    const QStringList names = SearchFiles(folder, dropExtension, extension);
    grid->setRowCount(names.size());
    for (int row = 0; row < names.size(); ++row) {
        // Running numbers start at 1, so three files show as 1, 2 and 3 in column 0.
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setTextAlignment(Qt::AlignCenter);
        auto* name = new QTableWidgetItem(names[row]);
        name->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setItem(row, 0, number);
        grid->setItem(row, 1, name);
    }
}

void BindTemplateNames(QComboBox* box) {
    SearchFilesToComboBox(TemplateFolder(), box, true, kTemplateExtension);
    // With no template files, index -1 leaves nothing chosen, and currentText() is then empty for
    // any print that follows.
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

void LoadTemplateGrid(QTableWidget* grid) {
    SearchFilesToGrid(TemplateFolder(), grid, true, kTemplateExtension);
}

namespace {
// Looking is no print; printing from a preview of the receipt and a PDF kept from it are.
report::PreviewHooks receiptPreviewHooks(const QString& receiptNO, const QString& templateName,
                                         const QString& refusal) {
    // A preview itself records nothing. The refusal is captured as text and handed back whenever
    // the preview asks. A saved PDF is recorded with its file name as PreviewPdf output. A print
    // from the preview is recorded with the template name, and the lambda ignores its own
    // argument.
    report::PreviewHooks hooks;
    hooks.refusal = [refusal] { return refusal; };
    hooks.saved = [receiptNO](const QString& fileName) {
        RecordReceiptPrinted(receiptNO, fileName, PrintOutput::PreviewPdf);
    };
    hooks.printed = [receiptNO, templateName](const QString&) {
        RecordReceiptPrinted(receiptNO, templateName);
    };
    return hooks;
}
} // namespace

bool PrintReceipt(const QString& receiptNO, const QString& templateName, PrintMode mode,
                  QWidget* parent, PrintJobResult* job) {
    report::ReportDocument document;
    QString error;
    if (!PrepareReceiptDocument(receiptNO, templateName, document, &error)) {
        ShowErrorBox(error);
        return false;
    }
    // Checked on the data laid out, which is what a print or a saved PDF carries.
    const QString refusal =
        document.isEmpty() ? QString() : ReceiptFigureMismatch(document.dataOf(0));
    // An empty number gives just "收据" as the job name; number 000123 gives "收据000123".
    const QString docName =
        receiptNO.isEmpty() ? QStringLiteral("收据") : QStringLiteral("收据%1").arg(receiptNO);
    // A preview returns true whatever the clerk then does; any count comes only through the hooks.
    if (mode == PrintMode::Preview) {
        report::ShowReportPreview(document, docName, parent,
                                  receiptPreviewHooks(receiptNO, templateName, refusal));
        return true;
    }
    // On the print path the refusal stops everything before any printer is asked. The preview path
    // instead passes the refusal to the hooks for the preview to enforce.
    if (!refusal.isEmpty()) {
        ShowErrorBox(refusal);
        return false;
    }
    // The hooks go along because the print step may offer a preview instead, for example when no
    // default printer exists. A print or PDF made there is then recorded as well.
    if (!PrintDocumentTaken(document, docName, receiptNO, parent, job,
                            receiptPreviewHooks(receiptNO, templateName, refusal)))
        return false;
    // Recorded only after the print service took the job, so a refused or failed print never adds
    // to the count.
    RecordReceiptPrinted(receiptNO, templateName);
    return true;
}

TemplateComboBox::TemplateComboBox(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("cbTemplate"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMinimumContentsLength(12);
    // Before the folder is first listed the box offers the shipped names.
    addItems({QStringLiteral("三等分（固定行数）"), QStringLiteral("三等分（自适应行数）"),
              QStringLiteral("二等分（固定行数）"), QStringLiteral("二等分（自适应行数）"),
              QStringLiteral("A4纸张（固定行数）"), QStringLiteral("A4纸张（自适应行数）"),
              QStringLiteral("三等分无明细")});
    // activated fires only on the user's own choice, not on setCurrentIndex, so the refills in
    // FillOnShow and showPopup never overwrite the kept setting.
    connect(this, &QComboBox::activated, this, &TemplateComboBox::cbTemplateSelect);
}

void TemplateComboBox::FillOnShow() {
    BindTemplateNames(this);
    // The kept value is a position. An index outside the freshly listed names is ignored, leaving
    // the first name that BindTemplateNames selected.
    const int kept = ReadIniInteger(kSection, kTemplateIndexKey, 0, kConfigIni);
    if (kept >= 0 && kept < count())
        setCurrentIndex(kept);
}

void TemplateComboBox::showPopup() {
    // Templates added to the folder meanwhile appear; the chosen one stays chosen.
    const QString chosen = currentText();
    BindTemplateNames(this);
    // The match is exact and case-sensitive. If the chosen name has left the folder, the first
    // name selected by BindTemplateNames stays.
    const int again = findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (again >= 0)
        setCurrentIndex(again);
    QComboBox::showPopup();
}

void TemplateComboBox::cbTemplateSelect(int index) {
    // -1 means no item, so it is not stored.
    if (index >= 0)
        WriteIniInteger(kSection, kTemplateIndexKey, index, kConfigIni);
}

ReceiptPrintBar::ReceiptPrintBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReceiptPrintBar"));
    lblTemplate_ = new QLabel(QStringLiteral("收据模板:"), this);
    lblTemplate_->setObjectName(QStringLiteral("lblTemplate"));
    cbTemplate_ = new TemplateComboBox(this);
    lblTemplate_->setBuddy(cbTemplate_);
    imgPreviewReceipt_ = new QToolButton(this);
    imgPreviewReceipt_->setObjectName(QStringLiteral("imgPreviewReceipt"));
    imgPreviewReceipt_->setIcon(previewIcon());
    imgPreviewReceipt_->setIconSize(QSize(24, 24));
    imgPreviewReceipt_->setAutoRaise(true);
    imgPreviewReceipt_->setToolTip(QStringLiteral("预览收据"));
    btnPrintReceipt_ = new QPushButton(QStringLiteral("打印收据"), this);
    btnPrintReceipt_->setObjectName(QStringLiteral("btnPrintReceipt"));
    actPreview_ = new QAction(QStringLiteral("预览选中收据(&V)"), this);
    actPreview_->setObjectName(QStringLiteral("actPreviewReceipt"));
    actPrint_ = new QAction(QStringLiteral("打印选中收据(&P)"), this);
    actPrint_->setObjectName(QStringLiteral("actPrintReceipt"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblTemplate_);
    layout->addWidget(cbTemplate_);
    layout->addWidget(imgPreviewReceipt_);
    layout->addWidget(btnPrintReceipt_);

    // The tool button and its menu action share one lambda, and so do the push button and its
    // action. The bool result is dropped here.
    auto preview = [this] { PrintSelectedReceipt(PrintMode::Preview); };
    auto print = [this] { PrintSelectedReceipt(PrintMode::Print); };
    connect(imgPreviewReceipt_, &QToolButton::clicked, this, preview);
    connect(actPreview_, &QAction::triggered, this, preview);
    connect(btnPrintReceipt_, &QPushButton::clicked, this, print);
    connect(actPrint_, &QAction::triggered, this, print);
}

// An unset source is allowed; PrintSelectedReceipt then prints with an empty number.
void ReceiptPrintBar::setReceiptNumberSource(std::function<QString()> source) {
    receiptNumber_ = std::move(source);
}

void ReceiptPrintBar::FormShow() {
    cbTemplate_->FillOnShow();
}

bool ReceiptPrintBar::PrintSelectedReceipt(PrintMode mode) {
    const QString number = receiptNumber_ ? receiptNumber_() : QString();
    // window() gives the top-level widget as the dialogs' parent. No job result is asked for here,
    // so the job is not followed by the caller.
    return PrintReceipt(number, cbTemplate_->currentText(), mode, window());
}
