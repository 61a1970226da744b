// Notices on a real X server: drawn on the screen, and never taking the input
// focus away from the window that has it.
#include "QLToast.h"
#include "QtTestApplication.h"
#include "TransparentWindow.h"

#include <gtest/gtest.h>

// Last: Xlib's macros clash with names in the headers above.
#include "XScreenProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

using QueloQtTest::focusOf;
using QueloQtTest::pixelAt;
using QueloQtTest::pumpUntil;

namespace {

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// Pixels of the screen region that are nearly white: the notice's text.
int whitePixels(Display* display, const QRect& region)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), region.x(), region.y(), region.width(),
        region.height(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    int count = 0;
    for (int y = 0; y < region.height(); ++y) {
        for (int x = 0; x < region.width(); ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            if ((pixel & 0xff) > 200 && ((pixel >> 8) & 0xff) > 200 && ((pixel >> 16) & 0xff) > 200)
                ++count;
        }
    }
    XDestroyImage(image);
    return count;
}

// A plain window of another client that holds the input focus.
class FocusedWindow {
public:
    explicit FocusedWindow(Display* display)
        : display_(display)
    {
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 150, 0, 0, 0);
        XMapWindow(display, window_);
        XSync(display, False);
        XSetInputFocus(display, window_, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    ~FocusedWindow() { XDestroyWindow(display_, window_); }

    Window id() const { return window_; }

private:
    Display* display_;
    Window window_;
};

// Shows a notice and waits until its text is on the screen; null when it
// does not show.
TransparentWindow* showNotice(Display* display)
{
    QLToast::showToast("Tablet Connected");
    TransparentWindow* notice = nullptr;
    bool shown = pumpUntil(
        [&] {
            QList<TransparentWindow*> windows = QueloQtTest::visibleWindows<TransparentWindow>();
            notice = windows.isEmpty() ? nullptr : windows.front();
            return notice != nullptr && whitePixels(display, notice->geometry()) > 100;
        },
        800);
    return shown ? notice : nullptr;
}

} // namespace

TEST(ToastOnX11, IsDrawnAndNeverTakesTheFocus)
{
    QApplication* application = QueloQtTest::xvfbApplication();
    if (application == nullptr)
        GTEST_SKIP() << "no private X server, or this process already runs its application offscreen";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(ignoreXErrors);
    {
        FocusedWindow focused(display);
        ASSERT_EQ(focusOf(display), focused.id());

        TransparentWindow* notice = showNotice(display);
        ASSERT_NE(notice, nullptr);

        XWindowAttributes attributes {};
        ASSERT_NE(XGetWindowAttributes(display, static_cast<Window>(notice->winId()), &attributes), 0);
        EXPECT_EQ(attributes.map_state, IsViewable);
        EXPECT_TRUE(attributes.override_redirect);

        // Even when asked to, it does not take the focus.
        notice->activateWindow();
        QueloQtTest::pumpFor(100);
        EXPECT_EQ(focusOf(display), focused.id());
        EXPECT_TRUE(pumpUntil([] { return QueloQtTest::existingWindows<TransparentWindow>() == 0; }, 5000));
        EXPECT_EQ(focusOf(display), focused.id());
    }
    XCloseDisplay(display);
}


// With no compositing manager the window is shaped to its rounded box: its
// corners keep what was below instead of turning black.
TEST(ToastOnX11, WithoutACompositorOnlyTheRoundedBoxIsDrawn)
{
    QApplication* application = QueloQtTest::xvfbApplication();
    if (application == nullptr)
        GTEST_SKIP() << "no private X server, or this process already runs its application offscreen";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(ignoreXErrors);
    const long background = 0x3366cc;
    Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, static_cast<unsigned long>(background));
    XClearWindow(display, root);
    XSync(display, False);

    TransparentWindow* notice = showNotice(display);
    ASSERT_NE(notice, nullptr);
    QRect frame = notice->geometry();
    EXPECT_EQ(pixelAt(display, frame.left(), frame.top()), background);
    EXPECT_EQ(pixelAt(display, frame.right(), frame.bottom()), background);
    // Inside the box the dark fill is drawn over the background.
    EXPECT_NE(pixelAt(display, frame.left() + 40, frame.top() + 10), background);
    EXPECT_TRUE(pumpUntil([] { return QueloQtTest::existingWindows<TransparentWindow>() == 0; }, 5000));
    XCloseDisplay(display);
}
