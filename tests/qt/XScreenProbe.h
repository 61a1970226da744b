#pragma once

#include <X11/Xlib.h>

// What a private X server shows and who has its focus, read through a test's
// own connection.
namespace QueloQtTest {

// The screen's colour at a point as 0xRRGGBB; -1 when it cannot be read.
long pixelAt(Display* display, int x, int y);
Window focusOf(Display* display);

} // namespace QueloQtTest
