// Every MEL text the plug-in builds, through the stand-in host and the fake
// library's callbacks, on the host's main thread.
#include "StandInMaya.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using QueloTest::StandInMaya;

struct Case {
    std::vector<std::string> setup;
    std::string trigger;
    std::string result;
    // Each expected command: "<undo>:<text>"; every one runs with display off.
    std::vector<std::string> commands;
};

class MayaCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(maya.start("201203", { "LD_LIBRARY_PATH=" + std::string(QUELO_FAKE_SDK_DIR) + "/lib" }));
        ASSERT_TRUE(QueloTest::waitUntil([this] { return !maya.sdkLines().empty(); }));
    }

    void TearDown() override { EXPECT_EQ(maya.quit(), 0); }

    void run(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            for (const std::string& line : c.setup)
                ASSERT_TRUE(maya.send(line)) << line;
            size_t before = maya.commands().size();
            EXPECT_EQ(maya.trigger(c.trigger), c.result) << c.trigger;
            std::vector<StandInMaya::Command> all = maya.commands();
            std::vector<std::string> seen;
            for (size_t i = before; i < all.size(); ++i) {
                EXPECT_FALSE(all[i].display) << all[i].text;
                EXPECT_EQ(all[i].thread, "main") << all[i].text;
                seen.push_back(std::string(all[i].undo ? "1:" : "0:") + all[i].text);
            }
            EXPECT_EQ(seen, c.commands) << c.trigger;
        }
    }

    QueloTest::TempHome home;
    StandInMaya maya { home.path() };
};

TEST_F(MayaCommands, CameraMovesFollowTheActiveCamera)
{
    run({
        { { "camera persp 10 0 0 0" }, "pan 50 -30", "1", { "0:track -l 0.100000 -u -0.060000;refresh -f;" } },
        { { "camera ortho 30 0 0 0" }, "pan 50 -30", "1", { "0:track -l 0.300000 -u -0.180000;refresh -f;" } },
        { { "camera persp 10 0 0 0" }, "zoom 20000000", "1", { "0:dolly -abs  -d 4.807692;" } },
        { {}, "zoom 5000000", "1", { "0:dolly -abs -d 20.800000;" } },
        { { "camera ortho 30 0 0 0" }, "zoom 15000000", "1", { "0:dolly -abs -os 19.047619;" } },
        { {}, "zoom 5000000", "1", { "0:dolly -abs -os 63.000000;" } },
        { {}, "zoom 10000000", "1", {} },
        // A scale of 0 would divide by zero: nothing runs.
        { {}, "zoom 0", "1", {} },
        { { "camera persp 10 1.9 -2.7 0.4" }, "orbit 10 20", "1",
            { "0:tumble -pp 1 -2 0 -ra -0.400000 0.800000;refresh -f;" } },
        { { "camera persp 10 -1e300 1e300 2.9" }, "orbit 0 0", "1",
            { "0:tumble -pp -2147483648 2147483647 2 -ra -0.000000 0.000000;refresh -f;" } },
        { { "camera-none" }, "pan 50 -30", "1", {} },
        { { "camera persp 10 0 0 0", "view-none" }, "zoom 20000000", "1", {} },
        { {}, "orbit 10 20", "1", {} },
    });
}

TEST_F(MayaCommands, ViewSwitchesMenusAndActionItemsGoOnTheUndoQueue)
{
    run({
        { {}, "switch 0", "1", { "1:viewSet -persp" } },
        { {}, "switch 1", "1", { "1:viewSet -top" } },
        { {}, "switch 2", "1", { "1:viewSet -rightSide" } },
        { {}, "switch 3", "1", { "1:viewSet -bottom" } },
        { {}, "switch 4", "1", { "1:viewSet -leftSide" } },
        { {}, "switch 5", "1", { "1:viewSet -front" } },
        { {}, "switch 6", "1", { "1:viewSet -back" } },
        { {}, "switch 7", "1", { "1:viewFit" } },
        { {}, "switch 8", "1", {} },
        { {}, "switch -1", "1", {} },
        { {}, "menu 0 setToolTo moveSuperContext", "1", { "1:setToolTo moveSuperContext;" } },
        { {}, "menu 0 print \"100%\"", "1", { "1:print \"100%\";" } },
        { {}, "menu 104 NullCode9482", "1", {} },
        { {}, "action maya doDelete", "1", { "1:doDelete;" } },
        { {}, "action system 7:32:space", "1", {} },
        { {}, "action Maya undo", "1", {} },
    });
}

TEST_F(MayaCommands, ViewportRectangleResetsTheTool)
{
    run({
        { { "view 100 50 800 600" }, "viewport", "1\t100 50 800 600", { "1:setToolTo selectSuperContext;" } },
        { { "view-none" }, "viewport", "0\t0 0 0 0", { "1:setToolTo selectSuperContext;" } },
    });
}

TEST_F(MayaCommands, ScreenshotsRenderAndDeliverTheCentredBand)
{
    const std::string render = "0:setAttr defaultRenderGlobals.imageFormat 20;render -x 1024 -y 768;";
    std::string image = home.path() + "/render.png";
    run({
        { { "render " + image, "view 100 50 800 600" }, "screenshot 1024 768", "1", { render } },
        { { "view 100 50 800 800" }, "screenshot 1024 768", "1", { render } },
        // A view lower than the band puts its top above the view: negative y.
        { { "view 0 0 800 100" }, "screenshot 1024 768", "1", { render } },
        { {}, "screenshot 0 768", "0", {} },
        { {}, "screenshot 1024 0", "0", {} },
        { { "render-fail" }, "screenshot 1024 768", "0", { render } },
        { { "render-number" }, "screenshot 1024 768", "0", { render } },
    });
    std::vector<std::string> delivered;
    for (const std::string& line : maya.sdkLines())
        if (line.rfind("deliverScreenshot2\t", 0) == 0)
            delivered.push_back(line);
    EXPECT_EQ(delivered,
        (std::vector<std::string> { "deliverScreenshot2\t" + image + "\t1\t100 50 800 600",
            "deliverScreenshot2\t" + image + "\t1\t100 150 800 600",
            "deliverScreenshot2\t" + image + "\t1\t0 -250 800 600" }));
}

// Only the newest API version refreshes the view after a camera move.
TEST(MayaApiVersions, OnlyTheNewestRefreshesAfterCameraMoves)
{
    struct Build {
        std::string version;
        std::string refresh;
    };
    for (const Build& build : { Build { "201000", "" }, Build { "201100", "" }, Build { "201203", "refresh -f;" } }) {
        QueloTest::TempHome home;
        StandInMaya maya(home.path());
        ASSERT_TRUE(maya.start(build.version, { "LD_LIBRARY_PATH=" + std::string(QUELO_FAKE_SDK_DIR) + "/lib" }));
        EXPECT_EQ(maya.hostLines().at(0), "api\t" + build.version);
        ASSERT_TRUE(maya.send("camera persp 10 1.9 -2.7 0.4"));
        EXPECT_EQ(maya.trigger("pan 50 -30"), "1");
        EXPECT_EQ(maya.trigger("orbit 10 20"), "1");
        std::vector<StandInMaya::Command> commands = maya.commands();
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[1].text, "track -l 0.100000 -u -0.060000;" + build.refresh);
        EXPECT_EQ(commands[2].text, "tumble -pp 1 -2 0 -ra -0.400000 0.800000;" + build.refresh);
        EXPECT_EQ(maya.quit(), 0);
    }
}

} // namespace
