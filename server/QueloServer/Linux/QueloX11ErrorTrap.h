#pragma once

#include <X11/Xlib.h>

// Catches the X protocol errors of the requests made while it lives, in place
// of Xlib's default handler, which ends the process. Xlib's error handler is
// process-wide, so traps are taken one at a time and restore the previous
// handler when they end.
class QueloX11ErrorTrap {
public:
    explicit QueloX11ErrorTrap(Display* display);
    ~QueloX11ErrorTrap();

    QueloX11ErrorTrap(const QueloX11ErrorTrap&) = delete;
    QueloX11ErrorTrap& operator=(const QueloX11ErrorTrap&) = delete;

    // Waits for the server to process every request so far; the error code of
    // the first failed one, 0 when none failed.
    int sync();

private:
    static int handler(Display* display, XErrorEvent* event);

    Display* display;
    int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
};
