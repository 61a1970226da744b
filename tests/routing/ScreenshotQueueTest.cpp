// The screenshot queue: one waiting request per tablet, none for a tablet
// that has gone.
#include "QueloScreenshotThread.h"
#include "RoutingTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <utility>

using namespace RoutingTest;

namespace {

// Holds the queue's thread inside the first request until released.
class HeldScreenshots : public QueloServerPlugin {
public:
    int priority() override { return 0; }
    std::string pluginName() override { return "shots"; }
    void shutdown() override {}
    bool handleQueloMessage(QueloMessages::QueloMessage&, QueloPBStream::QueloPBStreamMessage&) override { return false; }

    bool handleScreenshotMessage(QueloMessages::ScreenshotMessage& message, QueloPBStream::QueloPBStreamMessage&) override
    {
        std::unique_lock<std::mutex> guard(lock);
        served.emplace_back(message.deviceid(), message.requestid());
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
        return true;
    }

    bool waitForServed(size_t count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return served.size() >= count; });
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::pair<unsigned, unsigned>> served;
};

void request(QueloScreenshotThread& queue, unsigned deviceId, unsigned requestId)
{
    QueloMessages::ScreenshotMessage message;
    message.set_timestamp(1);
    message.set_deviceid(deviceId);
    message.set_requestid(requestId);
    queue.handleScreenshotMessage(message);
}

class ScreenshotQueueTest : public RoutingFixture {};

} // namespace

TEST_F(ScreenshotQueueTest, ATabletHasOneRequestWaitingAndAGoneTabletNone)
{
    HeldScreenshots plugin;
    server().registerPlugin(&plugin, plugin.priority());
    {
        QueloScreenshotThread queue;
        request(queue, 5, 1);
        ASSERT_TRUE(plugin.waitForServed(1));
        // While the first is served: a flood from one tablet, one request
        // each from two others, one of which goes.
        for (unsigned id = 2; id <= 20001; ++id)
            request(queue, 5, id);
        request(queue, 6, 1);
        request(queue, 7, 1);
        queue.dropRequestsOf(6);
        plugin.release();
        EXPECT_TRUE(plugin.waitForServed(3));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    server().deRegisterPlugin(&plugin);
    std::vector<std::pair<unsigned, unsigned>> expected { { 5, 1 }, { 5, 20001 }, { 7, 1 } };
    EXPECT_EQ(plugin.served, expected);
}
