#include "receipts/ui/TfrmPrint.h"

#include "receipts/ProductSearch.h"
#include "receipts/ui/ReceiptListSearch.h"
#include "receipts/ui/ReceiptPrintUi.h"
#include "receipts/ui/TfrmPrintParts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <algorithm>

// The receipt screen's keyboard: shortcuts, one tab order over the boxes a clerk fills, and
// Enter, Tab and the arrows in the line grid and its editors.

using namespace TfrmPrintParts;

bool TfrmPrint::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == edtReceiptNO_) {
        const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        if (mouse && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (type == QEvent::MouseButtonPress)
                edtReceiptNOClick();
            else
                edtReceiptNODblClick();
        }
        return ScreenBase::eventFilter(watched, event);
    }
    if (type == QEvent::FocusOut && (watched == edtCardNo_ || watched == edtStuName_))
        HideStudentCandidates();
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((watched == edtCardNo_ || watched == edtStuName_) &&
            StudentBoxKey(static_cast<QLineEdit*>(watched), key))
            return true;
        if ((watched == btnAdd_ || watched == btnEdit_ || watched == btnPrintReceipt_) &&
            isEnterKey(key)) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (QWidget* stop = TabStopOf(watched)) {
                const bool forward =
                    key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                if (stop == sgAdd_)
                    TabInGrid(sgAdd_->currentRow(), sgAdd_->currentColumn(), forward,
                              key->modifiers() & Qt::ControlModifier);
                else
                    FocusNextStop(stop, forward);
                return true;
            }
        }
    }
    if (watched == sgAdd_ && sgAdd_->hasFocus()) {
        // Keys typed into an open cell editor are handled by the editor signals instead.
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isEnterKey(key)) {
                LineEnter(sgAdd_->currentRow(), sgAdd_->currentColumn());
                return true;
            }
            if (key->key() == Qt::Key_Escape && sgAdd_->currentColumn() == ColItem)
                HidePicker();
        } else if (type == QEvent::KeyRelease) {
            // Passing through a cell (Tab, modifier keys) opens no picker.
            const int key = static_cast<QKeyEvent*>(event)->key();
            static const QSet<int> passing{Qt::Key_Return,  Qt::Key_Enter,   Qt::Key_Escape,
                                           Qt::Key_Tab,     Qt::Key_Backtab, Qt::Key_Shift,
                                           Qt::Key_Control, Qt::Key_Alt};
            if (!passing.contains(key))
                sgAddKeyUp(key);
        }
    } else if (watched == sgSelectProduct_ && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            HidePicker();
            sgAdd_->setFocus();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sgSelectProductClick();
            return true;
        }
    }
    return ScreenBase::eventFilter(watched, event);
}

void TfrmPrint::buildShortcuts() {
    auto add = [this](const QKeySequence& keys, const char* name, auto handler) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QString::fromLatin1(name));
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    add(QKeySequence(Qt::Key_F9), "scStore", [this] { StoreReceipt(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_S), "scStore2", [this] { StoreReceipt(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_P), "scStorePrint", [this] { StoreAndPrintReceipt(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_N), "scClear", [this] { imgCleanClick(); });
    add(QKeySequence(Qt::Key_F5), "scPreview", [this] { PrintSelectedReceipt(true); });
    add(QKeySequence(Qt::CTRL | Qt::Key_R), "scRefund", [this] { RefundSelectedReceipt(); });
}

QList<QWidget*> TfrmPrint::TabStops() const {
    return {edtCardNo_,     edtStuName_,   deReceiptDate_, tpReceiptTime_,   sgAdd_,  cbPayType_,
            cbAccountant_,  cbRecheck_,    cbCashier_,     cbRemarkMain_,    btnAdd_, btnEdit_,
            edtListSearch_, cbListFilter_, cbTemplate_,    btnPrintReceipt_, sgList_};
}

// Tab and Shift+Tab are taken by the screen on every stop (and on the boxes inside a date
// box or a drop-down), so the date and time are one stop each and the grids trap nobody.
void TfrmPrint::buildTabOrder() {
    const QList<QWidget*> stops = TabStops();
    for (int i = 0; i + 1 < stops.size(); ++i)
        setTabOrder(stops[i], stops[i + 1]);
    for (QWidget* stop : stops) {
        stop->installEventFilter(this);
        for (QLineEdit* inner : stop->findChildren<QLineEdit*>())
            inner->installEventFilter(this);
    }
}

QWidget* TfrmPrint::TabStopOf(QObject* watched) const {
    const QList<QWidget*> stops = TabStops();
    for (QObject* object = watched; object && object != this; object = object->parent()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget && stops.contains(widget))
            return widget;
    }
    return nullptr;
}

void TfrmPrint::FocusNextStop(QWidget* from, bool forward) {
    const QList<QWidget*> stops = TabStops();
    const int count = int(stops.size());
    const int at = std::max(0, int(stops.indexOf(from)));
    if (from == sgAdd_)
        HidePicker();
    for (int step = 1; step < count; ++step) {
        QWidget* next = stops[(at + (forward ? step : -step) + count) % count];
        if (!next->isEnabled() || !next->isVisible())
            continue;
        if (next == sgAdd_) {
            // Entering the grid: line 1's course item, or from below the last edited cell.
            const int last = LastUsedLine();
            if (forward || last < 0)
                MoveToCell(0, ColItem);
            else
                MoveToCell(last, ColRemark);
            return;
        }
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

int TfrmPrint::LastUsedLine() const {
    for (int line = kLineCount - 1; line >= 0; --line)
        for (int column = ColItem; column <= ColRemark; ++column)
            if (!LineText(line, column).trimmed().isEmpty())
                return line;
    return -1;
}

// Tab moves over the cells a clerk fills (not the line number or the amount) and leaves the
// grid after the last edited line; Shift+Tab leaves it before line 1; Ctrl+Tab always leaves.
void TfrmPrint::TabInGrid(int row, int column, bool forward, bool leaveAlways) {
    static const QVector<int> cells{ColItem, ColUnit, ColQuantity, ColPrice, ColRemark};
    const int last = LastUsedLine();
    row = std::max(row, 0);
    const bool leaves = leaveAlways || (forward ? row > last || (row == last && column >= ColRemark)
                                                : row == 0 && column <= ColItem);
    if (leaves) {
        FocusNextStop(sgAdd_, forward);
        return;
    }
    int next = -1;
    if (forward) {
        for (int cell : cells)
            if (cell > column && next < 0)
                next = cell;
    } else {
        for (int cell : cells)
            if (cell < column)
                next = cell;
    }
    if (next < 0) {
        row += forward ? 1 : -1;
        next = forward ? ColItem : ColRemark;
    }
    MoveToCell(row, next);
}

void TfrmPrint::MoveToCell(int row, int column) {
    if (row >= kLineCount) {
        FocusNextStop(sgAdd_, true);
        return;
    }
    sgAdd_->setCurrentCell(row, column);
    sgAdd_->scrollTo(sgAdd_->model()->index(row, column));
    sgAdd_->setFocus(Qt::OtherFocusReason);
}

// Keys in an open line editor, seen before the editor takes them.
bool TfrmPrint::LineEditorKey(int row, int column, QKeyEvent* key) {
    const int code = key->key();
    if (code == Qt::Key_Tab || code == Qt::Key_Backtab) {
        sgAdd_->setFocus(); // the editor commits as it loses the focus
        TabInGrid(row, column, code == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier),
                  key->modifiers() & Qt::ControlModifier);
        return true;
    }
    if (column != ColItem)
        return false;
    if (code == Qt::Key_Up || code == Qt::Key_Down) {
        // The arrows move the picker's highlight; the half-typed text stays in its cell.
        if (!PickerVisible()) {
            SearchPicker(LineText(row, ColItem));
            ShowPicker();
            pickerChosen_ = true; // asked for by an arrow: the highlight is the clerk's
        } else {
            MovePickerHighlight(code == Qt::Key_Down ? 1 : -1);
        }
        return true;
    }
    if (isEnterKey(key) && PickerVisible() && pickerModel_->rowCount() == 0)
        return true; // "无匹配": the clerk stays in the cell to mend the text
    if (code == Qt::Key_Escape) {
        if (itemEditRow_ == row)
            SetLineText(row, ColItem, itemTextBeforeEdit_);
        HidePicker();
    }
    return false;
}

void TfrmPrint::ItemEditorOpened(int row, int column, const QString& text, QWidget* editor) {
    if (column != ColItem)
        return;
    itemEditor_ = qobject_cast<QLineEdit*>(editor);
    itemEditRow_ = row;
    itemTextBeforeEdit_ = text;
}

// Enter moves on: a pick to its quantity; a quantity left at 1 to the next line, another
// quantity to the price; a price to the next line; an empty course item to the pay type.
void TfrmPrint::LineEnter(int row, int column) {
    if (row < 0)
        return;
    if (column == ColItem) {
        if (PickerVisible() && pickerChosen_) {
            const QModelIndex current = sgSelectProduct_->currentIndex();
            if (pickerModel_->rowCount() == 0 || !current.isValid())
                return; // "无匹配": nothing to take
            TakePickIntoLine(current.row(), false);
            MoveToCell(row, ColQuantity);
            return;
        }
        HidePicker(); // a list only opened by a click or a key passing by: nothing was picked
        if (LineText(row, ColItem).trimmed().isEmpty()) {
            FocusNextStop(sgAdd_, true);
        } else {
            MoveToCell(row, ColQuantity);
        }
        return;
    }
    HidePicker();
    if (column == ColQuantity) {
        const bool defaultQuantity = LineText(row, ColQuantity).trimmed() == QStringLiteral("1");
        MoveToCell(defaultQuantity ? row + 1 : row, defaultQuantity ? ColItem : ColPrice);
    } else if (column == ColPrice) {
        MoveToCell(row + 1, ColItem);
    }
}
