#pragma once
#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QKeyEvent;

// Small widgets of the receipt screen TfrmPrint.

// Draws every cell with its text centred horizontally and vertically (all three grids of the
// receipt screen centre their cells).
class CentredCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The current cell is marked by its own frame, darker while its grid has the focus, instead
    // of the style's focus frame (which some styles draw as a raised button).
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// The editors of the receipt line grid: plain text for the course item, drop-downs that also
// take typed text for unit and line remark (filled afresh each time one opens), number editors
// for quantity and price. Columns 0 (line number) and 5 (amount) have no editor.
// Every change typed into the course-item, quantity or price editor is reported at once, so the
// screen can search and recompute while the clerk types.
class ReceiptLineDelegate : public CentredCellDelegate {
    Q_OBJECT
public:
    using NameSource = std::function<QStringList()>;
    // Sees every key pressed in an open editor before the editor does; true takes the key.
    using KeyHook = std::function<bool(int row, int column, QKeyEvent* key)>;
    enum Column { Item = 1, Unit = 2, Quantity = 3, Price = 4, Amount = 5, Remark = 6 };

    ReceiptLineDelegate(NameSource unitNames, NameSource remarkNames, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // A number editor accepts digits, one decimal point and a leading minus sign.
    static bool IsNumberEditorText(const QString& text);

    void setKeyHook(KeyHook hook) { keyHook_ = std::move(hook); }
    // Editors fill their whole cell, however the screen's style sizes other boxes.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    // An editor opened on a cell holding text (before the key that opened it is typed).
    void editorOpened(int row, int column, const QString& text, QWidget* editor);
    // The text of an open course-item, quantity or price editor changed by typing.
    void lineTextEdited(int row, int column, const QString& text, QWidget* editor);
    // Enter or Esc pressed in an open editor (after the editor took its own action).
    void editorEnterPressed(int row, int column);
    void editorEscPressed(int row, int column);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    NameSource unitNames_;
    NameSource remarkNames_;
    KeyHook keyHook_;
};

// Notes where an input method is composing among the widgets of one screen: the box or cell
// editor that shows pre-edit text (typed letters not yet turned into the chosen characters).
class PreeditWatch : public QObject {
    Q_OBJECT
public:
    explicit PreeditWatch(QWidget* screen);
    // The focused widget of the screen that shows pre-edit text now, or nullptr.
    QWidget* composingWidget() const;
    QString preeditText() const { return preedit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* screen_;
    QPointer<QWidget> composing_;
    QString preedit_;
};

// The little picture buttons of the receipt screen, drawn here so they need no image files.
namespace TfrmPrintIcons {
QIcon Refresh();
QIcon Clean();
QIcon Preview();
} // namespace TfrmPrintIcons
