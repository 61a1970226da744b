#include "QueloX11Display.h"

#include <X11/Xlib.h>

namespace QueloX11Display {

bool canOpen(const std::string& name)
{
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

} // namespace QueloX11Display
