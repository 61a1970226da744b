#pragma once

#include "QueloServerPluginSystemInputEvents.h"

// The top-level windows on screen as the overlays need them, from DISPLAY.
class QueloWindowListX11 {
public:
    // The largest viewable top-level window whose _NET_WM_PID is pid, in root
    // coordinates; of equal areas the one nearest the front. The windows are
    // the window manager's _NET_CLIENT_LIST_STACKING, or the root's children
    // when no window manager sets it. False when there is none.
    static bool largestWindowOf(unsigned pid, QueloDisplayBounds& bounds);

    // The size of the root window, which screenshots capture; 0 and 0
    // without a display.
    static void rootSize(int& width, int& height);
};
