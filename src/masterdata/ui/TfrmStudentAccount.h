#pragma once
#include "masterdata/StudentAccount.h"
#include "stats/StatExport.h"

#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTableView;

// Opens the account of one student (缴费记录): every receipt, refund and void in date order with
// a running balance, and the figures per course item. The window is modeless and deletes itself
// when closed; a second opening for the same student brings its window to the front, read
// afresh. A student number that names no student and no document is said in a hint box and
// opens nothing.
void OpenStudentAccount(const QString& cardNo, QWidget* parent);

// The window itself: the documents with the running balance, the course items, the totals, the
// 对账单 (preview and print through its template) and the exports of either grid.
class TfrmStudentAccount : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStudentAccount(const QString& cardNo, QWidget* parent = nullptr);

    QString cardNo() const { return cardNo_; }
    const StudentAccount& account() const { return account_; }
    // Reads the account again and shows it; false when the database could not be read.
    bool Reload();

    void btnRefreshClick();
    void btnPreviewClick();
    void btnPrintClick();

private:
    void ShowAccount();
    void FillEntries();
    void FillItems();
    bool PrepareStatement(report::ReportDocument& document);
    QString DocumentName() const;
    QMenu* BuildExportMenu();
    void ExportGrid(const QStandardItemModel& grid, const QString& what, StatExportFormat format);

    QString cardNo_;
    StudentAccount account_;
    QLabel* lblSummary_;
    QPushButton* btnExport_;
    QStandardItemModel* entries_;
    QStandardItemModel* items_;
    QTableView* sgEntries_;
    QTableView* sgItems_;
};
