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

// Puts our I/O error handler in place now. Qt installs its own when it
// connects, and that one ends through exit().
void handleLoss();

// The one end of a lost X connection, whichever connection noticed: the log
// line, the log flushed, exit status 1. A second caller waits for the first.
[[noreturn]] void lost();

} // namespace QueloX11Connection
