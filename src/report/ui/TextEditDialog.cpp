/*
 * Edits the text of a report text object in a modal dialog, with a plain-text box beside a tree of
 * expressions to insert. Each data set from fields becomes a tree node with one child per field,
 * and a fixed "系统变量" node lists the page and date variables. Every child keeps its expression in
 * Qt::UserRole, and a double click inserts that expression at the edit cursor. The caller reads
 * the result through text() after the dialog is accepted.
 */
#include "report/ui/TextEditDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace report {

TextEditDialog::TextEditDialog(const QString& objectName, const QString& text,
                               const QMap<QString, QStringList>& fields, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TextEditDialog"));
    setWindowTitle(QStringLiteral("编辑文本 - %1").arg(objectName));
    resize(640, 380);
    edit_ = new QPlainTextEdit(this);
    edit_->setObjectName(QStringLiteral("mmText"));
    edit_->setPlainText(text);
    fields_ = new QTreeWidget(this);
    fields_->setObjectName(QStringLiteral("tvFields"));
    fields_->setHeaderLabel(QStringLiteral("数据字段（双击插入）"));
    // QMap iterates in key order, so data sets are listed alphabetically by name.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        auto* set = new QTreeWidgetItem(fields_, {it.key()});
        for (const QString& field : it.value()) {
            auto* item = new QTreeWidgetItem(set, {field});
            // The stored expression quotes the field name: set Main with field ReceiptNO gives
            // [Main."ReceiptNO"].
            item->setData(0, Qt::UserRole, QStringLiteral("[%1.\"%2\"]").arg(it.key(), field));
        }
    }
    auto* system = new QTreeWidgetItem(fields_, {QStringLiteral("系统变量")});
    const QList<QPair<QString, QString>> specials = {
        {QStringLiteral("页码"), QStringLiteral("[Page#]")},
        {QStringLiteral("总页数"), QStringLiteral("[TotalPages#]")},
        {QStringLiteral("行号"), QStringLiteral("[Line#]")},
        {QStringLiteral("当前日期"), QStringLiteral("[Date]")},
        {QStringLiteral("当前时间"), QStringLiteral("[Time]")}};
    for (const auto& special : specials) {
        // The label shows the name and the expression, but only the expression is stored, so only
        // that is inserted.
        auto* item = new QTreeWidgetItem(system, {special.first + QStringLiteral("  ") + special.second});
        item->setData(0, Qt::UserRole, special.second);
    }
    connect(fields_, &QTreeWidget::itemDoubleClicked, this, &TextEditDialog::insertExpression);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(edit_);
    splitter->addWidget(fields_);
    // With stretch factors 3 and 2, the edit box gets three fifths of any extra width and the
    // field tree two fifths.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    auto* hint = new QLabel(QStringLiteral("方括号中的表达式在打印时替换为数据，例如 "
                                           "[Main.\"ReceiptNO\"]；其余文字原样打印。"),
                            this);
    hint->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    edit_->setFocus();
}

QString TextEditDialog::text() const { return edit_->toPlainText(); }

void TextEditDialog::insertExpression(QTreeWidgetItem* item) {
    const QString expression = item->data(0, Qt::UserRole).toString();
    // Set nodes and the "系统变量" node carry no UserRole data, so double-clicking them inserts
    // nothing.
    if (!expression.isEmpty()) {
        edit_->insertPlainText(expression);
        // Focus goes back to the edit box so typing can continue at the inserted text.
        edit_->setFocus();
    }
}

} // namespace report
