#pragma once
#include "app/ui/ScreenBase.h"

class QLabel;
class QPushButton;
class QTableWidget;

// 修改收据模板: lists the templates of Data/Template, opens their folder, and opens a template
// in the designer on a double click.
class TfrmTemplate : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmTemplate(QWidget* parent = nullptr);

    void btnRefreshClick();
    void btnOpenFolderClick();
    void sgDblClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void FormResize();

    QLabel* lbl4_;
    QPushButton* btnOpenFolder_;
    QPushButton* btnRefresh_;
    QTableWidget* sg_;
};
