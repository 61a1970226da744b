#include "EndToEndXWindow.h"

#include <X11/Xutil.h>

#include <thread>

namespace QueloTest {

EndToEndXWindow::~EndToEndXWindow()
{
    if (display_ == nullptr)
        return;
    if (window_ != 0)
        XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

bool EndToEndXWindow::open()
{
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr)
        return false;
    int screen = DefaultScreen(display_);
    width_ = DisplayWidth(display_, screen);
    height_ = DisplayHeight(display_, screen);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | StructureNotifyMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, width_, height_, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XEvent event;
    if (!waitForEvent(MapNotify, event, std::chrono::milliseconds(5000)))
        return false;
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
    return true;
}

bool EndToEndXWindow::warpPointer(int x, int y)
{
    XWarpPointer(display_, None, RootWindow(display_, DefaultScreen(display_)), 0, 0, 0, 0, x, y);
    XSync(display_, False);
    int nowX = 0;
    int nowY = 0;
    return pointer(nowX, nowY) && nowX == x && nowY == y;
}

bool EndToEndXWindow::pointer(int& x, int& y)
{
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    return XQueryPointer(display_, RootWindow(display_, DefaultScreen(display_)), &root, &child, &x, &y, &windowX,
                         &windowY, &mask) == True;
}

bool EndToEndXWindow::waitForEvent(int type, XEvent& event, std::chrono::milliseconds within)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display_) > 0) {
            XNextEvent(display_, &event);
            if (event.type == type && event.xany.window == window_)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string EndToEndXWindow::keyName(XKeyEvent& event)
{
    KeySym symbol = XLookupKeysym(&event, 0);
    const char* name = XKeysymToString(symbol);
    return name == nullptr ? std::string() : std::string(name);
}

} // namespace QueloTest
