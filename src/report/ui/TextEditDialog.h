#pragma once
#include <QDialog>
#include <QMap>
#include <QStringList>

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace report {

// The designer's edit box for the text of a text object: the text, and the data set fields
// and page expressions to insert with a double click.
class TextEditDialog : public QDialog {
    Q_OBJECT
public:
    TextEditDialog(const QString& objectName, const QString& text,
                   const QMap<QString, QStringList>& fields, QWidget* parent = nullptr);
    QString text() const;

private:
    void insertExpression(QTreeWidgetItem* item);

    QPlainTextEdit* edit_;
    QTreeWidget* fields_;
};

} // namespace report
