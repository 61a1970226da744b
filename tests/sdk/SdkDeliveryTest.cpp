// Delivery on the execution thread: merging of what piles up while it is
// busy, the gestures' callbacks, and release against deliveries.
#include "HeapInUse.h"
#include "SdkTestSupport.h"

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace QueloSDKTest;

namespace {

class SdkDeliveryTest : public SdkTest {
protected:
    // Accepts the started plug-in and reads its registration.
    void connect()
    {
        ASSERT_TRUE(server.accept(5));
        ASSERT_EQ(server.frames(1, 5).size(), 1u);
    }

    // Sends the frames in one write and waits, without draining, until the
    // network thread has queued them for this (busy) thread.
    void sendWhileBusy(const std::string& bytes)
    {
        server.sendBytes(bytes);
        int descriptor = QueloRunLoopGetDescriptor(QueloRunLoopGetCurrent());
        pollfd watched { descriptor, POLLIN, 0 };
        ASSERT_EQ(poll(&watched, 1, 5000), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    FakeServer server;
};

std::string framesOf(const std::vector<QueloMessages::QueloMessage>& messages)
{
    std::string bytes;
    for (const QueloMessages::QueloMessage& message : messages)
        bytes += frameBytes(QueloMessages::MessageQueloMessage, message);
    return bytes;
}

TEST_F(SdkDeliveryTest, TenPansQueuedWhileBusyGiveOneCallWithTheSums)
{
    Plugin plugin;
    connect();
    std::vector<QueloMessages::QueloMessage> pans;
    for (int index = 1; index <= 10; ++index)
        pans.push_back(pan(2, index, -2 * index, 100 + static_cast<unsigned>(index), index == 1, index == 10));
    sendWhileBusy(framesOf(pans));
    EXPECT_EQ(
        plugin.host.drainUntil(3, 1), (std::vector<std::string> { "pan 55 -110", "pan2 55 -110 phase 2 time 110" }));
}

// A burst of pans while the host is busy waits as one message: the memory it
// holds does not grow with the burst, and the host gets one call with the sums.
TEST_F(SdkDeliveryTest, ABurstOfPansWhileBusyWaitsAsOneMessage)
{
    Plugin plugin;
    connect();
    const int burst = 20000;
    std::string bytes;
    for (int index = 0; index < burst; ++index)
        bytes += frameBytes(QueloMessages::MessageQueloMessage, pan(2, 1, -1, static_cast<unsigned>(index)));
    long long before = QueloTest::heapInUse();
    // A frame too large to take ends the connection; frames are taken in
    // order, so once the link drops every pan before it has been queued.
    server.sendBytes(bytes + std::string("\x01\x7F\xFF\xFF\xFF", 5) + std::string(600, 'x'));
    ASSERT_TRUE(waitFor([&] { return !server.connected(); }, 10));
    long long grown = QueloTest::heapInUse() - before;
    EXPECT_LT(grown, static_cast<long long>(burst) * 40) << "bytes held for " << burst << " pans";
    EXPECT_EQ(plugin.host.drainUntil(2, 5),
        (std::vector<std::string> { "pan 20000 -20000", "pan2 20000 -20000 phase 0 time 19999" }));
}

// Messages that cannot merge, sent faster than a busy host takes them: the SDK
// stops reading once some 16 MiB wait for the host, leaving the rest in the
// socket, with a single wake-up posted; once the host runs, every message
// arrives, in order.
TEST_F(SdkDeliveryTest, ABurstThatCannotMergeWaitsInTheSocketPastTheCap)
{
    Plugin plugin;
    connect();
    // Posts left by earlier tests' instances.
    while (QueloRunLoopRunOnce(0) > 0) {
    }
    const int burst = 40000;
    std::string bytes;
    std::vector<std::string> expected;
    for (int index = 0; index < burst; ++index) {
        QueloMessages::ActionItemActivityMessage item = executeItem("d", std::to_string(index));
        item.mutable_actionitem()->set_title(std::string(1000, 't'));
        bytes += frameBytes(QueloMessages::MessageActionItemActivityMessage, item);
        expected.push_back("item d " + std::to_string(index));
    }
    const long long before = QueloTest::heapInUse();
    // Sends until the SDK takes nothing more for a while (or everything).
    size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto lastTaken = std::chrono::steady_clock::now();
    while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline
        && std::chrono::steady_clock::now() - lastTaken < std::chrono::milliseconds(500)) {
        size_t taken = server.sendSome(bytes, sent);
        sent += taken;
        if (taken > 0)
            lastTaken = std::chrono::steady_clock::now();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const long long held = QueloTest::heapInUse() - before;
    EXPECT_LT(sent, bytes.size() / 2) << "the SDK read on while the host was busy";
    EXPECT_LT(held, 24LL << 20) << "bytes held while the host was busy";
    EXPECT_EQ(QueloRunLoopRunOnce(0), 1) << "wake-ups posted for what waited";
    while (plugin.host.calls().size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        sent += server.sendSome(bytes, sent);
        QueloRunLoopRunOnce(0.01);
    }
    EXPECT_EQ(plugin.host.calls(), expected);
}

// Runs of like gestures collapse; unlike neighbours do not merge.
TEST_F(SdkDeliveryTest, MergedValuesStayWithinTheirFieldsRange)
{
    Plugin plugin;
    connect();
    const int32_t most = 2147483647;
    const int32_t least = -2147483647 - 1;
    sendWhileBusy(framesOf({
        pinch(12000000, 10), pinch(5000000, 20), // 1.2 x 0.5
        pan(2, most, least, 30), pan(2, most, least, 40), // saturate
        pan(3, -5, 1, 50), // another touch count
        pinch(4000000000u, 60), pinch(4000000000u, 70), // 400 x 400
    }));
    EXPECT_EQ(plugin.host.drainUntil(9, 1),
        (std::vector<std::string> {
            "zoom 6000000",
            "zoom2 6000000 phase 0 time 20",
            "pan 2147483648 -2147483648",
            "pan2 2147483648 -2147483648 phase 0 time 40",
            "orbit -5 1",
            "orbit2 -5 1 phase 0 time 50",
            "zoom 4294967296",
            "zoom2 4294967296 phase 0 time 70",
        }));
}

TEST_F(SdkDeliveryTest, FilteredGesturesNeverReachTheHost)
{
    Plugin plugin;
    connect();
    server.sendBytes(framesOf({ pinch(15000000, 10, true, true), pan(0, 100, 100, 20), pan(1, 7, 8, 30) }));
    EXPECT_EQ(plugin.host.drainUntil(2, 1), (std::vector<std::string> {}));
}

// Only two-finger pans count against pinches. After 20 pinches a small
// two-finger pan is rare and dropped; one- and three-finger pans in between
// neither count (which would make it common enough to pass) nor reset.
TEST_F(SdkDeliveryTest, PansWithOtherTouchCountsLeaveTheFilterAlone)
{
    for (unsigned touches : { 1u, 3u }) {
        SCOPED_TRACE(touches);
        Plugin plugin;
        connect();
        std::vector<QueloMessages::QueloMessage> gestures;
        for (unsigned index = 0; index < 20; ++index)
            gestures.push_back(pinch(10000000, 1000 + index));
        gestures.push_back(pan(touches, 5, 5, 1020));
        gestures.push_back(pan(touches, 5, 5, 1021));
        gestures.push_back(pan(2, 0, 0, 1030));
        server.sendBytes(framesOf(gestures)
            + frameBytes(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "end")));
        EXPECT_TRUE(waitFor(
            [&] {
                QueloRunLoopRunOnce(0.02);
                std::vector<std::string> calls = plugin.host.calls();
                return !calls.empty() && calls.back() == "item d end";
            },
            5));
        std::vector<std::string> calls = plugin.host.calls();
        int orbitX = 0;
        for (const std::string& line : calls) {
            EXPECT_NE(line.rfind("pan", 0), 0u) << line;
            int dx = 0;
            int dy = 0;
            if (line.rfind("orbit ", 0) == 0 && sscanf(line.c_str(), "orbit %d %d", &dx, &dy) == 2)
                orbitX += dx;
        }
        // The three-finger pans pass, merged or not.
        EXPECT_EQ(orbitX, touches == 3 ? 10 : 0);
        plugin.release();
        server.dropClient();
    }
}

TEST_F(SdkDeliveryTest, APanAnsweredByTheFirstCallbackSkipsTheSecond)
{
    Plugin both;
    connect();
    both.host.panAnswer = true;
    server.send(QueloMessages::MessageQueloMessage, pan(2, 3, 4, 9));
    EXPECT_EQ(both.host.drainUntil(2, 1), (std::vector<std::string> { "pan 3 4" }));
    both.release();

    Plugin onlySecond("maya", { "handlePan" });
    connect();
    server.send(QueloMessages::MessageQueloMessage, pan(2, 3, 4, 9, true));
    EXPECT_EQ(onlySecond.host.drainUntil(1, 5), (std::vector<std::string> { "pan2 3 4 phase 1 time 9" }));
}

TEST_F(SdkDeliveryTest, ReleaseWithDeliveriesQueuedNeverTouchesTheInstance)
{
    Plugin plugin;
    connect();
    std::string bytes;
    for (int index = 0; index < 20; ++index)
        bytes += frameBytes(QueloMessages::MessageActionItemActivityMessage, executeItem("d", std::to_string(index)));
    sendWhileBusy(bytes);
    plugin.release();
    QueloRunLoopRunOnce(0.1);
    EXPECT_TRUE(plugin.host.calls().empty());
}

TEST_F(SdkDeliveryTest, ReleaseFromInsideACallbackWaitsForItsEnd)
{
    Plugin plugin;
    connect();
    QueloSDKHandle handle = plugin.handle;
    plugin.host.onActionItem = [&plugin, handle] {
        sdk().QueloSDK3DImpl_Release(handle);
        plugin.host.record("after release");
        plugin.handle = nullptr;
    };
    sendWhileBusy(frameBytes(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "1"))
        + frameBytes(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "2")));
    EXPECT_EQ(plugin.host.drainUntil(3, 0.5), (std::vector<std::string> { "item d 1", "after release" }));
}

TEST_F(SdkDeliveryTest, DeliveriesFromInsideACallbackReachTheServer)
{
    Plugin plugin;
    connect();
    QueloSDKHandle handle = plugin.handle;
    plugin.host.onActionItem = [handle] {
        sdk().QueloSDK3DImpl_deliverActionItem(handle, "from callback", 13, "", 0, "c", 1, "", 0, false);
    };
    server.send(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "1"));
    EXPECT_EQ(plugin.host.drainUntil(1, 5).size(), 1u);
    std::vector<Frame> frames = server.frames(2, 5);
    ASSERT_EQ(frames.size(), 2u);
    QueloMessages::ActionItemPushMessage push;
    push.ParseFromString(frames[1].payload);
    ASSERT_EQ(push.actionitems_size(), 1);
    EXPECT_EQ(push.actionitems(0).title(), "from callback");
    EXPECT_EQ(push.actionitems(0).domain(), "maya");
}

TEST_F(SdkDeliveryTest, ReleaseOnAnotherThreadWaitsForTheDeliveryInProgress)
{
    Plugin plugin;
    connect();
    std::atomic<bool> entered { false };
    plugin.host.onActionItem = [&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        plugin.host.record("callback ends");
    };
    server.send(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "slow"));
    std::thread releaser([&] {
        waitFor([&] { return entered.load(); }, 5);
        plugin.release();
        plugin.host.record("released");
    });
    plugin.host.drainUntil(3, 5);
    releaser.join();
    EXPECT_EQ(plugin.host.calls(), (std::vector<std::string> { "item d slow", "callback ends", "released" }));
}

TEST_F(SdkDeliveryTest, CallbacksRunOnTheNamedExecutionThread)
{
    std::atomic<QueloRunLoop*> loop { nullptr };
    std::atomic<bool> finished { false };
    std::thread executionThread([&] {
        loop = QueloRunLoopGetCurrent();
        QueloRunLoopRun();
        finished = true;
    });
    waitFor([&] { return loop.load() != nullptr; }, 5);
    Plugin plugin("maya", {}, false);
    sdk().QueloSDK3DImpl_setExecutionThread(plugin.handle, loop.load());
    std::atomic<bool> onThatThread { false };
    plugin.host.onActionItem = [&] { onThatThread = QueloRunLoopGetCurrent() == loop.load(); };
    sdk().QueloSDK3DImpl_startPlugin(plugin.handle);
    connect();
    server.send(QueloMessages::MessageActionItemActivityMessage, executeItem("d", "there"));
    EXPECT_TRUE(waitFor([&] { return plugin.host.calls().size() == 1; }, 5));
    EXPECT_TRUE(onThatThread.load());
    QueloRunLoopRunOnce(0.05);
    EXPECT_EQ(plugin.host.calls().size(), 1u) << "a callback ran on the constructing thread";
    plugin.release();
    QueloRunLoopStop(loop.load());
    executionThread.join();
    EXPECT_TRUE(finished.load());
}

} // namespace
