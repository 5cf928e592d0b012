#pragma once
#include <QString>
#include <Qt>

class QAbstractItemView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// Small builders shared by the master-data screens: every control gets its given name as
// objectName.
namespace EditorWidgets {
QLabel* label(QWidget* parent, const char* name, const QString& caption);
QLineEdit* edit(QWidget* parent, const char* name, const QString& hint = {});
QPushButton* button(QWidget* parent, const char* name, const QString& caption);
QComboBox* picker(QWidget* parent, const char* name, bool editable);
// The clickable refresh image beside a picker.
QToolButton* refreshImage(QWidget* parent, const char* name, const QString& hint);
// The message line, resting at "提示:".
QLabel* messageLabel(QWidget* parent);
// Whole rows selected, read-only, sorting by caption click, resizable columns.
void setUpGrid(QAbstractItemView* grid);
// Enter in the box presses the button while it is enabled (the screen's default button).
void enterPresses(QLineEdit* box, QPushButton* button);
// Column 0 centred horizontally, the others left-aligned; every cell centred vertically.
Qt::Alignment sgListGetAlignment(int column);
} // namespace EditorWidgets
