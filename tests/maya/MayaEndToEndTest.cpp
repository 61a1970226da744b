// The 201203 plug-in in the stand-in host against the real server, the real
// QueloSDK and a Python tablet on a private X server.
#include "StandInMaya.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include "QueloCommon.h"
#include "QueloDevicePairingStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

using QueloTest::StandInMaya;

const char kTabletUUID[] = "5A0C1F3E-7B2D-4E61-8F90-1C2D3E4F5A6B";
const char kMiniKey[] = "qwerty";
const char kFullKey[] = "0123456789abcdef0123456789abcdef01234567";

// The smallest PNG: one black pixel.
const char kPng[] = "89504e470d0a1a0a0000000d4948445200000001000000010800000000"
                    "3a7e9b550000000a49444154789c63600000000200015e7aefe60000000049454e44ae426082";

class MayaEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.start())
            GTEST_SKIP() << "Xvfb did not start";
        ASSERT_TRUE(QueloDevicePairingStore::save("Maya Tablet", kTabletUUID, kMiniKey, kFullKey));
        // The server's private runtime files stay inside the test's home.
        std::string runtime = home.path() + "/runtime";
        ASSERT_EQ(QueloTest::runCommand("mkdir -m 700 '" + runtime + "'"), 0);
        ASSERT_TRUE(server.start({ "/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", QUELO_CONNECT_PROGRAM, serverOutput() },
            { "XDG_RUNTIME_DIR=" + runtime }));
        std::string socket = QueloCommon::GetAppDataDirectory() + "QueloServerPlugin.socket";
        ASSERT_TRUE(QueloTest::waitUntil([&] { return std::filesystem::exists(socket); }, std::chrono::seconds(30)))
            << QueloTest::readFile(serverOutput());
    }

    void TearDown() override { server.stop(20000); }

    std::string serverOutput() const { return home.path() + "/server.out"; }

    QueloTest::ForgottenDesktopSession noDesktopSession;
    QueloTest::TempHome home;
    QueloTest::XvfbServer xvfb;
    QueloTest::ChildProcess server;
};

std::string hexToBytes(const std::string& hex)
{
    std::vector<unsigned char> bytes = QueloTest::hexBytes(hex);
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> valuesOf(const QueloTest::Results& results, const std::string& name)
{
    std::vector<std::string> values;
    auto range = results.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        values.push_back(it->second);
    return values;
}

TEST_F(MayaEndToEnd, TabletGesturesReachTheHostAsMelCommands)
{
    std::string image = home.path() + "/render.png";
    QueloTest::writeFile(image, hexToBytes(kPng));
    StandInMaya maya(home.path());
    // The host's window makes it the front application.
    ASSERT_TRUE(maya.start("201203", {}, { "--window" }));
    ASSERT_TRUE(QueloTest::waitUntil([&] {
        return maya.standardOutput().find("QueloSDKPlugin3DImpl::startPlugin") != std::string::npos;
    })) << maya.standardError();
    ASSERT_TRUE(maya.send("render " + image));
    ASSERT_TRUE(maya.send("camera persp 10 1.9 -2.7 0.4"));

    QueloTest::ChildProcess tablet;
    std::string results = home.path() + "/tablet.results";
    ASSERT_TRUE(
        tablet.start({ "/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) + "/maya_tablet.py", results,
                         std::to_string(server.pid()), kMiniKey, kFullKey, kTabletUUID, home.path() + "/fetched.png" },
            { std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR }));
    // The recent item is offered once the gestures have run.
    ASSERT_TRUE(QueloTest::waitUntil(
        [&] {
            for (const StandInMaya::Command& c : maya.commands())
                if (c.text.find("render -x 1024 -y 768;") != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::seconds(40)))
        << QueloTest::readFile(results);
    ASSERT_TRUE(maya.send("repeatLast polySphere"));
    EXPECT_EQ(tablet.wait(40000), 0);

    QueloTest::Results tabletResults = QueloTest::readResults(results);
    EXPECT_EQ(QueloTest::first(tabletResults, "authenticated"), "1");
    std::vector<std::string> sets = valuesOf(tabletResults, "action-set");
    EXPECT_NE(std::find(sets.begin(), sets.end(), "maya.default|maya|Maya Basic|8"), sets.end());
    std::vector<std::string> items = valuesOf(tabletResults, "action-item");
    EXPECT_NE(std::find(items.begin(), items.end(), "1|Set Key Translate|SetKeyTranslate|maya"), items.end());
    EXPECT_EQ(QueloTest::first(tabletResults, "recent"), "polySphere") << QueloTest::readFile(results);
    EXPECT_EQ(QueloTest::readFile(home.path() + "/fetched.png"), hexToBytes(kPng)) << QueloTest::readFile(results);

    std::vector<std::string> seen;
    for (const StandInMaya::Command& c : maya.commands()) {
        EXPECT_EQ(c.thread, "main") << c.text;
        seen.push_back(c.text);
    }
    std::vector<std::string> expected = { "commandEcho -filter {\"track\", \"dolly\", \"tumble\", \"repeatLast\"};",
        "track -l 0.100000 -u -0.060000;refresh -f;", "dolly -abs  -d 4.807692;",
        "tumble -pp 1 -2 0 -ra -0.400000 0.800000;refresh -f;", "viewSet -front", "setToolTo selectSuperContext;",
        "setToolTo moveSuperContext;", "doDelete;",
        "setAttr defaultRenderGlobals.imageFormat 20;render -x 1024 -y 768;" };
    EXPECT_EQ(seen, expected);

    // Unloading stops the polling and ends the host's connection.
    ASSERT_TRUE(maya.send("unload"));
    std::string ended = "Ended pipe connection thread: ";
    std::string ofHost = " (PID: " + std::to_string(maya.pid()) + ")";
    EXPECT_TRUE(QueloTest::waitUntil([&] {
        std::string output = QueloTest::readFile(serverOutput());
        size_t at = output.find(ended);
        return at != std::string::npos && output.find(ofHost, at) != std::string::npos;
    })) << QueloTest::readFile(serverOutput());
    size_t polls = maya.commands(true).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(maya.commands(true).size(), polls);
    EXPECT_EQ(maya.quit(), 0);
}

} // namespace
