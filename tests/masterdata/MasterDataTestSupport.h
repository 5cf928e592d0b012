#pragma once
// Fakes and grid helpers shared by the master-data widget tests.
#include "app/ui/MessageLine.h"
#include "app/ui/ScreenRegistry.h"
#include "storage/ADOHelper.h"
#include "storage/NameList.h"
#include "storage/ui/NameListWidgets.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QMap>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <memory>
#include <vector>

// Stands in for the receipt screen when none is built: its four pickers, refilled on request.
class FakeReceiptScreen : public QWidget, public ReceiptScreenHooks {
public:
    FakeReceiptScreen() {
        for (const char* name : {"cbPayType", "cbAccountant", "cbRecheck", "cbCashier"}) {
            auto* picker = new QComboBox(this);
            picker->setObjectName(QLatin1String(name));
        }
    }
    void RefreshPicker(const QString& table) override {
        static const QMap<QString, QString> pickerOf{{NameTables::PayType, "cbPayType"},
                                                     {NameTables::Accountant, "cbAccountant"},
                                                     {NameTables::ReCheck, "cbRecheck"},
                                                     {NameTables::Cashier, "cbCashier"}};
        BindComboBoxNames(table, findChild<QComboBox*>(pickerOf.value(table)));
    }
    void SetReceiptNumber(const QString&) override {}
};

inline void registerFakeReceiptScreenIfMissing() {
    if (!ScreenRegistry::has(ScreenKind::Print))
        ScreenRegistry::add(ScreenKind::Print, [] { return new FakeReceiptScreen; });
}

// The work area's slots, without a main window: a screen is created once, hidden, in its slot.
class FakeScreenHost : public ScreenHost {
public:
    FakeScreenHost() : previous_(ScreenHost::instance()) {
        registerFakeReceiptScreenIfMissing();
        ScreenHost::setInstance(this);
    }
    ~FakeScreenHost() override { ScreenHost::setInstance(previous_); }
    void OpenFormInTab(ScreenKind kind) override { ScreenInSlot(kind)->show(); }
    QWidget* ScreenInSlot(ScreenKind kind) override {
        auto& slot = slots_[kind];
        if (!slot) {
            slot.reset(ScreenRegistry::create(kind));
            ++created[kind];
        }
        return slot.get();
    }
    QWidget* existing(ScreenKind kind) const {
        auto it = slots_.find(kind);
        return it == slots_.end() ? nullptr : it->second.get();
    }
    std::map<ScreenKind, int> created;

private:
    ScreenHost* previous_;
    std::map<ScreenKind, std::unique_ptr<QWidget>> slots_;
};

inline QStringList pickerItems(const QComboBox* picker) {
    QStringList items;
    for (int i = 0; i < picker->count(); ++i)
        items << picker->itemText(i);
    return items;
}

inline QString messageText(const QWidget* screen) {
    return screen->findChild<QLabel*>("lblMsg")->text();
}

// Column `column` of every row, top to bottom, as the grid shows it.
inline QStringList gridColumn(const QAbstractItemView* grid, int column) {
    const QAbstractItemModel* model = grid->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// A mouse click on a visible cell of the row, as the clerk does it.
inline void clickRow(QTableView* grid, int row, int column = 2) {
    const QModelIndex index = grid->model()->index(row, column);
    grid->scrollTo(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
}

inline int rowOf(const QAbstractItemView* grid, int column, const QString& text) {
    return gridColumn(grid, column).indexOf(text);
}

// The audit log as "action|target" lines, oldest first.
inline QStringList auditActionsAndTargets() {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select Action, Target from tb_AuditLog order by ID"));
    QStringList rows;
    for (query.First(); !query.Eof(); query.Next())
        rows << query.AsString(QStringLiteral("Action")) + QLatin1Char('|') +
                    query.AsString(QStringLiteral("Target"));
    return rows;
}

// The ID of the one row of `table` whose `column` holds `value`.
inline QString idWhere(const QString& table, const QString& column, const QString& value) {
    AdoQuery query;
    GetQuery(query, QStringLiteral("select ID from %1 where %2 = ?").arg(table, column),
             QVariantList{value});
    query.First();
    return query.AsString(QStringLiteral("ID"));
}
