/*
 * Keeps one factory slot per screen kind and the single host pointer. REGISTER_SCREEN fills a slot
 * while statics initialise, and create builds a screen and names it after its kind.
 */
#include "app/ui/ScreenRegistry.h"

#include <array>

namespace {
std::array<ScreenFactory, kScreenKindCount>& factories() {
    // A function-local static exists on first use, so registrations from other files' static
    // initialisers find it whatever order they run in.
    static std::array<ScreenFactory, kScreenKindCount> all;
    return all;
}
ScreenHost*& hostInstance() {
    static ScreenHost* host = nullptr;
    return host;
}
} // namespace

namespace ScreenRegistry {
bool add(ScreenKind kind, ScreenFactory factory) {
    // Adding a second factory for the same kind replaces the first.
    factories()[static_cast<int>(kind)] = std::move(factory);
    return true;
}
bool has(ScreenKind kind) { return bool(factories()[static_cast<int>(kind)]); }
QWidget* create(ScreenKind kind) {
    const auto& factory = factories()[static_cast<int>(kind)];
    if (!factory)
        return nullptr;
    QWidget* screen = factory();
    // The object name and window title come from the kind, not from the screen's own class.
    screen->setObjectName(ScreenClassName(kind));
    screen->setWindowTitle(ScreenCaption(kind));
    return screen;
}
} // namespace ScreenRegistry

ScreenHost* ScreenHost::instance() { return hostInstance(); }
void ScreenHost::setInstance(ScreenHost* host) { hostInstance() = host; }
