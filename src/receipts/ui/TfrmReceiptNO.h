#pragma once
#include "app/ui/ScreenBase.h"
#include "receipts/ReceiptNumber.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class MessageLine;
struct NumberRuleBoxes;

// The number rule form "收据编号": two groups side by side, the receipt rule ("收据编号") and the
// refund rule ("退费单编号"), each with custom prefix, date prefix, running number (digits only),
// a preview that follows every change and its own "保存". The receipt rule's 保存 also puts the
// rule's number into the receipt screen. Every showing as a window reloads the stored rules.
class TfrmReceiptNO : public ScreenBase {
    Q_OBJECT
public:
    explicit TfrmReceiptNO(QWidget* parent = nullptr);

    // The one rule form of the program: the screen in its host slot (or a form of its own when
    // no host exists), shown as a free-standing window, modeless, centred, brought to front.
    // When the host shows it as a page of the work area, that page is brought to the front.
    static TfrmReceiptNO* ShowReceiptNOForm();

    void LoadRule();      // the show steps
    void UpdatePreview(); // enabled boxes and both previews
    void btnSaveClick();
    void btnSaveRefundClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    NumberRuleBoxes receiptBoxes() const;
    NumberRuleBoxes refundBoxes() const;
    bool saved(RuleSave result, const QString& problem, QLineEdit* beginNum);

    QLabel* lbl1_;
    QCheckBox* chkNOPreCustom_;
    QLineEdit* edtNOPreCustom_;
    QCheckBox* chkNOPreDate_;
    QLineEdit* edtNOPreDate_;
    QLineEdit* edtBeginNum_;
    QLabel* lblPreview_;
    QLabel* lblMsg_;
    QPushButton* btnSave_;
    QCheckBox* chkRefundPreCustom_;
    QLineEdit* edtRefundPreCustom_;
    QCheckBox* chkRefundPreDate_;
    QLineEdit* edtRefundPreDate_;
    QLineEdit* edtRefundBeginNum_;
    QLabel* lblRefundPreview_;
    QPushButton* btnSaveRefund_;
    QTimer* tmrAutoHideMsg_;
    MessageLine* msg_;
};
