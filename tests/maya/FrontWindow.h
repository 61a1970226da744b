#pragma once

struct _XDisplay;

namespace QueloTest {

// A top-level window that claims to belong to another process (_NET_WM_PID)
// and holds the input focus, so that process is the front application.
class FrontWindow {
public:
    FrontWindow() = default;
    ~FrontWindow();
    FrontWindow(const FrontWindow&) = delete;
    FrontWindow& operator=(const FrontWindow&) = delete;

    bool open(unsigned long pid);

private:
    // Xlib's headers stay out of here: their macros clash with common names.
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

} // namespace QueloTest
