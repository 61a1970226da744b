#include "Linux/QueloInputEventsXTest.h"

#include "Linux/QueloDisplayListX11.h"
#include "Linux/QueloX11Connection.h"
#include "QueloLogThread.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const unsigned kLeftButton = 1;
const unsigned kRightButton = 3;
const unsigned kWheelUpButton = 4;
const unsigned kWheelDownButton = 5;

// Core X coordinates are 16-bit; anything beyond cannot be a position.
int toPixel(double coordinate)
{
    if (!std::isfinite(coordinate))
        return 0;
    return static_cast<int>(std::floor(std::clamp(coordinate, -32768.0, 32767.0)));
}

} // namespace

QueloInputEventsXTest::QueloInputEventsXTest()
{
    openDisplay();
}

QueloInputEventsXTest::~QueloInputEventsXTest()
{
    std::lock_guard<std::mutex> guard(lock);
    if (display == nullptr)
        return;
    releaseAll();
    keyboard.restore(display);
    XSync(display, False);
    XCloseDisplay(display);
    display = nullptr;
}

bool QueloInputEventsXTest::openDisplay()
{
    const char* name = getenv("DISPLAY");
    display = QueloX11Connection::open();
    if (display == nullptr) {
        QueloLog(LOG_TYPE::ERROR, "System input: cannot open X display \"%s\"; input is not posted",
                 name != nullptr ? name : "");
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        QueloLog(LOG_TYPE::ERROR, "System input: display \"%s\" has no XTest; input is not posted",
                 DisplayString(display));
        XCloseDisplay(display);
        display = nullptr;
        return false;
    }
    QueloLog(LOG_TYPE::INFO, "System input: XTest %d.%d on display \"%s\"", major, minor, DisplayString(display));
    watchScreenChanges();
    return true;
}

// The display list is read again only after the screen changed: RandR
// notifications, or the root window's own size where RandR is missing. They
// are the only events this connection asks for.
void QueloInputEventsXTest::watchScreenChanges()
{
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, StructureNotifyMask);
    int eventBase = 0;
    int errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase))
        XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    displaysStale = true;
}

void QueloInputEventsXTest::takeScreenChanges()
{
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        XRRUpdateConfiguration(&event);
        displaysStale = true;
    }
}

QueloInputPoint QueloInputEventsXTest::pointerLocation()
{
    std::lock_guard<std::mutex> guard(lock);
    if (display == nullptr)
        return QueloInputPoint{};
    Window root = DefaultRootWindow(display);
    Window rootReturn = None;
    Window child = None;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, root, &rootReturn, &child, &x, &y, &windowX, &windowY, &mask))
        return QueloInputPoint{};
    if (hasLastTarget && toPixel(lastTarget.x) == x && toPixel(lastTarget.y) == y)
        return lastTarget;
    hasLastTarget = false;
    return QueloInputPoint{static_cast<double>(x), static_cast<double>(y)};
}

std::vector<QueloDisplayBounds> QueloInputEventsXTest::displayBounds()
{
    std::lock_guard<std::mutex> guard(lock);
    if (display == nullptr)
        return {};
    takeScreenChanges();
    if (displaysStale) {
        displays = QueloDisplayListX11::bounds(display);
        displaysStale = false;
    }
    return displays;
}

void QueloInputEventsXTest::moveMouse(QueloInputPoint target, bool)
{
    std::lock_guard<std::mutex> guard(lock);
    if (display == nullptr)
        return;
    // A drag is a motion with the button held: X needs nothing more.
    int x = toPixel(target.x);
    int y = toPixel(target.y);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    lastTarget = target;
    hasLastTarget = std::isfinite(target.x) && std::isfinite(target.y);
}

void QueloInputEventsXTest::mouseButton(QueloMouseButton button, bool down, int)
{
    std::lock_guard<std::mutex> guard(lock);
    pressButton(button == QueloMouseButton::Left ? kLeftButton : kRightButton, down);
}

void QueloInputEventsXTest::scrollWheel(int clicks)
{
    std::lock_guard<std::mutex> guard(lock);
    unsigned button = clicks > 0 ? kWheelUpButton : kWheelDownButton;
    for (int i = 0; i < std::abs(clicks); ++i) {
        pressButton(button, true);
        pressButton(button, false);
    }
}

void QueloInputEventsXTest::key(QueloSystemKey key, bool down)
{
    std::lock_guard<std::mutex> guard(lock);
    if (display == nullptr)
        return;
    QueloKeyboardMapX11::Key found;
    if (keyboard.find(display, QueloKeyboardMapX11::keysymForKey(key), found))
        pressKey(found.code, down);
}

void QueloInputEventsXTest::character(char16_t unit, bool down)
{
    std::lock_guard<std::mutex> guard(lock);
    if (display == nullptr)
        return;
    if (!down) {
        auto held = characterKeys.find(unit);
        if (held != characterKeys.end()) {
            pressKey(held->second, false);
            characterKeys.erase(held);
        }
        return;
    }
    KeySym keysym = QueloKeyboardMapX11::keysymForCharacter(unit);
    if (keysym == NoSymbol) {
        QueloLog(LOG_TYPE::WARNING, "System input: no key types character %u", static_cast<unsigned>(unit));
        return;
    }
    QueloKeyboardMapX11::Key found;
    if (!keyboard.find(display, keysym, found))
        return;
    QueloKeyboardMapX11::Key shift;
    bool addShift = found.needsShift && keyboard.find(display, XK_Shift_L, shift) && keysDown.count(shift.code) == 0;
    if (addShift)
        pressKey(shift.code, true);
    pressKey(found.code, true);
    if (addShift)
        pressKey(shift.code, false);
    characterKeys[unit] = found.code;
}

void QueloInputEventsXTest::flush()
{
    std::lock_guard<std::mutex> guard(lock);
    if (display == nullptr)
        return;
    if (syncNeeded)
        XSync(display, False);
    else
        XFlush(display);
    syncNeeded = false;
}

void QueloInputEventsXTest::pressButton(unsigned button, bool down)
{
    if (display == nullptr || (buttonsDown.count(button) != 0) == down)
        return;
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    syncNeeded = true;
    if (down)
        buttonsDown.insert(button);
    else
        buttonsDown.erase(button);
}

void QueloInputEventsXTest::pressKey(KeyCode code, bool down)
{
    if (display == nullptr || (keysDown.count(code) != 0) == down)
        return;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    syncNeeded = true;
    if (down)
        keysDown.insert(code);
    else
        keysDown.erase(code);
}

void QueloInputEventsXTest::releaseAll()
{
    while (!buttonsDown.empty())
        pressButton(*buttonsDown.begin(), false);
    while (!keysDown.empty())
        pressKey(*keysDown.begin(), false);
    characterKeys.clear();
}
