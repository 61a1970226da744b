// QueloRelay as SketchUp runs it: a child whose standard input and output are
// pipes, against a listening socket of the test's own.
#include "PipeTestSupport.h"
#include "QueloCommon.h"
#include "RelayChild.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

using namespace QueloPipeTest;
using QueloSketchupTest::RelayChild;

namespace {

const char* const kSocketName = "QueloServerPluginSketchup";
// What the relay moves per pass and direction, and so the most it holds.
const long long kChunk = 255;
using Clock = std::chrono::steady_clock;
// How long anything may take on a busy machine before the test fails; what
// goes well takes a small part of it. Half of what the test command allows a
// test, so a stuck relay fails with its message.
const int kPatience = 60;
const int kPatienceMilliseconds = kPatience * 1000;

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

// The server's end of the relay's socket as a plain socket, so that the test
// sees how many bytes wait in it and can make its send buffer small. Sends
// and receives never wait.
class RawServer {
public:
    ~RawServer()
    {
        for (int descriptor : { connection, listener })
            if (descriptor >= 0)
                close(descriptor);
    }

    bool listen()
    {
        QueloCommon::CreateAppDataDirectory();
        std::string path = socketPathOf(kSocketName);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::listen(listener, 1) == 0;
    }

    // Takes the relay and its greeting, "|pid|" and a zero byte.
    bool accept(int milliseconds)
    {
        pollfd watched { listener, POLLIN, 0 };
        if (poll(&watched, 1, milliseconds) <= 0)
            return false;
        connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        char byte = 1;
        while (connection >= 0 && byte != '\0') {
            pollfd readable { connection, POLLIN, 0 };
            if (poll(&readable, 1, milliseconds) <= 0 || recv(connection, &byte, 1, 0) != 1)
                return false;
        }
        return connection >= 0;
    }

    bool limitSending(int bytes) { return setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)) == 0; }

    // The send buffer a new socket gets, as the relay's did; -1 when unknown.
    int sendBuffer()
    {
        int bytes = 0;
        socklen_t size = sizeof(bytes);
        return getsockopt(connection, SOL_SOCKET, SO_SNDBUF, &bytes, &size) == 0 ? bytes : -1;
    }

    // Bytes the relay has sent that the server has not read.
    long long waiting()
    {
        int count = 0;
        return ioctl(connection, SIOCINQ, &count) == 0 ? count : -1;
    }

    size_t sendNow(const char* bytes, size_t count)
    {
        ssize_t sent = send(connection, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
        return sent > 0 ? static_cast<size_t>(sent) : 0;
    }

    void receiveNow(std::string& bytes)
    {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = recv(connection, chunk, sizeof(chunk), MSG_DONTWAIT)) > 0)
            bytes.append(chunk, static_cast<size_t>(got));
    }

private:
    int listener = -1;
    int connection = -1;
};

// Watches the relay's socket while the server reads nothing. The relay holds
// what it took from its input and has not sent; counting the input before the
// socket can only undercount that. The socket is full once the relay has
// held bytes while the socket's content stayed the same, sample after sample
// (a relay that is merely slow holds nothing between its passes).
class FullSocketWatch {
public:
    static const int kSamples = 10;

    // One sample; true once the socket has stayed full for kSamples.
    bool sample(RelayChild& relay, RawServer& server, size_t written)
    {
        long long inInput = static_cast<long long>(relay.inputWaiting());
        long long inSocket = server.waiting();
        held = static_cast<long long>(written) - inInput - inSocket;
        mostHeld = std::max(mostHeld, held);
        stillSamples = held > 0 && inSocket == lastInSocket ? stillSamples + 1 : 0;
        lastInSocket = inSocket;
        return stillSamples >= kSamples;
    }

    long long held = 0;
    long long mostHeld = 0;
    long long lastInSocket = -1;

private:
    int stillSamples = 0;
};

class RelayTest : public PipeTest {
protected:
    std::unique_ptr<QueloLocalPipe> startConnected(QueloLocalPipeImplPosix& listener)
    {
        EXPECT_TRUE(relay.start());
        return acceptWithin(listener, kPatience);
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
    EXPECT_EQ(readBytes(*server, fromSketchup.size(), kPatience), fromSketchup);

    std::string toSketchup = "_pan(1,0,3,4,0);%_TopView%";
    ASSERT_TRUE(writeAll(*server, toSketchup, kPatience));
    EXPECT_EQ(relay.readOutput(toSketchup.size(), kPatienceMilliseconds), toSketchup);
}

// A socket that the server does not read fills; while it is full, the relay
// keeps what the socket refused, at most one pass's worth, and takes no more
// input. Once the server reads, every byte arrives once, in order.
TEST_F(RelayTest, WhileItsSocketIsFullItHoldsAtMostOnePassAndLosesNothing)
{
    RawServer server;
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(relay.start());
    ASSERT_TRUE(server.accept(kPatienceMilliseconds));
    // More than the relay's socket can hold: its send buffer counts each
    // send's bytes and overhead, so it holds less than the buffer's size.
    // Little for the relay's rate.
    const int sendBuffer = server.sendBuffer();
    ASSERT_GT(sendBuffer, 0);
    const std::string up = pattern(std::max<size_t>(64 * 1024, static_cast<size_t>(sendBuffer) + 4096), 4);
    size_t written = 0;

    FullSocketWatch watch;
    bool full = false;
    const auto deadline = Clock::now() + std::chrono::seconds(kPatience);
    while (!full && Clock::now() < deadline) {
        written += relay.writeInputNow(up.data() + written, up.size() - written);
        full = watch.sample(relay, server, written);
        // Everything went into the socket: it never filled.
        if (written == up.size() && relay.inputWaiting() == 0 && watch.held <= 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(full) << "the relay's socket never filled: " << watch.lastInSocket << " bytes in it";
    EXPECT_LE(watch.held, kChunk);
    EXPECT_LE(watch.mostHeld, kChunk);

    std::string seen;
    while (seen.size() < up.size() && Clock::now() < deadline) {
        written += relay.writeInputNow(up.data() + written, up.size() - written);
        size_t before = seen.size();
        server.receiveNow(seen);
        if (seen.size() == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(seen == up) << seen.size() << " of " << up.size() << " bytes";
}

// Both directions at once, with small buffers: the server's socket refuses
// bytes soon, and the relay's output fills so that its writes there wait.
// First the server reads nothing, until the relay's socket is full; then
// nobody reads, until nothing moves; then everybody does, and every byte
// arrives once, in order. One thread that never waits does it all, so a
// missed deadline fails at once.
TEST_F(RelayTest, AFullSocketLosesNothingInEitherDirection)
{
    RawServer server;
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(relay.start());
    ASSERT_TRUE(server.accept(kPatienceMilliseconds));
    ASSERT_TRUE(server.limitSending(4096));
    ASSERT_TRUE(relay.limitOutput(4096));
    const std::string up = pattern(64 * 1024, 2);
    const std::string down = pattern(64 * 1024, 3);
    size_t written = 0;
    size_t sent = 0;
    std::string seenByServer;
    std::string seenBySketchup;
    const auto deadline = Clock::now() + std::chrono::seconds(kPatience);

    // One round of every side that is to act; whether any byte went in.
    auto round = [&](bool serverReads, bool sketchupReads) {
        size_t intoInput = relay.writeInputNow(up.data() + written, up.size() - written);
        size_t intoSocket = server.sendNow(down.data() + sent, down.size() - sent);
        written += intoInput;
        sent += intoSocket;
        if (serverReads)
            server.receiveNow(seenByServer);
        if (sketchupReads) {
            EXPECT_TRUE(relay.readOutputNow(seenBySketchup));
        }
        return intoInput + intoSocket > 0;
    };
    // Rounds until stuck has answered true ten times in a row.
    auto until = [&](const std::function<bool(bool)>& stuck, bool serverReads, bool sketchupReads) {
        int stuckRounds = 0;
        while (stuckRounds < 10 && Clock::now() < deadline) {
            stuckRounds = stuck(round(serverReads, sketchupReads)) ? stuckRounds + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return stuckRounds == 10;
    };

    FullSocketWatch watch;
    ASSERT_TRUE(until([&](bool) { return watch.sample(relay, server, written); }, false, true))
        << "the relay's socket never filled";
    ASSERT_TRUE(until([](bool movedIn) { return !movedIn; }, false, false)) << "the relay never stopped";
    while ((seenByServer.size() < up.size() || seenBySketchup.size() < down.size()) && Clock::now() < deadline) {
        size_t before = seenByServer.size() + seenBySketchup.size();
        round(true, true);
        if (seenByServer.size() + seenBySketchup.size() == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
    EXPECT_EQ(relay.wait(kPatienceMilliseconds), 0);
    EXPECT_FALSE(relay.inputNonBlocking());
}

TEST_F(RelayTest, EndOfInputEndsItAlsoWhileNoServerListens)
{
    ASSERT_TRUE(relay.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(relay.wait(0), -1);
    relay.closeInput();
    EXPECT_EQ(relay.wait(kPatienceMilliseconds), 0);
}

TEST_F(RelayTest, AClosedOutputEndsItWithZero)
{
    QueloLocalPipeImplPosix listener(kSocketName, true, 0);
    auto server = startConnected(listener);
    ASSERT_NE(server, nullptr);
    relay.closeOutput();
    ASSERT_TRUE(writeAll(*server, "_TopView%", kPatience));
    EXPECT_EQ(relay.wait(kPatienceMilliseconds), 0);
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
    server = acceptWithin(*listener, kPatience);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->clientPID(), static_cast<unsigned long long>(getpid()));
    EXPECT_EQ(readBytes(*server, 13, kPatience), "{\"message\":3}");
    ASSERT_TRUE(relay.writeInput("{\"message\":1}"));
    EXPECT_EQ(readBytes(*server, 13, kPatience), "{\"message\":1}");
    ASSERT_TRUE(writeAll(*server, "_FrontView%", kPatience));
    EXPECT_EQ(relay.readOutput(11, kPatienceMilliseconds), "_FrontView%");
}

} // namespace
