#pragma once
#include "app/ui/ScreenBase.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class MessageLine;

// The receipt-number rule form "收据编号": custom prefix, date prefix, running number (digits
// only), a preview that follows every change, and "保存", which also puts the rule's number into
// the receipt screen. Every showing as a window reloads the stored rule.
class TfrmReceiptNO : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmReceiptNO(QWidget* parent = nullptr);

    // The one rule form of the program: the screen in its host slot (or a form of its own when
    // no host exists), shown as a free-standing window, modeless, centred, brought to front.
    // When the host shows it as a page of the work area, that page is brought to the front.
    static TfrmReceiptNO* ShowReceiptNOForm();

    void LoadRule();      // the show steps
    void UpdatePreview(); // enabled boxes and lblPreview
    void btnSaveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* lbl1_;
    QCheckBox* chkNOPreCustom_;
    QLineEdit* edtNOPreCustom_;
    QCheckBox* chkNOPreDate_;
    QLineEdit* edtNOPreDate_;
    QLineEdit* edtBeginNum_;
    QLabel* lblPreview_;
    QLabel* lblMsg_;
    QPushButton* btnSave_;
    QTimer* tmrAutoHideMsg_;
    MessageLine* msg_;
};
