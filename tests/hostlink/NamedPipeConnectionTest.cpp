// A host plug-in connection's write queue against a real host socket: frames
// far larger than the socket buffer arrive whole and in order, and a host
// that does not read is closed once its queue passes the limit.
#include "NamedPipeTestSupport.h"
#include "PipeTestSupport.h"
#include "QueloPipeServerConnection.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace HostLinkTest;
using namespace std::chrono_literals;

namespace {

const int kOpaqueKind = 99;

// A frame the plug-in forwards unchanged: header, then bytes from seed.
std::string opaqueFrame(uint32_t payloadBytes, uint32_t seed)
{
    std::string frame;
    frame.push_back(static_cast<char>(kOpaqueKind));
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.push_back(static_cast<char>((payloadBytes >> shift) & 0xFF));
    uint32_t state = seed;
    for (uint32_t i = 0; i < payloadBytes; ++i) {
        state = state * 1664525u + 1013904223u;
        frame.push_back(static_cast<char>(state >> 24));
    }
    return frame;
}

// Restores the default limit when the test ends.
class WriteQueueLimit {
public:
    explicit WriteQueueLimit(size_t bytes) { QueloPipeServerConnection::setWriteQueueLimit(bytes); }
    ~WriteQueueLimit()
    {
        QueloPipeServerConnection::setWriteQueueLimit(QueloPipeServerConnection::kDefaultWriteQueueLimit);
    }
};

size_t firstDifference(const std::string& a, const std::string& b)
{
    size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return length;
}

class NamedPipeConnectionTest : public NamedPipeFixture {
protected:
    bool forward(std::string& frame)
    {
        QueloPBStream::QueloPBStreamMessage raw;
        raw.type = kOpaqueKind;
        raw.data = frame.data();
        raw.length = static_cast<uint32_t>(frame.size());
        return plugin->handleUnknownMessage(kOpaqueKind, raw);
    }

    // A few KiB at a time with a pause between.
    static std::string readSlowly(QueloLocalPipe& host, size_t count)
    {
        return QueloPipeTest::readSlowly(host, count, 4096, 200us);
    }
};

} // namespace

TEST_F(NamedPipeConnectionTest, FramesFarLargerThanTheSocketBufferArriveWholeAndInOrder)
{
    auto host = hostInFront(3100);
    ASSERT_NE(host, nullptr);
    std::vector<std::string> frames = {opaqueFrame(3u << 20, 1), opaqueFrame(100, 2), opaqueFrame(1u << 20, 3)};
    std::string expected;
    for (std::string& frame : frames) {
        ASSERT_TRUE(forward(frame));
        expected += frame;
    }
    std::string received = readSlowly(*host, expected.size());
    ASSERT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "first difference at byte " << firstDifference(received, expected);
    EXPECT_TRUE(plugin->willConsumePanCommand()) << "a host that reads stays";
}

TEST_F(NamedPipeConnectionTest, AHostThatDoesNotReadIsClosedOnceItsQueuePassesTheLimit)
{
    WriteQueueLimit limit(1u << 20);
    auto host = hostInFront(3200);
    ASSERT_NE(host, nullptr);
    testing::internal::CaptureStdout();
    // Four times the limit; the socket holds a small part of it.
    std::string frame = opaqueFrame(256u << 10, 4);
    for (int i = 0; i < 16; ++i)
        forward(frame);
    bool closed = waitClosed(*host, 10s);
    bool removed = waitUntil([&] { return !plugin->willConsumePanCommand(); });
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(removed);
    std::string line = "Closing a host plug-in connection that does not read: ";
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "one line\n" << log;

    // A host that connects again is served.
    auto again = hostInFront(3200);
    ASSERT_NE(again, nullptr);
    std::string small = opaqueFrame(64, 5);
    ASSERT_TRUE(forward(small));
    EXPECT_EQ(readBytes(*again, small.size(), 10s), small);
}

// The greeting's reader takes nothing past its zero byte: a frame sent in the
// same write is the connection's.
TEST_F(NamedPipeConnectionTest, AFrameInTheGreetingsWriteReachesTheConnection)
{
    std::string path = QueloPipeTest::socketPathOf(QueloPipeServer::kPipeName);
    int client = -1;
    ASSERT_TRUE(waitUntil([&] { return (client = QueloPipeTest::rawConnect(path)) >= 0; }));

    QueloMessages::ActionItemPushMessage push;
    push.set_timestamp(0);
    QueloMessages::ActionItem* item = push.add_actionitems();
    item->set_domain("greeted");
    item->set_title("greeted");
    item->set_actioncode("greeted");
    std::string bytes = std::string("|3300|\0", 7) + frameBytes(QueloMessages::MessageActionItemPushMessage, push);
    ASSERT_TRUE(QueloPipeTest::sendAll(client, bytes));

    EXPECT_TRUE(waitUntil([&] { return plugin->recognizePID(3300); }));
    ASSERT_TRUE(waitUntil([&] { return !sentOfType(QueloMessages::MessageActionItemPushMessage).empty(); }));
    auto broadcast = sentOfType(QueloMessages::MessageActionItemPushMessage)[0].as<QueloMessages::ActionItemPushMessage>();
    ASSERT_EQ(broadcast.actionitems_size(), 1);
    EXPECT_EQ(broadcast.actionitems(0).actioncode(), "greeted");
    close(client);
}
