// The whole program on a private X server: one tablet floods it with
// screenshot requests and leaves while a capture is held up at the X server;
// the screenshot another tablet asks for next waits behind no capture for the
// tablet that left. The captures are counted by the program's own
// "Compressing screenshot" lines, one per capture.
#include "ChildProcess.h"
#include "QueloDevicePairingStore.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Last: Xlib's macros clash with names in the headers above.
#include <X11/Xlib.h>

namespace {

const char kMiniKey[] = "qwerty";
const char kFullKey[] = "0123456789abcdef0123456789abcdef01234567";
const char kFloodUuid[] = "5A1B2C3D-0000-4000-8000-00000000F100";
const char kOtherUuid[] = "5A1B2C3D-0000-4000-8000-00000000F200";
const char kCaptureLine[] = "Compressing screenshot";
const char kConnectionGone[] = "Connection destructor called";
const unsigned kDevicePort = 62433;
const int kFlood = 20000;

// Holds every other client of the X server, the program's capture included,
// until released.
class ServerGrab {
public:
    ServerGrab() : display(XOpenDisplay(nullptr)) {}
    ~ServerGrab()
    {
        release();
        if (display != nullptr)
            XCloseDisplay(display);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

    bool take()
    {
        if (display == nullptr)
            return false;
        XGrabServer(display);
        XSync(display, False);
        held = true;
        return true;
    }
    void release()
    {
        if (!held)
            return;
        XUngrabServer(display);
        XSync(display, False);
        held = false;
    }

private:
    Display* display;
    bool held = false;
};

size_t count(const std::string& text, const std::string& part)
{
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

class ScreenshotProgram : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.start(640, 480, 24))
            GTEST_SKIP() << "Xvfb did not start";
        ASSERT_TRUE(QueloDevicePairingStore::save("Flooding Tablet", kFloodUuid, kMiniKey, kFullKey));
        ASSERT_TRUE(QueloDevicePairingStore::save("Other Tablet", kOtherUuid, kMiniKey, kFullKey));
    }

    std::string path(const std::string& name) const { return home.path() + "/" + name; }
    std::string output() const { return QueloTest::readFile(path("program.out")); }
    size_t captures() const { return count(output(), kCaptureLine); }

    bool startProgram(QueloTest::ChildProcess& program)
    {
        if (!program.start({ "/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", QUELO_CONNECT_PROGRAM,
                path("program.out") }))
            return false;
        return QueloTest::waitUntil(
            [&] { return output().find("Socket initialized, waiting for connection") != std::string::npos; },
            30000);
    }

    bool startTablet(QueloTest::ChildProcess& tablet, const std::string& results, const char* uuid,
        const std::vector<std::string>& steps)
    {
        std::vector<std::string> argv = { "/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) +
                "/screenshot_tablet.py", path(results), std::to_string(kDevicePort), "--uuid", uuid, "--mini",
            kMiniKey, "--full", kFullKey, "--timeout", "90", "hello", "read-hello", "full" };
        argv.insert(argv.end(), steps.begin(), steps.end());
        return tablet.start(argv, { std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR });
    }

    QueloTest::ForgottenDesktopSession noDesktopSession;
    QueloTest::TempHome home;
    QueloTest::XvfbServer xvfb;
};

} // namespace

TEST_F(ScreenshotProgram, ATabletThatFloodedAndLeftLeavesNoCapturesBehind)
{
    QueloTest::ChildProcess program;
    ASSERT_TRUE(startProgram(program)) << output();

    // One answered request first, so the capture is set up; then, with the
    // X server held, the flood and the tablet's leaving.
    QueloTest::ChildProcess flood;
    ASSERT_TRUE(startTablet(flood, "flood.txt", kFloodUuid,
        { "send-screenshot=1", "wait-answer=1", "wait-file=" + path("held"),
            "flood-screenshots=2," + std::to_string(kFlood) }));
    ASSERT_TRUE(QueloTest::waitUntil(
        [&] { return QueloTest::first(QueloTest::readResults(path("flood.txt")), "screenshot") == "1"; }, 60000))
        << QueloTest::readFile(path("flood.txt"));
    size_t before = captures();
    ServerGrab grab;
    ASSERT_TRUE(grab.take());
    QueloTest::writeFile(path("held"), "1");
    EXPECT_EQ(flood.wait(60000), 0);
    EXPECT_EQ(QueloTest::first(QueloTest::readResults(path("flood.txt")), "flooded"), std::to_string(kFlood));
    // The server has read the whole flood, closed the connection and let it go.
    EXPECT_TRUE(QueloTest::waitUntil([&] { return output().find(kConnectionGone) != std::string::npos; }, 60000));
    grab.release();

    QueloTest::ChildProcess other;
    ASSERT_TRUE(startTablet(other, "other.txt", kOtherUuid, { "send-screenshot=7", "wait-answer=7" }));
    EXPECT_EQ(other.wait(120000), 0);
    QueloTest::Results results = QueloTest::readResults(path("other.txt"));
    EXPECT_EQ(QueloTest::first(results, "full-answer"), "1 0");
    EXPECT_EQ(QueloTest::first(results, "screenshot"), "7");
    EXPECT_NE(QueloTest::first(results, "png-bytes"), "0");
    // Since the hold: the capture it held up, at most one request of the
    // flood that was on its way from the screenshot queue as the tablet
    // left, and the other tablet's.
    EXPECT_LE(captures() - before, 3u) << "captures before the hold: " << before;

    program.stop(10000);
}
