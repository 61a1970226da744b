// The listener both plug-in socket servers share, with a connection that only
// reads until its client goes.
#include "HostLinkTestSupport.h"
#include "QueloCommon.h"
#include "QueloPipeListener.h"
#include "RoutingTestSupport.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace HostLinkTest;
using namespace RoutingTest;

namespace {

const char kPipeName[] = "QueloListenerTest";

// What a test connection does besides reading: rebuild the context once at
// its start, after beforeRebuild returns; run onStop when asked to stop.
struct ConnectionHooks {
    std::function<void()> beforeRebuild;
    std::function<void()> onStop;
};

// Reads and drops bytes until the client closes or stop is requested.
class DrainingConnection : public QueloThreadImplPosix {
public:
    DrainingConnection(QueloLocalPipe* pipe, int order, ConnectionHooks hooks)
        : pipe(pipe), order(order), hooks(std::move(hooks))
    {
        _startThread();
    }
    ~DrainingConnection() override
    {
        stopLoop();
        delete pipe;
    }

    QueloLocalPipe* pipe;
    const int order;

protected:
    void _threadEntryPoint() override
    {
        if (hooks.beforeRebuild) {
            hooks.beforeRebuild();
            QueloServer::sharedServer().updateContext();
        }
        char buffer[64];
        unsigned long long count = 0;
        while (!stopRequested && pipe->read(buffer, sizeof(buffer), count))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stopRequested && hooks.onStop)
            hooks.onStop();
        stopped = true;
    }

private:
    ConnectionHooks hooks;
};

class TestListener : public QueloPipeListener {
public:
    explicit TestListener(ConnectionHooks hooks = {})
        : QueloPipeListener(kPipeName), hooks(std::move(hooks))
    {
        startListening();
    }
    ~TestListener() override { stop(); }

    DrainingConnection* active() { return static_cast<DrainingConnection*>(activeConnection()); }
    int accepted() const { return made; }
    // The connection made last; valid until a search or stop removes it.
    DrainingConnection* newest() const { return last; }

protected:
    QueloThreadImplPosix* createConnection(QueloLocalPipe* pipe) override
    {
        last = new DrainingConnection(pipe, made + 1, hooks);
        ++made;
        return last;
    }

private:
    ConnectionHooks hooks;
    std::atomic<int> made{0};
    std::atomic<DrainingConnection*> last{nullptr};
};

size_t contextBroadcasts(LinkRecord& record)
{
    size_t count = 0;
    for (const SentMessage& sent : record.snapshot())
        count += sent.broadcast && sent.type == QueloMessages::MessageContextMessage;
    return count;
}

class PipeListenerTest : public RoutingFixture {
protected:
    // Connects and waits for the rebuild that follows the listing.
    std::unique_ptr<QueloLocalPipe> connectListed(unsigned pid)
    {
        size_t before = contextBroadcasts(*link);
        auto host = connectHost(kPipeName, pid);
        EXPECT_NE(host, nullptr);
        EXPECT_TRUE(waitUntil([&] { return contextBroadcasts(*link) > before; }));
        return host;
    }

    void TearDown() override
    {
        server().updatePID(0);
        RoutingFixture::TearDown();
    }
};

} // namespace

TEST_F(PipeListenerTest, SocketIsPrivateAndEachAcceptRebuildsTheContext)
{
    TestListener listener;
    std::string path = QueloCommon::GetAppDataDirectory() + kPipeName + ".socket";
    ASSERT_TRUE(waitUntil([&] {
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
    }));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    size_t before = contextBroadcasts(*link);
    auto host = connectHost(kPipeName, 5150);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contextBroadcasts(*link) == before + 1; }));
    EXPECT_TRUE(listener.recognizePID(5150));
    EXPECT_FALSE(listener.recognizePID(5151));
}

TEST_F(PipeListenerTest, ActiveConnectionIsTheLastAcceptedLiveOneOfTheFrontProcess)
{
    TestListener listener;
    auto other = connectListed(700);
    auto older = connectListed(4242);
    auto newer = connectListed(4242);
    ASSERT_EQ(listener.accepted(), 3);

    EXPECT_EQ(listener.active(), nullptr) << "no host process is in front";
    server().updatePID(4242);
    ASSERT_NE(listener.active(), nullptr);
    EXPECT_EQ(listener.active()->order, 3);
    server().updatePID(700);
    ASSERT_NE(listener.active(), nullptr);
    EXPECT_EQ(listener.active()->order, 1);

    // The newer one goes: the older one of that process is active again.
    server().updatePID(4242);
    newer.reset();
    ASSERT_TRUE(waitUntil([&] {
        DrainingConnection* active = listener.active();
        return active != nullptr && active->order == 2;
    }));
}

TEST_F(PipeListenerTest, FinishedConnectionIsRecognisedUntilTheNextSearchWhichRebuildsOnce)
{
    TestListener listener;
    auto host = connectListed(888);
    // No search runs while the connection finishes.
    host.reset();
    ASSERT_TRUE(waitUntil([&] { return listener.newest()->isStopped(); }));
    EXPECT_TRUE(listener.recognizePID(888)) << "still listed until a search";

    size_t before = contextBroadcasts(*link);
    EXPECT_EQ(listener.active(), nullptr);
    EXPECT_FALSE(listener.recognizePID(888));
    EXPECT_EQ(contextBroadcasts(*link), before + 1);
    EXPECT_EQ(listener.active(), nullptr);
    EXPECT_EQ(contextBroadcasts(*link), before + 1) << "nothing more removed, nothing rebuilt";
}

TEST_F(PipeListenerTest, StopWakesTheListenerAndEndsEveryConnectionAtOnce)
{
    auto listener = std::make_unique<TestListener>();
    auto first = connectHost(kPipeName, 11);
    auto second = connectHost(kPipeName, 12);
    ASSERT_TRUE(waitUntil([&] { return listener->accepted() == 2; }));
    // The listener is now in its 10-second wait; the hosts stay connected.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto started = std::chrono::steady_clock::now();
    listener->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(listener->recognizePID(11)) << "the connections are gone with the stop";
    listener.reset();
    std::unique_ptr<QueloLocalPipe> late(QueloLocalPipe::connect(kPipeName, 13));
    EXPECT_EQ(late, nullptr) << "nothing listens any more";
}

// While stop() waits for a connection's thread, the list stays free: the
// thread here ends only after the test has searched the list.
TEST_F(PipeListenerTest, StopWaitsForConnectionsWithoutHoldingTheList)
{
    std::atomic<bool> stopping{false};
    std::atomic<bool> searched{false};
    ConnectionHooks hooks;
    hooks.onStop = [&] {
        stopping = true;
        waitUntil([&] { return searched.load(); });
    };
    TestListener listener(hooks);
    auto host = connectListed(21);
    std::thread stopper([&] { listener.stop(); });
    ASSERT_TRUE(waitUntil([&] { return stopping.load(); }));
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(listener.recognizePID(21)) << "the list was swapped out";
    EXPECT_EQ(listener.active(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    searched = true;
    stopper.join();
}

// A connection that rebuilds the context while the core shuts the owning
// plug-in down: the plug-in's shutdown runs without the plug-in list lock,
// so the rebuild goes through and the stop does not wait for its deadline.
TEST(PipeListenerShutdownTest, ARebuildRacingShutdownDoesNotHoldItUp)
{
    inFreshProcessWithin(std::chrono::seconds(10), [] {
        QueloTest::TempHome home;
        std::atomic<bool> shuttingDown{false};

        class OwningPlugin : public QueloServerPlugin {
        public:
            explicit OwningPlugin(std::atomic<bool>& flag) : flag(flag) { init(); }
            int priority() override { return 100; }
            std::string pluginName() override { return "owner"; }
            bool handleQueloMessage(QueloMessages::QueloMessage&, QueloPBStream::QueloPBStreamMessage&) override
            {
                return false;
            }
            void shutdown() override
            {
                flag = true;
                listener->stop();
            }
            std::unique_ptr<TestListener> listener;
            std::atomic<bool>& flag;
        } plugin(shuttingDown);

        ConnectionHooks hooks;
        hooks.beforeRebuild = [&] {
            waitUntil([&] { return shuttingDown.load(); });
            // Past this point the old core held its plug-in lock here.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        plugin.listener = std::make_unique<TestListener>(hooks);
        auto host = connectHost(kPipeName, 99);
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(waitUntil([&] { return plugin.listener->accepted() == 1; }));

        auto started = std::chrono::steady_clock::now();
        QueloServer::sharedServer().shutdown();
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        plugin.listener.reset();
    });
}
