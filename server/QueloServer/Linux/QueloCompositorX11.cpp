#include "Linux/QueloCompositorX11.h"

#include "Linux/QueloOverlayDisplayX11.h"

#include <string>

bool QueloCompositorX11::isActive()
{
    std::lock_guard<std::mutex> guard(QueloOverlayDisplayX11::lock());
    Display* connection = QueloOverlayDisplayX11::display();
    if (connection == nullptr)
        return false;
    std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(connection));
    Atom selection = XInternAtom(connection, name.c_str(), False);
    return XGetSelectionOwner(connection, selection) != None;
}
