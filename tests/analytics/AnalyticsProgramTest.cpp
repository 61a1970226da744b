// The real program on a private X server: a remembered tablet's session ends
// up as a record in "analytics" in the data folder, and with no usage-log
// address built in the records stay there.
#include "AnalyticsTestSupport.h"
#include "QueloCommon.h"
#include "QueloDevicePairingStore.h"
#include "QueloServer.h"
#include "XvfbServer.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using AnalyticsTest::waitUntil;

const char kTabletUUID[] = "7A3E5C1D-2B4F-4E6A-8C9D-0F1E2D3C4B5A";
const char kMiniKey[] = "qwerty";
const char kFullKey[] = "0123456789abcdef0123456789abcdef01234567";

class AnalyticsProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.start())
            GTEST_SKIP() << "Xvfb did not start";
    }

    std::string output() const { return home.path() + "/program.out"; }
    std::string analytics() const { return QueloCommon::GetAppDataDirectory() + "analytics"; }
    std::vector<std::string> records() const { return QueloAnalyticsFile(analytics()).records(); }

    QueloTest::ForgottenDesktopSession noDesktopSession;
    QueloTest::TempHome home;
    QueloTest::XvfbServer xvfb;
};

TEST_F(AnalyticsProgramTest, ATabletSessionIsRecordedInTheDataFolderAndNotPosted)
{
    ASSERT_TRUE(QueloDevicePairingStore::save("Statistics Tablet", kTabletUUID, kMiniKey, kFullKey));
    QueloTest::ChildProcess program;
    ASSERT_TRUE(program.start({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", QUELO_CONNECT_PROGRAM, output()}));
    // Tablets can connect once the device listener waits for them.
    ASSERT_TRUE(waitUntil([&] { return QueloTest::readFile(output()).find("Socket initialized, waiting for connection") !=
                                     std::string::npos; },
                        30000))
        << QueloTest::readFile(output());

    std::string out = home.path() + "/tablet.txt";
    QueloTest::ChildProcess tablet;
    ASSERT_TRUE(tablet.start({"/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) + "/analytics_tablet.py", out,
                              std::to_string(QueloServer::kDevicePort), kTabletUUID, kMiniKey, kFullKey, "2"},
                             {std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR}));
    EXPECT_EQ(tablet.wait(60000), 0);
    ASSERT_EQ(QueloTest::first(QueloTest::readResults(out), "authenticated"), "1") << QueloTest::readFile(out);

    // The tablet's record is written when it disconnects.
    ASSERT_TRUE(waitUntil([&] { return !records().empty(); }, 20000)) << QueloTest::readFile(output());
    std::string session = records()[0];
    EXPECT_NE(session.find("\"messages\":{\"system\":{\"quelo_messages_PanGesture\":2}}"), std::string::npos)
        << session;
    EXPECT_NE(session.find("\"start_time\":"), std::string::npos);
    EXPECT_NE(session.find("\"stop_time\":"), std::string::npos);
    EXPECT_NE(session.find("\"analytics_version\":2"), std::string::npos);
    EXPECT_EQ(session.find("Statistics Tablet"), std::string::npos) << "no device names in records";
    EXPECT_EQ(session.find("127.0.0.1"), std::string::npos) << "no addresses in records";

    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait(30000), 0);
    std::vector<std::string> kept = records();
    ASSERT_EQ(kept.size(), 2u) << QueloTest::readFile(analytics());
    EXPECT_EQ(kept[0], session);
    EXPECT_NE(kept[1].find("\"client_connections\":[{}]"), std::string::npos) << kept[1];
    EXPECT_NE(kept[1].find("\"server_start\":"), std::string::npos);
    EXPECT_NE(kept[1].find("\"server_stop\":"), std::string::npos);
}

} // namespace
