#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace QueloTest {

// An X client of the test's own: a window over the whole screen that takes
// the keyboard focus and records the clicks and keys it receives, and the
// pointer as the server sees it.
class EndToEndXWindow {
public:
    EndToEndXWindow() = default;
    ~EndToEndXWindow();
    EndToEndXWindow(const EndToEndXWindow&) = delete;
    EndToEndXWindow& operator=(const EndToEndXWindow&) = delete;

    // Opens DISPLAY, maps the window and focuses it.
    bool open();
    bool warpPointer(int x, int y);
    bool pointer(int& x, int& y);

    // Waits for the next event of that type on the window; false on time-out.
    bool waitForEvent(int type, XEvent& event, std::chrono::milliseconds within);
    // The key symbol's name of a key event ("q").
    std::string keyName(XKeyEvent& event);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    int width_ = 0;
    int height_ = 0;
};

} // namespace QueloTest
