#pragma once

#include <X11/Xlib.h>

// Puts a desktop-like picture on the root window: a gradient background,
// window frames with rows of text-like strokes, and a photo-like area of
// smoothed noise. The same picture every run.
bool drawBusyPicture(Display* display, unsigned width, unsigned height);
