#pragma once

#include "QueloFrontApplication.h"

struct _XDisplay;

// The front application on X11: the root window's _NET_ACTIVE_WINDOW and its
// _NET_WM_PID; without a window manager that sets it, the top-level window
// holding the input focus. Uses a display connection of its own, from the
// one thread that polls it.
class QueloFrontApplicationX11 : public QueloFrontApplication {
public:
    QueloFrontApplicationX11();
    ~QueloFrontApplicationX11() override;

    QueloFrontApplicationX11(const QueloFrontApplicationX11&) = delete;
    QueloFrontApplicationX11& operator=(const QueloFrontApplicationX11&) = delete;

    unsigned frontProcessId() override;

private:
    // X ids (Window, Atom) are unsigned long; Xlib's headers stay out of
    // this one, their macros clash with common names.
    bool openDisplay();
    unsigned long activeWindow();
    unsigned long focusedTopLevel();
    unsigned windowPid(unsigned long window);

    _XDisplay* display = nullptr;
    bool openFailed = false;
    unsigned long netActiveWindow = 0;
    unsigned long netWmPid = 0;
};
