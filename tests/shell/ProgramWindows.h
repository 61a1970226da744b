#pragma once

#include <string>
#include <vector>

namespace QueloShellTest {

// A top-level window of the test's X server, as a desktop sees it.
struct TopLevelWindow {
    unsigned long id = 0;
    std::string title;        // _NET_WM_NAME
    std::string windowClass;  // the class half of WM_CLASS
    bool viewable = false;
};

// The children of the root window, each on its own connection to the
// display; windows that go while they are read are left out. Empty when the
// display cannot be opened.
std::vector<TopLevelWindow> topLevelWindows(const std::string& displayName);

// Has the X server close the connection that made the window, as a window
// manager's "kill" does; false when that could not be done.
bool killClientOf(const std::string& displayName, unsigned long window);

} // namespace QueloShellTest
