#pragma once
#include "stats/ui/TfrmStatBase.h"

// "收据统计": the receipts that match the ticked conditions, counted and totalled; a clicked
// receipt's lines are listed below.
class TfrmStatReceipt : public TfrmStatBase {
    Q_OBJECT
public:
    explicit TfrmStatReceipt(QWidget* parent = nullptr);

    void btnStatClick() override;
    void sgMainClick();

    StatTableModel* mainModel() const { return mainModel_; }
    StatTableModel* detailModel() const { return detailModel_; }

protected:
    QTableView* exportGrid() const override { return sgMain; }

private:
    StatTableModel* mainModel_;
    StatTableModel* detailModel_;
    QGroupBox* gbMain = nullptr;
    QGroupBox* grpDetail = nullptr;
    QSplitter* splitterResult = nullptr;
    QTableView* sgMain = nullptr;
    QTableView* sgDetail = nullptr;
};
