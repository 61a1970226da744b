// What the C interface turns server messages into, and what it builds from
// the host's deliveries.
#include "QueloPBFile.h"
#include "SdkTestSupport.h"

#include <cmath>
#include <limits>

using namespace QueloSDKTest;

namespace {

const char* const kMenu = R"([ { "nodes": [ {}, {}, { "children": [
    { "label": "Move", "command": "move" }, { "label": "Delete", "opcode": 17 } ] } ] } ])";

template <typename Message> Message parsed(const Frame& frame)
{
    Message message;
    message.ParseFromString(frame.payload);
    return message;
}

QueloMessages::MenuMessage menuMessage(int fingers, int node, int leaf, QueloMessages::MenuMessage::MenuState state)
{
    QueloMessages::MenuMessage message;
    message.set_numfingers(static_cast<QueloMessages::MenuMessage::MenuNumFingers>(fingers));
    message.set_nodedirection(static_cast<QueloMessages::MenuMessage::MenuDirection>(node));
    message.set_leafdirection(static_cast<QueloMessages::MenuMessage::MenuDirection>(leaf));
    message.set_state(state);
    return message;
}

QueloMessages::ScreenshotMessage screenshotRequest(float quality)
{
    QueloMessages::ScreenshotMessage message;
    message.set_timestamp(77);
    message.set_requestid(9);
    message.set_deviceid(3);
    message.mutable_request()->set_imagewidth(640);
    message.mutable_request()->set_imageheight(480);
    message.mutable_request()->set_imagequality(quality);
    return message;
}

class SdkInterfaceTest : public SdkTest {
protected:
    std::vector<Frame> connect(int count = 1)
    {
        EXPECT_TRUE(server.accept(5));
        return server.frames(static_cast<size_t>(count), 5);
    }

    FakeServer server;
};

TEST_F(SdkInterfaceTest, TheMenuTravelsWithTheRegistrationAndItsLeavesRunCommands)
{
    Plugin plugin("maya", {}, false);
    sdk().QueloSDK3DImpl_registerMenuJSON(plugin.handle, kMenu, strlen(kMenu));
    sdk().QueloSDK3DImpl_startPlugin(plugin.handle);
    std::vector<Frame> frames = connect();
    ASSERT_EQ(frames.size(), 1u);
    auto registration = parsed<QueloMessages::PluginRegistrationMessage>(frames[0]);
    ASSERT_TRUE(registration.has_menuinlinedata());
    QueloPBFile menuFile(registration.menuinlinedata());
    EXPECT_EQ(registration.menuinlinedata().filename(), "menu.json");
    ASSERT_TRUE(menuFile.isValid());
    EXPECT_EQ(std::string(menuFile.bytes(), menuFile.size()), kMenu);

    using State = QueloMessages::MenuMessage;
    std::string bytes = frameBytes(QueloMessages::MessageMenuMessage, menuMessage(0, 2, 0, State::MenuStateExecute))
        + frameBytes(QueloMessages::MessageMenuMessage, menuMessage(0, 2, 1, State::MenuStateExecute))
        + frameBytes(QueloMessages::MessageMenuMessage, menuMessage(0, 2, 3, State::MenuStateExecute))
        + frameBytes(QueloMessages::MessageMenuMessage, menuMessage(0, 2, 0, State::MenuStateHighlight));
    server.sendBytes(bytes);
    EXPECT_EQ(plugin.host.drainUntil(3, 1.5),
        (std::vector<std::string> { "menu 0 move|move", "menu 17 NullCode9482|NullCode9482" }));
}

TEST_F(SdkInterfaceTest, AMenuThatDoesNotParseIsLeftOutAndItsLeavesDoNothing)
{
    Plugin plugin("maya", {}, false);
    sdk().QueloSDK3DImpl_registerMenuJSON(plugin.handle, "[ {", 3);
    sdk().QueloSDK3DImpl_startPlugin(plugin.handle);
    std::vector<Frame> frames = connect();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(parsed<QueloMessages::PluginRegistrationMessage>(frames[0]).has_menuinlinedata());
    server.send(QueloMessages::MessageMenuMessage, menuMessage(0, 2, 0, QueloMessages::MenuMessage::MenuStateExecute));
    EXPECT_TRUE(plugin.host.drainUntil(1, 0.5).empty());
}

TEST_F(SdkInterfaceTest, OpeningTheMenuSendsTheHostsViewportAsContext)
{
    Plugin plugin;
    plugin.host.viewport[0] = 10;
    plugin.host.viewport[1] = 20;
    plugin.host.viewport[2] = 300;
    plugin.host.viewport[3] = 200;
    ASSERT_EQ(connect().size(), 1u);
    server.send(QueloMessages::MessageMenuMessage, menuMessage(99, 99, 99, QueloMessages::MenuMessage::MenuStateStart));
    EXPECT_EQ(plugin.host.drainUntil(1, 5), (std::vector<std::string> { "viewport 0 0 0 0" }));
    std::vector<Frame> frames = server.frames(2, 5);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].type, 4);
    auto context = parsed<QueloMessages::ContextMessage>(frames[1]);
    EXPECT_EQ(context.activeprocessname(), "Menu");
    EXPECT_EQ(context.activeprocessid(), 0u);
    EXPECT_EQ(context.menufileref(), 0u);
    EXPECT_EQ(context.viewportdimentions().x(), 10);
    EXPECT_EQ(context.viewportdimentions().y(), 20);
    EXPECT_EQ(context.viewportdimentions().width(), 300u);
    EXPECT_EQ(context.viewportdimentions().height(), 200u);
}

TEST_F(SdkInterfaceTest, AStartWithASelectionAsksNoViewportAndSendsNothing)
{
    Plugin plugin;
    ASSERT_EQ(connect().size(), 1u);
    // A finger count, a node or a leaf chosen: the menu is not just opening.
    const int selections[][3] = { { 0, 99, 99 }, { 99, 2, 99 }, { 99, 99, 1 }, { 1, 2, 3 } };
    for (const auto& selection : selections)
        server.send(QueloMessages::MessageMenuMessage,
            menuMessage(selection[0], selection[1], selection[2], QueloMessages::MenuMessage::MenuStateStart));
    // Handled in order after them: a request the host does not take comes
    // back as the next frame, then a pan reaches the host.
    server.send(QueloMessages::MessageScreenshotMessage, screenshotRequest(1.0f));
    server.send(QueloMessages::MessageQueloMessage, pan(2, 5, 6, 1));
    EXPECT_EQ(plugin.host.drainUntil(2, 5), (std::vector<std::string> { "pan 5 6", "pan2 5 6 phase 0 time 1" }));
    std::vector<Frame> frames = server.frames(2, 5);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].type, QueloMessages::MessageScreenshotMessage);
}

TEST_F(SdkInterfaceTest, ScreenshotQualityBecomesAWholeNumberWithinRange)
{
    Plugin plugin;
    sdk().QueloSDK3DImpl_setWillHandleScreenshots(plugin.handle);
    ASSERT_EQ(connect().size(), 1u);
    struct Case {
        float quality;
        const char* expected;
    };
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), "screenshot 640 480 0" },
        { -3.5f, "screenshot 640 480 0" },
        { 7.9f, "screenshot 640 480 7" },
        { 1e20f, "screenshot 640 480 4294967295" },
        { std::numeric_limits<float>::infinity(), "screenshot 640 480 4294967295" },
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        server.send(QueloMessages::MessageScreenshotMessage, screenshotRequest(c.quality));
        expected.push_back(c.expected);
    }
    EXPECT_EQ(plugin.host.drainUntil(expected.size(), 5), expected);
    // Not taken by the host: each comes back unanswered.
    std::vector<Frame> frames = server.frames(6, 5);
    ASSERT_EQ(frames.size(), 6u);
    auto returned = parsed<QueloMessages::ScreenshotMessage>(frames[5]);
    EXPECT_EQ(returned.requestid(), 9u);
    EXPECT_FALSE(returned.has_response());
}

TEST_F(SdkInterfaceTest, AKeptScreenshotRequestIsAnsweredWithItsFile)
{
    Plugin plugin;
    plugin.host.screenshotAnswer = true;
    sdk().QueloSDK3DImpl_setWillHandleScreenshots(plugin.handle);
    ASSERT_EQ(connect().size(), 1u);
    server.send(QueloMessages::MessageScreenshotMessage, screenshotRequest(1.0f));
    EXPECT_EQ(plugin.host.drainUntil(1, 5), (std::vector<std::string> { "screenshot 640 480 1" }));
    ASSERT_NE(plugin.host.keptRequest, nullptr);
    EXPECT_FALSE(sdk().QueloSDK3DImpl_deliverScreenshot2(plugin.handle, nullptr, "x", 1, false, 0, 0, 0, 0));
    std::string path = home.path() + "/shot.png";
    EXPECT_TRUE(sdk().QueloSDK3DImpl_deliverScreenshot2(
        plugin.handle, plugin.host.keptRequest, path.data(), path.size(), true, 1, 2, 30, 40));
    std::vector<Frame> frames = server.frames(2, 5);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].type, 8);
    auto answer = parsed<QueloMessages::ScreenshotMessage>(frames[1]);
    EXPECT_EQ(answer.timestamp(), 77u);
    EXPECT_EQ(answer.requestid(), 9u);
    EXPECT_EQ(answer.deviceid(), 3u);
    EXPECT_EQ(answer.request().imagewidth(), 640u);
    EXPECT_EQ(answer.response().filename(), path);
    EXPECT_EQ(answer.response().filepath(), path);
    EXPECT_TRUE(answer.response().compressable());
    EXPECT_FALSE(answer.response().has_fileref());
    EXPECT_EQ(answer.response().capturearea().x(), 1);
    EXPECT_EQ(answer.response().capturearea().height(), 40u);
}

TEST_F(SdkInterfaceTest, NullTextsReadAsEmptyAndANullHandleDoesNothing)
{
    Plugin plugin("maya", {}, false);
    sdk().QueloSDK3DImpl_setPluginName(plugin.handle, nullptr, 12);
    sdk().QueloSDK3DImpl_registerMenuJSON(plugin.handle, nullptr, 40);
    sdk().QueloSDK3DImpl_startPlugin(plugin.handle);
    std::vector<Frame> frames = connect();
    ASSERT_EQ(frames.size(), 1u);
    auto registration = parsed<QueloMessages::PluginRegistrationMessage>(frames[0]);
    EXPECT_EQ(registration.pluginname(), "");
    EXPECT_FALSE(registration.has_menuinlinedata());
    EXPECT_TRUE(
        sdk().QueloSDK3DImpl_deliverActionItem(plugin.handle, nullptr, 5, nullptr, 9, nullptr, 2, "dom", 3, false));
    frames = server.frames(2, 5);
    ASSERT_EQ(frames.size(), 2u);
    auto push = parsed<QueloMessages::ActionItemPushMessage>(frames[1]);
    ASSERT_EQ(push.actionitems_size(), 1);
    EXPECT_EQ(push.actionitems(0).title(), "");
    EXPECT_EQ(push.actionitems(0).actioncode(), "");
    EXPECT_EQ(push.actionitems(0).domain(), "dom");
    EXPECT_FALSE(push.defaultitem());

    Sdk& s = sdk();
    s.QueloSDK3DImpl_Release(nullptr);
    s.QueloSDK3DImpl_setPluginName(nullptr, "x", 1);
    EXPECT_TRUE(s.QueloSDK3DImpl_startPlugin(nullptr));
    EXPECT_FALSE(s.QueloSDK3DImpl_deliverScreenshot(nullptr, &push, "x", 1, false));
}

} // namespace
