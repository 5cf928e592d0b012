#pragma once
#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
enum class StatExportFormat;

// "操作日志": the audit trail, read only, filtered by date range, user, action and receipt
// number, exportable like the statistics grids. Nothing here changes or deletes a row.
class TfrmAuditLog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAuditLog(QWidget* parent = nullptr);

    void btnQueryClick(); // fills the grid with the rows the filter passes
    bool exportTo(StatExportFormat format);

    QDateEdit* deFrom = nullptr;
    QDateEdit* deTo = nullptr;
    QComboBox* cbUser = nullptr;   // first item 全部用户
    QComboBox* cbAction = nullptr; // first item 全部操作
    QLineEdit* edtReceiptNO = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnExportExcel = nullptr;
    QPushButton* btnExportDoc = nullptr;
    QPushButton* btnExportHtml = nullptr;
    QTableView* grid = nullptr;
    QStandardItemModel* model = nullptr;
    QLabel* lblCount = nullptr;
};

// Administrators only (others get the help text in a hint box).
void ShowAuditLog(QWidget* parent = nullptr);
