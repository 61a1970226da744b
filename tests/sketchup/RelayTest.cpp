// QueloRelay as SketchUp runs it: a child whose standard input and output are
// pipes, against a listening socket of the test's own.
#include "PipeTestSupport.h"
#include "RelayChild.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

using namespace QueloPipeTest;
using QueloSketchupTest::RelayChild;

namespace {

const char* const kSocketName = "QueloServerPluginSketchup";

std::string pattern(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

bool writeAll(QueloLocalPipe& pipe, const std::string& bytes, int seconds)
{
    size_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
        unsigned long long written = 0;
        if (!pipe.write(const_cast<char*>(bytes.data() + done), bytes.size() - done, written))
            return false;
        done += written;
        if (written == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done == bytes.size();
}

class RelayTest : public PipeTest {
protected:
    std::unique_ptr<QueloLocalPipe> startConnected(QueloLocalPipeImplPosix& listener)
    {
        EXPECT_TRUE(relay.start());
        return acceptWithin(listener, 5);
    }

    RelayChild relay;
};

TEST_F(RelayTest, CarriesBytesBothWaysInOrderAndAnnouncesItsParent)
{
    QueloLocalPipeImplPosix listener(kSocketName, true, 0);
    auto server = startConnected(listener);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->clientPID(), static_cast<unsigned long long>(getpid()));

    std::string fromSketchup = pattern(1000, 1);
    ASSERT_TRUE(relay.writeInput(fromSketchup));
    EXPECT_EQ(readBytes(*server, fromSketchup.size(), 5), fromSketchup);

    std::string toSketchup = "_pan(1,0,3,4,0);%_TopView%";
    ASSERT_TRUE(writeAll(*server, toSketchup, 5));
    EXPECT_EQ(relay.readOutput(toSketchup.size(), 5000), toSketchup);
}

// The server reads nothing at first, so the relay's socket fills while bytes
// keep coming from both sides; every byte must still arrive once, in order.
TEST_F(RelayTest, AFullSocketLosesNothingInEitherDirection)
{
    QueloLocalPipeImplPosix listener(kSocketName, true, 0);
    auto server = startConnected(listener);
    ASSERT_NE(server, nullptr);
    const std::string up = pattern(1 << 20, 2);
    const std::string down = pattern(1 << 20, 3);

    std::thread sketchupWrites([&] { relay.writeInput(up); });
    std::string seenBySketchup;
    std::thread sketchupReads([&] { seenBySketchup = relay.readOutput(down.size(), 30000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string seenByServer;
    size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((seenByServer.size() < up.size() || sent < down.size()) && std::chrono::steady_clock::now() < deadline) {
        unsigned long long count = 0;
        if (sent < down.size()) {
            ASSERT_TRUE(server->write(
                const_cast<char*>(down.data() + sent), std::min<size_t>(4096, down.size() - sent), count));
            sent += count;
        }
        char buffer[4096];
        ASSERT_TRUE(server->read(buffer, sizeof(buffer), count));
        seenByServer.append(buffer, count);
        if (count == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    sketchupWrites.join();
    sketchupReads.join();
    EXPECT_TRUE(seenByServer == up) << seenByServer.size() << " of " << up.size() << " bytes";
    EXPECT_TRUE(seenBySketchup == down) << seenBySketchup.size() << " of " << down.size() << " bytes";
}

TEST_F(RelayTest, EndOfInputEndsItWithZeroAndLeavesTheInputAsItWas)
{
    QueloLocalPipeImplPosix listener(kSocketName, true, 0);
    auto server = startConnected(listener);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(relay.inputNonBlocking());
    relay.closeInput();
    EXPECT_EQ(relay.wait(10000), 0);
    EXPECT_FALSE(relay.inputNonBlocking());
}

TEST_F(RelayTest, EndOfInputEndsItAlsoWhileNoServerListens)
{
    ASSERT_TRUE(relay.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(relay.wait(0), -1);
    relay.closeInput();
    EXPECT_EQ(relay.wait(10000), 0);
}

TEST_F(RelayTest, AClosedOutputEndsItWithZero)
{
    QueloLocalPipeImplPosix listener(kSocketName, true, 0);
    auto server = startConnected(listener);
    ASSERT_NE(server, nullptr);
    relay.closeOutput();
    ASSERT_TRUE(writeAll(*server, "_TopView%", 5));
    EXPECT_EQ(relay.wait(10000), 0);
}

TEST_F(RelayTest, ReconnectsAfterTheServerRestarts)
{
    auto listener = std::make_unique<QueloLocalPipeImplPosix>(kSocketName, true, 0);
    auto server = startConnected(*listener);
    ASSERT_NE(server, nullptr);
    server.reset();
    listener.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Input written while no server listens waits for the next connection.
    ASSERT_TRUE(relay.writeInput("{\"message\":3}"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    listener = std::make_unique<QueloLocalPipeImplPosix>(kSocketName, true, 0);
    server = acceptWithin(*listener, 5);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->clientPID(), static_cast<unsigned long long>(getpid()));
    EXPECT_EQ(readBytes(*server, 13, 5), "{\"message\":3}");
    ASSERT_TRUE(relay.writeInput("{\"message\":1}"));
    EXPECT_EQ(readBytes(*server, 13, 5), "{\"message\":1}");
    ASSERT_TRUE(writeAll(*server, "_FrontView%", 5));
    EXPECT_EQ(relay.readOutput(11, 5000), "_FrontView%");
}

} // namespace
