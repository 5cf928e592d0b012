#pragma once
// Small stand-in screens for the work area tests: they count their show steps and keep a
// text the test can set, to see that a screen keeps its state between openings.
#include "app/ui/ScreenBase.h"
#include "app/ui/ScreenRegistry.h"

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>

class FakeScreen : public ScreenBase {
public:
    FakeScreen() {
        input = new QLineEdit(this);
        input->setObjectName(QStringLiteral("edtFake"));
        (new QVBoxLayout(this))->addWidget(input);
    }
    int formShows = 0;
    QLineEdit* input = nullptr;

protected:
    void FormShow() override { ++formShows; }
};

// Registers a fake screen for every kind, replacing any real screen in this test program.
inline void RegisterFakeScreens() {
    for (int i = 0; i < kScreenKindCount; ++i)
        ScreenRegistry::add(ScreenKind(i), [] { return new FakeScreen; });
}

// A login window that records being shown instead of waiting for input.
class FakeLoginWindow : public QDialog {
public:
    int execs = 0;
    std::function<void()> onExec;
    int exec() override {
        ++execs;
        if (onExec)
            onExec();
        return QDialog::Accepted;
    }
};
