// Tablets' strokes on a private X server, with and without a compositing
// manager: drawn in the tablet's colour over the screenshot's area, the rest
// of the screen untouched, and nothing left over the screen after a drawing.
#include "QtTestApplication.h"
#include "QueloSketchServer.h"

#include <gtest/gtest.h>

#include <optional>

// Last: Xlib's macros clash with names in the headers above.
#include "OverlayXSupport.h"

using namespace QueloOverlayTest;
using QueloQtTest::pumpFor;
using QueloQtTest::pumpUntil;

namespace {

const unsigned long kBlue = 0x0000ff;

class SketchOnX11 : public WhiteScreenOnX11 {
protected:
    void SetUp() override
    {
        WhiteScreenOnX11::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        background->focus();
        sketches.emplace();
        // Two tablets: the first draws black, the second blue.
        sketches->initNewConnectionOverlay(1);
        sketches->initNewConnectionOverlay(2);
        QueloSketchServer::SketchColor colour{};
        ASSERT_TRUE(pumpUntil([&] { return sketches->colorOf(2, colour); }, 2000));
        ASSERT_EQ(colour.blue, 255);
        // The whole screen was captured at half the tablet's size.
        sketches->updateDeviceOverlayCenter(2, 0, 0, 1280, 800);
    }

    void TearDown() override
    {
        sketches.reset();
        pumpFor(50);
        WhiteScreenOnX11::TearDown();
    }

    bool white(int x, int y) { return pixelAt(display, x, y) == static_cast<long>(kWhite); }

    std::optional<QueloSketchServer> sketches;
};

} // namespace

TEST_P(SketchOnX11, AStrokeShowsInTheTabletsColourAndGoesWithTheDrawing)
{
    sketches->initNewConnectionSketch(2, 640, 400);
    // The first point starts the stroke; the first segment is drawn.
    sketches->sketch(2, 100, 100);
    sketches->sketch(2, 300, 100);
    sketches->sketch(2, 300, 300);
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(display, 400, 200) == static_cast<long>(kBlue); }, 3000))
        << std::hex << pixelAt(display, 400, 200);
    EXPECT_EQ(pixelAt(display, 600, 400), static_cast<long>(kBlue));
    EXPECT_TRUE(white(400, 250));
    EXPECT_TRUE(white(20, 20));
    EXPECT_TRUE(white(1000, 700));
    EXPECT_EQ(focusOf(display), background->id());

    // A lifted pen starts a new stroke without joining the two.
    sketches->sketch(2, 9999, 9999);
    sketches->sketch(2, 500, 300);
    sketches->sketch(2, 500, 350);
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(display, 1000, 650) == static_cast<long>(kBlue); }, 3000));
    EXPECT_TRUE(white(800, 600));

    sketches->uninitConnectionSketch(2);
    EXPECT_TRUE(pumpUntil([&] { return white(400, 200) && white(1000, 650); }, 3000));
    EXPECT_FALSE(ownWindowCovers(display, 400, 200));
    EXPECT_TRUE(white(640, 400));
}

TEST_P(SketchOnX11, AFastTabletKeepsOnlyTheNewestSegmentsWaiting)
{
    sketches->updateDeviceOverlayCenter(2, 0, 0, 1280, 800);
    sketches->initNewConnectionSketch(2, 1280, 800);
    // Without the GUI loop running, two rows of 1279 segments each wait:
    // more than the cap, so the start of the first row goes.
    for (int y : {100, 300}) {
        for (int x = 0; x < 1280; ++x)
            sketches->sketch(2, x, y);
        sketches->sketch(2, 9999, 9999);
    }
    static_assert(2 * 1279 > QueloSketchServer::kMaxPendingSegments);
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(display, 1270, 300) == static_cast<long>(kBlue); }, 3000));
    EXPECT_EQ(pixelAt(display, 10, 300), static_cast<long>(kBlue));
    EXPECT_EQ(pixelAt(display, 1270, 100), static_cast<long>(kBlue));
    EXPECT_TRUE(white(20, 100));
}

TEST_P(SketchOnX11, PointsOfAnEmptyDrawingAreaDrawNothing)
{
    sketches->initNewConnectionSketch(2, 0, 400);
    sketches->sketch(2, 10, 10);
    sketches->sketch(2, 300, 300);
    pumpFor(300);
    EXPECT_FALSE(ownWindowCovers(display, 640, 400));
    EXPECT_TRUE(white(640, 400));
    // A new drawing with an area draws again.
    sketches->initNewConnectionSketch(2, 1280, 800);
    sketches->sketch(2, 10, 10);
    sketches->sketch(2, 300, 10);
    EXPECT_TRUE(pumpUntil([&] { return pixelAt(display, 150, 10) == static_cast<long>(kBlue); }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Compositing, SketchOnX11, testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "WithCompositor" : "WithoutCompositor"; });
