// Qt first: Xlib's macros clash with its names.
#include "Linux/QueloPngEncoder.h"
#include "QtEventLoop.h"
#include "QtTestApplication.h"
#include "TransparentWindow.h"

#include <QApplication>
#include <QWidget>

#include "OverlayXSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

namespace QueloOverlayTest {

namespace {

bool compositorRuns(Display* display)
{
    std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
}

bool near(unsigned long pixel, unsigned long rgb)
{
    for (int shift : {0, 8, 16}) {
        int have = static_cast<int>((pixel >> shift) & 0xff);
        int want = static_cast<int>((rgb >> shift) & 0xff);
        if (std::abs(have - want) > 24)
            return false;
    }
    return true;
}

// fillRow fills one row's colour bytes.
std::string encoded(unsigned width, unsigned height, const std::function<void(unsigned char*, unsigned)>& fillRow)
{
    std::string bytes;
    QueloPngEncoder::encodeRgb(width, height, [&](unsigned, unsigned char* rgb) { fillRow(rgb, width * 3); }, bytes);
    return bytes;
}

} // namespace

std::string png(unsigned width, unsigned height, unsigned char grey)
{
    return encoded(width, height, [grey](unsigned char* row, unsigned count) { std::fill(row, row + count, grey); });
}

std::string noisyPng(unsigned width, unsigned height)
{
    std::mt19937 random(width * 7919 + height);
    return encoded(width, height, [&](unsigned char* row, unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            row[i] = static_cast<unsigned char>(random());
    });
}

TransparentWindow* windowOfSize(const QSize& size)
{
    for (TransparentWindow* window : QueloQtTest::visibleWindows<TransparentWindow>()) {
        if (window->size() == size)
            return window;
    }
    return nullptr;
}

bool Compositor::start()
{
    if (!process.start({"xcompmgr", "-n"}))
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    bool owned = QueloTest::pumpUntil([&] { return compositorRuns(display); }, 5000);
    XCloseDisplay(display);
    return owned;
}

PlainWindow::PlainWindow(Display* display, const QRect& frame, unsigned long rgb, unsigned pid)
    : display(display)
{
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), frame.x(), frame.y(), frame.width(),
        frame.height(), 0, 0, rgb);
    if (pid != 0) {
        unsigned long value = pid;
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
            PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
    }
    XMapWindow(display, window);
    XSync(display, False);
}

PlainWindow::~PlainWindow()
{
    XDestroyWindow(display, window);
    XSync(display, False);
}

void PlainWindow::focus()
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

int pixelsNear(Display* display, const QRect& region, unsigned long rgb)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), region.x(), region.y(), region.width(),
        region.height(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    int count = 0;
    for (int y = 0; y < region.height(); ++y) {
        for (int x = 0; x < region.width(); ++x)
            count += near(XGetPixel(image, x, y) & 0xffffff, rgb) ? 1 : 0;
    }
    XDestroyImage(image);
    return count;
}

bool ownWindowCovers(Display* display, int x, int y)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->testAttribute(Qt::WA_WState_Created))
            continue;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, static_cast<Window>(widget->winId()), &attributes))
            continue;
        if (attributes.map_state == IsViewable && x >= attributes.x && y >= attributes.y &&
            x < attributes.x + attributes.width && y < attributes.y + attributes.height)
            return true;
    }
    return false;
}

void WhiteScreenOnX11::SetUp()
{
    if (QueloQtTest::xvfbApplication() == nullptr)
        GTEST_SKIP() << "no private X server, or this process already runs its application offscreen";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    if (GetParam()) {
        ASSERT_TRUE(compositor.start());
    }
    background.emplace(display, QRect(0, 0, 1280, 800), kWhite);
}

void WhiteScreenOnX11::TearDown()
{
    background.reset();
    if (display != nullptr)
        XCloseDisplay(display);
}

} // namespace QueloOverlayTest
