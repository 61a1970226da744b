// The plug-in in the stand-in host with the real QueloSDK.so, found through
// the settings file, against a fake server on the plug-in socket.
#include "FreshSettings.h"
#include "SdkTestSupport.h"
#include "StandInMaya.h"

#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QueloMessages.pb.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using QueloSDKTest::Frame;
using QueloTest::StandInMaya;

template <typename Message> Message parsed(const Frame& frame)
{
    Message message;
    message.ParseFromString(frame.payload);
    return message;
}

class MayaWithSdk : public QueloSDKTest::SdkTest {
protected:
    void SetUp() override
    {
        QueloSettingsRegistryImplPlist root("Quelo", true);
        std::unique_ptr<QueloSettingsRegistry> settings(root.createSubkey("Server"));
        ASSERT_TRUE(settings && settings->setValue("InstallDirectory", std::string(QUELO_APP_DIR)));
        ASSERT_TRUE(maya.start("201203"));
        ASSERT_TRUE(server.accept(10));
    }

    // The commands run since the last call.
    std::vector<std::string> newCommands()
    {
        std::vector<std::string> texts;
        std::vector<StandInMaya::Command> all = maya.commands();
        for (size_t i = seen; i < all.size(); ++i) {
            EXPECT_EQ(all[i].thread, "main") << all[i].text;
            texts.push_back(all[i].text);
        }
        seen = all.size();
        return texts;
    }

    std::vector<std::string> waitForCommands(size_t count)
    {
        QueloTest::waitUntil([&] { return maya.commands().size() >= seen + count; });
        return newCommands();
    }

    QueloTest::FreshSettings settings;
    QueloSDKTest::FakeServer server;
    StandInMaya maya { home.path() };
    size_t seen = 1;
};

TEST_F(MayaWithSdk, RegistersThenSendsTheSetThenTheSixteenDefaults)
{
    std::vector<Frame> frames = server.frames(18, 10);
    ASSERT_EQ(frames.size(), 18u);
    EXPECT_NE(maya.standardOutput().find("QueloSDKPlugin3DImpl::startPlugin"), std::string::npos);
    ASSERT_EQ(frames[0].type, QueloMessages::MessagePluginRegistrationMessage);
    auto registration = parsed<QueloMessages::PluginRegistrationMessage>(frames[0]);
    EXPECT_EQ(registration.pluginname(), "maya");
    EXPECT_EQ(registration.menuinlinedata().filename(), "menu.json");
    ASSERT_EQ(frames[1].type, QueloMessages::MessageActionItemSetPushMessage);
    auto sets = parsed<QueloMessages::ActionItemSetPushMessage>(frames[1]);
    ASSERT_EQ(sets.actionitemset_size(), 1);
    const QueloMessages::ActionItemSet& set = sets.actionitemset(0);
    EXPECT_TRUE(sets.defaultset());
    EXPECT_EQ(set.uuid(), "maya.default");
    EXPECT_EQ(set.title(), "Maya Basic");
    EXPECT_EQ(set.description(), "Basic Maya menu");
    ASSERT_EQ(set.actionitems_size(), 8);
    EXPECT_EQ(set.actionitems(1).actioncode(), "9:0,control");
    EXPECT_EQ(set.actionitems(1).domain(), "system");
    EXPECT_EQ(set.actionitems(6).actioncode(), "9:0:ctrlal");
    for (size_t i = 2; i < 18; ++i) {
        ASSERT_EQ(frames[i].type, QueloMessages::MessageActionItemPushMessage);
        auto push = parsed<QueloMessages::ActionItemPushMessage>(frames[i]);
        EXPECT_TRUE(push.defaultitem());
        ASSERT_EQ(push.actionitems_size(), 1);
        EXPECT_EQ(push.actionitems(0).domain(), "maya");
    }
    EXPECT_EQ(parsed<QueloMessages::ActionItemPushMessage>(frames[2]).actionitems(0).title(), "Cone");
    EXPECT_EQ(parsed<QueloMessages::ActionItemPushMessage>(frames[17]).actionitems(0).actioncode(), "SetKey");
    EXPECT_EQ(maya.quit(), 0);
}

TEST_F(MayaWithSdk, ServerMessagesBecomeMelOnTheMainThread)
{
    ASSERT_EQ(server.frames(18, 10).size(), 18u);
    ASSERT_TRUE(maya.send("camera persp 10 1.9 -2.7 0.4"));
    newCommands();
    server.send(QueloMessages::MessageQueloMessage, QueloSDKTest::pan(2, 50, -30, 1000, true));
    EXPECT_EQ(waitForCommands(1), std::vector<std::string> { "track -l 0.100000 -u -0.060000;refresh -f;" });
    server.send(QueloMessages::MessageQueloMessage, QueloSDKTest::pan(3, 10, 20, 3000, true));
    EXPECT_EQ(waitForCommands(1), std::vector<std::string> { "tumble -pp 1 -2 0 -ra -0.400000 0.800000;refresh -f;" });
    server.send(QueloMessages::MessageActionItemActivityMessage, QueloSDKTest::executeItem("maya", "doDelete"));
    EXPECT_EQ(waitForCommands(1), std::vector<std::string> { "doDelete;" });

    // Opening the directional menu reports the view's rectangle.
    QueloMessages::MenuMessage opened;
    opened.set_numfingers(QueloMessages::MenuMessage::MenuNumFingersNone);
    opened.set_nodedirection(QueloMessages::MenuMessage::MenuDirectionNone);
    opened.set_leafdirection(QueloMessages::MenuMessage::MenuDirectionNone);
    opened.set_state(QueloMessages::MenuMessage::MenuStateStart);
    server.send(QueloMessages::MessageMenuMessage, opened);
    std::vector<Frame> frames = server.frames(19, 10);
    ASSERT_EQ(frames.size(), 19u);
    ASSERT_EQ(frames[18].type, QueloMessages::MessageContextMessage);
    auto context = parsed<QueloMessages::ContextMessage>(frames[18]);
    EXPECT_EQ(context.activeprocessname(), "Menu");
    EXPECT_EQ(context.viewportdimentions().x(), 100);
    EXPECT_EQ(context.viewportdimentions().y(), 50);
    EXPECT_EQ(context.viewportdimentions().width(), 800u);
    EXPECT_EQ(context.viewportdimentions().height(), 600u);
    EXPECT_EQ(newCommands(), std::vector<std::string> { "setToolTo selectSuperContext;" });

    // A leaf of the plug-in's own menu runs its command.
    QueloMessages::MenuMessage chosen = opened;
    chosen.set_numfingers(QueloMessages::MenuMessage::MenuNumFingersOne);
    chosen.set_nodedirection(QueloMessages::MenuMessage::MenuDirectionLeft);
    chosen.set_leafdirection(QueloMessages::MenuMessage::MenuDirectionLeft);
    chosen.set_state(QueloMessages::MenuMessage::MenuStateExecute);
    server.send(QueloMessages::MessageMenuMessage, chosen);
    EXPECT_EQ(waitForCommands(1), std::vector<std::string> { "SetKey;" });
    EXPECT_EQ(maya.quit(), 0);
}

TEST_F(MayaWithSdk, ScreenshotAnswerCarriesTheRenderAndTheBand)
{
    ASSERT_EQ(server.frames(18, 10).size(), 18u);
    std::string image = home.path() + "/render.png";
    ASSERT_TRUE(maya.send("render " + image));
    ASSERT_TRUE(maya.send("view 0 0 800 100"));
    QueloMessages::ScreenshotMessage request;
    request.set_timestamp(5);
    request.set_requestid(41);
    request.set_deviceid(7);
    request.mutable_request()->set_imagewidth(1024);
    request.mutable_request()->set_imageheight(768);
    server.send(QueloMessages::MessageScreenshotMessage, request);
    std::vector<Frame> frames = server.frames(19, 10);
    ASSERT_EQ(frames.size(), 19u);
    ASSERT_EQ(frames[18].type, QueloMessages::MessageScreenshotMessage);
    auto answer = parsed<QueloMessages::ScreenshotMessage>(frames[18]);
    EXPECT_EQ(answer.requestid(), 41u);
    EXPECT_EQ(answer.deviceid(), 7u);
    EXPECT_EQ(answer.response().filepath(), image);
    EXPECT_TRUE(answer.response().compressable());
    // The band sits above a view lower than itself: y is negative.
    EXPECT_EQ(answer.response().capturearea().x(), 0);
    EXPECT_EQ(answer.response().capturearea().y(), -250);
    EXPECT_EQ(answer.response().capturearea().width(), 800u);
    EXPECT_EQ(answer.response().capturearea().height(), 600u);

    // A request of width 0 goes back unanswered.
    request.mutable_request()->set_imagewidth(0);
    server.send(QueloMessages::MessageScreenshotMessage, request);
    frames = server.frames(20, 10);
    ASSERT_EQ(frames.size(), 20u);
    EXPECT_FALSE(parsed<QueloMessages::ScreenshotMessage>(frames[19]).has_response());
    EXPECT_EQ(maya.quit(), 0);
}

TEST_F(MayaWithSdk, NewCommandIsOfferedOnceAndUnloadingClosesTheConnection)
{
    ASSERT_EQ(server.frames(18, 10).size(), 18u);
    ASSERT_TRUE(maya.send("repeatLast polySphere"));
    std::vector<Frame> frames = server.frames(19, 10);
    ASSERT_EQ(frames.size(), 19u);
    auto recent = parsed<QueloMessages::ActionItemPushMessage>(frames[18]);
    EXPECT_FALSE(recent.defaultitem());
    EXPECT_EQ(recent.actionitems(0).title(), "polySphere");
    EXPECT_EQ(recent.actionitems(0).actioncode(), "polySphere");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(server.frames(20, 0).size(), 19u) << "the same command is not offered again";

    ASSERT_TRUE(maya.send("unload"));
    EXPECT_TRUE(QueloTest::waitUntil([&] {
        server.frames(20, 0);
        return !server.connected();
    })) << "unloading closes the connection";
    EXPECT_EQ(maya.quit(), 0);
}

} // namespace
