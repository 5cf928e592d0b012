#pragma once
#include <QPushButton>
#include <QString>
#include <Qt>

#include <initializer_list>

class MessageLine;
class QAbstractItemView;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QTimer;
class QWidget;

// Small builders shared by the master-data screens: every control gets its given name as
// objectName.
namespace EditorWidgets {
QLabel* label(QWidget* parent, const char* name, const QString& caption);
// An entry box that takes at most FieldLength::Text characters.
QLineEdit* edit(QWidget* parent, const char* name, const QString& hint = {});
QPushButton* button(QWidget* parent, const char* name, const QString& caption);
// An editable picker's typed text is limited like an entry box.
QComboBox* picker(QWidget* parent, const char* name, bool editable);
// The clickable refresh image beside a picker.
QToolButton* refreshImage(QWidget* parent, const char* name, const QString& hint);
// The message line, resting at "提示:".
QLabel* messageLabel(QWidget* parent);
// Whole rows selected, read-only, sorting by caption click, resizable columns sized to their
// contents after every fill (the last one takes the spare width).
void setUpGrid(QAbstractItemView* grid);
// Enter in the box presses the button while it is enabled (the screen's default button).
void enterPresses(QLineEdit* box, QPushButton* button);
// The group box "编辑" (grpCtrl) that holds an editor screen's fields and buttons.
QGroupBox* editGroup(QWidget* screen);

// The editor buttons: "增加" (btnAdd, the default button), "修改" (btnUpdate) and "删除"
// (btnDelete), both disabled until a row is clicked, and the clean button btnClean with its
// caption. They are created (and so reached by Tab) in the order they stand in the row.
struct EditorButtons {
    QPushButton* add;
    QPushButton* update;
    QPushButton* remove;
    QPushButton* clean;
};
enum class CleanButton { Last, First };
EditorButtons editorButtons(QWidget* parent, const QString& cleanCaption,
                            CleanButton place = CleanButton::Last);
// Update and delete wait again for a row click.
void disableRowButtons(const EditorButtons& buttons);
// The buttons left to right, then the message line taking the rest of the row (or, without
// one, empty space).
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons, QLabel* message = nullptr);

// The group box around an editor's grid, with its name and caption.
QGroupBox* listGroup(QWidget* screen, const char* name, const QString& caption);
// Names the grid sgList, sets it up (setUpGrid) and lets it fill its group box.
void placeGrid(QGroupBox* box, QAbstractItemView* grid);
// The screen's page: the boxes top to bottom, the last one (the list) taking the spare height.
void stackPage(QWidget* screen, std::initializer_list<QWidget*> boxes);
// The timer tmrAutoHideMsg and the message line that it puts back to rest.
MessageLine* autoHideMessages(QWidget* screen, QLabel* lblMsg, QTimer*& tmrAutoHideMsg);

// Connects the four editor buttons to the screen's btnAddClick, btnUpdateClick, btnDeleteClick
// and btnCleanClick.
template <class Screen> void connectEditorButtons(Screen* screen, const EditorButtons& buttons) {
    QObject::connect(buttons.add, &QPushButton::clicked, screen, &Screen::btnAddClick);
    QObject::connect(buttons.update, &QPushButton::clicked, screen, &Screen::btnUpdateClick);
    QObject::connect(buttons.remove, &QPushButton::clicked, screen, &Screen::btnDeleteClick);
    QObject::connect(buttons.clean, &QPushButton::clicked, screen, &Screen::btnCleanClick);
}

// Column 0 centred horizontally, the others left-aligned; every cell centred vertically.
Qt::Alignment sgListGetAlignment(int column);
} // namespace EditorWidgets
