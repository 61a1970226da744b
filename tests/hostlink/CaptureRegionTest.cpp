// The capture worker tells the sketch overlay which area each tablet's last
// screenshot showed.
#include "InputTestSupport.h"
#include "OverlayRecording.h"

using namespace InputTest;

namespace {

class SizedCapture : public QueloServerPluginSystemInputCapture {
public:
    bool captureScreen(QueloScreenshotImage& image) override
    {
        image.png = std::string("\x89PNG\r\n\x1a\n", 8);
        image.width = 640 + static_cast<unsigned>(captures);
        image.height = 480;
        ++captures;
        return true;
    }
    int captures = 0;
};

class CaptureRegionTest : public CoreFixture {
protected:
    OverlayRecorder overlays;
};

} // namespace

TEST_F(CaptureRegionTest, EachAnsweredScreenshotSetsItsTabletsRegion)
{
    QueloServerPluginSystemInputRecorder recorder;
    auto plugin = std::make_unique<QueloServerPluginSystemInput>(std::make_unique<ForwardingEvents>(recorder),
                                                                 std::make_unique<SizedCapture>());
    QueloMessages::ScreenshotMessage first = screenshotRequest(1, 3);
    QueloMessages::ScreenshotMessage second = screenshotRequest(2, 9);
    ASSERT_TRUE(plugin->handleScreenshotMessage(first, raw));
    ASSERT_TRUE(plugin->handleScreenshotMessage(second, raw));
    ASSERT_TRUE(link->waitFor(2));
    plugin.reset();

    std::vector<OverlayCall> regions = overlays.callsNamed("QueloSketchServer::updateDeviceOverlayCenter");
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].numbers, (std::vector<long long>{3, 0, 0, 640, 480}));
    EXPECT_EQ(regions[1].numbers, (std::vector<long long>{9, 0, 0, 641, 480}));
}
