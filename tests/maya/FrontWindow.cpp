#include "FrontWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace QueloTest {

FrontWindow::~FrontWindow()
{
    if (display_ == nullptr)
        return;
    if (window_ != 0)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

bool FrontWindow::open(unsigned long pid)
{
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr)
        return false;
    Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 320, 200, 0, 0, 0);
    Atom wmPid = XInternAtom(display_, "_NET_WM_PID", False);
    XChangeProperty(display_, window_, wmPid, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(&pid), 1);
    XSelectInput(display_, window_, StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent event;
    do
        XNextEvent(display_, &event);
    while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    return true;
}

} // namespace QueloTest
