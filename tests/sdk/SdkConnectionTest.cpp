// The link to the server: registration, replay, reconnection, and what the
// network thread keeps or drops.
#include "SdkTestSupport.h"

#include <signal.h>
#include <time.h>

#include <cstring>
#include <thread>

using namespace QueloSDKTest;
using QueloMessages::MessageType;

namespace {

std::vector<int> typesOf(const std::vector<Frame>& frames)
{
    std::vector<int> types;
    for (const Frame& frame : frames)
        types.push_back(frame.type);
    return types;
}

template <typename Message> Message parsed(const Frame& frame)
{
    Message message;
    message.ParseFromString(frame.payload);
    return message;
}

double processCpuSeconds()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

void deliverItem(QueloSDKHandle handle, const std::string& title, bool isDefault)
{
    sdk().QueloSDK3DImpl_deliverActionItem(handle, title.data(), title.size(), "d", 1, "code", 4, "", 0, isDefault);
}

void deliverDefaultSet(QueloSDKHandle handle)
{
    std::string items = R"([7, {"title": "A"}])";
    sdk().QueloSDK3DImpl_deliverDefaultActionItemSet(handle, "Set", 3, "About", 5, items.data(), items.size(), "", 0);
}

// The registration, then the default set, then the default item.
void expectIntroduction(const std::vector<Frame>& frames)
{
    ASSERT_EQ(typesOf(frames), (std::vector<int> { 16, 17, 18 }));
    auto registration = parsed<QueloMessages::PluginRegistrationMessage>(frames[0]);
    EXPECT_EQ(registration.pluginname(), "maya");
    EXPECT_EQ(registration.pluginid(), "QUELO_SDK_PLUGIN");
    EXPECT_EQ(registration.pluginversion(), "1.0.0");
    EXPECT_TRUE(registration.capabilities().supportstapareas());
    EXPECT_FALSE(registration.has_menuinlinedata());
    auto push = parsed<QueloMessages::ActionItemSetPushMessage>(frames[1]);
    ASSERT_EQ(push.actionitemset_size(), 1);
    EXPECT_TRUE(push.defaultset());
    const QueloMessages::ActionItemSet& set = push.actionitemset(0);
    EXPECT_EQ(set.uuid(), "maya.default");
    EXPECT_EQ(set.domain(), "maya");
    ASSERT_EQ(set.actionitems_size(), 1);
    EXPECT_EQ(set.actionitems(0).title(), "A");
    EXPECT_EQ(set.actionitems(0).domain(), "maya");
    EXPECT_EQ(set.actionitems(0).description(), "");
    EXPECT_EQ(set.actionitems(0).actioncode(), "");
    auto item = parsed<QueloMessages::ActionItemPushMessage>(frames[2]);
    ASSERT_EQ(item.actionitems_size(), 1);
    EXPECT_EQ(item.actionitems(0).title(), "kept");
    EXPECT_TRUE(item.defaultitem());
}

class SdkConnectionTest : public SdkTest { };

TEST_F(SdkConnectionTest, EveryConnectionGetsTheRegistrationThenEachPersistedDeliveryOnce)
{
    Plugin plugin;
    deliverDefaultSet(plugin.handle);
    deliverItem(plugin.handle, "kept", true);
    deliverItem(plugin.handle, "dropped while unconnected", false);
    {
        FakeServer server;
        ASSERT_TRUE(server.accept(5));
        expectIntroduction(server.frames(3, 5));
        deliverItem(plugin.handle, "live", false);
        std::vector<Frame> frames = server.frames(4, 5);
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(parsed<QueloMessages::ActionItemPushMessage>(frames[3]).actionitems(0).title(), "live");
    }
    // The server restarts: the same introduction again, and nothing else.
    FakeServer restarted;
    ASSERT_TRUE(restarted.accept(5));
    expectIntroduction(restarted.frames(3, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(restarted.frames(4, 0).size(), 3u);
}

TEST_F(SdkConnectionTest, ANewConnectionStartsWithAFreshStreamAndAnEmptySendQueue)
{
    struct sigaction before { };
    sigaction(SIGPIPE, nullptr, &before);
    Plugin plugin;
    auto server = std::make_unique<FakeServer>();
    ASSERT_TRUE(server->accept(5));
    ASSERT_EQ(server->frames(1, 5).size(), 1u);
    // Half a frame from this server, and a block that it never reads.
    server->sendBytes(
        frameBytes(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "stale")).substr(0, 9));
    std::string big(400 * 1024, 'x');
    deliverItem(plugin.handle, big, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.reset();

    FakeServer next;
    ASSERT_TRUE(next.accept(5));
    next.send(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "fresh"));
    EXPECT_EQ(plugin.host.drainUntil(1, 5), (std::vector<std::string> { "item d fresh" }));
    std::vector<Frame> frames = next.frames(1, 5);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].type, 16) << "bytes of the last connection went out ahead of the registration";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(next.frames(2, 0).size(), 1u);
    // Writing into the closed socket raised no signal, and the host's
    // disposition is as it was.
    struct sigaction after { };
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(SdkConnectionTest, FramesOfOtherKindsAreDiscarded)
{
    Plugin plugin;
    FakeServer server;
    ASSERT_TRUE(server.accept(5));
    QueloMessages::OpcodeMessage opcode;
    opcode.set_opcode(3);
    std::string bytes = frameBytes(QueloMessages::MessageOpcodeMessage, opcode);
    bytes += std::string("\xC8\x00\x00\x00\x02zz", 7);
    bytes += frameBytes(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "after"));
    server.sendBytes(bytes);
    EXPECT_EQ(plugin.host.drainUntil(2, 1.5), (std::vector<std::string> { "item d after" }));
}

// A frame announcing more than the stream takes breaks this connection only.
TEST_F(SdkConnectionTest, AnOversizedFrameEndsTheConnectionAndTheNextOneIsClean)
{
    Plugin plugin;
    FakeServer server;
    ASSERT_TRUE(server.accept(5));
    ASSERT_EQ(server.frames(1, 5).size(), 1u);
    server.sendBytes(std::string("\x01\x7F\xFF\xFF\xFF", 5) + std::string(600, 'x'));
    EXPECT_TRUE(waitFor([&] { return !server.connected(); }, 5));
    ASSERT_TRUE(server.accept(5));
    std::vector<Frame> frames = server.frames(1, 5);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 16);
    server.send(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "works"));
    EXPECT_EQ(plugin.host.drainUntil(1, 5), (std::vector<std::string> { "item d works" }));
}

TEST_F(SdkConnectionTest, ABlockLargerThanTheSocketArrivesWholeAndFirstAgainstASlowReader)
{
    Plugin plugin;
    FakeServer server;
    ASSERT_TRUE(server.accept(5));
    ASSERT_EQ(server.frames(1, 5).size(), 1u);
    std::string title;
    // Larger than the socket's buffer, so the writer must wait for room.
    for (int index = 0; title.size() < 1024 * 1024; ++index)
        title += std::to_string(index) + ",";
    deliverItem(plugin.handle, title, false);
    deliverItem(plugin.handle, "after", false);
    // The reader takes its time; the socket fills meanwhile, and the writer
    // waits for room instead of spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A writer that spun would take most of a core; one that waits, a fraction.
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.4);
    std::vector<Frame> frames = server.frames(3, 10);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(parsed<QueloMessages::ActionItemPushMessage>(frames[1]).actionitems(0).title(), title);
    EXPECT_EQ(parsed<QueloMessages::ActionItemPushMessage>(frames[2]).actionitems(0).title(), "after");
}

TEST_F(SdkConnectionTest, ReleaseWithTheServerUnreachableReturnsPromptly)
{
    Plugin plugin;
    // Past the first failed attempt, in the pause before the next.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    auto started = std::chrono::steady_clock::now();
    plugin.release();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_LT(took.count(), 2000);
}

TEST_F(SdkConnectionTest, SettingsMadeAfterTheStartReachTheNextRegistration)
{
    Plugin plugin("before", { "handleActionItem" });
    {
        FakeServer server;
        ASSERT_TRUE(server.accept(5));
        ASSERT_EQ(server.frames(1, 5).size(), 1u);
        sdk().QueloSDK3DImpl_setPluginName(plugin.handle, "after", 5);
        const char* menu = "[]";
        sdk().QueloSDK3DImpl_registerMenuJSON(plugin.handle, menu, 2);
        plugin.host.attach(plugin.handle);
        server.send(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "now handled"));
        EXPECT_EQ(plugin.host.drainUntil(1, 5), (std::vector<std::string> { "item d now handled" }));
    }
    FakeServer restarted;
    ASSERT_TRUE(restarted.accept(5));
    std::vector<Frame> frames = restarted.frames(1, 5);
    ASSERT_EQ(frames.size(), 1u);
    auto registration = parsed<QueloMessages::PluginRegistrationMessage>(frames[0]);
    EXPECT_EQ(registration.pluginname(), "after");
    EXPECT_TRUE(registration.has_menuinlinedata());
}

TEST_F(SdkConnectionTest, TwoInstancesKeepTheirOwnConnectionsCallbacksAndMenus)
{
    FakeServer server;
    const char* menu = R"([ { "nodes": [ { "children": [ { "command": "mine" } ] } ] } ])";
    Plugin first("first", {}, false);
    sdk().QueloSDK3DImpl_registerMenuJSON(first.handle, menu, strlen(menu));
    sdk().QueloSDK3DImpl_startPlugin(first.handle);
    std::unique_ptr<ServerLink> firstLink = server.acceptLink(5);
    ASSERT_NE(firstLink, nullptr);
    Plugin second("second");
    std::unique_ptr<ServerLink> secondLink = server.acceptLink(5);
    ASSERT_NE(secondLink, nullptr);
    ASSERT_EQ(firstLink->frames(1, 5).size(), 1u);
    ASSERT_EQ(secondLink->frames(1, 5).size(), 1u);
    EXPECT_EQ(parsed<QueloMessages::PluginRegistrationMessage>(firstLink->frames(1, 0)[0]).pluginname(), "first");
    EXPECT_EQ(parsed<QueloMessages::PluginRegistrationMessage>(secondLink->frames(1, 0)[0]).pluginname(), "second");

    QueloMessages::MenuMessage execute;
    execute.set_numfingers(QueloMessages::MenuMessage::MenuNumFingersOne);
    execute.set_nodedirection(QueloMessages::MenuMessage::MenuDirectionTop);
    execute.set_leafdirection(QueloMessages::MenuMessage::MenuDirectionTop);
    execute.set_state(QueloMessages::MenuMessage::MenuStateExecute);
    firstLink->send(QueloMessages::MessageMenuMessage, execute);
    secondLink->send(QueloMessages::MessageMenuMessage, execute);
    secondLink->send(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "two"));
    EXPECT_EQ(second.host.drainUntil(1, 5), (std::vector<std::string> { "item d two" }));
    EXPECT_EQ(first.host.drainUntil(1, 5), (std::vector<std::string> { "menu 0 mine|mine" }));
    QueloRunLoopRunOnce(0.1);
    EXPECT_EQ(second.host.calls().size(), 1u) << "the menu of one instance answered for the other";
}

} // namespace
