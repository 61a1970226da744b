#pragma once

#include "QtEventLoop.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace QueloQtTest {

// The process's one application, made on first use on the platform asked for
// (ctest runs every test in a process of its own). Null when the process
// already has an application on the other platform.
QApplication* offscreenApplication();
// Starts a private Xvfb for the process first.
QApplication* xvfbApplication();

// Deletes the application, then stops the X server; called once by main.
void shutdown();

// Skips the test when the process cannot have an offscreen application.
// A fixture that sets up more calls this SetUp first and returns when skipped.
class OffscreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (offscreenApplication() == nullptr)
            GTEST_SKIP() << "this process already runs its application on X";
    }
};

// The GUI-loop helpers, shared with the other Qt tests (QtEventLoop.h).
using QueloTest::pumpFor;
using QueloTest::pumpUntil;
using QueloTest::runOnWorker;

// The visible top-level widgets of a class.
template <class Window> QList<Window*> visibleWindows()
{
    QList<Window*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = dynamic_cast<Window*>(widget);
        if (window != nullptr && window->isVisible())
            found.append(window);
    }
    return found;
}

template <class Window> int existingWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += dynamic_cast<Window*>(widget) != nullptr ? 1 : 0;
    return count;
}

} // namespace QueloQtTest
