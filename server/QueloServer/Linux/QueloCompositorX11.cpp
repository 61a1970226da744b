#include "QueloCompositorX11.h"

#include <X11/Xlib.h>

#include <string>

namespace QueloCompositorX11 {

bool isActive()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    Atom atom = XInternAtom(display, selection.c_str(), False);
    bool owned = atom != None && XGetSelectionOwner(display, atom) != None;
    XCloseDisplay(display);
    return owned;
}

} // namespace QueloCompositorX11
