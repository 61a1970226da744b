// The front application's process id on a real X server.
#include "Linux/QueloFrontApplicationX11.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Xlib's macros (None, Bool, Status) clash with gtest's names: included last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A test client on the private X server that makes windows the way
// applications and window managers do.
class FrontApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.start(320, 240));
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
    }
    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    Window topLevel(unsigned long pid, Window parent = None)
    {
        Window window = XCreateSimpleWindow(display, parent == None ? root : parent, 0, 0, 50, 50, 0, 0, 0);
        if (pid != 0) {
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
        }
        XMapWindow(display, window);
        XSync(display, False);
        return window;
    }

    void focus(Window window)
    {
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        XSync(display, False);
    }

    void setActive(Window window)
    {
        unsigned long value = window;
        XChangeProperty(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
        XSync(display, False);
    }

    QueloTest::XvfbServer xvfb;
    Display* display = nullptr;
    Window root = None;
};

} // namespace

TEST_F(FrontApplicationTest, FocusedTopLevelWindowGivesThePidWithoutAWindowManager)
{
    QueloFrontApplicationX11 front;
    EXPECT_EQ(front.frontProcessId(), 0u);   // focus on the root: nobody in front

    Window editor = topLevel(4242);
    Window inner = topLevel(0, editor);
    topLevel(5151);
    focus(editor);
    EXPECT_EQ(front.frontProcessId(), 4242u);

    // Focus inside the window counts for its top-level window.
    focus(inner);
    EXPECT_EQ(front.frontProcessId(), 4242u);

    Window anonymous = topLevel(0);
    focus(anonymous);
    EXPECT_EQ(front.frontProcessId(), 0u);
}

TEST_F(FrontApplicationTest, ActiveWindowOfTheWindowManagerWins)
{
    QueloFrontApplicationX11 front;
    Window focused = topLevel(4242);
    Window active = topLevel(5151);
    focus(focused);
    setActive(active);
    EXPECT_EQ(front.frontProcessId(), 5151u);

    // A window that is gone answers 0 instead of ending the process.
    XDestroyWindow(display, active);
    XSync(display, False);
    EXPECT_EQ(front.frontProcessId(), 0u);

    // None as the active window: back to the focus.
    setActive(None);
    EXPECT_EQ(front.frontProcessId(), 4242u);
}

TEST(FrontApplicationNoDisplayTest, WithoutAnXServerThePidIsZero)
{
    const char* old = getenv("DISPLAY");
    std::string saved = old != nullptr ? old : "";
    setenv("DISPLAY", ":999", 1);
    auto front = QueloFrontApplication::create();
    EXPECT_EQ(front->frontProcessId(), 0u);
    EXPECT_EQ(front->frontProcessId(), 0u);
    if (old != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
