#pragma once
#include "receipts/PrintJobTracker.h"
#include "receipts/ReceiptPrinting.h"

#include <QComboBox>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

// Folder listing into widgets (the listing rule is SearchFiles in receipts/SearchFileHelper.h).
// The combo box is emptied first; the grid is cut back to its caption row and each file adds a
// row with its running number in column 0 and its name in column 1.
void SearchFilesToComboBox(const QString& folder, QComboBox* box, bool dropExtension,
                           const QString& extension);
void SearchFilesToGrid(const QString& folder, QTableWidget* grid, bool dropExtension,
                       const QString& extension);
// The template names of Data/Template into the box, the first one selected.
void BindTemplateNames(QComboBox* box);
// The template names of Data/Template into the template grid.
void LoadTemplateGrid(QTableWidget* grid);

// Previews (modal) or prints on the default printer the stored receipt with that number
// through the named template. A template that cannot be loaded, or a printer that cannot take
// the receipt, is reported in a box naming it; false then. Printing is true only when the
// print service accepted the job (PrintOnDefaultPrinter), whose result lands in *job.
// A print, a print from the preview's own print button, or a PDF saved from the preview, is
// refused when the stored figures disagree (ReceiptFigureMismatch) and, once made, counted in
// the receipt's PrintCount and logged (RecordReceiptPrinted).
bool PrintReceipt(const QString& receiptNO, const QString& templateName, PrintMode mode,
                  QWidget* parent = nullptr, PrintJobResult* job = nullptr);

// The template box cbTemplate: refilled from the folder each time its list opens (keeping
// the chosen name while it is still listed); a choice is kept in ReceiptTemplateIndex.
class TemplateComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TemplateComboBox(QWidget* parent = nullptr);
    // The show step of the receipt screen: fill, then select the kept position.
    void FillOnShow();
    void showPopup() override;

private:
    void cbTemplateSelect(int index);
};

// The print commands of the receipt list, ready for the receipt screen to place: the label
// "收据模板:", the template box, the preview image button and "打印收据", plus the two list
// menu actions. The screen supplies the number of the receipt selected in its list.
class ReceiptPrintBar : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptPrintBar(QWidget* parent = nullptr);
    void setReceiptNumberSource(std::function<QString()> source);
    void FormShow(); // fills the template box

    TemplateComboBox* templateBox() const { return cbTemplate_; }
    QAction* previewAction() const { return actPreview_; } // "预览选中收据(&V)"
    QAction* printAction() const { return actPrint_; }     // "打印选中收据(&P)"

    // PrintReceipt for the selected receipt with the chosen template.
    bool PrintSelectedReceipt(PrintMode mode);

private:
    QLabel* lblTemplate_;
    TemplateComboBox* cbTemplate_;
    QToolButton* imgPreviewReceipt_;
    QPushButton* btnPrintReceipt_;
    QAction* actPreview_;
    QAction* actPrint_;
    std::function<QString()> receiptNumber_;
};
