#pragma once
#include <QDialog>

class AuditLogModel;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
enum class StatExportFormat;

// "操作日志": the audit trail, read only, filtered by date range, user, action and receipt
// number, exportable like the statistics grids, its hash chain checked on request. Nothing here
// changes or deletes a row. The grid
// reads its rows a page at a time as it scrolls (AuditLogModel); rows are one line high, a long
// detail shows its start and the whole of it as the cell's tooltip.
class TfrmAuditLog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAuditLog(QWidget* parent = nullptr);

    void btnQueryClick(); // lists the rows the filter passes, from the newest
    // Every row of the listed filter, read at the moment of the export.
    bool exportTo(StatExportFormat format);
    // "校验日志": walks the whole log's hash chain in slices with a progress window and says
    // whether the log is whole or names the first row where the chain breaks; returns what it
    // said (empty when cancelled).
    QString btnCheckClick();
    static constexpr int kProgressSteps = 1000;

    QDateEdit* deFrom = nullptr;
    QDateEdit* deTo = nullptr;
    QComboBox* cbUser = nullptr;   // first item 全部用户
    QComboBox* cbAction = nullptr; // first item 全部操作
    QLineEdit* edtReceiptNO = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnExportExcel = nullptr;
    QPushButton* btnExportDoc = nullptr;
    QPushButton* btnExportHtml = nullptr;
    QPushButton* btnCheck = nullptr;
    QTableView* grid = nullptr;
    AuditLogModel* model = nullptr;
    QLabel* lblCount = nullptr;
};

// Administrators only (others get the help text in a hint box).
void ShowAuditLog(QWidget* parent = nullptr);
