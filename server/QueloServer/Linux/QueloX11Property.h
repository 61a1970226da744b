#pragma once

#include <X11/Xlib.h>

namespace QueloX11Property {

// The first 32-bit item of a window property; false when the property is
// absent, of another type or the window is gone.
bool readCardinal(Display* display, Window window, Atom property, Atom type, unsigned long& value);

} // namespace QueloX11Property
