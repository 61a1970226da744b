// The whole program on a private X server: its host plug-in socket is private,
// and a host application in front receives a paired tablet's pan frame as
// the tablet sent it.
#include "ChildProcess.h"
#include "QueloCommon.h"
#include "QueloDevicePairingStore.h"
#include "QueloPBStream.h"
#include "QueloServer.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

const char kProgram[] = QUELO_CONNECT_PROGRAM;
const char kFakeHost[] = QUELO_FAKE_HOST;
const char kPython[] = "/usr/bin/python3";
const std::string kTablet = std::string(QUELO_TEST_SOURCE_DIR) + "/../support/tablet_client.py";
const char kStarted[] = "The server version1 is 11000001.";
const char kTabletUUID[] = "7D0C5E1A-44B2-4F0E-8C3A-1B2D3E4F5A60";
const char kMiniKey[] = "zxcvbn";
const char kFullKey[] = "1029384756afbecd1029384756afbecd10293847";

std::string panFrameHex()
{
    QueloMessages::QueloMessage pan;
    pan.set_gesture(QueloMessages::PanGesture);
    pan.set_timestamp(987654);
    pan.mutable_pan()->set_start(false);
    pan.mutable_pan()->set_end(false);
    pan.mutable_pan()->set_numberoftouches(2);
    pan.mutable_pan()->set_translationx(33);
    pan.mutable_pan()->set_translationy(-44);
    pan.mutable_pan()->set_velocityx(1.5f);
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(QueloMessages::MessageQueloMessage, &pan);
    std::string bytes(frame.data, frame.length);
    QueloPBStream::streamPBMessageFree(frame);
    // As the fake host writes it: lower case, without blanks.
    std::string hex;
    for (char c : QueloTest::toHex(bytes)) {
        if (c != ' ')
            hex.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    }
    return hex;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

class ProgramHostLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("XDG_RUNTIME_DIR");
        if (!xvfb.start())
            GTEST_SKIP() << "Xvfb did not start";
    }

    std::string file(const std::string& name) const { return home.path() + "/" + name; }

    // Starts the program, its output in program.out, and waits for its
    // started line and the given socket files.
    void startProgram(QueloTest::ChildProcess& program, const std::vector<std::string>& sockets)
    {
        ASSERT_TRUE(program.start({"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", kProgram, file("program.out")}));
        auto exist = [&] {
            return std::all_of(sockets.begin(), sockets.end(),
                               [](const std::string& socket) { return std::filesystem::exists(socket); });
        };
        ASSERT_TRUE(QueloTest::waitUntil(
            [&] { return QueloTest::readFile(file("program.out")).find(kStarted) != std::string::npos && exist(); },
            30000))
            << QueloTest::readFile(file("program.out"));
    }

    QueloTest::ForgottenDesktopSession noDesktopSession;
    QueloTest::TempHome home;
    QueloTest::XvfbServer xvfb;
};

} // namespace

TEST_F(ProgramHostLinkTest, AHostInFrontReceivesTheTabletsPanFrameUnchanged)
{
    ASSERT_TRUE(QueloDevicePairingStore::save("Host Link Tablet", kTabletUUID, kMiniKey, kFullKey));
    QueloTest::ChildProcess program;
    std::string socket = QueloCommon::GetAppDataDirectory() + "QueloServerPlugin.socket";
    ASSERT_NO_FATAL_FAILURE(startProgram(program, {socket}));
    // The tablet port: the usual one, unless it was taken (a connection of an
    // earlier run may still hold it) and another was assigned.
    ASSERT_TRUE(QueloTest::waitUntil(
        [&] { return QueloTest::readFile(file("program.out")).find("waiting for connection") != std::string::npos; },
        30000));
    std::string assigned = "Assigned connection to port ";
    std::string output = QueloTest::readFile(file("program.out"));
    size_t at = output.find(assigned);
    std::string port = at == std::string::npos ? std::to_string(QueloServer::kDevicePort)
                                               : std::to_string(atoi(output.c_str() + at + assigned.size()));
    struct stat info {};
    ASSERT_EQ(stat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QueloTest::ChildProcess host;
    ASSERT_TRUE(host.start({kFakeHost, file("host.out"), "fakehost", "30"}));
    ASSERT_TRUE(QueloTest::waitUntil([&] { return !linesStartingWith(QueloTest::readFile(file("host.out")), "registered ").empty(); },
                        20000));

    std::string pan = panFrameHex();
    QueloTest::ChildProcess tablet;
    ASSERT_TRUE(tablet.start({kPython, kTablet, file("tablet.out"), port, "--uuid",
                              kTabletUUID, "--mini", kMiniKey, "--full", kFullKey, "hello", "read-hello", "full",
                              "frames=2.5", "send-header=" + pan, "frames=1"},
                             {std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR}));
    EXPECT_EQ(tablet.wait(40000), 0);
    std::string tabletOut = QueloTest::readFile(file("tablet.out"));
    EXPECT_NE(tabletOut.find("full-answer 1 0"), std::string::npos) << tabletOut;
    EXPECT_NE(tabletOut.find("context-domain fakehost"), std::string::npos) << "the host is in front\n" << tabletOut;

    ASSERT_TRUE(QueloTest::waitUntil([&] { return !linesStartingWith(QueloTest::readFile(file("host.out")), "frame 1 ").empty(); },
                        5000))
        << QueloTest::readFile(file("host.out"));
    std::vector<std::string> frames = linesStartingWith(QueloTest::readFile(file("host.out")), "frame ");
    ASSERT_EQ(frames.size(), 1u) << "the server sends nothing of its own";
    EXPECT_EQ(frames[0], "1 " + pan);

    host.stop();
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait(30000), 0) << QueloTest::readFile(file("program.out"));
}

TEST_F(ProgramHostLinkTest, AStoppedProgramLeavesNoSocketFiles)
{
    QueloTest::ChildProcess program;
    std::string folder = QueloCommon::GetAppDataDirectory();
    const std::vector<std::string> sockets = {folder + "QueloServerPlugin.socket",
                                              folder + "QueloServerPluginSketchup.socket"};
    ASSERT_NO_FATAL_FAILURE(startProgram(program, sockets));
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait(30000), 0) << QueloTest::readFile(file("program.out"));
    for (const std::string& socket : sockets)
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socket))) << socket;
}
