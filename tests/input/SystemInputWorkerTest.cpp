// The capture worker: queued screenshot requests are answered oldest first
// with an inline "screenshot.png", and queueing never waits for a capture.
#include "InputTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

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
