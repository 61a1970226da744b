// The sketch overlay's bookkeeping on Qt offscreen: the mapping from a
// tablet's drawing area to the screen, and the colours tablets get.
#include "QtTestApplication.h"
#include "QueloSketchServer.h"

#include <gtest/gtest.h>

#include <climits>

using QueloQtTest::pumpUntil;

namespace {

struct MappingCase {
    const char* what;
    int64_t deviceWidth, deviceHeight;
    unsigned regionX, regionY, regionWidth, regionHeight;
    int32_t x, y;
    bool mapped;
    int64_t screenX, screenY;
};

} // namespace

TEST(SketchMapping, TabletPointsLandOnTheScreenshotRegion)
{
    const MappingCase cases[] = {
        {"centre", 1000, 500, 0, 0, 1280, 800, 500, 250, true, 640, 400},
        {"top-left corner", 1000, 500, 0, 0, 1280, 800, 0, 0, true, 0, 0},
        {"bottom-right corner", 1000, 500, 0, 0, 1280, 800, 1000, 500, true, 1280, 800},
        {"region away from the origin", 200, 100, 100, 50, 200, 100, 0, 0, true, 100, 50},
        {"odd width halves as a whole number", 3, 3, 0, 0, 6, 6, 0, 0, true, 1, 1},
        {"truncated towards zero", 100, 100, 0, 0, 10, 10, -1, -1, true, 0, 0},
        {"no screenshot yet", 1000, 500, 0, 0, 0, 0, 700, 30, true, 0, 0},
        {"no drawing width", 0, 500, 0, 0, 1280, 800, 10, 10, false, 0, 0},
        {"negative drawing height", 1000, -5, 0, 0, 1280, 800, 10, 10, false, 0, 0},
        {"far outside any screen", 1, 1, 0, 0, UINT_MAX, UINT_MAX, INT_MAX, INT_MIN, true, 10000000, -10000000},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.what);
        QueloSketchServer::ConnectionOverlay overlay;
        overlay.deviceWidth = c.deviceWidth;
        overlay.deviceHeight = c.deviceHeight;
        overlay.regionCentreX = c.regionX + c.regionWidth * 0.5;
        overlay.regionCentreY = c.regionY + c.regionHeight * 0.5;
        overlay.regionWidth = c.regionWidth;
        overlay.regionHeight = c.regionHeight;
        int64_t screenX = -1;
        int64_t screenY = -1;
        ASSERT_EQ(QueloSketchServer::mapPoint(overlay, c.x, c.y, screenX, screenY), c.mapped);
        if (c.mapped) {
            EXPECT_EQ(screenX, c.screenX);
            EXPECT_EQ(screenY, c.screenY);
        }
    }
}

TEST(SketchColours, EightTabletsGetThePaletteInOrder)
{
    if (QueloQtTest::offscreenApplication() == nullptr)
        GTEST_SKIP() << "this process already runs its application on X";
    const QueloSketchServer::SketchColor expected[] = {
        {255, 0, 0, 0}, {255, 0, 0, 255}, {255, 255, 255, 0}, {255, 0, 255, 0},
        {255, 255, 0, 0}, {255, 0, 255, 255}, {255, 255, 0, 255}, {255, 0, 0, 0},
    };
    QueloSketchServer sketches;
    for (unsigned device = 1; device <= 8; ++device)
        sketches.initNewConnectionOverlay(device);
    QueloSketchServer::SketchColor color{};
    ASSERT_TRUE(pumpUntil([&] { return sketches.colorOf(8, color); }, 2000));
    for (unsigned device = 1; device <= 8; ++device) {
        SCOPED_TRACE(device);
        ASSERT_TRUE(sketches.colorOf(device, color));
        EXPECT_EQ(color.alpha, expected[device - 1].alpha);
        EXPECT_EQ(color.red, expected[device - 1].red);
        EXPECT_EQ(color.green, expected[device - 1].green);
        EXPECT_EQ(color.blue, expected[device - 1].blue);
    }
}

TEST(SketchColours, ATabletForgottenBeforeItsWindowGetsNone)
{
    if (QueloQtTest::offscreenApplication() == nullptr)
        GTEST_SKIP() << "this process already runs its application on X";
    QueloSketchServer sketches;
    sketches.initNewConnectionOverlay(1);
    sketches.uninitNewConnectionOverlay(1);
    sketches.initNewConnectionOverlay(2);
    QueloSketchServer::SketchColor color{};
    ASSERT_TRUE(pumpUntil([&] { return sketches.colorOf(2, color); }, 2000));
    EXPECT_FALSE(sketches.colorOf(1, color));
    EXPECT_EQ(sketches.windowOf(1), nullptr);
    // The forgotten tablet used no colour: the next one is the first.
    EXPECT_EQ(color.red + color.green + color.blue, 0);
    // Operations for unknown tablets do nothing.
    sketches.initNewConnectionSketch(1, 100, 100);
    sketches.sketch(1, 5, 5);
    EXPECT_TRUE(sketches.uninitConnectionSketch(1));
    QueloQtTest::pumpFor(50);
    EXPECT_EQ(sketches.windowOf(1), nullptr);
}
