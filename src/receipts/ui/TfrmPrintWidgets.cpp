/*
 * Supplies the receipt screen's cell painting and editing, its painted toolbar icons and a watch
 * on input-method composition. CentredCellDelegate centres every cell and, in grids that select
 * single cells, replaces the focus rectangle with its own fill and frame on the current cell.
 * ReceiptLineDelegate builds on it: combo editors for unit and remark, line editors for item,
 * quantity and price. Each editor is tagged with its row and column so that its key presses reach
 * a key hook and the Enter and Escape signals. PreeditWatch remembers which focused widget inside
 * the screen holds uncommitted preedit text.
 */
#include "receipts/ui/TfrmPrintWidgets.h"

#include "storage/FieldLengths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

void CentredCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignCenter;
}

void CentredCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem plain = option;
    // The focus flag is kept to judge activity, then removed so the style never draws its own
    // focus rectangle.
    const bool focusCell = option.state & QStyle::State_HasFocus;
    plain.state &= ~QStyle::State_HasFocus;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Row-selecting tables, such as the student candidates, and every non-current cell get plain
    // centred painting.
    const bool cellGrid = view && view->selectionBehavior() == QAbstractItemView::SelectItems;
    const bool current = view && view->currentIndex() == index;
    if (!cellGrid || !current) {
        QStyledItemDelegate::paint(painter, plain, index);
        return;
    }
    // A grid of single cells: its current cell is filled and framed, strongly while the grid
    // (or an editor in it) has the focus, lightly otherwise.
    const bool active =
        focusCell || view->hasFocus() || view->viewport()->hasFocus() ||
        (QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget()));
    // The selection highlight is dropped so it cannot cover the fill chosen below.
    plain.state &= ~QStyle::State_Selected;
    plain.backgroundBrush = QColor(active ? 0xa9cdf0 : 0xe3edf7);
    QStyledItemDelegate::paint(painter, plain, index);
    painter->save();
    painter->setPen(QPen(QColor(active ? 0x1f5f9e : 0x9bb7d4), active ? 2 : 1));
    painter->setBrush(Qt::NoBrush);
    // Inset by 1 so that the 2-pixel pen stays inside the cell and is not clipped by its
    // neighbours.
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

namespace {
const char* kRowProperty = "lineRow";
const char* kColumnProperty = "lineColumn";

QRegularExpression numberEditorPattern() {
    // Allows partial input while typing: "", "-", "12." and "-3.50" match, while "1.2.3" and "+5"
    // do not. It is compiled once and returned by value.
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]*(\\.[0-9]*)?$"));
    return pattern;
}

bool isNumberColumn(int column) {
    return column == ReceiptLineDelegate::Quantity || column == ReceiptLineDelegate::Price;
}
} // namespace

ReceiptLineDelegate::ReceiptLineDelegate(NameSource unitNames, NameSource remarkNames,
                                         QObject* parent)
    : CentredCellDelegate(parent), unitNames_(std::move(unitNames)),
      remarkNames_(std::move(remarkNames)) {}

bool ReceiptLineDelegate::IsNumberEditorText(const QString& text) {
    return numberEditorPattern().match(text).hasMatch();
}

QWidget* ReceiptLineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const {
    const int column = index.column();
    QWidget* editor = nullptr;
    if (column == Unit || column == Remark) {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        // NoInsert keeps typed text out of the drop-down list; the text still reaches the cell
        // through setModelData.
        box->setInsertPolicy(QComboBox::NoInsert);
        // Filled afresh each time the editor opens: a unit or remark added meanwhile shows up.
        box->addItems(column == Unit ? unitNames_() : remarkNames_());
        box->lineEdit()->setAlignment(Qt::AlignCenter);
        box->lineEdit()->setMaxLength(FieldLength::Text);
        editor = box;
    } else if (column == Item || isNumberColumn(column)) {
        auto* line = new QLineEdit(parent);
        line->setAlignment(Qt::AlignCenter);
        line->setFrame(false);
        if (isNumberColumn(column))
            line->setValidator(new QRegularExpressionValidator(numberEditorPattern(), line));
        else
            line->setMaxLength(FieldLength::Text); // what the course-item search may take
        const int row = index.row();
        // createEditor is const but emitting signals needs a non-const object. The row is captured
        // when the editor opens, so edits report the row it was opened on.
        auto* self = const_cast<ReceiptLineDelegate*>(this);
        connect(line, &QLineEdit::textEdited, self, [self, row, column, line](const QString& text) {
            emit self->lineTextEdited(row, column, text, line);
        });
        editor = line;
    } else {
        return nullptr; // line number and amount are never typed into
    }
    // These properties mark the widget as this delegate's editor; eventFilter ignores widgets
    // without kRowProperty.
    editor->setProperty(kRowProperty, index.row());
    editor->setProperty(kColumnProperty, column);
    // Emitted with the cell's current text before Qt calls setEditorData, so the screen can set up
    // the editor first.
    emit const_cast<ReceiptLineDelegate*>(this)->editorOpened(
        index.row(), column, index.data(Qt::EditRole).toString(), editor);
    return editor;
}

void ReceiptLineDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const {
    // The minimum height is cleared so that the editor can shrink to a short row instead of
    // overflowing it.
    editor->setMinimumHeight(0);
    editor->setGeometry(option.rect);
}

void ReceiptLineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 for text missing from the list, which clears the selection;
        // setEditText then still shows the text.
        box->setCurrentIndex(box->findText(text));
        box->setEditText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // The cell follows the editor on every key; writing the same text back would move
        // the clerk's cursor to the end.
        if (line->text() != text)
            line->setText(text);
    }
}

void ReceiptLineDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    QString text;
    if (auto* box = qobject_cast<QComboBox*>(editor))
        text = box->currentText();
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        text = line->text();
    else
        return;
    // An unchanged commit makes no setData call, so the model sees a write only for real edits.
    if (model->data(index, Qt::EditRole).toString() != text)
        model->setData(index, text, Qt::EditRole);
}

bool ReceiptLineDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    // Anything other than a key press on a tagged editor takes the base handling unchanged.
    if (!editor || event->type() != QEvent::KeyPress || !editor->property(kRowProperty).isValid())
        return CentredCellDelegate::eventFilter(object, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int row = editor->property(kRowProperty).toInt();
    const int column = editor->property(kColumnProperty).toInt();
    // A hook that returns true consumes the key: the base never sees it and no Enter or Escape
    // signal follows.
    if (keyHook_ && keyHook_(row, column, static_cast<QKeyEvent*>(event)))
        return true;
    // The base commits and closes the editor (queued); the screen's handlers are queued after.
    const bool handled = CentredCellDelegate::eventFilter(object, event);
    // Signals fire after the base filter, whether or not the base handled the key.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        emit editorEnterPressed(row, column);
    else if (key == Qt::Key_Escape)
        emit editorEscPressed(row, column);
    return handled;
}

namespace TfrmPrintIcons {
namespace {
QPixmap canvas() {
    // Each icon starts on a transparent 32 by 32 pixmap.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return pixmap;
}
} // namespace

QIcon Refresh() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(0x2e, 0x8b, 0x57);
    p.setPen(QPen(green, 3.2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree: the arc starts at 60° and runs 280°, leaving an 80°
    // gap at the upper right where the arrowhead sits.
    p.drawArc(QRectF(6, 6, 20, 20), 60 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(19, 2.5);
    head.lineTo(27.5, 8.5);
    head.lineTo(18, 12.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPath(head);
    return QIcon(pixmap);
}

QIcon Clean() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Rotates about the canvas centre so the eraser is drawn upright in local coordinates and
    // appears tilted.
    p.translate(16, 16);
    p.rotate(-35);
    p.setPen(QPen(QColor(0x8a, 0x4b, 0x0f), 1.2));
    p.setBrush(QColor(0xf0, 0x8a, 0x24)); // eraser body
    p.drawRoundedRect(QRectF(-6, -13, 12, 15), 2, 2);
    p.setBrush(QColor(0xf6, 0xf1, 0xe4)); // its clean end
    p.drawRoundedRect(QRectF(-6, 2, 12, 9), 2, 2);
    // Reset so the floor line under the eraser is drawn level.
    p.resetTransform();
    p.setPen(QPen(QColor(0x9a, 0x9a, 0x9a), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 29), QPointF(28, 29));
    return QIcon(pixmap);
}

QIcon Preview() {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 2, 18, 24)); // sheet
    p.setPen(QPen(QColor(0x9a, 0xa5, 0xb1), 1.4));
    // Three text lines on the sheet, at y 8, 12 and 16.
    for (int y = 8; y <= 17; y += 4)
        p.drawLine(QPointF(8, y), QPointF(18, y));
    const QColor blue(0x1f, 0x6f, 0xb2);
    p.setPen(QPen(blue, 2.6));
    p.setBrush(QColor(0xdd, 0xee, 0xfb));
    p.drawEllipse(QPointF(19, 19), 6.5, 6.5); // lens
    p.setPen(QPen(blue, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(29.5, 29.5));
    return QIcon(pixmap);
}
} // namespace TfrmPrintIcons

// Input method events reach the focused widget; the watch sees them application-wide and keeps
// those of the screen's own boxes, cell editors and grid. A grid cell typed into before it is
// being edited keeps the focus on the grid until the first composition ends, and the grid
// passes each event on to the cell's editor: only the focused receiver counts.
PreeditWatch::PreeditWatch(QWidget* screen) : QObject(screen), screen_(screen) {
    // Installed on the whole application; as the screen's child, the watch is deleted with the
    // screen.
    qApp->installEventFilter(this);
}

QWidget* PreeditWatch::composingWidget() const {
    // A remembered widget that has since been hidden or has lost the focus no longer counts as
    // composing.
    if (!composing_ || !composing_->isVisible() || !composing_->hasFocus())
        return nullptr;
    return composing_;
}

bool PreeditWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::InputMethod)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The grid forwards each event to the cell editor, so both see the same one; only the focused
    // receiver inside the screen is recorded.
    if (!widget || !widget->hasFocus() || !screen_->isAncestorOf(widget))
        return false;
    const QString preedit = static_cast<QInputMethodEvent*>(event)->preeditString();
    // A non-empty preedit starts or continues a composition. An empty preedit clears the record
    // only for the widget that was composing.
    if (!preedit.isEmpty()) {
        composing_ = widget;
        preedit_ = preedit;
    } else if (composing_ == widget) {
        composing_ = nullptr;
        preedit_.clear();
    }
    // Always false, so every input method event still reaches its receiver.
    return false;
}
