#pragma once

struct _XDisplay;

// The host's main window: a top-level window of this process (_NET_WM_PID)
// that takes the input focus, so the server sees the host in front.
class HostWindow {
public:
    HostWindow() = default;
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Opens DISPLAY; false without one.
    bool open();

private:
    // Xlib's headers stay out of here: their macros clash with common names.
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};
