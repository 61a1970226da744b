#include "ProgramWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace QueloShellTest {

namespace {

int lastError = 0;

int noteError(Display*, XErrorEvent* event)
{
    lastError = event->error_code;
    return 0;
}

std::string title(Display* display, Window window)
{
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, netName, 0, 256, False, AnyPropertyType, &type, &format, &items, &left,
            &data) == Success && data != nullptr) {
        if (format == 8)
            text.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return text;
}

std::string windowClass(Display* display, Window window)
{
    XClassHint hint {};
    if (XGetClassHint(display, window, &hint) == 0)
        return "";
    std::string text = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return text;
}

// Runs ask on a connection of its own whose errors are noted, not fatal as
// with Xlib's own handler; the first error's code, 0 when none came.
template <typename Ask>
int withDisplay(const std::string& displayName, Ask ask)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
        return -1;
    auto previous = XSetErrorHandler(noteError);
    lastError = 0;
    ask(display);
    XSync(display, False);
    int error = lastError;
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return error;
}

} // namespace

std::vector<TopLevelWindow> topLevelWindows(const std::string& displayName)
{
    std::vector<TopLevelWindow> windows;
    withDisplay(displayName, [&](Display* display) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
            return;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes(display, children[i], &attributes) == 0)
                continue;
            windows.push_back({ children[i], title(display, children[i]), windowClass(display, children[i]),
                attributes.map_state == IsViewable });
        }
        XFree(children);
    });
    return windows;
}

bool killClientOf(const std::string& displayName, unsigned long window)
{
    return withDisplay(displayName, [&](Display* display) { XKillClient(display, window); }) == 0;
}

} // namespace QueloShellTest
