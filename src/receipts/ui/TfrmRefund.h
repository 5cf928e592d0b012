#pragma once
#include "receipts/RefundStore.h"

#include <QDialog>
#include <QVector>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "退费": money paid back against one stored receipt that is not voided. The dialog shows the
// receipt and its lines with what each paid, gave back already and may still give back; the
// clerk ticks lines and gives per line a quantity or an amount (the amount follows from the
// quantity and the line's price), how the money goes back and the reason. 确定 stores the refund
// and offers to print it; a refusal keeps everything typed.
class TfrmRefund : public QDialog {
    Q_OBJECT
public:
    // The line grid's columns.
    enum Column {
        ColPick = 0,
        ColLine,
        ColItem,
        ColUnit,
        ColQuantity,
        ColPrice,
        ColPaid,
        ColRefunded,
        ColRefundable,
        ColRefundQuantity,
        ColRefundAmount,
        ColumnCount
    };

    explicit TfrmRefund(const RefundableReceipt& receipt, QWidget* parent = nullptr);

    // Reads the receipt and opens the dialog on it, modal. The refund stored, or nothing when
    // the receipt cannot be refunded (the reason is shown) or the clerk cancelled.
    static std::optional<RefundResult> RefundReceipt(const ReceiptKey& key, QWidget* parent);

    RefundRequest Request() const; // what the dialog asks for as it stands
    qint64 TotalCents() const;     // the amount the ticked lines give back
    const RefundResult& Result() const { return result_; }

public slots:
    void accept() override; // 确定: stores; the dialog stays open on a refusal

private:
    // The inputs of one receipt line.
    struct LineInput {
        QCheckBox* pick = nullptr;
        QLineEdit* quantity = nullptr;
        QLineEdit* amount = nullptr;
        RefundLineRequest::By by = RefundLineRequest::By::Amount;
    };

    QWidget* buildHeader();
    void buildLines();
    QWidget* buildBottom();
    void buildTabOrder();
    void ShowLineFigures(int row);
    void ShowRefundable();

    void PickToggled(int row, bool picked);
    void QuantityEdited(int row, const QString& text);
    void AmountEdited(int row, const QString& text);
    RefundLineRequest LineRequest(int row) const;
    void RecalcTotal();

    bool RefusesRequest(const RefundRequest& request);
    void ReadReceiptAgain();
    void OfferToPrint();

    RefundableReceipt receipt_;
    QVector<LineInput> inputs_;
    RefundResult result_;

    QLabel* lblRefundable_ = nullptr;
    QTableWidget* sgLines_ = nullptr;
    QComboBox* cbPayType_ = nullptr;
    QLineEdit* edtReason_ = nullptr;
    QLineEdit* edtTotalMoney_ = nullptr;
    QLineEdit* edtTotalMoneyBig_ = nullptr;
    QComboBox* cbTemplate_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};
