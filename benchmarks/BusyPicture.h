#pragma once

#include "XvfbServer.h"

#include <X11/Xlib.h>

// Puts a desktop-like picture on the root window: a gradient background,
// window frames with rows of text-like strokes, and a photo-like area of
// smoothed noise. The same picture every run.
bool drawBusyPicture(Display* display, unsigned width, unsigned height);

// Starts the Xvfb at that size and draws the picture on it; the connection
// it drew through, or null once it has said on standard error what failed.
Display* showBusyScreen(QueloTest::XvfbServer& xvfb, unsigned width, unsigned height);
