// Real connections: the TLS endpoint on a loopback socket, the Python tablet
// as a child process, the pairing windows on the offscreen platform.
#include "ConnectionTestSupport.h"

#include "QueloCommon.h"
#include "QueloDevicePairingStore.h"
#include "QueloDeviceServerConnection.h"
#include "QueloServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

using namespace ConnectionTest;

namespace {

const char kCode[] = "mnbvcx";
const char kKey[] = "a1b2c3d4e5f60718293a4b5c6d7e8f9011223344";

bool has(const std::vector<std::string>& values, const std::string& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The tablet as the server remembers it.
std::vector<std::string> rememberTablet()
{
    EXPECT_TRUE(QueloDevicePairingStore::save("Kept Tablet", uniqueDeviceId(), kCode, kKey));
    return { "--mini", kCode, "--full", kKey };
}

class Notifications {
public:
    Notifications()
    {
        connected = QueloCommon::AddNotificationObserver("QueloNotificationDeviceConnected",
                                                         [this](const std::string&, const std::string&) { ++ups; });
        disconnected = QueloCommon::AddNotificationObserver(
            "QueloNotificationDeviceDisconnected", [this](const std::string&, const std::string&) { ++downs; });
    }
    ~Notifications()
    {
        QueloCommon::RemoveNotificationObserver(connected);
        QueloCommon::RemoveNotificationObserver(disconnected);
    }
    std::atomic<int> ups { 0 };
    std::atomic<int> downs { 0 };

private:
    uint64_t connected = 0;
    uint64_t disconnected = 0;
};

} // namespace

TEST_F(ConnectionFixture, RememberedTabletAuthenticatesAndIsServed)
{
    std::vector<std::string> options = rememberTablet();
    // A frame of kind 3 is reported and passed on; the connection stays open.
    TabletRun run = runTablet({ "hello", "read-hello", "full", "send-header=0300000000", "send-ping",
                                  "send-file-request=999", "send-screenshot=55", "frames=1.5" },
                        Answer::Deny, options);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(first(run.results, "signature"), "1");
    EXPECT_EQ(first(run.results, "full-answer"), "1 0");
    EXPECT_EQ(run.promptsAnswered, 0);
    EXPECT_TRUE(run.codesShown.empty());

    std::vector<std::string> frames = all(run.results, "frame");
    EXPECT_TRUE(has(frames, "4")) << "the context follows the authentication";
    EXPECT_FALSE(has(frames, "2")) << "a ping gets no answer";
    EXPECT_EQ(first(run.results, "file-status"), "2");
    EXPECT_EQ(first(run.results, "file-request"), "77");
    EXPECT_EQ(first(run.results, "screenshot-request"), "55");
    EXPECT_EQ(plugin.unknownTypes, 1);
    std::lock_guard<std::mutex> guard(plugin.lock);
    EXPECT_EQ(plugin.screenshotDevices, std::vector<unsigned>({ kDeviceId })) << "the tablet's own id is set";
}

TEST_F(ConnectionFixture, AllowedTabletPairsAndOnlyAllowAlwaysIsRemembered)
{
    struct Case {
        Answer answer;
        const char* signature;
        bool remembered;
    };
    for (const Case& c : { Case { Answer::Allow, "0", false }, Case { Answer::AllowAlways, "2", true } }) {
        SCOPED_TRACE(c.signature);
        testing::internal::CaptureStdout();
        TabletRun run = runTablet({ "hello", "read-hello", "code=@", "full", "frames=0.3" }, c.answer);
        closeConnection();
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.promptsAnswered, 1);
        ASSERT_EQ(run.codesShown.size(), 1u);
        EXPECT_EQ(first(run.results, "signature"), c.signature);
        EXPECT_EQ(first(run.results, "code-answer"), "1 40");
        EXPECT_EQ(first(run.results, "full-answer"), "1 0");
        std::string salt = first(run.results, "salt");

        std::string code, key;
        EXPECT_EQ(QueloDevicePairingStore::load(uniqueDeviceId(), code, key), c.remembered);
        if (c.remembered) {
            EXPECT_EQ(code, run.codesShown.front());
            EXPECT_EQ(key, salt);
        }
        // Neither the code nor the key ever reaches standard output.
        EXPECT_EQ(printed.find(run.codesShown.front()), std::string::npos);
        EXPECT_EQ(printed.find(salt), std::string::npos);
        EXPECT_NE(printed.find("Screen code authentication SUCCESS"), std::string::npos);
    }
}

TEST_F(ConnectionFixture, DenyClosesTheConnectionWithoutAHello)
{
    Notifications notifications;
    TabletRun run = runTablet({ "hello", "read-hello", "closed" }, Answer::Deny);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.promptsAnswered, 1);
    EXPECT_EQ(first(run.results, "signature"), "none");
    EXPECT_EQ(first(run.results, "closed"), "1");
    EXPECT_TRUE(all(run.results, "frame").empty());
    closeConnection();
    EXPECT_EQ(notifications.ups, 0);
    EXPECT_EQ(notifications.downs, 1);
}

TEST_F(ConnectionFixture, WrongProofsAreRefusedAndAWrongFullProofNeedsANewPairing)
{
    TabletRun run = runTablet({ "hello", "read-hello", "code-wrong", "code=@", "full-wrong", "hello", "read-hello" });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(all(run.results, "code-answer"), std::vector<std::string>({ "0 0", "1 40" }));
    EXPECT_EQ(first(run.results, "full-answer"), "0 0");
    EXPECT_EQ(run.promptsAnswered, 2) << "the new hello brings the prompt again";
    EXPECT_EQ(all(run.results, "signature"), std::vector<std::string>({ "0", "0" }));
}

TEST_F(ConnectionFixture, FifthWrongCodeDropsTheKeys)
{
    TabletRun run = runTablet({ "hello", "read-hello", "code-wrong", "code-wrong", "code-wrong", "code-wrong", "code-wrong",
        "code=@" });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(all(run.results, "code-answer"), std::vector<std::string>(6, "0 0"));
    EXPECT_EQ(run.promptsAnswered, 1);
}

TEST_F(ConnectionFixture, HelloOverItsBoundsClosesTheConnection)
{
    TabletRun run = runTablet({ "hello", "closed" }, Answer::Allow, { "--nonce", std::string(129, 'n') });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(first(run.results, "closed"), "1");
    EXPECT_EQ(run.promptsAnswered, 0);
}

TEST_F(ConnectionFixture, FramesOverTheCapCloseTheConnectionBeforeAuthentication)
{
    struct Case {
        const char* name;
        std::string step;
    };
    const Case cases[] = {
        { "header announcing 0xFFFFFFFF", "send-header=01ffffffff" },
        { "a frame one byte over 64 KiB", "send-big-frame=65537" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabletRun run = runTablet({ c.step, "closed" }, Answer::Deny);
        closeConnection();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(first(run.results, "closed"), "1");
    }
}

TEST_F(ConnectionFixture, FramesBeforeAuthenticationAreDroppedAndTheLastProofsFramesKept)
{
    std::vector<std::string> options = rememberTablet();
    testing::internal::CaptureStdout();
    TabletRun run = runTablet({ "send-gesture", "send-big-frame=65536", "hello", "read-hello", "full+gesture", "frames=0.5" },
                        Answer::Deny, options);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(first(run.results, "full-answer"), "1 0");
    EXPECT_NE(printed.find("Got an unknown PB message: 1\n"), std::string::npos);
    EXPECT_EQ(plugin.gestures, 1) << "only the tap sent with the proof reaches the plug-ins";
    EXPECT_EQ(plugin.unknownTypes, 0);
}

TEST_F(ConnectionFixture, BroadcastWhilePairingIsNotQueued)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    testing::internal::CaptureStdout();
    connection = new QueloDeviceServerConnection(ends[0], kDeviceId);
    QueloMessages::ContextMessage context;
    context.set_timestamp(1);
    connection->sendPBMessage(QueloMessages::MessageContextMessage, &context);
    closeConnection();
    std::string printed = testing::internal::GetCapturedStdout();
    close(ends[1]);
    EXPECT_NE(printed.find("Did not send message of type 4. Not authenticated"), std::string::npos);
}

TEST_F(ConnectionFixture, SilentTabletIsClosedAfterTheHelloTimeLimit)
{
    QueloDeviceServerConnection::setHelloTimeLimit(std::chrono::milliseconds(300));
    TabletRun run = runTablet({ "closed" }, Answer::Allow, { "--timeout", "5" });
    QueloDeviceServerConnection::setHelloTimeLimit(QueloDeviceServerConnection::kDefaultHelloTimeLimit);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(first(run.results, "closed"), "1");
}

TEST_F(ConnectionFixture, ATabletThatStopsAfterItsHelloIsClosedAfterTheTimeLimit)
{
    std::vector<std::string> options = rememberTablet();
    options.insert(options.end(), { "--timeout", "10" });
    // Room for the handshake and the hello on a loaded machine, not for the proof.
    QueloDeviceServerConnection::setHelloTimeLimit(std::chrono::milliseconds(2000));
    TabletRun run = runTablet({ "hello", "read-hello", "closed" }, Answer::None, options);
    QueloDeviceServerConnection::setHelloTimeLimit(QueloDeviceServerConnection::kDefaultHelloTimeLimit);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(first(run.results, "signature"), "1");
    EXPECT_EQ(first(run.results, "closed"), "1");
}

TEST_F(ConnectionFixture, APromptOnScreenStopsTheClock)
{
    QueloDeviceServerConnection::setHelloTimeLimit(std::chrono::milliseconds(1000));
    TabletRun run = runTablet({ "hello", "still-open=2.5" }, Answer::None);
    QueloDeviceServerConnection::setHelloTimeLimit(QueloDeviceServerConnection::kDefaultHelloTimeLimit);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(first(run.results, "still-open"), "1");
}

// A pairing window that nobody answers ends the pairing: the prompt, and the
// code window of a tablet allowed always that never proves its code. Nothing
// is remembered, and the place the window held serves the next tablet.
TEST_F(ConnectionFixture, AnUnansweredPairingWindowEndsThePairingAfterItsTimeLimit)
{
    struct Case {
        const char* name;
        Answer answer;
        const char* signature;
        int prompts;
    };
    for (const Case& c : { Case { "prompt", Answer::None, "none", 0 }, Case { "code window", Answer::AllowAlways, "2", 1 } }) {
        SCOPED_TRACE(c.name);
        QueloDeviceServerConnection::setPromptTimeLimit(std::chrono::milliseconds(1000));
        TabletRun run = runTablet({ "hello", "read-hello", "closed" }, c.answer, { "--timeout", "20" });
        closeConnection();
        QueloDeviceServerConnection::setPromptTimeLimit(QueloDeviceServerConnection::kDefaultPromptTimeLimit);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.promptsAnswered, c.prompts);
        EXPECT_EQ(first(run.results, "signature"), c.signature);
        EXPECT_EQ(first(run.results, "closed"), "1");
        std::string code, key;
        EXPECT_FALSE(QueloDevicePairingStore::load(uniqueDeviceId(), code, key));

        TabletRun next = runTablet({ "hello", "read-hello", "code=@", "full" }, Answer::Allow);
        closeConnection();
        EXPECT_EQ(next.promptsAnswered, 1);
        EXPECT_EQ(first(next.results, "full-answer"), "1 0");
    }
}

TEST_F(ConnectionFixture, HelloTextOverItsBoundsClosesTheConnectionAndLogsLittle)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        { "environment of 257 bytes", { "--environment", std::string(257, 'e') } },
        { "app version of 60 KB", { "--app-version", std::string(60 * 1024, 'v') } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        TabletRun run = runTablet({ "hello", "closed" }, Answer::Allow, c.options);
        closeConnection();
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(first(run.results, "closed"), "1");
        EXPECT_EQ(run.promptsAnswered, 0);
        EXPECT_LT(printed.size(), 4096u) << printed.substr(0, 300);
    }
    // A hello within its bounds is logged with each text cut short.
    testing::internal::CaptureStdout();
    TabletRun run = runTablet({ "hello", "closed" }, Answer::Deny, { "--environment", std::string(256, 'e') });
    closeConnection();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(run.promptsAnswered, 1);
    EXPECT_NE(printed.find("environment \"" + std::string(64, 'e') + "...\""), std::string::npos);
    EXPECT_EQ(printed.find(std::string(65, 'e')), std::string::npos);
}

TEST_F(ConnectionFixture, ProtobufMessagesReachTheLogAtAFewASecond)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    TabletRun run = runTablet({ "send-empty-auth=2000", "sleep=500" }, Answer::None);
    closeConnection();
    std::string errors = testing::internal::GetCapturedStderr();
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(errors.find("missing required fields"), std::string::npos);
    size_t lines = 0;
    for (size_t at = printed.find("Protocol Buffers: "); at != std::string::npos;
         at = printed.find("Protocol Buffers: ", at + 1))
        ++lines;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 20u);
}

TEST_F(ConnectionFixture, ATabletThatNeverReadsIsClosedAtTheSendCap)
{
    std::vector<std::string> options = rememberTablet();
    QueloDeviceServerConnection::setSendQueueLimit(1024 * 1024);
    QueloMessages::FileResponseOOBChunk chunk;
    chunk.set_streamid(1);
    chunk.set_inlinedata(std::string(256 * 1024, 'c'));
    const int most = 400;
    int pushed = 0;
    // Once the tablet has read its answer, the server sends faster than the
    // tablet, which sleeps, reads. Pushing earlier could close the connection
    // before the answer leaves a busy server.
    bool answered = false;
    onPump = [&] {
        if (!answered)
            answered = QueloTest::readResults(folder + "/out").count("full-answer") > 0;
        for (int i = 0; i < 4 && answered && pushed < most && !connection->closeRequested(); ++i) {
            connection->sendPBMessage(QueloMessages::MessageFileResponseOOBChunkMessage, &chunk);
            ++pushed;
        }
    };
    testing::internal::CaptureStdout();
    TabletRun run = runTablet({ "hello", "read-hello", "full", "sleep=3000" }, Answer::None, options);
    onPump = nullptr;
    std::string printed = testing::internal::GetCapturedStdout();
    QueloDeviceServerConnection::setSendQueueLimit(QueloDeviceServerConnection::kDefaultSendQueueLimit);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(first(run.results, "full-answer"), "1 0");
    EXPECT_TRUE(connection->closeRequested());
    EXPECT_LT(pushed, most);
    EXPECT_NE(printed.find("Closing a connection whose tablet does not read"), std::string::npos);
}

TEST_F(ConnectionFixture, DisconnectFromAnotherThreadClosesOnce)
{
    std::vector<std::string> options = rememberTablet();
    Notifications notifications;
    std::thread shell;
    onPump = [&] {
        if (notifications.ups == 1 && !shell.joinable())
            shell = std::thread([this] { connection->disconnect(); });
    };
    TabletRun run = runTablet({ "hello", "read-hello", "full", "closed" }, Answer::Deny, options);
    if (shell.joinable())
        shell.join();
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(first(run.results, "closed"), "1");
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->description(), "Device: Test Tablet");
    for (int i = 0; i < 200 && !connection->isStopped(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(connection->isStopped());
    closeConnection();
    EXPECT_EQ(notifications.ups, 1);
    EXPECT_EQ(notifications.downs, 1);
}
