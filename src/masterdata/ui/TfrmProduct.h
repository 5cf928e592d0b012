#pragma once
#include "app/ui/ScreenBase.h"

class MessageLine;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;
class RecordPageModel;

// Fills the grid (a QTableView over a RecordPageModel) with the first page of the course items,
// newest first (the rest as the grid scrolls), and sets the group box caption to "记录总数: n"; a
// sort chosen by a caption click stays. A select that fails throws AppError and leaves both as they
// were.
void LoadProductList(QTableView* grid, QGroupBox* box);

// Course items: the named-list editor with code, unit, price and remark besides the name.
class TfrmProduct : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmProduct(QWidget* parent = nullptr);
    QString selectedId() const { return selectedId_; }

    void sgListClick();
    void btnAddClick();
    void btnUpdateClick();
    void btnDeleteClick();
    void btnCleanClick();
    void btnImportClick();
    void btnExportTemplateClick();
    void imgRefreshUnitClick();
    void imgRefreshRemarkClick();
    // Whether a key typed into the price box is kept.
    bool edtPriceKeyPress(const QKeyEvent* key) const;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Fields {
        QString code, name, unit, price, remark;
    };
    bool ReadFields(Fields& fields);
    void ClearFields();
    void AfterChange(const QString& message, bool disableButtons);

    QString selectedId_;

    QGroupBox* grpCtrl;
    QLineEdit* edtCode;
    QLineEdit* edtName;
    QLineEdit* edtPrice;
    QComboBox* cbUnit;
    QComboBox* cbRemark;
    QToolButton* imgRefreshUnit;
    QToolButton* imgRefreshRemark;
    QLabel* lblMsg;
    QPushButton* btnAdd;
    QPushButton* btnUpdate;
    QPushButton* btnDelete;
    QPushButton* btnClean;
    QPushButton* btnImport;
    QPushButton* btnExportTemplate;
    QGroupBox* gbList;
    QTableView* sgList;
    RecordPageModel* model_;
    QTimer* tmrAutoHideMsg;
    MessageLine* messages_;
};
