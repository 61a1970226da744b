#pragma once

#include "ChildProcess.h"

#include <QRect>
#include <QSize>

#include <gtest/gtest.h>

// Last: Xlib's macros clash with names in Qt and GoogleTest.
#include "XScreenProbe.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>

class TransparentWindow;

namespace QueloOverlayTest {

// A picture of that size whose colour bytes all hold grey.
std::string png(unsigned width, unsigned height, unsigned char grey);
// A picture of that size of random bytes, the same for the same size; it
// compresses badly.
std::string noisyPng(unsigned width, unsigned height);

// The visible overlay window of that size, or none.
TransparentWindow* windowOfSize(const QSize& size);

// A compositing manager (xcompmgr) on DISPLAY, stopped by its process id.
class Compositor {
public:
    // True once it owns the compositing selection.
    bool start();

private:
    QueloTest::ChildProcess process;
};

// A top-level window of the test's own, filled with one colour; its
// _NET_WM_PID is the given number (0: none).
class PlainWindow {
public:
    PlainWindow(Display* display, const QRect& frame, unsigned long rgb, unsigned pid = 0);
    ~PlainWindow();
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    Window id() const { return window; }
    // Takes the input focus.
    void focus();

private:
    Display* display;
    Window window = 0;
};

using QueloQtTest::focusOf;
using QueloQtTest::pixelAt;

// How many pixels of the region are within 24 of the colour on each channel.
int pixelsNear(Display* display, const QRect& region, unsigned long rgb);
// Whether any top-level window of this process is mapped and covers the point.
bool ownWindowCovers(Display* display, int x, int y);

const unsigned long kWhite = 0xffffff;

// A private X server's screen covered by one white window of ours, with a
// compositing manager when the parameter is true. Skips where the process
// has no private X server.
class WhiteScreenOnX11 : public testing::TestWithParam<bool> {
protected:
    void SetUp() override;
    void TearDown() override;

    Display* display = nullptr;
    Compositor compositor;
    std::optional<PlainWindow> background;
};

} // namespace QueloOverlayTest
