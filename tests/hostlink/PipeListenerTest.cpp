// The listener both plug-in socket servers share, with a connection that only
// reads until its client goes.
#include "HostLinkTestSupport.h"
#include "PipeTestSupport.h"
#include "QueloPipeListener.h"
#include "RoutingTestSupport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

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
    std::string path = QueloPipeTest::socketPathOf(kPipeName);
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

namespace {

// A client that sends only what the test writes: no greeting of its own.
class RawClient {
public:
    RawClient()
    {
        descriptor = QueloPipeTest::rawConnect(QueloPipeTest::socketPathOf(kPipeName));
        connected = descriptor >= 0;
    }
    ~RawClient()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool send(const std::string& bytes) { return QueloPipeTest::sendAll(descriptor, bytes); }
    void endWriting() { shutdown(descriptor, SHUT_WR); }
    // True once the listener has closed this client; it sends nothing else.
    bool closedBy(std::chrono::steady_clock::time_point deadline)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{descriptor, POLLIN, 0};
        if (poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0))) != 1)
            return false;
        char byte = 0;
        return recv(descriptor, &byte, 1, MSG_DONTWAIT) <= 0;
    }

    bool connected = false;

private:
    int descriptor = -1;
};

bool socketFileExists(ino_t* inode = nullptr)
{
    struct stat info {};
    if (lstat(QueloPipeTest::socketPathOf(kPipeName).c_str(), &info) != 0)
        return false;
    if (inode != nullptr)
        *inode = info.st_ino;
    return true;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

// One after another, ten silent clients would hold the host up for 25 s.
TEST_F(PipeListenerTest, SilentAndSlowClientsHoldUpNoOtherAndTheLastAcceptedStillWins)
{
    TestListener listener;
    ASSERT_TRUE(waitUntil([] { return socketFileExists(); }));
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 10; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(silent.back()->connected);
    }
    // Accepted before the host, greeted after it.
    RawClient slow;
    ASSERT_TRUE(slow.connected);
    ASSERT_TRUE(slow.send("|42"));
    auto host = connectHost(kPipeName, 42);
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(waitUntil([&] { return listener.recognizePID(42); }, std::chrono::seconds(10)));
    EXPECT_EQ(listener.accepted(), 1);

    ASSERT_TRUE(slow.send(std::string("|\0", 2)));
    ASSERT_TRUE(waitUntil([&] { return listener.accepted() == 2; }));
    server().updatePID(42);
    ASSERT_NE(listener.active(), nullptr);
    EXPECT_EQ(listener.active()->order, 1) << "the host was accepted last";
}

TEST_F(PipeListenerTest, AClientWithoutAGoodGreetingIsClosedAndCostsOnlyItself)
{
    TestListener listener;
    ASSERT_TRUE(waitUntil([] { return socketFileExists(); }));
    struct Case {
        const char* name;
        std::string sent;
        bool endWriting;
    };
    const Case cases[] = {
        {"silent", "", false},
        {"malformed", std::string("|4x2|\0rest", 10), false},
        {"too long", "|" + std::string(300, '7') + std::string("|\0", 2), false},
        {"cut short", "|43", true},
    };
    std::vector<std::unique_ptr<RawClient>> clients;
    for (const Case& c : cases) {
        clients.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(clients.back()->connected) << c.name;
        if (!c.sent.empty()) {
            ASSERT_TRUE(clients.back()->send(c.sent)) << c.name;
        }
        if (c.endWriting)
            clients.back()->endWriting();
    }
    auto host = connectHost(kPipeName, 44);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(waitUntil([&] { return listener.recognizePID(44); }, std::chrono::seconds(2)));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (size_t i = 0; i < clients.size(); ++i)
        EXPECT_TRUE(clients[i]->closedBy(deadline)) << cases[i].name;
    EXPECT_EQ(listener.accepted(), 1) << "only the host has a connection";
    EXPECT_FALSE(listener.recognizePID(0));
    EXPECT_FALSE(listener.recognizePID(43));
}

TEST_F(PipeListenerTest, PastTheLimitOfWaitingGreetingsTheOldestIsClosed)
{
    TestListener listener;
    ASSERT_TRUE(waitUntil([] { return socketFileExists(); }));
    const size_t extra = 4;
    testing::internal::CaptureStdout();
    std::vector<std::unique_ptr<RawClient>> silent;
    for (size_t i = 0; i < QueloPipeListener::kMaxWaitingGreetings + extra; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        EXPECT_TRUE(silent.back()->connected);
    }
    // Those past the limit go at once, the rest when their time is up, each
    // time the oldest first: whatever the moment, the closed ones are the
    // oldest and the open ones the newest. Looked at newest first, so that a
    // closing during the look cannot leave a gap.
    std::vector<bool> closed(silent.size(), false);
    auto closedCount = [&] {
        for (size_t i = silent.size(); i-- > 0;)
            closed[i] = closed[i] || silent[i]->closedBy(std::chrono::steady_clock::now());
        return static_cast<size_t>(std::count(closed.begin(), closed.end(), true));
    };
    bool pastTheLimitClosed = waitUntil([&] { return closedCount() >= extra; }, std::chrono::seconds(10));
    size_t oldest = closedCount();
    std::vector<bool> firstClosed = closed;

    bool allClosed = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (auto& client : silent)
        allClosed = client->closedBy(deadline) && allClosed;
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(pastTheLimitClosed);
    for (size_t i = 0; i < silent.size(); ++i)
        EXPECT_EQ(firstClosed[i], i < oldest) << "client " << i << " of " << silent.size() << ", " << oldest
                                              << " closed";
    EXPECT_TRUE(allClosed);
    EXPECT_EQ(occurrences(log, "client: too many wait for their greeting"), extra) << log;
    EXPECT_EQ(occurrences(log, "client that sent no greeting in time"), QueloPipeListener::kMaxWaitingGreetings)
        << log;
    EXPECT_EQ(listener.accepted(), 0);
}

// A second instance binds the path anew; the first, stopping, leaves that file.
TEST_F(PipeListenerTest, StopRemovesTheSocketFileUnlessAnotherListenerHasBoundItSince)
{
    auto first = std::make_unique<TestListener>();
    ino_t firstInode = 0;
    ASSERT_TRUE(waitUntil([&] { return socketFileExists(&firstInode); }));
    auto second = std::make_unique<TestListener>();
    ino_t secondInode = 0;
    ASSERT_TRUE(waitUntil([&] { return socketFileExists(&secondInode) && secondInode != firstInode; }));

    first.reset();
    ino_t inode = 0;
    ASSERT_TRUE(socketFileExists(&inode)) << "the second listener's file stays";
    EXPECT_EQ(inode, secondInode);
    auto host = connectHost(kPipeName, 45);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(waitUntil([&] { return second->recognizePID(45); }));

    second->stop();
    EXPECT_FALSE(socketFileExists());
    second.reset();
    EXPECT_FALSE(socketFileExists());
}
