#pragma once
#include "stats/ui/TfrmStatBase.h"

// "销量统计": the sold lines of the receipts that match the ticked conditions, grouped by
// course item, unit and price.
class TfrmStatSale : public TfrmStatBase {
    Q_OBJECT
public:
    explicit TfrmStatSale(QWidget* parent = nullptr);

    void btnStatClick() override;
    StatTableModel* model() const { return model_; }

protected:
    QTableView* exportGrid() const override { return sg1; }

private:
    StatTableModel* model_;
    QTableView* sg1 = nullptr;
};
