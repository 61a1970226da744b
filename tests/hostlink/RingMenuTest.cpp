// The tablet's image store and the core's sketch forwarders, through the
// overlay records.
#include "OverlayRecording.h"
#include "QueloRingMenu.h"
#include "QueloServer.h"
#include "TabletFrameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace TabletFrameTest;

namespace {

class RecordedTest : public testing::Test {
protected:
    std::vector<std::string> shownImages()
    {
        std::vector<std::string> images;
        for (const OverlayCall& call : overlays.callsNamed("RingOverlay::ShowOverlay"))
            images.push_back(call.numbers.at(0) == 0 ? "(hidden)" : call.text);
        return images;
    }

    OverlayRecorder overlays;
};

QueloMessages::QueloMessage sketchPan(bool start, bool end, int x, int y)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(QueloMessages::PanGesture);
    QueloMessages::PanMessage* pan = message.mutable_pan();
    pan->set_start(start);
    pan->set_end(end);
    pan->set_numberoftouches(12);
    pan->set_translationx(x);
    pan->set_translationy(y);
    return message;
}

} // namespace

TEST_F(RecordedTest, ImagesAreShownByIndexWithinTheirSet)
{
    QueloRingMenu menu;
    const std::string first = testPng(1), second = testPng(2), other = testPng(3);
    EXPECT_TRUE(menu.storeOverlayImage("set-a", first.data(), first.size()));
    EXPECT_TRUE(menu.storeOverlayImage("set-a", "not a picture", 13)) << "no image: nothing stored, still true";
    EXPECT_TRUE(menu.storeOverlayImage("set-a", second.data(), second.size()));
    EXPECT_TRUE(menu.storeOverlayImage("set-a", "", 0)) << "no image: nothing stored, still true";
    EXPECT_TRUE(menu.storeOverlayImage("set-b", other.data(), other.size()));

    EXPECT_TRUE(menu.showOverlayImage("set-a", 1));
    EXPECT_TRUE(menu.showOverlayImage("set-b", 0));
    for (int outside : {2, -1})
        EXPECT_FALSE(menu.showOverlayImage("set-a", outside)) << outside;
    EXPECT_FALSE(menu.showOverlayImage("unknown", 0));
    EXPECT_EQ(shownImages(), (std::vector<std::string>{second, other}));
}

TEST_F(RecordedTest, ClearingASetReplacesItsImagesAndDestroyingHides)
{
    auto menu = std::make_unique<QueloRingMenu>();
    const std::string old0 = testPng(1), old1 = testPng(2), new0 = testPng(3);
    menu->storeOverlayImage("set", old0.data(), old0.size());
    menu->storeOverlayImage("set", old1.data(), old1.size());
    EXPECT_TRUE(menu->clearActionSet("set"));
    EXPECT_TRUE(menu->clearActionSet("never-stored"));
    EXPECT_FALSE(menu->showOverlayImage("set", 0)) << "a cleared set is empty";
    menu->storeOverlayImage("set", new0.data(), new0.size());
    EXPECT_TRUE(menu->showOverlayImage("set", 0));
    EXPECT_FALSE(menu->showOverlayImage("set", 1));
    EXPECT_TRUE(menu->hideOverlayImage());
    menu.reset();
    EXPECT_EQ(shownImages(), (std::vector<std::string>{new0, "(hidden)", "(hidden)"}));
}

TEST_F(RecordedTest, SketchPansBecomeStartPointsAndEnd)
{
    QueloServer& server = QueloServer::sharedServer();
    QueloMessages::QueloMessage start = sketchPan(true, false, 1000, 750);
    QueloMessages::QueloMessage point = sketchPan(false, false, 500, 375);
    QueloMessages::QueloMessage end = sketchPan(false, true, 0, 0);
    EXPECT_TRUE(server.handleDeviceSketch(4, start));
    EXPECT_TRUE(server.handleDeviceSketch(4, point));
    EXPECT_TRUE(server.handleDeviceSketch(4, end));
    EXPECT_TRUE(server.updateDeviceOverlayCenter(4, 10, 20, 300, 400));
    EXPECT_TRUE(server.initDeviceOverlay(5));
    EXPECT_TRUE(server.initDeviceSketch(5));
    EXPECT_TRUE(server.uninitDeviceOverlay(5));

    struct Expected {
        const char* name;
        std::vector<long long> numbers;
    };
    std::vector<Expected> expected = {
        {"QueloSketchServer::initNewConnectionSketch", {4, 1000, 750}},
        {"QueloSketchServer::sketch", {4, 500, 375}},
        {"QueloSketchServer::uninitConnectionSketch", {4}},
        {"QueloSketchServer::updateDeviceOverlayCenter", {4, 10, 20, 300, 400}},
        {"QueloSketchServer::initNewConnectionOverlay", {5}},
        {"QueloSketchServer::createNewConnectionOverlay", {5}},
        {"QueloSketchServer::uninitNewConnectionOverlay", {5}},
    };
    std::vector<OverlayCall> calls = overlays.calls();
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].name, expected[i].name) << i;
        EXPECT_EQ(calls[i].numbers, expected[i].numbers) << i;
    }
}
