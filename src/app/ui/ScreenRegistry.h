#pragma once
#include "app/ScreenKinds.h"

#include <QWidget>
#include <functional>

// Screens register a factory for their kind from their own source file:
//   REGISTER_SCREEN(ScreenKind::Product, TfrmProduct)
// A kind without a factory is not built yet; opening it opens nothing.
using ScreenFactory = std::function<QWidget*()>;

namespace ScreenRegistry {
bool add(ScreenKind kind, ScreenFactory factory);
bool has(ScreenKind kind);
QWidget* create(ScreenKind kind); // nullptr when the kind has no factory
} // namespace ScreenRegistry

#define REGISTER_SCREEN(kind, Class)                                                               \
    namespace {                                                                                    \
    const bool registered_##Class = ScreenRegistry::add(kind, [] { return new Class(); });        \
    }

// The host of the work area (the main window). Screens reach other screens through it.
class ScreenHost {
public:
    virtual ~ScreenHost() = default;
    // Shows the screen of that kind in the work area, creating it when its slot is empty.
    virtual void OpenFormInTab(ScreenKind kind) = 0;
    // The screen in the slot; creates it hidden in its slot when empty (nullptr if not built).
    virtual QWidget* ScreenInSlot(ScreenKind kind) = 0;

    static ScreenHost* instance();
    static void setInstance(ScreenHost* host);
};

// What other screens ask of the receipt screen (TfrmPrint implements it).
class ReceiptScreenHooks {
public:
    virtual ~ReceiptScreenHooks() = default;
    // Refills the picker fed by that named-list table (tb_PayType, tb_Accountant, tb_ReCheck,
    // tb_Cashier).
    virtual void RefreshPicker(const QString& table) = 0;
    // Puts a newly formed receipt number into the number box.
    virtual void SetReceiptNumber(const QString& receiptNO) = 0;
};
