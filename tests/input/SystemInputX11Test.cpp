// The system-input plug-in against a real X server: XTest moves the pointer,
// clicks, scrolls and types into a listening client, held input is released,
// and screenshots decode to the picture on the screen.
#include "InputTestSupport.h"
#include "Linux/QueloInputEventsXTest.h"
#include "Linux/QueloScreenCaptureX11.h"
#include "X11TestClient.h"
#include "XvfbServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

using namespace InputTest;

namespace {

const unsigned kWidth = 640;
const unsigned kHeight = 400;

class SystemInputX11Test : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ASSERT_TRUE(xvfb.start(kWidth, kHeight, depth()));
        client = std::make_unique<X11TestClient>();
        ASSERT_TRUE(client->isOpen());
    }
    void TearDown() override
    {
        plugin.reset();
        client.reset();
        CoreFixture::TearDown();
    }

    void makePlugin(std::unique_ptr<QueloServerPluginSystemInputCapture> capture = nullptr)
    {
        auto events = std::make_unique<QueloInputEventsXTest>();
        ASSERT_TRUE(events->isOpen());
        plugin = std::make_unique<QueloServerPluginSystemInput>(std::move(events), std::move(capture));
    }
    bool gesture(QueloMessages::QueloMessage message) { return plugin->handleQueloMessage(message, raw); }
    void type(QueloMessages::KeyboardMessage message) { plugin->handleKeyboardMessage(message, raw); }
    // A motion goes out without waiting for X: it lands once X reads it.
    void expectPointer(int x, int y)
    {
        int px = -1;
        int py = -1;
        unsigned mask = 0;
        QueloTest::waitUntil(
            [&] {
                client->pointer(px, py, mask);
                return px == x && py == y;
            },
            2000);
        EXPECT_EQ(px, x);
        EXPECT_EQ(py, y);
    }
    unsigned buttonMask()
    {
        int x = 0;
        int y = 0;
        unsigned mask = 0;
        client->pointer(x, y, mask);
        return mask;
    }
    void expectKey(KeySym expected, const std::string& text = std::string(), unsigned modifiers = 0)
    {
        std::string got;
        KeySym keysym = NoSymbol;
        unsigned state = 0;
        // Modifiers pressed on the way (Shift for a capital) are not the key.
        bool skipModifiers = !IsModifierKey(expected);
        do {
            ASSERT_TRUE(client->nextKey(got, keysym, state)) << "keysym 0x" << std::hex << expected;
        } while (skipModifiers && IsModifierKey(keysym));
        EXPECT_EQ(keysym, expected) << std::hex << "0x" << expected;
        if (!text.empty()) {
            EXPECT_EQ(got, text);
        }
        EXPECT_EQ(state & modifiers, modifiers);
    }

    virtual int depth() { return 24; }

    QueloTest::XvfbServer xvfb;
    std::unique_ptr<X11TestClient> client;
    std::unique_ptr<QueloServerPluginSystemInput> plugin;
};

} // namespace

TEST_F(SystemInputX11Test, OneFingerPansMoveThePointerAndStayOnTheScreen)
{
    makePlugin();
    client->warpPointer(100, 100);
    EXPECT_TRUE(gesture(pan(1, 200, 100)));
    expectPointer(110, 105);
    // Half a pixel twice is one pixel.
    gesture(pan(1, 10, 10));
    gesture(pan(1, 10, 10));
    expectPointer(111, 106);
    gesture(pan(1, 1e9f, 1e9f));
    expectPointer(kWidth - 1, kHeight - 1);
    gesture(pan(1, -1e9f, std::numeric_limits<float>::quiet_NaN()));
    expectPointer(0, kHeight - 1);
}

// The display list is kept between gestures; a screen change (here the CRTC
// switched off and the screen made smaller by another client) is read again.
TEST_F(SystemInputX11Test, TheDisplayListFollowsAScreenChange)
{
    QueloInputEventsXTest events;
    ASSERT_TRUE(events.isOpen());
    std::vector<QueloDisplayBounds> before = events.displayBounds();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].width, kWidth);
    EXPECT_EQ(before[0].height, kHeight);

    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    Window root = DefaultRootWindow(other);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(other, root);
    ASSERT_NE(resources, nullptr);
    ASSERT_GE(resources->ncrtc, 1);
    XRRSetCrtcConfig(other, resources, resources->crtcs[0], CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRFreeScreenResources(resources);
    XRRSetScreenSize(other, root, 320, 200, 85, 53);
    XSync(other, False);
    XCloseDisplay(other);

    std::vector<QueloDisplayBounds> after = events.displayBounds();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].width, 320);
    EXPECT_EQ(after[0].height, 200);
}

TEST_F(SystemInputX11Test, ClicksAndWheelReachTheWindowUnderThePointer)
{
    ASSERT_TRUE(client->openWindow(300, 200));
    makePlugin();
    client->warpPointer(50, 50);

    gesture(tap(2));
    EXPECT_EQ(client->buttonPresses(), std::vector<unsigned>{3});
    gesture(tap(1));
    EXPECT_EQ(client->buttonPresses(), std::vector<unsigned>{1});
    // X counts presses: the double click is exactly two of them.
    gesture(doubleTap(1));
    EXPECT_EQ(client->buttonPresses(), (std::vector<unsigned>{1, 1}));
    EXPECT_EQ(buttonMask() & Button1Mask, 0u);
    gesture(scrollPan(25));
    EXPECT_EQ(client->buttonPresses(), (std::vector<unsigned>{5, 5}));
    gesture(scrollPan(-10));
    EXPECT_EQ(client->buttonPresses(), std::vector<unsigned>{4});

    gesture(tapStart());
    EXPECT_NE(buttonMask() & Button1Mask, 0u);
    gesture(pan(1, 100, 0));
    expectPointer(55, 50);
    EXPECT_NE(buttonMask() & Button1Mask, 0u);
    gesture(tap(1));
    EXPECT_EQ(buttonMask() & Button1Mask, 0u);
    EXPECT_EQ(client->buttonPresses(), std::vector<unsigned>{1});
}

TEST_F(SystemInputX11Test, KeysAndCharactersReachTheFocusedWindow)
{
    ASSERT_TRUE(client->openWindow(300, 200));
    makePlugin();

    type(keys('a'));
    expectKey(XK_a, "a");
    type(keys('A'));
    expectKey(XK_A, "A");
    type(keys(27, true));
    expectKey(XK_Escape);
    type(keys(10));
    expectKey(XK_Return);
    EXPECT_TRUE(plugin->keyPress(51));
    expectKey(XK_BackSpace);
    EXPECT_FALSE(plugin->keyPress(50));

    type(withModifiers(keys('c'), false, true, false));
    expectKey(XK_Control_L);
    expectKey(XK_c, std::string(), ControlMask);
    EXPECT_TRUE(client->keyDown(XK_Control_L));
    type(keys(' '));
    expectKey(XK_space, " ");
    EXPECT_FALSE(client->keyDown(XK_Control_L));

    // Characters no key carries go out on a spare key code.
    type(keys(0xe9));
    expectKey(XK_eacute, "\xe9");
    type(keys(0x20ac));
    expectKey(0x010020ac);
    type(keys(0x20ac));
    expectKey(0x010020ac);

    plugin.reset();
    X11TestClient fresh;
    EXPECT_EQ(XKeysymToKeycode(fresh.connection(), 0x010020ac), 0) << "the spare key code is handed back";
}

TEST_F(SystemInputX11Test, DestroyingThePluginReleasesHeldButtonAndKeys)
{
    makePlugin();
    gesture(tapStart());
    type(withModifiers(keys(27, true), true, false, true));
    EXPECT_NE(buttonMask() & Button1Mask, 0u);
    EXPECT_TRUE(client->keyDown(XK_Shift_L));
    EXPECT_TRUE(client->keyDown(XK_Alt_L));
    EXPECT_TRUE(client->keyDown(XK_Escape));

    plugin.reset();
    EXPECT_EQ(buttonMask() & Button1Mask, 0u);
    EXPECT_FALSE(client->keyDown(XK_Shift_L));
    EXPECT_FALSE(client->keyDown(XK_Alt_L));
    EXPECT_FALSE(client->keyDown(XK_Escape));
}

TEST_F(SystemInputX11Test, ScreenshotsDecodeToThePictureOnTheScreen)
{
    std::vector<unsigned char> pattern = testPattern(kWidth, kHeight);
    ASSERT_TRUE(client->drawOnRoot(kWidth, kHeight, pattern));

    for (auto method : {QueloScreenCaptureX11::Method::SharedMemory, QueloScreenCaptureX11::Method::GetImage}) {
        QueloScreenCaptureX11 capture(method);
        EXPECT_EQ(capture.usesSharedMemory(), method == QueloScreenCaptureX11::Method::SharedMemory);
        for (int round = 0; round < 2; ++round) {
            QueloScreenshotImage image;
            ASSERT_TRUE(capture.captureScreen(image));
            EXPECT_EQ(image.width, kWidth);
            EXPECT_EQ(image.height, kHeight);
            unsigned width = 0;
            unsigned height = 0;
            std::vector<unsigned char> rgb;
            ASSERT_TRUE(decodePng(image.png, width, height, rgb));
            EXPECT_EQ(width, kWidth);
            EXPECT_EQ(height, kHeight);
            EXPECT_TRUE(rgb == pattern) << "capture differs from the picture drawn";
        }
    }
}

TEST_F(SystemInputX11Test, AScreenshotRequestIsAnsweredWithAnInlinePng)
{
    std::vector<unsigned char> pattern = testPattern(kWidth, kHeight);
    ASSERT_TRUE(client->drawOnRoot(kWidth, kHeight, pattern));
    makePlugin(std::make_unique<QueloScreenCaptureX11>());

    QueloMessages::ScreenshotMessage request = screenshotRequest(99, 3);
    EXPECT_TRUE(core().handleScreenshotMessage(request, raw, 3));
    ASSERT_TRUE(link->waitFor(1));
    SentMessage sent = link->snapshot().front();
    EXPECT_EQ(sent.deviceId, 3);
    EXPECT_EQ(sent.type, QueloMessages::MessageScreenshotMessage);
    QueloMessages::ScreenshotMessage answer;
    ASSERT_TRUE(answer.ParsePartialFromString(sent.bytes));
    EXPECT_EQ(answer.requestid(), 99u);
    EXPECT_EQ(answer.fileresponse().filename(), "screenshot.png");
    EXPECT_EQ(answer.fileresponse().fileencoding(), QueloMessages::FileEncodingBinary);
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(decodePng(answer.fileresponse().inlinedata(), width, height, rgb));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_TRUE(rgb == pattern);
}

namespace {

// 5, 6 and 5 bits per channel: every pixel goes through the visual's masks.
class SystemInputX11Depth16Test : public SystemInputX11Test {
protected:
    int depth() override { return 16; }
};

} // namespace

TEST_F(SystemInputX11Depth16Test, ScreenshotsOfOtherPixelLayoutsKeepTheirColours)
{
    std::vector<unsigned char> pattern = testPattern(kWidth, kHeight);
    ASSERT_TRUE(client->drawOnRoot(kWidth, kHeight, pattern));
    QueloScreenCaptureX11 capture;
    QueloScreenshotImage image;
    ASSERT_TRUE(capture.captureScreen(image));
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(decodePng(image.png, width, height, rgb));
    ASSERT_EQ(rgb.size(), pattern.size());
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); ++i)
        worst = std::max(worst, std::abs(rgb[i] - pattern[i]));
    EXPECT_LE(worst, 5) << "five bits per channel are a few steps apart at most";
}

TEST(SystemInputNoDisplayTest, WithoutAnXServerNothingIsPostedAndCapturesFail)
{
    const char* old = getenv("DISPLAY");
    std::string saved = old != nullptr ? old : "";
    setenv("DISPLAY", ":987", 1);
    {
        QueloInputEventsXTest events;
        EXPECT_FALSE(events.isOpen());
        events.moveMouse(QueloInputPoint{5, 5}, false);
        events.mouseButton(QueloMouseButton::Left, true, 1);
        events.scrollWheel(3);
        events.key(QueloSystemKey::Shift, true);
        events.character(u'a', true);
        events.flush();
        EXPECT_TRUE(events.displayBounds().empty());

        QueloScreenCaptureX11 capture;
        QueloScreenshotImage image;
        EXPECT_FALSE(capture.captureScreen(image));
        EXPECT_TRUE(image.png.empty());
    }
    if (old != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}
