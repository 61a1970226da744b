// The capture worker: queued screenshot requests are answered oldest first
// with an inline "screenshot.png", and queueing never waits for a capture.
#include "InputTestSupport.h"
#include "QueloDeviceServerConnection.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using namespace InputTest;

namespace {

// A capture that answers with fixed bytes, fails on request, and can be held
// until the test opens its gate.
struct CaptureControl {
    std::mutex lock;
    std::condition_variable changed;
    bool gateOpen = true;
    bool fail = false;
    int started = 0;

    void setGate(bool open)
    {
        std::lock_guard<std::mutex> guard(lock);
        gateOpen = open;
        changed.notify_all();
    }
    bool waitStarted(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return started >= count; });
    }
};

class FakeCapture : public QueloServerPluginSystemInputCapture {
public:
    explicit FakeCapture(std::shared_ptr<CaptureControl> control) : control(std::move(control)) {}

    bool captureScreen(QueloScreenshotImage& image) override
    {
        std::unique_lock<std::mutex> guard(control->lock);
        ++control->started;
        control->changed.notify_all();
        control->changed.wait(guard, [&] { return control->gateOpen; });
        if (control->fail)
            return false;
        image.png = std::string("\x89PNG\r\n\x1a\n-fake-", 15) + std::to_string(control->started);
        image.width = 320;
        image.height = 200;
        return true;
    }

private:
    std::shared_ptr<CaptureControl> control;
};

class SystemInputWorkerTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        plugin = std::make_unique<QueloServerPluginSystemInput>(std::make_unique<ForwardingEvents>(recorder),
                                                                std::make_unique<FakeCapture>(control));
    }
    void TearDown() override
    {
        control->setGate(true);
        plugin.reset();
        CoreFixture::TearDown();
    }

    QueloServerPluginSystemInputRecorder recorder;
    std::shared_ptr<CaptureControl> control = std::make_shared<CaptureControl>();
    std::unique_ptr<QueloServerPluginSystemInput> plugin;
};

QueloMessages::ScreenshotMessage parse(const SentMessage& sent)
{
    QueloMessages::ScreenshotMessage answer;
    EXPECT_TRUE(answer.ParsePartialFromString(sent.bytes));
    return answer;
}

} // namespace

TEST_F(SystemInputWorkerTest, AnswersEveryQueuedRequestOldestFirstWithoutMakingTheQueueWait)
{
    control->setGate(false);
    QueloMessages::ScreenshotMessage first = screenshotRequest(41, 7);
    ASSERT_TRUE(core().handleScreenshotMessage(first, raw, 7));
    ASSERT_TRUE(control->waitStarted(1));

    // The first capture is still running: queueing two more returns at once.
    QueloMessages::ScreenshotMessage second = screenshotRequest(42, 8);
    QueloMessages::ScreenshotMessage third = screenshotRequest(43, 7);
    auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(plugin->handleScreenshotMessage(second, raw));
    EXPECT_TRUE(plugin->handleScreenshotMessage(third, raw));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(link->snapshot().empty());

    control->setGate(true);
    ASSERT_TRUE(link->waitFor(3));
    std::vector<SentMessage> sent = link->snapshot();
    ASSERT_EQ(sent.size(), 3u);
    const uint64_t ids[] = {41, 42, 43};
    const int devices[] = {7, 8, 7};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].type, QueloMessages::MessageScreenshotMessage);
        EXPECT_EQ(sent[i].deviceId, devices[i]);
        QueloMessages::ScreenshotMessage answer = parse(sent[i]);
        EXPECT_EQ(answer.requestid(), ids[i]);
        EXPECT_EQ(answer.deviceid(), static_cast<unsigned>(devices[i]));
        EXPECT_EQ(answer.timestamp(), 777u);
        EXPECT_EQ(answer.request().imagewidth(), 640u);
        ASSERT_TRUE(answer.has_response());
        EXPECT_TRUE(answer.response().has_fileref());
        EXPECT_EQ(answer.response().fileref(), 0u);
        const QueloMessages::FileResponseMessage& file = answer.fileresponse();
        std::string png = std::string("\x89PNG\r\n\x1a\n-fake-", 15) + std::to_string(i + 1);
        EXPECT_EQ(file.filename(), "screenshot.png");
        EXPECT_EQ(file.requestid(), ids[i]);
        EXPECT_EQ(file.requeststatus(), 0u);
        EXPECT_EQ(file.transfertype(), QueloMessages::FileResponseMessage::FileTransferInline);
        EXPECT_EQ(file.fileencoding(), QueloMessages::FileEncodingBinary);
        EXPECT_EQ(file.filesize(), png.size());
        EXPECT_EQ(file.inlinedata(), png);
    }
}

TEST_F(SystemInputWorkerTest, AFailedCaptureAnswersWithTheRequestUnchanged)
{
    control->fail = true;
    QueloMessages::ScreenshotMessage request = screenshotRequest(9, 4);
    std::string asSent = request.SerializePartialAsString();
    ASSERT_TRUE(plugin->handleScreenshotMessage(request, raw));
    ASSERT_TRUE(link->waitFor(1));
    std::vector<SentMessage> sent = link->snapshot();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].deviceId, 4);
    EXPECT_EQ(sent[0].bytes, asSent);
}

TEST_F(SystemInputWorkerTest, StepsAsideWhileAFrontClientTakesScreenshots)
{
    FrontClientPlugin front;
    front.inFront = true;
    QueloMessages::ScreenshotMessage request = screenshotRequest(5, 1);
    EXPECT_FALSE(plugin->handleScreenshotMessage(request, raw));
    EXPECT_TRUE(core().handleScreenshotMessage(request, raw, 1));
    EXPECT_EQ(front.received, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(control->started, 0);
    EXPECT_TRUE(link->snapshot().empty());
}

namespace {

// The request ids the link was handed, in order.
std::vector<uint64_t> answeredIds(const std::vector<SentMessage>& sent)
{
    std::vector<uint64_t> ids;
    for (const SentMessage& message : sent)
        ids.push_back(parse(message).requestid());
    return ids;
}

// Whether the answer to the request id has reached the link.
bool answered(LinkRecord& link, uint64_t requestId)
{
    std::unique_lock<std::mutex> guard(link.lock);
    return link.arrived.wait_for(guard, std::chrono::seconds(20), [&] {
        for (const SentMessage& message : link.messages) {
            QueloMessages::ScreenshotMessage answer;
            if (answer.ParsePartialFromString(message.bytes) && answer.requestid() == requestId)
                return true;
        }
        return false;
    });
}

struct FloodCase {
    const char* what;
    bool tabletLeaves;
    std::vector<uint64_t> answers;
};

} // namespace

TEST_F(SystemInputWorkerTest, AFloodingTabletKeepsOneRequestWaitingAndNoneOnceItHasLeft)
{
    const std::vector<FloodCase> cases = {
        // The newest of the flood waits in the place of the first that waited.
        { "still connected", false, { 1, 1000, 5000 } },
        // Only the capture already running is finished.
        { "left", true, { 1, 5000 } },
    };
    uint64_t offset = 0;
    for (const FloodCase& flood : cases) {
        std::vector<SentMessage> before = link->snapshot();
        control->setGate(false);
        int startedBefore = control->started;
        QueloMessages::ScreenshotMessage first = screenshotRequest(offset + 1, 7);
        ASSERT_TRUE(plugin->handleScreenshotMessage(first, raw));
        ASSERT_TRUE(control->waitStarted(startedBefore + 1)) << flood.what;
        for (uint64_t id = 2; id <= 1000; ++id) {
            QueloMessages::ScreenshotMessage request = screenshotRequest(offset + id, 7);
            ASSERT_TRUE(plugin->handleScreenshotMessage(request, raw));
        }
        if (flood.tabletLeaves)
            QueloServerPluginSystemInputWorker::dropRequestsOfEveryWorker(7);
        // Another tablet's request is answered after whatever still waits.
        QueloMessages::ScreenshotMessage other = screenshotRequest(offset + 5000, 8);
        ASSERT_TRUE(plugin->handleScreenshotMessage(other, raw));
        control->setGate(true);
        ASSERT_TRUE(answered(*link, offset + 5000)) << flood.what;
        std::vector<SentMessage> sent = link->snapshot();
        sent.erase(sent.begin(), sent.begin() + static_cast<long>(before.size()));
        std::vector<uint64_t> expected = flood.answers;
        for (uint64_t& id : expected)
            id += offset;
        EXPECT_EQ(answeredIds(sent), expected) << flood.what;
        offset += 2000;
    }
}

TEST_F(SystemInputWorkerTest, ATabletsWaitingCaptureGoesWhenItsConnectionCloses)
{
    control->setGate(false);
    QueloMessages::ScreenshotMessage held = screenshotRequest(1, 9);
    ASSERT_TRUE(plugin->handleScreenshotMessage(held, raw));
    ASSERT_TRUE(control->waitStarted(1));
    QueloMessages::ScreenshotMessage waiting = screenshotRequest(2, 7);
    ASSERT_TRUE(plugin->handleScreenshotMessage(waiting, raw));

    // Tablet 7's connection closes before its handshake.
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    auto connection = std::make_unique<QueloDeviceServerConnection>(ends[0], 7);
    connection->disconnect();
    connection.reset();
    close(ends[1]);

    QueloMessages::ScreenshotMessage other = screenshotRequest(3, 8);
    ASSERT_TRUE(plugin->handleScreenshotMessage(other, raw));
    control->setGate(true);
    ASSERT_TRUE(answered(*link, 3));
    EXPECT_EQ(answeredIds(link->snapshot()), (std::vector<uint64_t> { 1, 3 }));
}
