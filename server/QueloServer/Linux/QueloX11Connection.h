#pragma once

#include <X11/Xlib.h>

// Opens the server's own X connections. The first call also replaces Xlib's
// I/O error handler, which runs exit(): destructors then called X again on
// the dead connection, under locks already held, and the process hung for
// ever once the X server had gone. Ours logs one line and ends the process
// at once, with no further X call and no destructor.
namespace QueloX11Connection {

// XOpenDisplay on DISPLAY; null when it cannot be opened.
Display* open();

} // namespace QueloX11Connection
