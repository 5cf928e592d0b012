#pragma once
#include <QString>
#include <QStringList>

class QComboBox;

// What the receipt screen needs from receipt printing: the template box and printing or
// previewing one stored receipt through the chosen template.

// The template box's items before it is first filled from the template folder.
QStringList ShippedTemplateNames();
// Fills the box with the templates of the template folder, first one chosen.
void FillReceiptTemplateBox(QComboBox* box);
// Prints (or previews) the stored receipt with that number through the named template.
void PrintReceiptThroughTemplate(const QString& receiptNO, const QString& templateName,
                                 bool preview);
