// QueloSDK through a host written in C, in a process of its own.
#include "ChildProcess.h"
#include "SdkTestSupport.h"

using namespace QueloSDKTest;

namespace {

class SdkCHostTest : public SdkTest { };

QueloMessages::QueloMessage doubleTap(unsigned touches, QueloMessages::DoubleTapMessage::TapArea area)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(QueloMessages::DoubleTapGesture);
    message.set_timestamp(1);
    message.mutable_doubletap()->set_numberoftouches(touches);
    message.mutable_doubletap()->set_taparea(area);
    return message;
}

TEST_F(SdkCHostTest, ACHostSwitchesViewsOpensTheMenuAndReturnsUnhandledScreenshots)
{
    FakeServer server;
    std::string output = home.path() + "/host.txt";
    QueloTest::ChildProcess host;
    ASSERT_TRUE(host.start({ QUELO_SDK_C_HOST, output, "cad" }));
    ASSERT_TRUE(server.accept(10));
    std::vector<Frame> frames = server.frames(2, 10);
    ASSERT_EQ(frames.size(), 2u);
    ASSERT_EQ(frames[1].type, 17);
    QueloMessages::ActionItemSetPushMessage push;
    push.ParseFromString(frames[1].payload);
    ASSERT_EQ(push.actionitemset_size(), 1);
    EXPECT_EQ(push.actionitemset(0).uuid(), "cad.default");
    ASSERT_EQ(push.actionitemset(0).actionitems_size(), 1);
    EXPECT_EQ(push.actionitemset(0).actionitems(0).actioncode(), "viewFit");
    EXPECT_EQ(push.actionitemset(0).actionitems(0).domain(), "cad");

    std::string bytes;
    for (int area = 0; area <= 6; ++area)
        bytes += frameBytes(QueloMessages::MessageQueloMessage,
            doubleTap(2, static_cast<QueloMessages::DoubleTapMessage::TapArea>(area)));
    bytes += frameBytes(QueloMessages::MessageQueloMessage, doubleTap(1, QueloMessages::DoubleTapMessage::TapAreaTop));
    QueloMessages::MenuMessage opening;
    opening.set_numfingers(QueloMessages::MenuMessage::MenuNumFingersNone);
    opening.set_nodedirection(QueloMessages::MenuMessage::MenuDirectionNone);
    opening.set_leafdirection(QueloMessages::MenuMessage::MenuDirectionNone);
    opening.set_state(QueloMessages::MenuMessage::MenuStateStart);
    bytes += frameBytes(QueloMessages::MessageMenuMessage, opening);
    QueloMessages::ScreenshotMessage request;
    request.set_timestamp(5);
    request.set_requestid(6);
    request.set_deviceid(7);
    request.mutable_request()->set_imagequality(0.5f);
    std::string requestFrame = frameBytes(QueloMessages::MessageScreenshotMessage, request);
    bytes += requestFrame;
    server.sendBytes(bytes);

    frames = server.frames(4, 10);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[2].type, 4);
    QueloMessages::ContextMessage context;
    context.ParseFromString(frames[2].payload);
    EXPECT_EQ(context.activeprocessname(), "Menu");
    EXPECT_TRUE(context.has_viewportdimentions());
    EXPECT_EQ(context.viewportdimentions().width(), 0u);
    EXPECT_EQ(context.viewportdimentions().height(), 0u);
    EXPECT_EQ(frames[3].type, 8);
    EXPECT_EQ(frames[3].payload, requestFrame.substr(QueloPBStream::kHeaderSize));

    server.send(QueloMessages::MessageActionItemActivityMessage, executeItem("cad", "quit"));
    EXPECT_EQ(host.wait(10000), 0);
    EXPECT_EQ(QueloTest::readFile(output),
        "view 0 1\nview 6 1\nview 2 1\nview 5 1\nview 4 1\nview 1 1\nview 7 1\n"
        "item cad quit\nreleased\n");
}

} // namespace
