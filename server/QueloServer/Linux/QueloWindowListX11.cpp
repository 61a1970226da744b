#include "Linux/QueloWindowListX11.h"

#include "Linux/QueloOverlayDisplayX11.h"
#include "Linux/QueloX11ErrorTrap.h"
#include "Linux/QueloX11Property.h"

#include <X11/Xatom.h>

#include <vector>

namespace {

// Bottom to top, as both sources list them.
std::vector<Window> stackingOrder(Display* display, Window root)
{
    std::vector<Window> windows;
    Atom property = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, property, 0, 65536, False, XA_WINDOW, &type, &format, &count, &remaining,
                           &data) == Success && type == XA_WINDOW && format == 32 && data != nullptr) {
        auto* items = reinterpret_cast<unsigned long*>(data);   // format 32 items are longs
        windows.assign(items, items + count);
    }
    if (data != nullptr)
        XFree(data);
    if (!windows.empty())
        return windows;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &childCount) && children != nullptr)
        windows.assign(children, children + childCount);
    if (children != nullptr)
        XFree(children);
    return windows;
}

bool windowPid(Display* display, Window window, unsigned& pid)
{
    unsigned long value = 0;
    if (!QueloX11Property::readCardinal(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                                        value))
        return false;
    pid = static_cast<unsigned>(value);
    return true;
}

bool viewableBounds(Display* display, Window root, Window window, QueloDisplayBounds& bounds)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return false;
    bounds = QueloDisplayBounds{static_cast<double>(x), static_cast<double>(y),
                                static_cast<double>(attributes.width), static_cast<double>(attributes.height)};
    return true;
}

} // namespace

bool QueloWindowListX11::largestWindowOf(unsigned pid, QueloDisplayBounds& bounds)
{
    std::lock_guard<std::mutex> guard(QueloOverlayDisplayX11::lock());
    Display* display = QueloOverlayDisplayX11::display();
    if (display == nullptr)
        return false;
    // Windows may close between two requests; that only skips them.
    QueloX11ErrorTrap trap(display);
    Window root = DefaultRootWindow(display);
    std::vector<Window> windows = stackingOrder(display, root);
    bool found = false;
    double largestArea = 0;
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        unsigned owner = 0;
        QueloDisplayBounds candidate;
        if (!windowPid(display, *window, owner) || owner != pid ||
            !viewableBounds(display, root, *window, candidate))
            continue;
        double area = candidate.width * candidate.height;
        if (!found || area > largestArea) {
            found = true;
            largestArea = area;
            bounds = candidate;
        }
    }
    return found;
}

void QueloWindowListX11::rootSize(int& width, int& height)
{
    width = 0;
    height = 0;
    std::lock_guard<std::mutex> guard(QueloOverlayDisplayX11::lock());
    Display* display = QueloOverlayDisplayX11::display();
    if (display == nullptr)
        return;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, DefaultRootWindow(display), &attributes)) {
        width = attributes.width;
        height = attributes.height;
    }
}
