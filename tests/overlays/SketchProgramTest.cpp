// The whole program on a private X server: a paired tablet asks for a
// screenshot, then draws with 12-touch pans; the stroke shows on the screen
// in the tablet's colour, the rest of the screen keeps what it showed, and
// the stroke goes when the drawing ends.
#include "ChildProcess.h"
#include "QueloDevicePairingStore.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

// Last: Xlib's macros clash with names in the headers above.
#include "OverlayXSupport.h"

using namespace QueloOverlayTest;

namespace {

const char kUuid[] = "5A1B2C3D-0000-4000-8000-00000000D1A6";
const char kMiniKey[] = "qwerty";
const char kFullKey[] = "0123456789abcdef0123456789abcdef01234567";
const long kBlack = 0x000000;

class SketchProgram : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.start())
            GTEST_SKIP() << "Xvfb did not start";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        background.emplace(display, QRect(0, 0, 1280, 800), kWhite);
        ASSERT_TRUE(QueloDevicePairingStore::save("Drawing Tablet", kUuid, kMiniKey, kFullKey));
    }

    void TearDown() override
    {
        background.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }

    std::string path(const std::string& name) const { return std::string(getenv("HOME")) + "/" + name; }

    bool white(int x, int y) { return pixelAt(display, x, y) == static_cast<long>(kWhite); }

    QueloTest::ForgottenDesktopSession noDesktopSession;
    QueloTest::XvfbServer xvfb;
    Display* display = nullptr;
    std::optional<PlainWindow> background;
};

} // namespace

TEST_F(SketchProgram, AStrokeAfterAScreenshotShowsInTheTabletsColour)
{
    QueloTest::ChildProcess program;
    ASSERT_TRUE(program.start({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", QUELO_CONNECT_PROGRAM,
                               path("program.out")}));
    ASSERT_TRUE(QueloTest::waitUntil(
        [&] {
            return QueloTest::readFile(path("program.out")).find("Socket initialized, waiting for connection") !=
                std::string::npos;
        },
        30000))
        << QueloTest::readFile(path("program.out"));

    // The screenshot shows the whole screen at twice the tablet's drawing
    // area: (100, 100) to (300, 100) becomes (200, 200) to (600, 200).
    QueloTest::ChildProcess tablet;
    ASSERT_TRUE(tablet.start(
        {"/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) + "/sketch_tablet.py", path("tablet.txt"), "62433",
         "--uuid", kUuid, "--mini", kMiniKey, "--full", kFullKey, "--timeout", "20", "hello", "read-hello", "full",
         "send-screenshot=1", "wait-screenshot", "sketch-start=640,400", "sketch-points=100,100;300,100;300,300",
         "wait-file=" + path("checked"), "sketch-end", "wait-file=" + path("cleared")},
        {std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR}));

    // Both segments are drawn by the time the last point shows; a busy
    // machine may draw the second one a little after the first.
    bool drawn = QueloTest::waitUntil(
        [&] { return pixelAt(display, 400, 200) == kBlack && pixelAt(display, 600, 400) == kBlack; }, 20000);
    EXPECT_TRUE(drawn) << QueloTest::readFile(path("tablet.txt"));
    EXPECT_TRUE(white(400, 250));
    EXPECT_TRUE(white(200, 600));
    EXPECT_TRUE(white(1000, 100));
    EXPECT_TRUE(white(1000, 700));
    QueloTest::writeFile(path("checked"), "1");

    EXPECT_TRUE(QueloTest::waitUntil([&] { return white(400, 200) && white(600, 400); }, 10000));
    QueloTest::writeFile(path("cleared"), "1");
    EXPECT_EQ(tablet.wait(30000), 0);
    QueloTest::Results results = QueloTest::readResults(path("tablet.txt"));
    EXPECT_EQ(QueloTest::first(results, "full-answer"), "1 0");
    EXPECT_EQ(QueloTest::first(results, "screenshot"), "1");

    program.stop(10000);
}
