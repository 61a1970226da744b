#include "Linux/QueloOverlayDisplayX11.h"

#include "Linux/QueloX11Connection.h"

namespace {

Display* sharedDisplay = nullptr;
bool openTried = false;

} // namespace

std::mutex& QueloOverlayDisplayX11::lock()
{
    static std::mutex displayLock;
    return displayLock;
}

Display* QueloOverlayDisplayX11::display()
{
    if (!openTried) {
        openTried = true;
        sharedDisplay = QueloX11Connection::open();
    }
    return sharedDisplay;
}
