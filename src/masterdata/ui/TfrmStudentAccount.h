#pragma once
#include <QString>

class QWidget;

// Opens the account of one student (缴费记录): every receipt, refund and void in date order with
// a running balance, and the figures per course item. The window is modeless and deletes itself
// when closed; a student number that names no student is said in a message box and opens nothing.
void OpenStudentAccount(const QString& cardNo, QWidget* parent);
