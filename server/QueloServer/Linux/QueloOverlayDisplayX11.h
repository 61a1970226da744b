#pragma once

#include <X11/Xlib.h>

#include <mutex>

// The overlays' own connection to DISPLAY, opened on first use and kept for
// the process: they ask the X server at every display. Hold the lock while
// the connection is used; null when there is no display.
class QueloOverlayDisplayX11 {
public:
    static std::mutex& lock();
    // Call with the lock held.
    static Display* display();
};
