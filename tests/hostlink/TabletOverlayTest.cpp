// A paired tablet's sketch strokes, ring-menu images and closing, as the
// overlays and the sketch forwarders record them.
#include "ConnectionTestSupport.h"

#include "OverlayRecording.h"
#include "QueloDevicePairingStore.h"
#include "QueloRingMenu.h"
#include "QueloServer.h"
#include "TabletFrameSupport.h"

#include <algorithm>
#include <atomic>

using namespace ConnectionTest;
using namespace TabletFrameTest;

namespace {

std::vector<std::string> rememberTablet()
{
    EXPECT_TRUE(QueloDevicePairingStore::save("Sketch Tablet", uniqueDeviceId(), kCode, kKey));
    return { "--mini", kCode, "--full", kKey };
}

std::string frameStep(QueloMessages::MessageType type, const google::protobuf::Message& message)
{
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, &message);
    std::string bytes(frame.data, frame.length);
    QueloPBStream::streamPBMessageFree(frame);
    return "send-header=" + QueloTest::toHex(bytes);
}

std::string panStep(unsigned touches, bool start, bool end, int x, int y)
{
    QueloMessages::QueloMessage message;
    message.set_timestamp(1);
    message.set_gesture(QueloMessages::PanGesture);
    QueloMessages::PanMessage* pan = message.mutable_pan();
    pan->set_start(start);
    pan->set_end(end);
    pan->set_numberoftouches(touches);
    pan->set_translationx(x);
    pan->set_translationy(y);
    return frameStep(QueloMessages::MessageQueloMessage, message);
}

std::string activityStep(QueloMessages::ActionItemActivityMessage::ActivityType type,
                         const std::vector<std::string>& images, int index)
{
    QueloMessages::ActionItemActivityMessage message;
    message.set_timestamp(1);
    message.mutable_actionitem()->set_actioncode("item");
    message.set_activitytype(type);
    message.set_actionsetuuid("ring-set");
    message.set_activityimageindex(index);
    for (const std::string& image : images) {
        QueloMessages::FileResponseMessage* file = message.add_activityimages();
        file->set_requeststatus(0);
        file->set_filename("item.png");
        file->set_filesize(image.size());
        file->set_transfertype(QueloMessages::FileResponseMessage::FileTransferInline);
        file->set_inlinedata(image);
    }
    return frameStep(QueloMessages::MessageActionItemActivityMessage, message);
}

// Shows the item the tablet names from the ring menu it was handed.
class RingPlugin : public QueloServerPlugin {
public:
    int priority() override { return 1; }
    std::string pluginName() override { return "ring"; }
    bool handleQueloMessage(QueloMessages::QueloMessage&, QueloPBStream::QueloPBStreamMessage&) override
    {
        return false;
    }
    bool handleActionItemActivityMessage(QueloMessages::ActionItemActivityMessage& message,
                                         QueloPBStream::QueloPBStreamMessage&, QueloRingMenu* ringMenu) override
    {
        ++activities;
        if (ringMenu == nullptr)
            ++nullMenus;
        else
            ringMenu->showOverlayImage(message.actionsetuuid(), message.activityimageindex());
        return true;
    }
    void shutdown() override {}

    std::atomic<int> activities { 0 };
    std::atomic<int> nullMenus { 0 };
};

class TabletOverlayTest : public ConnectionFixture {
protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        QueloServer::sharedServer().registerPlugin(&ring, ring.priority());
        overlays.clear();
    }
    void TearDown() override
    {
        ConnectionFixture::TearDown();
        QueloServer::sharedServer().deRegisterPlugin(&ring);
    }

    std::vector<std::vector<long long>> numbersOf(const std::string& name)
    {
        std::vector<std::vector<long long>> result;
        for (const OverlayCall& call : overlays.callsNamed(name))
            result.push_back(call.numbers);
        return result;
    }

    OverlayRecorder overlays;
    RingPlugin ring;
};

} // namespace

TEST_F(TabletOverlayTest, TwelveTouchPansReachTheSketchOverlayAndNoPlugin)
{
    TabletRun run = runTablet({ "hello", "read-hello", "full", panStep(12, true, false, 1000, 750),
                                  panStep(12, false, false, 500, 375), panStep(12, false, true, 0, 0),
                                  panStep(11, true, false, 3, 4), "frames=1" },
                              Answer::Deny, rememberTablet());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(first(run.results, "full-answer"), "1 0");
    EXPECT_EQ(plugin.gestures, 1) << "only the 11-touch pan goes to the plug-ins";
    EXPECT_EQ(numbersOf("QueloSketchServer::initNewConnectionOverlay"), (std::vector<std::vector<long long>>{ { kDeviceId } }));
    EXPECT_EQ(numbersOf("QueloSketchServer::initNewConnectionSketch"),
              (std::vector<std::vector<long long>>{ { kDeviceId, 1000, 750 } }));
    EXPECT_EQ(numbersOf("QueloSketchServer::sketch"), (std::vector<std::vector<long long>>{ { kDeviceId, 500, 375 } }));
    EXPECT_EQ(numbersOf("QueloSketchServer::uninitConnectionSketch"), (std::vector<std::vector<long long>>{ { kDeviceId } }));

    closeConnection();
    EXPECT_EQ(numbersOf("QueloSketchServer::uninitNewConnectionOverlay"),
              (std::vector<std::vector<long long>>{ { kDeviceId } }));
    EXPECT_EQ(numbersOf("Overlay::ShowOverlay"), (std::vector<std::vector<long long>>{ { 99, 99, 99, 2 } }))
        << "the menu overlay is hidden when the connection goes";
}

TEST_F(TabletOverlayTest, SetImagesGoToTheConnectionsRingMenu)
{
    using Activity = QueloMessages::ActionItemActivityMessage;
    TabletRun run = runTablet({ "hello", "read-hello", "full", activityStep(Activity::ActivityNone, { testPng(1) }, 0),
                                  activityStep(Activity::ActivityNone, { testPng(2), testPng(3) }, 0),
                                  activityStep(Activity::ActivityStart, {}, 1),
                                  activityStep(Activity::ActivityHighlight, {}, 2), "frames=1" },
                              Answer::Deny, rememberTablet());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(first(run.results, "full-answer"), "1 0");
    EXPECT_EQ(ring.activities, 2) << "image deliveries reach no plug-in";
    EXPECT_EQ(ring.nullMenus, 0);
    std::vector<OverlayCall> shown = overlays.callsNamed("RingOverlay::ShowOverlay");
    ASSERT_EQ(shown.size(), 1u) << "index 2 is outside the set";
    EXPECT_EQ(shown[0].text, testPng(3));

    closeConnection();
    shown = overlays.callsNamed("RingOverlay::ShowOverlay");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].numbers, std::vector<long long>{ 0 }) << "the ring menu hides its overlay as it goes";
}
