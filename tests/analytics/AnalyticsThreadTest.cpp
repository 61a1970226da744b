// The live instance without an endpoint: reports before it exists, records
// kept in the file, and reports racing its destruction.
#include "AnalyticsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class AnalyticsThreadTest : public testing::Test {
protected:
    QueloAnalyticsWorker::Settings settings() const
    {
        return {AnalyticsTest::testHeader(), path(), "", ""};
    }
    std::string path() const { return home.path() + "/analytics"; }

    QueloTest::TempHome home;
};

TEST_F(AnalyticsThreadTest, WithoutAnAddressRecordsStayInTheFileInCommitOrder)
{
    QueloAnalyticsThread::TrackClientStop("EARLY", 1, "E", "V");   // no instance: no effect
    EXPECT_EQ(QueloAnalyticsThread::currentAnalyticsThread_, nullptr);
    {
        QueloAnalyticsWorker worker(settings());
        EXPECT_EQ(QueloAnalyticsThread::currentAnalyticsThread_, &worker);
        QueloAnalyticsThread::TrackAction("server_start");
        QueloAnalyticsThread::TrackPluginStart("PLUGIN", "maya");
        for (int id = 1; id <= 3; ++id) {
            QueloAnalyticsThread::TrackClientStart(QueloTest::numbered("S", id), id, "E", "V");
            QueloAnalyticsThread::CountAction("keyboard_messages", "system", id);
        }
        for (int id = 3; id >= 1; --id)
            QueloAnalyticsThread::TrackClientStop(QueloTest::numbered("S", id), id, "E", "V");
        QueloAnalyticsThread::CountAction("actionItemActivity_messages", "maya", 0);
        QueloAnalyticsThread::TrackAction("server_stop");
        QueloAnalyticsThread::PrepareForShutdown();
    }
    EXPECT_EQ(QueloAnalyticsThread::currentAnalyticsThread_, nullptr);
    QueloAnalyticsThread::CountAction("keyboard_messages", "system", 1);   // gone: no effect

    std::vector<std::string> records = QueloAnalyticsFile(path()).records();
    ASSERT_EQ(records.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(records[i].find("\"session_id\":\"S" + std::to_string(3 - i) + "\""), std::string::npos);
        EXPECT_NE(records[i].find("\"messages\":{\"system\":{\"keyboard_messages\":1}}"), std::string::npos);
    }
    const std::string& last = records[3];
    EXPECT_NE(last.find("\"client_connections\":[{},{},{}]"), std::string::npos) << last;
    EXPECT_NE(last.find("\"messages\":{\"maya\":{\"actionItemActivity_messages\":1}}"), std::string::npos);
    EXPECT_NE(last.find("\"plugin_name\":\"maya\""), std::string::npos);
    EXPECT_NE(last.find("\"server_start\":"), std::string::npos);
    EXPECT_NE(last.find("\"server_stop\":"), std::string::npos);
    EXPECT_EQ(last.find("\"stop_time\""), std::string::npos) << "the plug-in never stopped";
}

// An instance whose reports take a while: one still running when its
// destruction begins is counted as late.
class SlowInstance : public QueloAnalyticsThread {
public:
    explicit SlowInstance(std::atomic<int>& late) : late_(late) { becomeLive(this); }
    ~SlowInstance() override
    {
        stopBeingLive(this);
        destroying = true;
    }

protected:
    void countAction(const std::string&, const std::string&, int) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (destroying)
            ++late_;
    }
    void trackAction(const std::string&) override {}
    void trackClientStart(const std::string&, int, const std::string&, const std::string&) override {}
    void trackClientStop(const std::string&, int, const std::string&, const std::string&) override {}
    void trackPluginStart(const std::string&, const std::string&) override {}
    void trackPluginStop(const std::string&, const std::string&) override {}
    void prepareForShutdown() override {}

private:
    std::atomic<int>& late_;
    std::atomic<bool> destroying{false};
};

TEST_F(AnalyticsThreadTest, DestructionWaitsForTheReportsInProgress)
{
    std::atomic<int> late{0};
    std::atomic<bool> done{false};
    std::thread reporter([&] {
        while (!done)
            QueloAnalyticsThread::CountAction("menu_messages", "system", 1);
    });
    for (int round = 0; round < 5; ++round) {
        auto* instance = new SlowInstance(late);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        delete instance;
    }
    done = true;
    reporter.join();
    EXPECT_EQ(late, 0);
}

// The real instance under AddressSanitizer: a report that reached a
// destroyed instance would fail the test there.
TEST_F(AnalyticsThreadTest, ReportsRacingDestructionNeverReachAGoneInstance)
{
    std::atomic<bool> done{false};
    std::vector<std::thread> reporters;
    for (int t = 0; t < 4; ++t)
        reporters.emplace_back([&, t] {
            for (unsigned i = 0; !done; ++i) {
                QueloAnalyticsThread::CountAction("menu_messages", "system", t);
                if (i % 64 == 0)
                    QueloAnalyticsThread::TrackClientStop("RACE", t, "E", "V");
            }
        });
    for (int round = 0; round < 20; ++round) {
        QueloAnalyticsWorker worker(settings());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    done = true;
    for (std::thread& reporter : reporters)
        reporter.join();
    EXPECT_EQ(QueloAnalyticsThread::currentAnalyticsThread_, nullptr);
    EXPECT_FALSE(QueloAnalyticsFile(path()).records().empty());
}

} // namespace
