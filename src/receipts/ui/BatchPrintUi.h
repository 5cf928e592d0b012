#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// Prints several stored receipts through one template in number order, or saves them to one
// PDF file (the clerk picks the file), with a progress dialog whose cancel stops the batch:
// a cancelled PDF leaves no file, a cancelled print submits nothing. A refused receipt (digit
// boxes, stored figures) stops the batch with a message naming it. Each receipt of a complete
// PDF, or of a job the print service accepted, counts as printed. True when the batch completed.
bool PrintReceiptBatch(const QStringList& numbers, const QString& templateName, bool toPdf,
                       QWidget* parent = nullptr);
