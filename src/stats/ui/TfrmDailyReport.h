#pragma once
#include "app/ui/ScreenBase.h"
#include "stats/DailyReport.h"
#include "stats/StatExport.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

// 收款日报: the takings of a day or a range of days, optionally of one cashier: the count, the
// first and last number, 收款, 退费 and 净额; the same by pay type, cashier, 会计 and storing
// user; the refunds with their reasons, the voided receipts and refunds apart; every receipt and
// refund of the range in a grid, exportable as the statistics grids are, and printable (or
// previewed) through the template "收款日报".
// The line above the grids: the counts and totals of the report.
QString DailyReportSummary(const DailyReport& report);

class TfrmDailyReport : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmDailyReport(QWidget* parent = nullptr);

    void btnStatClick();
    void btnExportExcelClick();
    void btnExportDocClick();
    void btnExportHtmlClick();
    void btnPreviewClick(); // the shown report in the preview window
    void btnPrintClick();   // the shown report on the default printer
    void btnDesignClick();  // the delivered template in the template designer
    const DailyReport& report() const { return report_; }

protected:
    void FormShow() override;

private:
    void showReport();
    // The cashier box offers the choices of the dates shown; the choice made stays if offered.
    void fillCashierChoices();
    void exportTo(StatExportFormat format);
    bool prepareDocument(report::ReportDocument& document);
    QString documentName() const;

    QDateEdit* deBegin_ = nullptr;
    QDateEdit* deEnd_ = nullptr;
    QComboBox* cbCashier_ = nullptr;
    QPushButton* btnStat_ = nullptr;
    QLabel* lblSummary_ = nullptr;
    QStandardItemModel* payTypes_ = nullptr;
    QStandardItemModel* cashiers_ = nullptr;
    QStandardItemModel* accountants_ = nullptr;
    QStandardItemModel* storingUsers_ = nullptr;
    QStandardItemModel* voided_ = nullptr;
    QStandardItemModel* refunds_ = nullptr;
    QStandardItemModel* voidedRefunds_ = nullptr;
    QStandardItemModel* receipts_ = nullptr;
    QTableView* sgReceipts_ = nullptr;
    DailyReport report_;
};
