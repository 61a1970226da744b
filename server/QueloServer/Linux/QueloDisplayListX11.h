#pragma once

#include "QueloServerPluginSystemInputEvents.h"

#include <X11/Xlib.h>

#include <vector>

// The displays of an X screen in root-window coordinates: the active CRTCs of
// XRandR, or the whole root window when XRandR is missing or reports none.
class QueloDisplayListX11 {
public:
    static std::vector<QueloDisplayBounds> bounds(Display* display);

private:
    static std::vector<QueloDisplayBounds> randrBounds(Display* display, Window root);
    static QueloDisplayBounds rootBounds(Display* display, Window root);
};
