/*
 * Builds the common parts of the editor screens: labels, edits, pickers, buttons, a grid, and the
 * layouts that hold them. Each factory creates its widget under the given parent, which then owns
 * it, and sets the object name it can be found by. placeGrid names a grid, sets it up and fills a
 * group box with it. stackPage stacks such boxes and gives the last one the spare height.
 * autoHideMessages pairs the label from messageLabel with a new timer in a MessageLine.
 */
#include "masterdata/ui/EditorWidgets.h"

#include "app/ui/GridColumns.h"
#include "app/ui/MessageLine.h"
#include "storage/FieldLengths.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Asks sgListGetAlignment for the cells of a QTableWidget grid.
class AlignmentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Runs after the base has filled the option, so the alignment from sgListGetAlignment replaces
    // any alignment the model supplies.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = EditorWidgets::sgListGetAlignment(index.column());
    }
};
} // namespace

namespace EditorWidgets {
QLabel* label(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit* edit(QWidget* parent, const char* name, const QString& hint) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    box->setPlaceholderText(hint);
    box->setMinimumWidth(120);
    // Input is capped at FieldLength::Text, the same cap an editable picker gets.
    box->setMaxLength(FieldLength::Text);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setMinimumWidth(80);
    // Auto-default is off, so a focused button does not take the Enter key in a dialog;
    // editorButtons makes only its add button the default.
    button->setAutoDefault(false);
    return button;
}

QComboBox* picker(QWidget* parent, const char* name, bool editable) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(editable);
    if (editable) {
        // NoInsert keeps typed text out of the item list.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->lineEdit()->setMaxLength(FieldLength::Text);
    }
    box->setMinimumWidth(140);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QToolButton* refreshImage(QWidget* parent, const char* name, const QString& hint) {
    auto* image = new QToolButton(parent);
    image->setObjectName(QLatin1String(name));
    image->setToolTip(hint);
    image->setAutoRaise(true);
    image->setCursor(Qt::PointingHandCursor);
    image->setIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
    return image;
}

QLabel* messageLabel(QWidget* parent) {
    auto* line = new QLabel(QStringLiteral("提示:"), parent);
    line->setObjectName(QStringLiteral("lblMsg"));
    line->setStyleSheet(QStringLiteral("color: #c0392b;"));
    line->setMinimumWidth(260);
    return line;
}

void setUpGrid(QAbstractItemView* grid) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    // The grid owns the delegate, which replaces any delegate set before.
    grid->setItemDelegate(new AlignmentDelegate(grid));
    if (auto* table = qobject_cast<QTableView*>(grid)) {
        table->setSortingEnabled(true);
        table->sortByColumn(-1, Qt::AscendingOrder); // keep the load order until a click
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(24);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        table->horizontalHeader()->setStretchLastSection(true);
        table->horizontalHeader()->setHighlightSections(false);
        table->setWordWrap(false);
        FitColumnsAfterEveryFill(table);
    }
}

void enterPresses(QLineEdit* box, QPushButton* button) {
    QObject::connect(box, &QLineEdit::returnPressed, button, [button] {
        // Checks isEnabled, so Enter in the box does nothing while the button is off.
        if (button->isEnabled())
            button->click();
    });
}

QGroupBox* editGroup(QWidget* screen) {
    auto* box = new QGroupBox(QStringLiteral("编辑"), screen);
    box->setObjectName(QStringLiteral("grpCtrl"));
    return box;
}

EditorButtons editorButtons(QWidget* parent, const QString& cleanCaption, CleanButton place) {
    EditorButtons b{};
    auto makeAdd = [&] {
        b.add = button(parent, "btnAdd", QStringLiteral("增加"));
        b.add->setDefault(true);
    };
    auto makeUpdate = [&] { b.update = button(parent, "btnUpdate", QStringLiteral("修改")); };
    auto makeDelete = [&] { b.remove = button(parent, "btnDelete", QStringLiteral("删除")); };
    auto makeClean = [&] { b.clean = button(parent, "btnClean", cleanCaption); };
    // Qt's default tab order follows creation order, so the two branches give opposite focus
    // orders: add, update, delete, clean, or clean first and add last.
    if (place == CleanButton::Last) {
        makeAdd();
        makeUpdate();
        makeDelete();
        makeClean();
    } else {
        makeClean();
        makeDelete();
        makeUpdate();
        makeAdd();
    }
    // Update and delete start disabled; add and clean stay enabled.
    disableRowButtons(b);
    return b;
}

void disableRowButtons(const EditorButtons& buttons) {
    buttons.update->setEnabled(false);
    buttons.remove->setEnabled(false);
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons, QLabel* message) {
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons)
        row->addWidget(b);
    // A message label takes all spare width after a 12-pixel gap; without one, a stretch keeps the
    // buttons at the left.
    if (message) {
        row->addSpacing(12);
        row->addWidget(message, 1);
    } else {
        row->addStretch();
    }
    return row;
}

QGroupBox* listGroup(QWidget* screen, const char* name, const QString& caption) {
    auto* box = new QGroupBox(caption, screen);
    box->setObjectName(QLatin1String(name));
    return box;
}

void placeGrid(QGroupBox* box, QAbstractItemView* grid) {
    grid->setObjectName(QStringLiteral("sgList"));
    setUpGrid(grid);
    auto* fill = new QVBoxLayout(box);
    fill->addWidget(grid);
}

void stackPage(QWidget* screen, std::initializer_list<QWidget*> boxes) {
    auto* page = new QVBoxLayout(screen);
    for (QWidget* box : boxes)
        page->addWidget(box, box == *std::prev(boxes.end()) ? 1 : 0);
}

MessageLine* autoHideMessages(QWidget* screen, QLabel* lblMsg, QTimer*& tmrAutoHideMsg) {
    // The timer is handed back through the reference and owned by screen.
    tmrAutoHideMsg = new QTimer(screen);
    tmrAutoHideMsg->setObjectName(QStringLiteral("tmrAutoHideMsg"));
    return new MessageLine(lblMsg, tmrAutoHideMsg, screen);
}

Qt::Alignment sgListGetAlignment(int column) {
    // Column 0 is centred and every other column left-aligned, all centred vertically.
    return (column == 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}
} // namespace EditorWidgets
