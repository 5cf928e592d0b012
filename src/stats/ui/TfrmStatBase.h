#pragma once
#include "app/ui/ScreenBase.h"
#include "stats/StatExport.h"
#include "stats/StatResults.h"
#include "stats/StatStatements.h"
#include "storage/AdoQuery.h"

class GapCheckBox;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;
class QVBoxLayout;
class StatChartView;
class StatTableModel;

// What the receipt and the sales statistics share: the condition panel with its remembered
// ticked states, the display style, the chart, and the three exports of the result grid.
class TfrmStatBase : public ScreenBase {
    Q_OBJECT
public:
    // The conditions as the panel holds them.
    StatConditionValues conditionValues() const;

    // Commands (named after the control and event).
    virtual void btnStatClick() = 0;
    void chkReceiptDateClick();
    void chkReceiptNOClick();
    void chkPayTypeClick();
    void chkAccountantClick();
    void chkRecheckClick();
    void chkCashierClick();
    void imgRefreshPayTypeClick();
    void imgRefreshAccountantClick();
    void imgRefreshRecheckClick();
    void imgRefreshCashierClick();
    void cbShowStyleChange();
    void btnExportExcelClick();
    void btnExportDocClick();
    void btnExportHtmlClick();

protected:
    TfrmStatBase(const QString& className, const QString& caption, QWidget* parent);

    // The shared show steps: remembered style, dates, ticked boxes and drop-downs.
    void FormShow() override;
    void keyPressEvent(QKeyEvent* event) override; // Enter runs the statistics

    // A result grid over a model, set up as the statistics grids are.
    static QTableView* makeGrid(const QString& name, StatTableModel* model);
    // Places the result grid and the chart in the same spot of `layout`; the chart hidden.
    void placeGridAndChart(QVBoxLayout* layout, QTableView* grid);
    // Runs the statement into what the style shows, after emptying what the style showed:
    // true when the style is the table and the rows are in `grid` (the caller then sets its
    // caption and calls showGrid); false when the result went to the chart, or when the select
    // failed (the error report has been shown; the emptied grid or chart stays empty and a
    // table's caption names no figures).
    bool runIntoGrid(const StatStatement& statement, StatTableModel& grid,
                     const QString& labelField, const QString& valueField);
    void showGrid();
    // After a run: when it found nothing, the line above the result says which ticked
    // conditions left nothing; otherwise the line is hidden.
    void explainEmptyResult(bool empty);
    // The result's caption: `totals`, then a note of the refunds the conditions select and of
    // the voided receipts and refunds (their reasons in the tooltip).
    void showResultTitle(const QString& totals);
    // A new result in a grid: the grid's sorting back to the result's order.
    static void resetSorting(QTableView* grid);

    // The grid the exports write.
    virtual QTableView* exportGrid() const = 0;

    QString caption_;
    QGroupBox* gbCondition = nullptr;
    GapCheckBox* chkReceiptDate = nullptr;
    QDateEdit* deBegein = nullptr;
    QDateEdit* deEnd = nullptr;
    QCheckBox* chkReceiptNO = nullptr;
    QLineEdit* edtReceiptNO = nullptr;
    QCheckBox* chkPayType = nullptr;
    QComboBox* cbPayType = nullptr;
    QToolButton* imgRefreshPayType = nullptr;
    QCheckBox* chkAccountant = nullptr;
    QComboBox* cbAccountant = nullptr;
    QToolButton* imgRefreshAccountant = nullptr;
    QCheckBox* chkRecheck = nullptr;
    QComboBox* cbRecheck = nullptr;
    QToolButton* imgRefreshRecheck = nullptr;
    QCheckBox* chkCashier = nullptr;
    QComboBox* cbCashier = nullptr;
    QToolButton* imgRefreshCashier = nullptr;
    QComboBox* cbShowStyle = nullptr;
    QPushButton* btnStat = nullptr;
    QPushButton* btnExportExcel = nullptr;
    QPushButton* btnExportDoc = nullptr;
    QPushButton* btnExportHtml = nullptr;
    QSplitter* splitter = nullptr;
    QGroupBox* gbResult = nullptr;
    StatChartView* dbcht1 = nullptr;
    QTableView* shownGrid_ = nullptr;
    QLabel* lblNoResult = nullptr;
    QString searchedRows_ = QStringLiteral("收据"); // what a search that finds nothing names

private:
    QCheckBox* box(StatCondition condition) const;
    void enableEditors(StatCondition condition);
    void conditionClicked(StatCondition condition);
    void exportTo(StatExportFormat format);
    void showResultTitle(const QString& totals, const VoidedReceipts& voided,
                         const VoidedReceipts& voidedRefunds);
};
