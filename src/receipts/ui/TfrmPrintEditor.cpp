#include "receipts/ui/TfrmPrint.h"

#include "app/Permissions.h"
#include "app/ui/MessageLine.h"
#include "receipts/ReceiptNumber.h"
#include "receipts/ui/ReceiptGridTotals.h"
#include "receipts/ui/TfrmPrintParts.h"
#include "receipts/ui/TfrmPrintWidgets.h"
#include "receipts/ui/TfrmReceiptNO.h"
#include "storage/Clock.h"
#include "storage/Dialogs.h"
#include "storage/ui/ComboBoxHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimeEdit>
#include <utility>

// The receipt screen's editor: the number box, unsaved work, clearing, and storing the
// receipt as a new one, as a copy or as the change of a loaded receipt.

using namespace TfrmPrintParts;

namespace {
// Item data of a name offered only for the receipt loaded for changing.
constexpr int kOnlyOnLoadedReceipt = 1;
} // namespace

// ------------------------------------------------------------------------------- number box

void TfrmPrint::edtReceiptNOClick() {
    QString problem;
    edtReceiptNO_->setText(GetNewReceiptNO(&problem));
    if (!problem.isEmpty())
        ShowHintBox(problem);
}

// There is one rule form in the program: the one in its slot, created on the first double
// click. It is shown as a window of its own, modeless, centred on the desktop, so the receipt
// editor stays usable; a rule form that the work area shows as a page is brought to the front.
void TfrmPrint::edtReceiptNODblClick() {
    ScreenHost* host = ScreenHost::instance();
    QWidget* form = host ? host->ScreenInSlot(ScreenKind::ReceiptNO) : nullptr;
    if (!form) {
        TfrmReceiptNO::ShowReceiptNOForm(); // no host: the form keeps a slot of its own
        return;
    }
    if (!form->isWindow()) {
        host->OpenFormInTab(ScreenKind::ReceiptNO);
        return;
    }
    if (!form->isVisible()) {
        form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint);
        form->setFixedSize(form->sizeHint());
        if (const QScreen* desktop = QGuiApplication::primaryScreen()) {
            QRect frame = form->frameGeometry();
            frame.moveCenter(desktop->availableGeometry().center());
            form->move(frame.topLeft());
        }
    }
    form->showNormal();
    form->raise();
    form->activateWindow();
}

void TfrmPrint::imgCleanClick() {
    if (RefuseWhileComposing(QStringLiteral("清空收据")) || !SettleUnsavedWork())
        return;
    ClearReceipt();
    edtCardNo_->setFocus(Qt::OtherFocusReason);
}

void TfrmPrint::StoreReceipt() {
    if (editing_.isActive() && btnEdit_->isEnabled())
        btnEditClick();
    else
        btnAddClick();
}

void TfrmPrint::ShowWhen(const QDateTime& when, bool setByClerk) {
    showingWhen_ = true;
    deReceiptDate_->setDate(when.date());
    tpReceiptTime_->setTime(when.time());
    showingWhen_ = false;
    dateSetByClerk_ = setByClerk;
    timeSetByClerk_ = setByClerk;
}

// ---------------------------------------------------------------------------- unsaved work

bool TfrmPrint::HasUnsavedWork() const {
    if (OpenLineEditorChangesItsCell())
        return true;
    if (editing_.isActive())
        return EditorFingerprint() != loadedFingerprint_;
    return !edtCardNo_->text().trimmed().isEmpty() || !edtStuName_->text().trimmed().isEmpty() ||
           LastUsedLine() >= 0;
}

bool TfrmPrint::MayLeave() {
    return SettleUnsavedWork();
}

bool TfrmPrint::SettleUnsavedWork() {
    CommitOpenLineEditor();
    if (!HasUnsavedWork())
        return true;
    const bool loaded = editing_.isActive();
    QString question;
    if (loaded) {
        question =
            QStringLiteral("收据 %1 的修改还没有存储。\r\r"
                           "选【存储】修改收据，选【放弃】不要这些修改，选【取消】回到收据。")
                .arg(editing_.key.receiptNO);
    } else {
        const QString student = !edtStuName_->text().trimmed().isEmpty()  ? edtStuName_->text()
                                : !edtCardNo_->text().trimmed().isEmpty() ? edtCardNo_->text()
                                                                          : QStringLiteral("未选");
        question = QStringLiteral("编辑中的收据还没有存储（学生: %1，%2 行，合计 %3）。\r\r"
                                  "选【存储】添加收据，选【放弃】清空不存，选【取消】回到收据。")
                       .arg(student.trimmed())
                       .arg(LastUsedLine() + 1)
                       .arg(edtTotalMoney_->text());
    }
    switch (ConfirmOrCancelBox(question, QStringLiteral("存储"), QStringLiteral("放弃"))) {
    case DialogHandler::Choice::Yes:
        return loaded ? ChangeLoadedReceipt() : AddReceipt();
    case DialogHandler::Choice::No:
        ClearReceipt();
        btnEdit_->setEnabled(false);
        return true;
    case DialogHandler::Choice::Cancel:
        break;
    }
    return false;
}

// Everything the clerk can change in the editor, as one text.
QString TfrmPrint::EditorFingerprint() const {
    QStringList parts{edtReceiptNO_->text(),
                      edtCardNo_->text(),
                      edtStuName_->text(),
                      lblCardNo_->text(),
                      deReceiptDate_->date().toString(Qt::ISODate),
                      tpReceiptTime_->time().toString(Qt::ISODate),
                      cbPayType_->currentText(),
                      cbAccountant_->currentText(),
                      cbRecheck_->currentText(),
                      cbCashier_->currentText(),
                      cbRemarkMain_->currentText()};
    for (int line = 0; line < kLineCount; ++line)
        for (int column = ColItem; column <= ColRemark; ++column)
            parts << LineText(line, column);
    return parts.join(QChar(0x1f));
}

// An editor open in the line grid whose text is not yet in its cell.
bool TfrmPrint::OpenLineEditorChangesItsCell() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == sgAdd_ || !sgAdd_->isAncestorOf(focus))
        return false;
    QString text;
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        text = line->text();
    else if (auto* box = qobject_cast<QComboBox*>(focus))
        text = box->currentText();
    else
        return false;
    return text != LineText(sgAdd_->currentRow(), sgAdd_->currentColumn());
}

void TfrmPrint::NoteLoadedState() {
    loadedFingerprint_ = EditorFingerprint();
}

bool TfrmPrint::RefuseWhileComposing(const QString& what) {
    QWidget* composing = preedit_->composingWidget();
    if (!composing)
        return false;
    msg_->show(QStringLiteral("提示: 输入法中还有未确认的文字“%1”，请先选字确认（或按 Esc 取消），"
                              "再%2。")
                   .arg(preedit_->preeditText(), what));
    return true;
}

// ---------------------------------------------------------------------------- the receipt

void TfrmPrint::ClearReceipt() {
    for (QLineEdit* box : {edtCardNo_, edtStuName_})
        box->clear();
    ClearStudentDetails();
    lblCardNo_->setText(QStringLiteral("0"));
    ShowStudentAccountButton();
    editing_.clear();
    ShowEditingState();
    ShowWhen(Clock::now(), false);
    edtTotalMoney_->setText(QStringLiteral("0.00"));
    cbRemarkMain_->setCurrentIndex(-1);
    cbRemarkMain_->setEditText(QString());
    DropNamesOfLoadedReceipt();
    HidePicker();
    for (int line = 0; line < kLineCount; ++line)
        for (int column = ColItem; column <= ColRemark; ++column)
            SetLineText(line, column, QString());
    sgAdd_->setCurrentCell(0, ColQuantity);
}

// Names that only the receipt loaded for changing carried leave the lists with it; a picker
// that showed one goes back to its first name.
void TfrmPrint::DropNamesOfLoadedReceipt() {
    for (QComboBox* box : {cbPayType_, cbAccountant_, cbRecheck_, cbCashier_}) {
        const bool wasShown = box->currentData() == kOnlyOnLoadedReceipt;
        for (int i = box->count() - 1; i >= 0; --i)
            if (box->itemData(i) == kOnlyOnLoadedReceipt)
                box->removeItem(i);
        if (wasShown)
            box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
}

// lblReceiptNO shows the number of the receipt being changed ("0" when none).
void TfrmPrint::ShowEditingState() {
    lblReceiptNO_->setText(editing_.isActive() ? editing_.key.receiptNO : QStringLiteral("0"));
}

ReceiptDraft TfrmPrint::GatherDraft() const {
    ReceiptDraft draft;
    draft.receiptNO = edtReceiptNO_->text();
    // A box the clerk left alone takes the moment of storing: a receipt begun before midnight
    // and stored after it carries the new day, as its number does.
    const QDateTime now = Clock::now();
    draft.receiptDate = QDateTime(dateSetByClerk_ ? deReceiptDate_->date() : now.date(),
                                  timeSetByClerk_ ? tpReceiptTime_->time() : now.time());
    draft.cardNo = lblCardNo_->text();
    draft.payType = cbPayType_->currentText();
    draft.accountant = cbAccountant_->currentText();
    draft.recheck = cbRecheck_->currentText();
    draft.cashier = cbCashier_->currentText();
    draft.totalMoney = edtTotalMoney_->text();
    draft.totalMoneyBig = edtTotalMoneyBig_->text();
    draft.remark = cbRemarkMain_->currentText();
    draft.lines = ReadReceiptLines(sgAdd_);
    return draft;
}

// A receipt loaded for changing is stored as a new one only when the clerk says so: a copy
// dated now, or the change of the loaded one.
void TfrmPrint::btnAddClick() {
    if (RefuseWhileComposing(QStringLiteral("添加收据")))
        return;
    if (!editing_.isActive()) {
        AddReceipt();
        return;
    }
    const QString question =
        QStringLiteral("正在修改的是已存储的收据 %1。\r\r"
                       "选【存为新收据】另存一张新收据（新编号，日期时间为现在），原收据不变；\r"
                       "选【修改收据】修改收据 %1；选【取消】不存储。")
            .arg(editing_.key.receiptNO);
    switch (
        ConfirmOrCancelBox(question, QStringLiteral("存为新收据"), QStringLiteral("修改收据"))) {
    case DialogHandler::Choice::Yes:
        StoreCopyOfLoadedReceipt();
        break;
    case DialogHandler::Choice::No:
        ChangeLoadedReceipt();
        break;
    case DialogHandler::Choice::Cancel:
        break;
    }
}

bool TfrmPrint::AddReceipt(bool datedNow) {
    CommitOpenLineEditor();
    if (RefuseUnknownItem())
        return false;
    ReceiptDraft draft = GatherDraft();
    if (datedNow) {
        draft.receiptDate = Clock::now();
        // The box holds the loaded receipt's number, which a copy must never take, even when
        // that receipt was deleted meanwhile: it is on paper already.
        draft.receiptNO.clear();
    }
    const StoreResult result = StoreNewReceipt(draft);
    if (!result.boxReceiptNO.isEmpty())
        edtReceiptNO_->setText(result.boxReceiptNO);
    if (!result.stored)
        return false; // refused or failed: the clerk's input stays
    lastStoredReceiptNO_ = result.receiptNO;
    numberDay_ = Clock::now().date();
    ShowStoredReceipt(result.id);
    // The number the box showed went to another desk (or the day changed): the clerk is told
    // the number on the receipt. A copy of a loaded receipt never had the box's number.
    if (!datedNow && !result.numberNote.isEmpty())
        msg_->show(QStringLiteral("提示: ") + result.numberNote);
    ClearReceipt();
    edtCardNo_->setFocus(Qt::OtherFocusReason); // ready for the next receipt
    return true;
}

// The copy takes the next free number and the moment it is stored, never the loaded
// receipt's; the loaded receipt stays as stored and is no longer being changed.
bool TfrmPrint::StoreCopyOfLoadedReceipt() {
    if (!AddReceipt(true))
        return false;
    btnEdit_->setEnabled(false);
    return true;
}

void TfrmPrint::btnEditClick() {
    if (RefuseWhileComposing(QStringLiteral("修改收据")))
        return;
    ChangeLoadedReceipt();
}

bool TfrmPrint::ChangeLoadedReceipt() {
    if (!Permissions::Check(Permissions::Right::EditReceipt))
        return false;
    CommitOpenLineEditor();
    if (RefuseUnknownItem())
        return false;
    const qint64 replacedId = editing_.key.id;
    const StoreResult result = StoreEditedReceipt(editing_, GatherDraft());
    if (!result.stored)
        return false; // refused or failed: the stored receipt and the editor stay as they were
    lastStoredReceiptNO_ = result.receiptNO;
    ShowStoredReceipt(result.id, replacedId);
    if (!result.boxReceiptNO.isEmpty())
        edtReceiptNO_->setText(result.boxReceiptNO);
    btnEdit_->setEnabled(false);
    ClearReceipt();
    edtCardNo_->setFocus(Qt::OtherFocusReason);
    return true;
}

void TfrmPrint::ShowLoadedReceipt(const LoadedReceipt& loaded) {
    const ReceiptDraft& draft = loaded.draft;
    btnEdit_->setEnabled(true);
    ClearReceipt();
    editing_.key = loaded.key;
    ShowEditingState();
    edtReceiptNO_->setText(draft.receiptNO);
    ShowWhen(draft.receiptDate, true); // a stored receipt keeps its date and time
    edtTotalMoney_->setText(draft.totalMoney);
    edtCardNo_->setText(draft.cardNo); // the student lookup fills the details
    lblCardNo_->setText(draft.cardNo);
    ShowStudentAccountButton();
    // A stored name that has left its list since (deleted or renamed) is offered as it was
    // stored, so storing the receipt again does not put another person's name on it.
    for (const auto& [box, name] :
         {std::pair{cbPayType_, draft.payType}, std::pair{cbAccountant_, draft.accountant},
          std::pair{cbRecheck_, draft.recheck}, std::pair{cbCashier_, draft.cashier}}) {
        if (!name.isEmpty() && box->findText(name, Qt::MatchExactly) < 0)
            box->addItem(name, kOnlyOnLoadedReceipt);
        SetComboBoxItemIndex(box, name);
    }
    // The remark box takes typed text: a remark that is not in the list comes back as it was.
    const int remarkIndex = cbRemarkMain_->findText(draft.remark);
    cbRemarkMain_->setCurrentIndex(remarkIndex);
    if (remarkIndex < 0)
        cbRemarkMain_->setEditText(draft.remark);
    WriteReceiptLines(sgAdd_, draft.lines);
    NoteLoadedState();
}
