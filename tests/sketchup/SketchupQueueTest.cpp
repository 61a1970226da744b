// A SketchUp connection's queue of command texts: every byte reaches a slow
// reader in order, also when the socket takes each text in pieces, and a
// SketchUp side that does not read is closed once its queue passes the limit.
#include "PipeTestSupport.h"
#include "Posix/QueloLocalPipeImplPosix.h"
#include "QueloLocalPipe.h"
#include "QueloPipeServerSketchup.h"
#include "QueloPipeServerSketchupConnection.h"
#include "QueloServerPluginSketchupPipe.h"
#include "RoutingTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace RoutingTest;
using namespace QueloMessages;
using namespace std::chrono_literals;

namespace {

const unsigned kSketchupPid = 4343;
const char kSocketName[] = "QueloServerPluginSketchup";

QueloMessage panBy(int x, int y)
{
    QueloMessage message;
    message.set_gesture(PanGesture);
    message.mutable_pan()->set_numberoftouches(2);
    message.mutable_pan()->set_translationx(x);
    message.mutable_pan()->set_translationy(y);
    return message;
}

std::string panText(int x, int y)
{
    return "_pan(0,0," + std::to_string(x) + "," + std::to_string(y) + ",0);%";
}

// A little at a time with pauses.
std::string readSlowly(QueloLocalPipe& from, size_t count)
{
    return QueloPipeTest::readSlowly(from, count, 256, 100us);
}

// True once the peer has closed; what comes before is dropped.
bool closedWithin(QueloLocalPipe& pipe, std::chrono::seconds limit)
{
    return QueloTest::waitUntil(
        [&] {
            char buffer[4096];
            unsigned long long got = 0;
            return !pipe.read(buffer, sizeof(buffer), got);
        },
        limit);
}

// A socket that takes at most a few bytes of each write, and on every third
// write none, as a nearly full socket may: each text goes out in pieces.
class TricklePipe : public QueloLocalPipe {
public:
    explicit TricklePipe(QueloLocalPipe* inner) : inner(inner) {}

    bool isConnected() override { return inner->isConnected(); }
    QueloLocalPipe* accept() override { return nullptr; }
    void sleep() override { inner->sleep(); }
    void wakeup() override { inner->wakeup(); }
    void stop() override { inner->stop(); }
    unsigned long long clientPID() override { return inner->clientPID(); }
    bool read(void* buffer, unsigned long long size, unsigned long long& bytesRead) override
    {
        return inner->read(buffer, size, bytesRead);
    }
    bool write(void* bytes, unsigned long long count, unsigned long long& bytesWritten) override
    {
        unsigned long long taken = ++writes % 3 == 0 ? 0 : std::min(count, kPiece);
        return inner->write(bytes, taken, bytesWritten);
    }

private:
    static constexpr unsigned long long kPiece = 7;
    std::unique_ptr<QueloLocalPipe> inner;
    unsigned long long writes = 0;
};

class WriteQueueLimit {
public:
    explicit WriteQueueLimit(size_t bytes) { QueloPipeServerSketchupConnection::setWriteQueueLimit(bytes); }
    ~WriteQueueLimit()
    {
        QueloPipeServerSketchupConnection::setWriteQueueLimit(
            QueloPipeServerSketchupConnection::kDefaultWriteQueueLimit);
    }
};

class SketchupQueueTest : public RoutingFixture {
protected:
    void SetUp() override
    {
        RoutingFixture::SetUp();
        plugin = std::make_unique<QueloServerPluginSketchupPipe>();
        plugin->start();
        ASSERT_TRUE(QueloTest::waitUntil(
            [&] {
                relay.reset(QueloLocalPipe::connect(kSocketName, kSketchupPid));
                return relay != nullptr;
            },
            10s));
        ASSERT_TRUE(QueloTest::waitUntil([&] { return plugin->recognizePID(kSketchupPid); }, 10s));
        server().updatePID(kSketchupPid);
    }

    void TearDown() override
    {
        relay.reset();
        plugin.reset();
        server().updatePID(0);
        RoutingFixture::TearDown();
    }

    bool pan(int x, int y)
    {
        QueloMessage message = panBy(x, y);
        QueloPBStream::QueloPBStreamMessage raw;
        return plugin->handleQueloMessage(message, raw);
    }

    std::unique_ptr<QueloServerPluginSketchupPipe> plugin;
    std::unique_ptr<QueloLocalPipe> relay;
};

class SketchupConnectionQueueTest : public RoutingFixture {};

} // namespace

TEST_F(SketchupQueueTest, ASlowReaderGetsEveryTextInOrder)
{
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_TRUE(pan(i, -i));
        expected += panText(i, -i);
    }
    std::string received = readSlowly(*relay, expected.size());
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_TRUE(plugin->willConsumePanCommand()) << "a SketchUp side that reads stays";
}

TEST_F(SketchupQueueTest, ASketchUpSideThatDoesNotReadIsClosedOnceItsQueuePassesTheLimit)
{
    WriteQueueLimit limit(16u << 10);
    testing::internal::CaptureStdout();
    // Some 400 KiB of texts; the socket holds a small part of them.
    for (int i = 0; i < 20000; ++i)
        pan(i, i);
    bool closed = closedWithin(*relay, 10s);
    bool removed = QueloTest::waitUntil([&] { return !plugin->willConsumePanCommand(); }, 10s);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(removed);
    std::string line = "Closing a SketchUp connection that does not read: ";
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "one line";
}

// Directly on a connection, so its socket can take texts in pieces.
TEST_F(SketchupConnectionQueueTest, TextsTakenInPiecesArriveWholeAndInOrder)
{
    QueloServerPluginSketchupPipe plugin;
    QueloPipeServerSketchup owner(&plugin);
    QueloLocalPipeImplPosix listener("QueloSketchupQueueTest", true, 0);
    std::unique_ptr<QueloLocalPipe> peer(QueloLocalPipe::connect("QueloSketchupQueueTest", kSketchupPid));
    ASSERT_NE(peer, nullptr);
    std::unique_ptr<QueloLocalPipe> accepted = QueloPipeTest::acceptWithin(listener, 10);
    ASSERT_NE(accepted, nullptr);
    auto connection = std::make_unique<QueloPipeServerSketchupConnection>(new TricklePipe(accepted.release()), &owner);

    std::string expected;
    QueloPBStream::QueloPBStreamMessage raw;
    for (int i = 0; i < 300; ++i) {
        QueloMessage pan = panBy(i, 1000000 - i);
        ASSERT_TRUE(connection->handleQueloMessage(pan, raw));
        expected += panText(i, 1000000 - i);
        if (i % 15 != 0)
            continue;
        ActionItemActivityMessage activity;
        std::string code(200, static_cast<char>('a' + i % 26));
        activity.mutable_actionitem()->set_actioncode(code);
        ASSERT_TRUE(connection->handleActionItemActivityMessage(activity, raw));
        expected += "_ExecuteAction(\"" + code + "\");%";
    }
    std::string received = readSlowly(*peer, expected.size());
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    connection.reset();
}
