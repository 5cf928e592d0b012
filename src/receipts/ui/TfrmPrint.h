#pragma once
#include "app/ui/ScreenBase.h"
#include "app/ui/ScreenRegistry.h"
#include "receipts/ReceiptStore.h"

#include <QPoint>
#include <QPointer>
#include <QVector>

class QAction;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QTableView;
class QTableWidget;
class QTimeEdit;
class QTimer;
class QToolButton;
class QWidget;
class MessageLine;
class PreeditWatch;
class ProductPickerModel;
class ReceiptLineDelegate;
class ReceiptListModel;
class ReceiptListSearch;
class TemplateComboBox;

// The receipt screen "打印收据": the receipt editor above (student, 40 lines with the course-item
// picker, totals in figures and capitals, pay type, accountant, recheck, cashier, remark) and
// the list of stored receipts below, with printing through a template. One instance for the
// whole run; other screens refill its pickers and put new numbers into its number box.
class TfrmPrint : public ScreenBase, public ReceiptScreenHooks {
    Q_OBJECT
public:
    explicit TfrmPrint(QWidget* parent = nullptr);

    // ReceiptScreenHooks
    void RefreshPicker(const QString& table) override;
    // The pickers filled from named lists, with the list each shows.
    struct NamePicker {
        QString table;
        QComboBox* box;
    };
    QVector<NamePicker> NamePickers() const;
    void SetReceiptNumber(const QString& receiptNO) override;

    // A new receipt with a student or a line, or a loaded receipt changed since it was loaded.
    bool HasUnsavedWork() const override;
    // Asks 存储 / 放弃 / 取消 about unsaved work (see SettleUnsavedWork).
    bool MayLeave() override;
    // After a restore on the server: pickers, number box and list read again; typed work stays.
    void ReloadData() override;

    void InitGrids();
    void ClearReceipt();
    void DropNamesOfLoadedReceipt();
    int LoadReceiptList(); // the number of receipts listed

    // Commands
    void btnAddClick();
    void btnEditClick();
    void imgCleanClick();
    void StoreReceipt(); // F9 / Ctrl+S: "修改收据" while a receipt is loaded, else "添加收据"
    void StoreAndPrintReceipt();  // Ctrl+P: stores, then prints the stored receipt
    void EditSelectedReceipt();   // double click on the list, "修改选中收据(&E)"
    void DeleteSelectedReceipt(); // "删除选中收据(&D)"
    void DeleteAllReceipts();     // "删除所有收据(&C)"

    void VoidSelectedReceipt();     // "作废收据": asks for the reason
    void UndoVoidSelectedReceipt(); // "恢复收据" (administrators): asks for the reason
    // "退费" (Ctrl+R): the refund dialog on the selected receipt; the same right as voiding.
    void RefundSelectedReceipt();

    void PrintSelectedReceipt(bool preview);
    // Several receipts selected in the list, or else every receipt the list shows, printed or
    // saved to one PDF in number order (PrintReceiptBatch).
    void PrintReceiptsInBatch(bool toPdf);
    QStringList BatchReceiptNumbers() const;
    void ClearSelectedLine(); // "清空选中行数据(&D)"
    void ClearAllLines();     // "清空所有行数据(&C)"

protected:
    void FormShow() override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildEditor();
    QWidget* buildHeaderPanel();
    QWidget* buildBottomPanel();
    void buildLineGrid();
    void buildPicker();
    void buildList();
    void buildMenus();

    void buildShortcuts();

    // Unsaved work: asked about before it would be lost. 存储 stores it (as 添加收据, or as
    // 修改收据 for a loaded receipt) and is true only when that stored; 放弃 clears the editor;
    // 取消 is false. True at once when there is nothing to lose.
    bool SettleUnsavedWork();
    QString EditorFingerprint() const;
    bool OpenLineEditorChangesItsCell() const;
    void NoteLoadedState();
    bool AddReceipt(bool datedNow = false); // 添加收据 as a new receipt; true when stored
    bool ChangeLoadedReceipt();             // 修改收据; true when stored
    bool StoreCopyOfLoadedReceipt();
    // True (with a hint on the message line) while an input method still composes in a box or
    // cell of the screen: the store, print and clear keys wait for the chosen characters.
    bool RefuseWhileComposing(const QString& what);

    void ShowRights();
    void buildTabOrder();

    // Keyboard: one tab order over the boxes a clerk fills; Enter moves on.
    QList<QWidget*> TabStops() const;
    QWidget* TabStopOf(QObject* watched) const;
    void FocusNextStop(QWidget* from, bool forward);
    void TabInGrid(int row, int column, bool forward, bool leaveAlways);
    int LastUsedLine() const;
    bool LineEditorKey(int row, int column, QKeyEvent* key);
    void LineEnter(int row, int column);
    void MoveToCell(int row, int column);
    void CommitOpenLineEditor();
    bool RefuseUnknownItem();
    void ItemEditorOpened(int row, int column, const QString& text, QWidget* editor);

    // Receipt date and time: shown when the screen opens or is cleared; a box the clerk has not
    // changed is taken from the clock when the receipt is stored.
    void ShowWhen(const QDateTime& when, bool setByClerk);

    // Student lookup
    void edtCardNoChange(const QString& text);
    void edtStuNameChange(const QString& text);
    void LookupStudentBy(const QString& text, QLineEdit* otherBox);
    void ClearStudentDetails();
    void ShowStudentAccountButton(); // enabled once a student is chosen
    void OpenAccountOfStudent();     // "缴费记录" of the chosen student
    void buildStudentCandidates();
    void ShowStudentCandidates(QLineEdit* box, const QString& text);
    void HideStudentCandidates();
    void ShowStudentNoMatch(QLineEdit* box);
    void MoveCandidate(int step);
    bool ChooseStudentCandidate(int row);
    bool StudentBoxKey(QLineEdit* box, QKeyEvent* key);

    // Number box
    void edtReceiptNOClick();
    void edtReceiptNODblClick();
    void FollowDayChange();

    // Line grid and picker
    void sgAddClickCell(int row, int column);
    void sgAddKeyUp(int key);
    void sgAddLineTextEdited(int row, int column, const QString& text, QWidget* editor);
    void SearchPicker(const QString& text);
    void PlacePickerAtLine(int row);
    void ShowPicker();
    void MovePickerHighlight(int step);
    void HidePicker();
    bool PickerVisible() const;
    void sgSelectProductClick();
    void TakePickIntoLine(int pickerRow, bool withRemark);
    bool RefusesTotal(int row, int column, const QString& typed);
    void RecalcTotal();
    void edtTotalMoneyChange(const QString& text);
    void SetLineText(int row, int column, const QString& text);
    QString LineText(int row, int column) const;

    // Editor <-> stored receipt
    ReceiptDraft GatherDraft() const;
    void ShowLoadedReceipt(const LoadedReceipt& loaded);
    void ShowEditingState();

    // List
    void cbListFilterChange(int index);
    void edtListSearchChange(const QString& text);
    void FitReceiptNumberColumn();
    void ShowListCount(int count); // the list's caption; -1 while counting
    void ShowStoredReceipt(qint64 id, qint64 replacedId = 0);
    ReceiptKey CurrentListKey() const;
    void SelectListReceipt(qint64 id);
    void VoidSelectedRefund(); // 作废 on a refund row
    void ShowListMenu(QWidget* source, const QPoint& pos);

    QSplitter* splAddList_ = nullptr;
    QGroupBox* gbAdd_ = nullptr;
    QWidget* pnlAddTop_ = nullptr;
    QLineEdit* edtCardNo_ = nullptr;
    QLineEdit* edtStuName_ = nullptr;
    QLineEdit* edtSchool_ = nullptr;
    QLineEdit* edtMajor_ = nullptr;
    QLineEdit* edtTeacher_ = nullptr;
    QLineEdit* edtStudyTime_ = nullptr;
    QLineEdit* edtPhone_ = nullptr;
    QLineEdit* edtQQ_ = nullptr;
    QLineEdit* edtAddr_ = nullptr;
    QLabel* lblCardNo_ = nullptr;
    QPushButton* btnStudentAccount_ = nullptr;
    QLineEdit* edtReceiptNO_ = nullptr;
    QLabel* lblReceiptNO_ = nullptr;
    QDateEdit* deReceiptDate_ = nullptr;
    QTimeEdit* tpReceiptTime_ = nullptr;

    QTableWidget* sgAdd_ = nullptr;
    ReceiptLineDelegate* lineDelegate_ = nullptr;
    QMenu* pmAdd_ = nullptr;
    QTableView* sgSelectProduct_ = nullptr;
    ProductPickerModel* pickerModel_ = nullptr;
    int pickerTop_ = -1;                  // where the picker last stood (-1: not placed yet)
    QLabel* lblNoMatch_ = nullptr;        // "无匹配" over an empty picker
    QPointer<QLineEdit> itemEditor_;      // the open course-item editor, if any
    int itemEditRow_ = -1;                // the line whose course item is being typed
    QString itemTextBeforeEdit_;          // what that cell held when its editor opened
    QTableWidget* lstStudents_ = nullptr; // the student candidates under a search box
    QLabel* lblStudentNoMatch_ = nullptr; // "无匹配" in a search box that found nobody
    bool pickerChosen_ = false;           // the clerk typed, moved or clicked in the picker
    bool dateSetByClerk_ = false;
    bool timeSetByClerk_ = false;
    bool showingWhen_ = false;

    QWidget* pnlAddBotton_ = nullptr;
    QLineEdit* edtTotalMoneyBig_ = nullptr;
    QLineEdit* edtTotalMoney_ = nullptr;
    QComboBox* cbPayType_ = nullptr;
    QComboBox* cbAccountant_ = nullptr;
    QComboBox* cbRecheck_ = nullptr;
    QComboBox* cbCashier_ = nullptr;
    QComboBox* cbRemarkMain_ = nullptr;
    QToolButton* imgClean_ = nullptr;
    QPushButton* btnAdd_ = nullptr;
    QPushButton* btnEdit_ = nullptr;
    QLabel* lblMsg_ = nullptr;
    QTimer* tmrAutoHideMsg_ = nullptr;
    MessageLine* msg_ = nullptr;
    PreeditWatch* preedit_ = nullptr;
    QString loadedFingerprint_; // the editor as the loaded receipt filled it

    QGroupBox* gbList_ = nullptr;
    QComboBox* cbListFilter_ = nullptr;
    ReceiptListSearch* edtListSearch_ = nullptr;
    TemplateComboBox* cbTemplate_ = nullptr;
    QToolButton* imgPreviewReceipt_ = nullptr;
    QPushButton* btnPrintReceipt_ = nullptr;
    QPushButton* btnVoidReceipt_ = nullptr;
    QPushButton* btnRefund_ = nullptr;
    QTableView* sgList_ = nullptr;
    ReceiptListModel* listModel_ = nullptr;
    QMenu* pmList_ = nullptr;

    QString lastStoredReceiptNO_; // set by a successful store (Ctrl+P prints it)
    QDate numberDay_;             // the day the number box was last filled for
    EditingReceipt editing_;      // the stored receipt "修改收据" rewrites
};
