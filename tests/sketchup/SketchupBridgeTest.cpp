// The whole server on a private X server with a Ruby stand-in for SketchUp
// (which runs the real relay) and a Python tablet.
#include "ChildProcess.h"
#include "EndToEndTestSupport.h"
#include "EndToEndXWindow.h"
#include "OverlayRecording.h"
#include "QueloServer.h"
#include "QueloServerPluginSketchupPipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using QueloTest::ChildProcess;
using QueloTest::firstValue;
using QueloTest::TabletResults;

const char kTabletUUID[] = "7C2E5A10-3B4D-4E6F-8A9B-0C1D2E3F4A5B";
// What the stand-in writes as SketchUp's screenshot: a PNG signature and a tail.
const char kImageHex[] = "89504e470d0a1a0a736b657463687570";

std::string hexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : text) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

TabletResults readLines(const std::string& path)
{
    return QueloTest::parseTabletResults(QueloTest::readFile(path));
}

class SketchupBridgeTest : public QueloTest::EndToEndTest {
protected:
    void SetUp() override
    {
        // SketchUp's screenshot goes to the private temporary folder.
        runDirectory = home().path() + "/run";
        mkdir(runDirectory.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runDirectory.c_str(), 1);
        EndToEndTest::SetUp();
        rememberTablet(kTabletUUID);
    }

    void TearDown() override
    {
        sketchup.stop();
        EndToEndTest::TearDown();
    }

    // Starts the stand-in and waits until its relay is connected.
    void startSketchup()
    {
        sketchupOut = home().path() + "/sketchup.txt";
        ASSERT_TRUE(sketchup.start({ "/usr/bin/ruby", std::string(QUELO_TEST_SOURCE_DIR) + "/sketchup_standin.rb",
            QUELO_RELAY, sketchupOut, kImageHex }));
        ASSERT_TRUE(QueloTest::waitUntil(
            [&] { return QueloServerPluginSketchupPipe::sharedPlugin().recognizePID(sketchup.pid()); }, 10s));
    }

    TabletResults runTablet(const std::string& mode)
    {
        std::string out = home().path() + "/tablet-" + mode + ".txt";
        ChildProcess tablet;
        std::vector<std::string> argv = { "/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) + "/SketchupTablet.py",
            out, std::to_string(listener->port()), kTabletUUID, kMiniKey, kFullKey, mode };
        if (tablet.start(argv, { std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR })
            && tablet.wait(60000) != 0)
            tablet.stop();
        return readLines(out);
    }

    std::vector<std::string> sketchupCalls() { return readLines(sketchupOut)["call"]; }

    bool overlayShown(std::vector<long long> numbers)
    {
        auto shows = overlays.callsNamed("Overlay::ShowOverlay");
        return std::any_of(shows.begin(), shows.end(), [&](const OverlayCall& call) { return call.numbers == numbers; });
    }

    OverlayRecorder overlays;
    std::string runDirectory;
    std::string sketchupOut;
    ChildProcess sketchup;
};

TEST_F(SketchupBridgeTest, SketchUpInFrontReceivesTheTabletAsRubyCalls)
{
    QueloTest::EndToEndXWindow window;
    ASSERT_TRUE(window.open());
    startSketchup();
    QueloServer::sharedServer().updatePID(static_cast<unsigned>(sketchup.pid()));

    TabletResults tablet = runTablet("session");
    ASSERT_EQ(firstValue(tablet, "authenticated"), "1");
    EXPECT_EQ(firstValue(tablet, "context"), "sketchup 1");
    EXPECT_EQ(firstValue(tablet, "menu-leaves"), "4");
    EXPECT_EQ(firstValue(tablet, "offered"), "Offered $offered:$ sketchup");
    EXPECT_EQ(firstValue(tablet, "screenshot"), "7 sketchup_img.png");
    EXPECT_EQ(firstValue(tablet, "screenshot-file"), kImageHex);

    // The database a connecting tablet receives holds SketchUp's defaults.
    EXPECT_EQ(firstValue(tablet, "ring-set"), "sketchup.default|Sketchup default|1");
    EXPECT_EQ(tablet["ring-item"],
        (std::vector<std::string> { "Redo|$editRedo:$|sketchup", "Control|9:0,control|system",
            "Space|7:32:space|system", "Shift|9:0:shift|system", "Undo|$editUndo:$|sketchup",
            "Delete|$editDelete:$|sketchup", "Ctrl+Alt|9:0:ctrlal|system", "Escape|7:27:escape|system" }));
    ASSERT_EQ(tablet["default-item"].size(), 23u);
    EXPECT_EQ(tablet["default-item"].front(), "Free Hand|$selectFreehandTool:$");
    EXPECT_EQ(tablet["default-item"][9], "viewShowAxes|$viewShowAxes:$");
    EXPECT_EQ(tablet["default-item"].back(), "pagePrevious|$pagePrevious:$");

    std::vector<std::string> expected = { "_pan 1,0,5,-6,0", "_orbit 0,1,-7,8,0", "_zoom 1,0,4000000000,0",
        "_PerspectiveView", "_BackView", "_RightView", "_FrontView", "_LeftView", "_TopView", "_ZoomExtView",
        "_EnterMenuContext", "_ExecuteCommand " + hexOf("selectLineTool:") };
    // Every action code arrives byte for byte, but for the one whose command
    // passes 255 bytes.
    std::string tooLong = firstValue(tablet, "too-long");
    for (const std::string& code : tablet["sent-action"])
        if (code != tooLong)
            expected.push_back("_ExecuteAction " + code);
    expected.push_back("_ScreenShot " + hexOf(runDirectory + "/sketchup_img.png") + ",320,200,0.500000");
    ASSERT_TRUE(QueloTest::waitUntil([&] { return sketchupCalls().size() >= expected.size(); }, 10s));
    EXPECT_EQ(sketchupCalls(), expected);
    EXPECT_EQ(tablet["sent-action"].size(), 11u);
    EXPECT_EQ(readLines(sketchupOut).count("error"), 0u);
    EXPECT_NE(access((home().path() + "/PWNED").c_str(), F_OK), 0);

    // The menu overlay followed the highlight and both executed leaves, opened
    // for SketchUp's menu context, and each context provision closed it.
    EXPECT_TRUE(overlayShown({ 0, 0, 0, 3 }));
    EXPECT_TRUE(overlayShown({ 0, 0, 0, 4 }));
    EXPECT_TRUE(overlayShown({ 0, 1, 2, 4 }));
    EXPECT_TRUE(overlayShown({ 99, 99, 99, 1 }));
    EXPECT_TRUE(overlayShown({ 99, 99, 99, 2 }));
    EXPECT_FALSE(overlays.callsNamed("Overlay::loadMenuData").empty());

    // The leaf with opcode 101 pressed Delete, the key left of the Mac's
    // keyboard that X calls BackSpace.
    XEvent event;
    ASSERT_TRUE(window.waitForEvent(KeyPress, event, 2000ms));
    EXPECT_EQ(window.keyName(event.xkey), "BackSpace");
}

TEST_F(SketchupBridgeTest, WithAnotherApplicationInFrontAPanScrollsTheDesktop)
{
    QueloTest::EndToEndXWindow window;
    ASSERT_TRUE(window.open());
    startSketchup();
    QueloServer::sharedServer().updatePID(static_cast<unsigned>(getpid()));

    TabletResults tablet = runTablet("pan");
    ASSERT_EQ(firstValue(tablet, "authenticated"), "1");
    XEvent event;
    ASSERT_TRUE(window.waitForEvent(ButtonPress, event, 2000ms));
    EXPECT_EQ(event.xbutton.button, 4u);
    EXPECT_TRUE(sketchupCalls().empty());
}

} // namespace
