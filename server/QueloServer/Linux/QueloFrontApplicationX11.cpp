#include "QueloFrontApplicationX11.h"

#include "QueloLogThread.h"
#include "QueloX11Connection.h"
#include "QueloX11Property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Xlib's default error handler ends the process; a window that closes between
// two of our requests must only make the query fail. Errors on our own
// connections are swallowed, every other one goes to the handler that was
// installed before.
std::mutex trapLock;
std::vector<Display*> trappedDisplays;
XErrorHandler previousHandler = nullptr;
bool handlerInstalled = false;

int trapError(Display* display, XErrorEvent* event)
{
    {
        std::lock_guard<std::mutex> guard(trapLock);
        if (std::find(trappedDisplays.begin(), trappedDisplays.end(), display) != trappedDisplays.end())
            return 0;
    }
    return previousHandler != nullptr ? previousHandler(display, event) : 0;
}

void trapErrorsOn(Display* display)
{
    std::lock_guard<std::mutex> guard(trapLock);
    trappedDisplays.push_back(display);
    if (!handlerInstalled) {
        previousHandler = XSetErrorHandler(trapError);
        handlerInstalled = true;
    }
}

void stopTrapping(Display* display)
{
    std::lock_guard<std::mutex> guard(trapLock);
    trappedDisplays.erase(std::remove(trappedDisplays.begin(), trappedDisplays.end(), display),
                          trappedDisplays.end());
}

} // namespace

std::unique_ptr<QueloFrontApplication> QueloFrontApplication::create()
{
    return std::make_unique<QueloFrontApplicationX11>();
}

QueloFrontApplicationX11::QueloFrontApplicationX11() = default;

QueloFrontApplicationX11::~QueloFrontApplicationX11()
{
    if (display == nullptr)
        return;
    XCloseDisplay(display);
    stopTrapping(display);
}

bool QueloFrontApplicationX11::openDisplay()
{
    if (display != nullptr)
        return true;
    if (openFailed)
        return false;
    display = QueloX11Connection::open();
    if (display == nullptr) {
        openFailed = true;
        QueloLog(LOG_TYPE::ERROR, "QueloFrontApplicationX11: cannot open the X display");
        return false;
    }
    trapErrorsOn(display);
    netActiveWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    return true;
}

unsigned QueloFrontApplicationX11::frontProcessId()
{
    if (!openDisplay())
        return 0;
    Window window = activeWindow();
    if (window == None)
        window = focusedTopLevel();
    return window == None ? 0 : windowPid(window);
}

unsigned long QueloFrontApplicationX11::activeWindow()
{
    unsigned long window = None;
    if (!QueloX11Property::readCardinal(display, DefaultRootWindow(display), netActiveWindow, XA_WINDOW, window))
        return None;
    return static_cast<Window>(window);
}

// Without a window manager: the focus window, walked up to the root's child.
unsigned long QueloFrontApplicationX11::focusedTopLevel()
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    Window root = DefaultRootWindow(display);
    if (focus == None || focus == PointerRoot || focus == root)
        return None;
    Window window = focus;
    for (;;) {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned childCount = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &childCount))
            return None;
        if (children != nullptr)
            XFree(children);
        if (parent == rootReturn || parent == None)
            return window;
        window = parent;
    }
}

unsigned QueloFrontApplicationX11::windowPid(unsigned long window)
{
    unsigned long pid = 0;
    if (!QueloX11Property::readCardinal(display, window, netWmPid, XA_CARDINAL, pid))
        return 0;
    return static_cast<unsigned>(pid);
}
