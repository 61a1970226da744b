#include "Linux/QueloX11Property.h"

namespace QueloX11Property {

bool readCardinal(Display* display, Window window, Atom property, Atom type, unsigned long& value)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &actualFormat, &count,
                                    &remaining, &data);
    bool found = status == Success && actualType == type && actualFormat == 32 && count >= 1 && data != nullptr;
    if (found)
        value = reinterpret_cast<unsigned long*>(data)[0];   // format 32 items are longs
    if (data != nullptr)
        XFree(data);
    return found;
}

} // namespace QueloX11Property
