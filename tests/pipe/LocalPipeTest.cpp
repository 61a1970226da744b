// Listening, connecting and the process-id greeting over real sockets.
#include "PipeTestSupport.h"

#include "QueloCommon.h"

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

using namespace QueloPipeTest;
using namespace std::string_literals;

namespace {

const char* const kName = "QueloPipeTest";

// Waits until the peer closes the socket; 0 when it did.
int waitForClose(int descriptor)
{
    pollfd watched{descriptor, POLLIN, 0};
    if (poll(&watched, 1, 5000) != 1)
        return 11;
    char byte = 0;
    return recv(descriptor, &byte, 1, 0) <= 0 ? 0 : 12;
}

// Connects as the given user and sends a greeting; tells the parent through
// ready once connected. The exit status is errno when connecting failed.
int connectAs(uid_t user, gid_t group, const std::string& path, int ready)
{
    if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)
        return 90;
    int descriptor = rawConnect(path);
    if (descriptor < 0)
        return errno;
    // The greeting goes out before the listener is told to accept: it may
    // turn the peer away at once, and a later send would then fail.
    if (!sendAll(descriptor, "|4711|\0"s) || ::write(ready, "c", 1) != 1)
        return 91;
    return waitForClose(descriptor);
}

class ScopedDataHome {
public:
    explicit ScopedDataHome(const std::string& folder) { setenv("XDG_DATA_HOME", folder.c_str(), 1); }
    ~ScopedDataHome() { unsetenv("XDG_DATA_HOME"); }
};

} // namespace

TEST_F(PipeTest, ListenerBindsAPrivateSocketOverAStaleFile)
{
    std::string folder = QueloCommon::GetAppDataDirectory();
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    QueloTest::writeFile(socketPathOf(kName), "left by an earlier run");
    mode_t oldMask = umask(0);
    QueloLocalPipeImplPosix listener(kName, true, 0);
    umask(oldMask);

    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(lstat(socketPathOf(kName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::unique_ptr<QueloLocalPipe> client(QueloLocalPipe::connect(kName, 0));
    EXPECT_NE(client, nullptr);
}

TEST_F(PipeTest, ConnectAnnouncesTheGivenOrOwnProcessId)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    struct Case {
        unsigned long long announced;
        unsigned long long expected;
    };
    for (Case c : {Case{4711, 4711}, Case{0, static_cast<unsigned long long>(getpid())}}) {
        testing::internal::CaptureStdout();
        std::unique_ptr<QueloLocalPipe> client(QueloLocalPipe::connect(kName, c.announced));
        ASSERT_NE(client, nullptr);
        std::unique_ptr<QueloLocalPipe> accepted = acceptWithin(listener, 5);
        std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(accepted, nullptr);
        EXPECT_EQ(accepted->clientPID(), c.expected);
        EXPECT_EQ(client->clientPID(), c.expected);
        EXPECT_TRUE(client->isConnected());
        EXPECT_TRUE(accepted->isConnected());
        EXPECT_NE(log.find("Client pid read: " + std::to_string(c.expected) + "\n"), std::string::npos) << log;
    }
}

TEST_F(PipeTest, GreetingIsReadFromDigitsOnlyAndNothingPastItsEnd)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    struct Case {
        std::string greeting;
        unsigned long long expected;
    };
    const Case cases[] = {
        {"|4711|\0"s, 4711},
        {"|18446744073709551615|\0"s, ULLONG_MAX},
        {"|4711\0"s, 4711},
        {"|47a1|\0"s, 0},
        {"|abc|\0"s, 0},
        {"|-5|\0"s, 0},
        {"| 5|\0"s, 0},
        {"|+5|\0"s, 0},
        {"|18446744073709551616|\0"s, 0},
        {"4711|\0"s, 0},
        {"||\0"s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greeting);
        int client = rawConnect(socketPathOf(kName));
        ASSERT_GE(client, 0);
        ASSERT_TRUE(sendAll(client, c.greeting + "rest"));
        std::unique_ptr<QueloLocalPipe> accepted = acceptWithin(listener, 5);
        ASSERT_NE(accepted, nullptr);
        EXPECT_EQ(accepted->clientPID(), c.expected);
        EXPECT_EQ(readBytes(*accepted, 4, 2), "rest");
        close(client);
    }
}

TEST_F(PipeTest, GreetingSplitAcrossTwoWritesOfAnotherProcessIsReadWhole)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    std::string path = socketPathOf(kName);
    pid_t child = forkChild([&path] {
        int descriptor = rawConnect(path);
        if (descriptor < 0 || !sendAll(descriptor, "|47"))
            return 10;
        usleep(30 * 1000);
        if (!sendAll(descriptor, "11|\0"s))
            return 11;
        return waitForClose(descriptor);
    });
    ASSERT_GT(child, 0);
    std::unique_ptr<QueloLocalPipe> accepted = acceptWithin(listener, 5);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->clientPID(), 4711u);
    accepted.reset();
    EXPECT_EQ(waitChild(child, 5000), 0);
}

TEST_F(PipeTest, GreetingGivesUpOnSilentClientsAndEndsAtOnceOnClosedOnes)
{
    QueloLocalPipeImplPosix listener(kName, true, 0);
    int closing = rawConnect(socketPathOf(kName));
    ASSERT_GE(closing, 0);
    close(closing);
    listener.sleep();
    std::unique_ptr<QueloLocalPipe> accepted;
    EXPECT_LT(millisecondsOf([&] { accepted.reset(listener.accept()); }), 1000);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->clientPID(), 0u);

    int silent = rawConnect(socketPathOf(kName));
    ASSERT_GE(silent, 0);
    listener.sleep();
    long long spent = millisecondsOf([&] { accepted.reset(listener.accept()); });
    EXPECT_GE(spent, 2550);
    EXPECT_LT(spent, 10000);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->clientPID(), 0u);
    close(silent);
}

TEST_F(PipeTest, ConnectWithoutListenerGivesNothingAndSaysWhy)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(QueloLocalPipe::connect(kName, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pipe connect failed: 2\n\n");

    // A listener gone leaves its file; the next one removes it.
    delete new QueloLocalPipeImplPosix(kName, true, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(QueloLocalPipe::connect(kName, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Pipe connect failed: 111\n\n");
}

TEST_F(PipeTest, SocketPathOfOneHundredBytesIsRefusedNotShortened)
{
    ScopedDataHome dataHome(home.path());
    const size_t fixedLength = QueloCommon::GetAppDataDirectory().size() + std::string(".socket").size();
    for (size_t pathLength : {size_t(99), size_t(100)}) {
        SCOPED_TRACE(pathLength);
        std::string name(pathLength - fixedLength, 'n');
        std::string path = socketPathOf(name);
        ASSERT_EQ(path.size(), pathLength);
        testing::internal::CaptureStdout();
        QueloLocalPipeImplPosix listener(name.c_str(), true, 0);
        std::unique_ptr<QueloLocalPipe> client(QueloLocalPipe::connect(name.c_str(), 0));
        std::unique_ptr<QueloLocalPipe> accepted(listener.accept());
        std::string log = testing::internal::GetCapturedStdout();
        struct stat info {};
        if (pathLength == 99) {
            EXPECT_NE(client, nullptr);
            EXPECT_NE(accepted, nullptr);
            EXPECT_EQ(lstat(path.c_str(), &info), 0);
            continue;
        }
        EXPECT_EQ(client, nullptr);
        EXPECT_EQ(accepted, nullptr);
        EXPECT_NE(lstat(path.c_str(), &info), 0);
        EXPECT_NE(lstat(path.substr(0, 99).c_str(), &info), 0);
        std::string line = "Pipe path too long (100 bytes, at most 99): " + path + "\n";
        EXPECT_EQ(log, line + line);
        long long spent = millisecondsOf([&] { listener.sleep(); });
        EXPECT_GE(spent, 40);
        EXPECT_LT(spent, 1000);
    }
}

TEST_F(PipeTest, PeerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "running a client as another user needs root";
    passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t user = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    QueloLocalPipeImplPosix listener(kName, true, 0);
    std::string path = socketPathOf(kName);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);

    // As made, the other user cannot reach the socket at all.
    pid_t child = forkChild([&] { return connectAs(user, group, path, ready[1]); });
    EXPECT_EQ(waitChild(child, 5000), EACCES);

    // Opened up by hand, it reaches it and is still turned away.
    for (const std::string& folder : {home.path(), QueloCommon::GetAppDataDirectory()})
        ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    child = forkChild([&] { return connectAs(user, group, path, ready[1]); });
    pollfd watched{ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&watched, 1, 5000), 1);
    listener.sleep();
    testing::internal::CaptureStdout();
    std::unique_ptr<QueloLocalPipe> accepted(listener.accept());
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(accepted, nullptr);
    EXPECT_EQ(log, "Pipe peer refused: process " + std::to_string(child) + " of user " + std::to_string(user) + "\n");
    EXPECT_EQ(waitChild(child, 5000), 0);
    close(ready[0]);
    close(ready[1]);
}
