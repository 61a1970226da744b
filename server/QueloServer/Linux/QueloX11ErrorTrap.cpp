#include "Linux/QueloX11ErrorTrap.h"

#include <atomic>
#include <mutex>

namespace {

std::recursive_mutex trapLock;
std::atomic<Display*> trappedDisplay{nullptr};
std::atomic<int (*)(Display*, XErrorEvent*)> outerHandler{nullptr};
std::atomic<int> firstError{0};

} // namespace

QueloX11ErrorTrap::QueloX11ErrorTrap(Display* display) : display(display)
{
    trapLock.lock();
    // Errors of earlier requests belong to whoever made them.
    XSync(display, False);
    firstError = 0;
    trappedDisplay = display;
    previousHandler = XSetErrorHandler(&QueloX11ErrorTrap::handler);
    outerHandler = previousHandler;
}

QueloX11ErrorTrap::~QueloX11ErrorTrap()
{
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    trappedDisplay = nullptr;
    trapLock.unlock();
}

int QueloX11ErrorTrap::sync()
{
    XSync(display, False);
    return firstError;
}

// Errors of other connections meanwhile go where they went before.
int QueloX11ErrorTrap::handler(Display* display, XErrorEvent* event)
{
    if (display != trappedDisplay) {
        auto outer = outerHandler.load();
        return outer != nullptr ? outer(display, event) : 0;
    }
    int expected = 0;
    firstError.compare_exchange_strong(expected, event->error_code != 0 ? event->error_code : -1);
    return 0;
}
