// Bytes and frames over connected pipes, closing peers, and waiting.
#include "PipePump.h"
#include "PipeTestSupport.h"

#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace QueloPipeTest;
using namespace QueloMessages;
using namespace std::string_literals;

namespace {

const char* const kName = "QueloPipeTest";

QueloMessage pan(int translationX)
{
    QueloMessage message;
    message.set_gesture(PanGesture);
    message.set_timestamp(1000);
    PanMessage* step = message.mutable_pan();
    step->set_start(true);
    step->set_end(false);
    step->set_numberoftouches(2);
    step->set_translationx(translationX);
    return message;
}

// A connected client and the listener's side of it; the client announces 1.
struct Connection {
    explicit Connection(QueloLocalPipeImplPosix& listener)
    {
        client.reset(QueloLocalPipe::connect(kName, 1));
        accepted = acceptWithin(listener, 5);
    }
    std::unique_ptr<QueloLocalPipe> client;
    std::unique_ptr<QueloLocalPipe> accepted;
};

void writeLater(QueloLocalPipe& pipe, std::string bytes)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    unsigned long long written = 0;
    pipe.write(bytes.data(), bytes.size(), written);
}

} // namespace

TEST_F(PipeTest, FramesFlowBothWaysWithAnotherProcess)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    QueloTest::ChildProcess peer;
    ASSERT_TRUE(peer.start({QUELO_PIPE_PEER, kName, "4711", "3"}));
    std::unique_ptr<QueloLocalPipe> accepted = acceptWithin(listener, 10);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->clientPID(), 4711u);

    // Larger than the socket buffers, so both sides meet full sockets.
    OpcodeMessage big;
    big.set_opcode(5);
    std::string userData(1 << 20, '\0');
    for (size_t i = 0; i < userData.size(); ++i)
        userData[i] = static_cast<char>(i * 7);
    big.set_userdata(userData);
    PipeEnd end(accepted.get());
    end.queueFrame(MessageQueloMessage, pan(7));
    end.queueFrame(MessageOpcodeMessage, big);
    end.queueFrame(MessageQueloMessage, pan(-9));

    std::vector<int> kinds;
    std::vector<ContextMessage> contexts;
    OpcodeMessage echoed;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kinds.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(end.pumpOnce());
        while (end.stream.hasMessage()) {
            kinds.push_back(end.stream.messageType());
            if (kinds.back() == MessageContextMessage)
                contexts.push_back(end.stream.popContextMessage());
            else if (kinds.back() == MessageOpcodeMessage)
                echoed = end.stream.popOpcodeMessage();
            else
                end.stream.popUnknownMessage();
        }
        if (kinds.size() < 3)
            end.pause();
    }
    EXPECT_EQ(kinds, (std::vector<int>{MessageContextMessage, MessageOpcodeMessage, MessageContextMessage}));
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[0].activeprocessid(), 7u);
    EXPECT_EQ(contexts[1].activeprocessid(), static_cast<uint32_t>(-9));
    EXPECT_EQ(contexts[1].activeprocessname(), "pan");
    EXPECT_EQ(echoed.opcode(), 6);
    EXPECT_TRUE(echoed.userdata() == userData);
    EXPECT_EQ(peer.wait(10000), 0);
}

TEST_F(PipeTest, ClosedPeerIsSeenByReadAndByWriteWithoutASignal)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    for (bool leaveUnread : {false, true}) {
        for (bool readFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << "unread " << leaveUnread << ", read first " << readFirst);
            Connection connection(listener);
            ASSERT_NE(connection.accepted, nullptr);
            unsigned long long count = 99;
            if (leaveUnread) {
                ASSERT_TRUE(connection.accepted->write(const_cast<char*>("unread"), 6, count));
            }
            connection.client.reset();
            char buffer[16] = "";
            bool result = readFirst ? connection.accepted->read(buffer, sizeof(buffer), count)
                                    : connection.accepted->write(buffer, sizeof(buffer), count);
            EXPECT_FALSE(result);
            EXPECT_EQ(count, 0u);
            EXPECT_FALSE(connection.accepted->isConnected());
        }
    }
}

TEST_F(PipeTest, ReadAndWriteMoveBytesOrReportNothingNow)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    Connection connection(listener);
    ASSERT_NE(connection.accepted, nullptr);
    char buffer[16];
    unsigned long long count = 99;
    EXPECT_TRUE(connection.accepted->read(buffer, sizeof(buffer), count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(connection.accepted->read(buffer, 0, count));
    EXPECT_TRUE(connection.accepted->isConnected());

    ASSERT_TRUE(connection.client->write(const_cast<char*>("hello"), 5, count));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(readBytes(*connection.accepted, 5, 2), "hello");

    // A full socket takes nothing and says so without failing.
    std::string block(64 * 1024, 'x');
    unsigned long long total = 0;
    do {
        ASSERT_TRUE(connection.accepted->write(block.data(), block.size(), count));
        total += count;
    } while (count > 0 && total < (64ull << 20));
    EXPECT_EQ(count, 0u);
}

TEST_F(PipeTest, StopClosesTheSocketAndKeepsTheConnectedFlag)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    Connection connection(listener);
    ASSERT_NE(connection.accepted, nullptr);
    connection.accepted->stop();
    char buffer[4] = "abc";
    unsigned long long count = 99;
    EXPECT_FALSE(connection.accepted->read(buffer, sizeof(buffer), count));
    EXPECT_FALSE(connection.accepted->write(buffer, sizeof(buffer), count));
    EXPECT_TRUE(connection.accepted->isConnected());
    connection.accepted->sleep();
    long long spent = millisecondsOf([&] { connection.accepted->sleep(); });
    EXPECT_GE(spent, 40);
    EXPECT_LT(spent, 1000);

    listener.stop();
    EXPECT_EQ(listener.accept(), nullptr);
}

TEST_F(PipeTest, SleepEndsOnWakeupClientsAndIncomingBytes)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    listener.wakeup();
    listener.wakeup();
    EXPECT_LT(millisecondsOf([&] { listener.sleep(); }), 1000);
    // Both wake-ups were taken: the next sleep waits for the client.
    std::unique_ptr<QueloLocalPipe> client;
    std::thread connecting([&client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        client.reset(QueloLocalPipe::connect(kName, 1));
    });
    long long spent = millisecondsOf([&] { listener.sleep(); });
    connecting.join();
    EXPECT_GE(spent, 100);
    EXPECT_LT(spent, 5000);
    std::unique_ptr<QueloLocalPipe> accepted(listener.accept());
    ASSERT_NE(accepted, nullptr);

    std::thread waking([&accepted] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        accepted->wakeup();
    });
    spent = millisecondsOf([&] { accepted->sleep(); });
    waking.join();
    EXPECT_GE(spent, 100);
    EXPECT_LT(spent, 5000);

    std::thread writing(writeLater, std::ref(*client), "bytes");
    spent = millisecondsOf([&] { accepted->sleep(); });
    writing.join();
    EXPECT_GE(spent, 100);
    EXPECT_LT(spent, 5000);
    EXPECT_EQ(readBytes(*accepted, 5, 1), "bytes");
}

TEST_F(PipeTest, AWriteOnThePipeEndsItsOwnSleep)
{
    // A thread that queued bytes on the pipe wakes the one sleeping on it,
    // which otherwise would sleep out its whole interval.
    QueloLocalPipeImplPosix listener(kName, true, 0);
    std::unique_ptr<QueloLocalPipe> client(QueloLocalPipe::connect(kName, 1));
    ASSERT_NE(client, nullptr);
    std::unique_ptr<QueloLocalPipe> accepted(listener.accept());
    ASSERT_NE(accepted, nullptr);
    std::thread writing([&accepted] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        char byte = 'x';
        unsigned long long written = 0;
        accepted->write(&byte, 1, written);
    });
    long long spent = millisecondsOf([&] { accepted->sleep(); });
    writing.join();
    EXPECT_GE(spent, 100);
    EXPECT_LT(spent, 3000);
}

TEST_F(PipeTest, DescriptorsAboveTheSelectLimitWork)
{
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max < 2048)
        GTEST_SKIP() << "descriptor limit too low";
    rlimit raised = original;
    raised.rlim_cur = std::max<rlim_t>(original.rlim_cur, 2048);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> fillers;
    for (int descriptor = 0; descriptor >= 0 && descriptor < 1100;) {
        descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
            fillers.push_back(descriptor);
    }
    ASSERT_GE(fillers.back(), 1100);

    {
        QueloLocalPipeImplPosix listener(kName, true, 0);
        Connection connection(listener);
        ASSERT_NE(connection.accepted, nullptr);
        EXPECT_EQ(connection.accepted->clientPID(), 1u);
        std::thread writing(writeLater, std::ref(*connection.client), "high");
        long long spent = millisecondsOf([&] { connection.accepted->sleep(); });
        writing.join();
        EXPECT_LT(spent, 5000);
        EXPECT_EQ(readBytes(*connection.accepted, 4, 1), "high");
        unsigned long long count = 0;
        EXPECT_TRUE(connection.accepted->write(const_cast<char*>("back"), 4, count));
        EXPECT_EQ(readBytes(*connection.client, 4, 2), "back");
    }
    for (int descriptor : fillers)
        close(descriptor);
    setrlimit(RLIMIT_NOFILE, &original);
}
