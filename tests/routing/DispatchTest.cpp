// The plug-in list and the dispatch of tablet messages.
#include "RoutingTestSupport.h"

#include <atomic>
#include <thread>

using namespace RoutingTest;

namespace {

using Raw = QueloPBStream::QueloPBStreamMessage;

std::vector<std::string> names(const std::vector<QueloServer::QueloServerPluginEntry>& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry.plugin->pluginName() + "@" + std::to_string(entry.priority));
    return result;
}

struct DispatchCase {
    const char* label;
    std::function<bool(QueloServer&, Raw&)> dispatch;
    const char* operation;       // what the plug-ins' journal shows
    const char* counter;         // nullptr: not counted
    int clientId;
};

std::vector<DispatchCase> dispatchCases()
{
    return {
        {"pan", [](QueloServer& s, Raw& raw) {
             QueloMessages::QueloMessage message;
             message.set_gesture(QueloMessages::PanGesture);
             return s.handleQueloMessage(message, raw, 7);
         }, "quelo", "quelo_messages_PanGesture", 7},
        {"rotate", [](QueloServer& s, Raw& raw) {
             QueloMessages::QueloMessage message;
             message.set_gesture(QueloMessages::RotateGesture);
             return s.handleQueloMessage(message, raw, 8);
         }, "quelo", "quelo_messages_RotateGesture", 8},
        {"menu", [](QueloServer& s, Raw& raw) {
             QueloMessages::MenuMessage message;
             return s.handleMenuMessage(message, raw, 3);
         }, "menu", "menu_messages", 3},
        {"keyboard", [](QueloServer& s, Raw& raw) {
             QueloMessages::KeyboardMessage message;
             return s.handleKeyboardMessage(message, raw, 4);
         }, "keyboard", "keyboard_messages", 4},
        {"opcode", [](QueloServer& s, Raw& raw) {
             QueloMessages::OpcodeMessage message;
             return s.handleOpcodeMessage(message, raw, 5);
         }, "opcode", "opcode_messages", 5},
        {"screenshot", [](QueloServer& s, Raw& raw) {
             QueloMessages::ScreenshotMessage message;
             return s.handleScreenshotMessage(message, raw, 9);
         }, "screenshot", "screenshot_messages", 9},
        {"activity", [](QueloServer& s, Raw& raw) {
             QueloMessages::ActionItemActivityMessage message;
             return s.handleActionItemActivityMessage(message, raw, nullptr);
         }, "activity", "actionItemActivity_messages", 0},
        {"push", [](QueloServer& s, Raw& raw) {
             QueloMessages::ActionItemPushMessage message;
             return s.handleActionItemPushMessage(message, raw);
         }, "push", nullptr, 0},
    };
}

class DispatchTest : public RoutingFixture {};

} // namespace

TEST_F(DispatchTest, ListIsSortedByPriorityKeepingRegistrationOrderForEqualRanks)
{
    TestPlugin first("first", 100, &journal);
    TestPlugin second("second", 100, &journal);
    TestPlugin zero("zero", 0, &journal);
    TestPlugin late("late", 50, &journal);

    EXPECT_EQ(names(server().pluginEntries()),
              (std::vector<std::string>{"zero@0", "late@50", "first@100", "second@100"}));

    // Nobody handles: every plug-in is asked once, in that order, and nothing
    // is counted.
    Raw raw;
    QueloMessages::MenuMessage menu;
    EXPECT_FALSE(server().handleMenuMessage(menu, raw, 1));
    EXPECT_EQ(journal.snapshot(),
              (std::vector<std::string>{"zero:menu", "late:menu", "first:menu", "second:menu"}));
    EXPECT_TRUE(analytics.counts().empty());
}

TEST_F(DispatchTest, FirstHandlerWinsAndIsCountedUnderItsName)
{
    for (const DispatchCase& test : dispatchCases()) {
        SCOPED_TRACE(test.label);
        Journal calls;
        RecordingAnalytics counts;
        TestPlugin declines("declines", 0, &calls);
        TestPlugin handler("handler", 100, &calls);
        TestPlugin never("never", 100, &calls);
        handler.handles = true;
        never.handles = true;

        Raw raw;
        EXPECT_TRUE(test.dispatch(server(), raw));
        std::string op = test.operation;
        EXPECT_EQ(calls.snapshot(), (std::vector<std::string>{"declines:" + op, "handler:" + op}));
        std::vector<RecordingAnalytics::Count> expected;
        if (test.counter != nullptr)
            expected.push_back({test.counter, "handler", test.clientId});
        EXPECT_EQ(counts.counts(), expected);
    }
}

TEST_F(DispatchTest, UnknownKindsAreCountedAlwaysAndOfferedWithTheirNumber)
{
    TestPlugin first("first", 0, &journal);
    TestPlugin second("second", 10, &journal);
    Raw raw;

    EXPECT_FALSE(server().handleUnknownMessage(3, raw, 2));
    EXPECT_FALSE(server().handleUnknownMessage(-7, raw, 2));
    second.handles = true;
    EXPECT_TRUE(server().handleUnknownMessage(4242, raw, 5));

    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"first:unknown3", "second:unknown3", "first:unknown-7",
                                                            "second:unknown-7", "first:unknown4242",
                                                            "second:unknown4242"}));
    // Counted under "system" whoever handles it, and never again per plug-in.
    EXPECT_EQ(analytics.counts(), (std::vector<RecordingAnalytics::Count>{{"unknown_messages", "system", 2},
                                                                          {"unknown_messages", "system", 2},
                                                                          {"unknown_messages", "system", 5}}));
}

TEST_F(DispatchTest, WillConsumePanCommandAsksEveryoneButTheAsker)
{
    TestPlugin system("system", 0, &journal);
    TestPlugin pipe("pipe", 100, &journal);
    EXPECT_FALSE(server().willConsumePanCommand(&system));

    pipe.consumesPan = true;
    EXPECT_TRUE(server().willConsumePanCommand(&system));
    EXPECT_FALSE(server().willConsumePanCommand(&pipe));

    // Asked from inside a dispatch, as the system-input plug-in does: the
    // plug-in list lock is already held by the same thread.
    bool answer = false;
    system.whileHandling = [&] { answer = server().willConsumePanCommand(&system); };
    system.handles = true;
    Raw raw;
    QueloMessages::QueloMessage pan;
    pan.set_gesture(QueloMessages::PanGesture);
    EXPECT_TRUE(server().handleQueloMessage(pan, raw, 1));
    EXPECT_TRUE(answer);
}

TEST_F(DispatchTest, DeRegisterRunsShutdownThenUnloadedOnlyForListedPlugins)
{
    TestPlugin kept("kept", 0, &journal);
    TestPlugin leaving("leaving", 1, &journal);

    server().deRegisterPlugin(&leaving);
    server().deRegisterPlugin(&leaving);   // no longer listed: left alone
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"leaving:shutdown", "leaving:unloaded"}));
    EXPECT_EQ(names(server().pluginEntries()), (std::vector<std::string>{"kept@0"}));
}

TEST_F(DispatchTest, DestroyedPluginIsUnlistedWithoutCallsIntoIt)
{
    {
        TestPlugin gone("gone", 0, &journal);
        gone.handles = true;
    }
    // Its destructor unlisted it; its derived part was already gone, so
    // neither shutdown nor a handler ran.
    TestPlugin remaining("remaining", 5, &journal);
    Raw raw;
    QueloMessages::KeyboardMessage key;
    EXPECT_FALSE(server().handleKeyboardMessage(key, raw, 1));
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"remaining:keyboard"}));
    EXPECT_EQ(names(server().pluginEntries()), (std::vector<std::string>{"remaining@5"}));
}

TEST_F(DispatchTest, HandlersNeverRunConcurrently)
{
    TestPlugin plugin("plugin", 0, nullptr);
    plugin.handles = true;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    plugin.whileHandling = [&] {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
    };

    std::vector<std::thread> tablets;
    for (int device = 1; device <= 4; ++device) {
        tablets.emplace_back([&, device] {
            Raw raw;
            for (int i = 0; i < 200; ++i) {
                QueloMessages::OpcodeMessage opcode;
                server().handleOpcodeMessage(opcode, raw, static_cast<unsigned>(device));
            }
        });
    }
    for (std::thread& tablet : tablets)
        tablet.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(analytics.counts().size(), 800u);
}

TEST_F(DispatchTest, SendAndBroadcastReachTheDeviceLinkOnlyWhenOneIsInstalled)
{
    QueloMessages::PingMessage ping;
    ping.set_timestamp(11);
    server().sendPBMessage(3, QueloMessages::MessagePingMessage, &ping);
    server().broadcastPBMessage(QueloMessages::MessagePingMessage, &ping);
    auto sent = link->snapshot();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].broadcast);
    EXPECT_EQ(sent[0].deviceId, 3);
    EXPECT_EQ(sent[0].as<QueloMessages::PingMessage>().timestamp(), 11u);
    EXPECT_TRUE(sent[1].broadcast);

    server().installDeviceLink(nullptr);
    EXPECT_EQ(server().deviceServer(), nullptr);
    server().sendPBMessage(3, QueloMessages::MessagePingMessage, &ping);   // nothing to send to
    server().broadcastPBMessage(QueloMessages::MessagePingMessage, &ping);
    EXPECT_EQ(link->snapshot().size(), 2u);
}

TEST_F(DispatchTest, StartCallsEveryPluginInOrderAndRecordsTheStart)
{
    inFreshProcess([&] {
        TestPlugin second("second", 100, &journal);
        TestPlugin first("first", 0, &journal);
        server().startServer();
        EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"first:start", "second:start"}));
        EXPECT_EQ(analytics.actions(), (std::vector<std::string>{"server_start"}));
        EXPECT_TRUE(server().isFirstApplicationInstance());
    });
}

TEST_F(DispatchTest, ShutdownRunsItsStepsOnce)
{
    inFreshProcess([&] {
        TestPlugin first("first", 0, &journal);
        TestPlugin second("second", 100, &journal);
        char bytes[] = "shared";
        unsigned ref = server().registerFile("shared.txt", bytes, sizeof bytes, false);
        ASSERT_NE(ref, 0u);

        server().shutdown();
        server().shutdown();

        EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"first:shutdown", "first:unloaded",
                                                                "second:shutdown", "second:unloaded"}));
        EXPECT_TRUE(server().pluginEntries().empty());
        EXPECT_EQ(link->stops, 1);
        EXPECT_EQ(analytics.actions(), (std::vector<std::string>{"server_stop", "PrepareForShutdown"}));
        EXPECT_EQ(server().fileWithReference(ref), nullptr);
    });
}
