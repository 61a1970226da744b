#include "Linux/QueloX11ErrorTrap.h"

#include <atomic>
#include <mutex>

namespace {

std::recursive_mutex trapLock;
std::atomic<int> firstError{0};

} // namespace

QueloX11ErrorTrap::QueloX11ErrorTrap(Display* display) : display(display)
{
    trapLock.lock();
    // Errors of earlier requests belong to whoever made them.
    XSync(display, False);
    firstError = 0;
    previousHandler = XSetErrorHandler(&QueloX11ErrorTrap::handler);
}

QueloX11ErrorTrap::~QueloX11ErrorTrap()
{
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    trapLock.unlock();
}

int QueloX11ErrorTrap::sync()
{
    XSync(display, False);
    return firstError;
}

int QueloX11ErrorTrap::handler(Display*, XErrorEvent* event)
{
    int expected = 0;
    firstError.compare_exchange_strong(expected, event->error_code != 0 ? event->error_code : -1);
    return 0;
}
