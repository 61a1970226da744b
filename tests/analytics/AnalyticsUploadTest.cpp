// The statistics thread against a local HTTPS endpoint run by Python: what
// is posted, what stays in the file when a post cannot be sent, and how fast
// it stops when the endpoint never answers.
#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using AnalyticsTest::waitUntil;

class AnalyticsUploadTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AnalyticsTest::makeCertificate(home.path(), "loopback", "IP:127.0.0.1", trusted));
    }

    std::unique_ptr<QueloAnalyticsWorker> makeWorker(const std::string& base, const std::string& caFile)
    {
        return std::make_unique<QueloAnalyticsWorker>(
            QueloAnalyticsWorker::Settings{AnalyticsTest::testHeader(), path(), base, caFile});
    }

    // A tablet session: its stop commits one record.
    static void session(const std::string& sessionId)
    {
        QueloAnalyticsThread::TrackClientStart(sessionId, 3, "TestOS 1.0", "1.0");
        QueloAnalyticsThread::TrackClientStop(sessionId, 3, "TestOS 1.0", "1.0");
    }

    // Ends the worker as the server does: the shutdown commit, then the stop.
    static void shutDown(std::unique_ptr<QueloAnalyticsWorker>& worker)
    {
        QueloAnalyticsThread::PrepareForShutdown();
        worker.reset();
    }

    std::string path() const { return home.path() + "/analytics"; }
    std::vector<std::string> lines() const { return QueloAnalyticsFile(path()).records(); }

    QueloTest::TempHome home;
    AnalyticsTest::Certificate trusted;
};

TEST_F(AnalyticsUploadTest, PostsEveryCompleteLineInOrderAndEmptiesTheFile)
{
    QueloTest::writeFile(path(), "{\"first\":1}\n{\"second\":2}\n{\"cut");
    AnalyticsTest::UsageLogEndpoint endpoint(home.path());
    ASSERT_TRUE(endpoint.start("answer=200", trusted));
    auto worker = makeWorker(endpoint.baseAddress() + "/", trusted.certFile);

    ASSERT_TRUE(waitUntil([&] { return endpoint.requests().size() == 2; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return QueloTest::readFile(path()).empty(); }, 5000)) << QueloTest::readFile(path());
    session("SESSION-1");
    ASSERT_TRUE(waitUntil([&] { return endpoint.requests().size() == 3; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return QueloTest::readFile(path()).empty(); }, 5000));

    std::vector<AnalyticsTest::Request> requests = endpoint.requests();
    for (const AnalyticsTest::Request& request : requests) {
        EXPECT_EQ(request.line, "POST /usage_logs");
        EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
    }
    EXPECT_EQ(requests[0].body, "{\"first\":1}");
    EXPECT_EQ(requests[1].body, "{\"second\":2}");
    EXPECT_EQ(requests[2].body.find("{\"analytics_version\":2,\"client_connections\":[{\"client_environment\":"
                                    "\"TestOS 1.0\",\"client_id\":3,"),
              0u)
        << requests[2].body;
    EXPECT_NE(requests[2].body.find("\"session_id\":\"SESSION-1\""), std::string::npos);
    EXPECT_EQ(requests[2].body.back(), '}');

    // The shutdown record reaches the file; it is posted by the next start
    // unless a pass ran before the stop.
    shutDown(worker);
    std::vector<std::string> kept = lines();
    requests = endpoint.requests();
    ASSERT_EQ(kept.size() + requests.size(), 4u);
    std::string last = kept.empty() ? requests.back().body : kept[0];
    EXPECT_NE(last.find("\"client_connections\":[{}]"), std::string::npos) << last;
}

TEST_F(AnalyticsUploadTest, AnyHttpAnswerCompletesTheRecord)
{
    QueloTest::writeFile(path(), "{\"refused\":1}\n");
    AnalyticsTest::UsageLogEndpoint endpoint(home.path());
    ASSERT_TRUE(endpoint.start("answer=500", trusted));
    auto worker = makeWorker(endpoint.baseAddress(), trusted.certFile);
    ASSERT_TRUE(waitUntil([&] { return endpoint.requests().size() == 1; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return lines().empty(); }, 5000));
}

// Every way a post can fail to be sent keeps the records: the endpoint is
// down, its certificate is not trusted or names another host, or the address
// is not https.
TEST_F(AnalyticsUploadTest, RecordsThatCouldNotBeSentStay)
{
    AnalyticsTest::Certificate otherHost;
    ASSERT_TRUE(AnalyticsTest::makeCertificate(home.path(), "other", "DNS:other.example", otherHost));
    struct Case {
        const char* name;
        const char* mode;                        // nullptr: no endpoint
        const AnalyticsTest::Certificate* served;
        const AnalyticsTest::Certificate* caFile;   // nullptr: the system's
        const char* scheme;
        const char* awaited;                     // what the endpoint notes once tried
    };
    const Case cases[] = {
        {"endpoint down", nullptr, nullptr, &trusted, "https", nullptr},
        {"untrusted certificate", "answer=200", &trusted, nullptr, "https", "connection"},
        {"certificate for another host", "answer=200", &otherHost, &otherHost, "https", "connection"},
        {"plain http refused", "plain", &trusted, &trusted, "http", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueloTest::writeFile(path(), "{\"kept\":1}\n");
        AnalyticsTest::UsageLogEndpoint endpoint(home.path());
        int port = AnalyticsTest::closedPort();
        if (c.mode != nullptr) {
            ASSERT_TRUE(endpoint.start(c.mode, *c.served));
            port = endpoint.port();
        }
        std::string base = std::string(c.scheme) + "://127.0.0.1:" + std::to_string(port);
        auto worker = makeWorker(base, c.caFile != nullptr ? c.caFile->certFile : "");
        session("SESSION-2");
        if (c.awaited != nullptr)
            EXPECT_TRUE(waitUntil([&] { return endpoint.count(c.awaited) >= 2; }, 10000));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        shutDown(worker);

        std::vector<std::string> kept = lines();
        ASSERT_EQ(kept.size(), 3u);
        EXPECT_EQ(kept[0], "{\"kept\":1}");
        EXPECT_NE(kept[1].find("\"session_id\":\"SESSION-2\""), std::string::npos);
        EXPECT_NE(kept[2].find("\"client_connections\":[{}]"), std::string::npos);
        if (c.mode != nullptr) {
            EXPECT_EQ(endpoint.count("request"), 0u);
        }
        if (std::string(c.scheme) == "http") {
            EXPECT_EQ(endpoint.count("connection"), 0u);
        }
    }
}

TEST_F(AnalyticsUploadTest, StoppingDoesNotWaitForAnEndpointThatNeverAnswers)
{
    QueloTest::writeFile(path(), "{\"waiting\":1}\n");
    AnalyticsTest::UsageLogEndpoint endpoint(home.path());
    ASSERT_TRUE(endpoint.start("hang", trusted));
    auto worker = makeWorker(endpoint.baseAddress(), trusted.certFile);
    ASSERT_TRUE(waitUntil([&] { return endpoint.requests().size() == 1; }, 10000));
    // Committed while the post waits: written once the pass has ended, in
    // the order of their commits.
    session("SESSION-3");
    session("SESSION-4");

    auto started = std::chrono::steady_clock::now();
    shutDown(worker);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(3));

    std::vector<std::string> kept = lines();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0], "{\"waiting\":1}");
    EXPECT_NE(kept[1].find("\"session_id\":\"SESSION-3\""), std::string::npos);
    EXPECT_NE(kept[2].find("\"session_id\":\"SESSION-4\""), std::string::npos);
    EXPECT_NE(kept[3].find("\"client_connections\":[{},{}]"), std::string::npos) << kept[3];
}

// The whole-number options set on each request, while the object lives.
class OptionRecorder {
public:
    OptionRecorder()
    {
        QueloAnalyticsUpload::observeOptions([this](int option, long value) {
            std::lock_guard<std::mutex> guard(lock_);
            options_.emplace(option, value);
        });
    }
    ~OptionRecorder() { QueloAnalyticsUpload::observeOptions(nullptr); }

    std::multimap<int, long> options() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return options_;
    }

private:
    mutable std::mutex lock_;
    std::multimap<int, long> options_;
};

// The limit is read off the very request that reaches an endpoint that never
// answers, which is then aborted instead of waited for.
TEST_F(AnalyticsUploadTest, ThePostGivesUpAfterFifteenSeconds)
{
    AnalyticsTest::UsageLogEndpoint endpoint(home.path());
    ASSERT_TRUE(endpoint.start("hang", trusted));
    OptionRecorder recorder;
    QueloAnalyticsUpload upload(endpoint.baseAddress(), trusted.certFile);
    ASSERT_TRUE(upload.usable());
    std::atomic<bool> abort { false };
    std::thread stopper([&] {
        waitUntil([&] { return endpoint.requests().size() == 1; }, 10000);
        abort = true;
    });
    QueloAnalyticsUpload::Result result = upload.post("{\"timed\":1}", abort);
    stopper.join();

    EXPECT_EQ(result, QueloAnalyticsUpload::Result::Aborted);
    std::vector<AnalyticsTest::Request> requests = endpoint.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "{\"timed\":1}");
    std::multimap<int, long> options = recorder.options();
    ASSERT_EQ(options.count(CURLOPT_TIMEOUT), 1u);
    EXPECT_EQ(options.find(CURLOPT_TIMEOUT)->second, 15);
    // Nothing shorter overrides it.
    EXPECT_EQ(options.count(CURLOPT_TIMEOUT_MS), 0u);
}

} // namespace
