#include "HostWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

HostWindow::~HostWindow()
{
    if (display_ == nullptr)
        return;
    if (window_ != 0)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

bool HostWindow::open()
{
    unsigned long pid = static_cast<unsigned long>(getpid());
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr)
        return false;
    Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 320, 200, 0, 0, 0);
    XStoreName(display_, window_, "Maya (stand-in)");
    Atom wmPid = XInternAtom(display_, "_NET_WM_PID", False);
    XChangeProperty(
        display_, window_, wmPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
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
