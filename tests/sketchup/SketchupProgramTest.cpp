// The whole program on a private X server, with the relay from its own
// application folder: a Ruby stand-in for SketchUp, whose window is made the
// active one, receives a paired tablet's two-finger pan as a "_pan" call.
#include "ChildProcess.h"
#include "QueloCommon.h"
#include "QueloDevicePairingStore.h"
#include "QueloServer.h"
#include "TestSupport.h"
#include "XvfbServer.h"

// Before Xlib, whose None macro would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

const char kProgram[] = QUELO_CONNECT_PROGRAM;
const char kTabletUUID[] = "3E9A1C44-5B6D-4F70-8192-A3B4C5D6E7F8";
const char kMiniKey[] = "asdfgh";
const char kFullKey[] = "5647382910fedcba5647382910fedcba56473829";

// The port the program listens on for tablets, once it says it waits for
// them: the usual one, unless that was taken and another was assigned.
std::string tabletPort(const std::string& programOutput)
{
    const std::string assigned = "Assigned connection to port ";
    size_t at = programOutput.find(assigned);
    if (at == std::string::npos)
        return std::to_string(QueloServer::kDevicePort);
    return std::to_string(std::stoul(programOutput.substr(at + assigned.size())));
}

// A window owned, as far as the server can tell, by pid, made the active one.
class ActiveWindow {
public:
    ~ActiveWindow()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    bool show(unsigned long pid)
    {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return false;
        Window root = DefaultRootWindow(display_);
        Window window = XCreateSimpleWindow(display_, root, 0, 0, 300, 200, 0, 0, 0);
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
            reinterpret_cast<unsigned char*>(&pid), 1);
        XMapRaised(display_, window);
        unsigned long active = window;
        XChangeProperty(display_, root, XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
            PropModeReplace, reinterpret_cast<unsigned char*>(&active), 1);
        XSync(display_, False);
        return true;
    }

private:
    Display* display_ = nullptr;
};

class SketchupProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        QueloTest::forgetDesktopSession();
        std::string run = file("run");
        mkdir(run.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        if (!xvfb.start())
            GTEST_SKIP() << "Xvfb did not start";
    }

    std::string file(const std::string& name) const { return home.path() + "/" + name; }

    QueloTest::TempHome home;
    QueloTest::XvfbServer xvfb;
};

TEST_F(SketchupProgramTest, SketchUpInFrontReceivesATabletsPan)
{
    std::string relay = std::filesystem::path(kProgram).parent_path() / "QueloRelay";
    ASSERT_EQ(access(relay.c_str(), X_OK), 0) << "the relay sits beside the server";
    ASSERT_TRUE(QueloDevicePairingStore::save("SketchUp Program Tablet", kTabletUUID, kMiniKey, kFullKey));
    QueloTest::ChildProcess program;
    ASSERT_TRUE(program.start({ "/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", kProgram, file("program.out") }));
    std::string socket = QueloCommon::GetAppDataDirectory() + "QueloServerPluginSketchup.socket";
    ASSERT_TRUE(QueloTest::waitUntil(
        [&] {
            return std::filesystem::exists(socket)
                && QueloTest::readFile(file("program.out")).find("waiting for connection") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << QueloTest::readFile(file("program.out"));
    std::string port = tabletPort(QueloTest::readFile(file("program.out")));

    QueloTest::ChildProcess sketchup;
    ASSERT_TRUE(sketchup.start({ "/usr/bin/ruby", std::string(QUELO_TEST_SOURCE_DIR) + "/sketchup_standin.rb", relay,
        file("sketchup.out"), "00" }));
    ActiveWindow window;
    ASSERT_TRUE(window.show(static_cast<unsigned long>(sketchup.pid())));

    QueloTest::ChildProcess tablet;
    ASSERT_TRUE(tablet.start(
        { "/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) + "/SketchupTablet.py", file("tablet.out"),
            std::to_string(QueloServer::kDevicePort), kTabletUUID, kMiniKey, kFullKey, "front-pan" },
        { std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR }));
    EXPECT_EQ(tablet.wait(40000), 0);
    std::string tabletOut = QueloTest::readFile(file("tablet.out"));
    EXPECT_NE(tabletOut.find("context sketchup"), std::string::npos) << tabletOut;
    EXPECT_TRUE(QueloTest::waitUntil(
        [&] { return QueloTest::readFile(file("sketchup.out")).find("call _pan 0,0,0,-50,0") != std::string::npos; },
        std::chrono::seconds(5)))
        << QueloTest::readFile(file("sketchup.out"));

    sketchup.stop();
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait(30000), 0) << QueloTest::readFile(file("program.out"));
}

} // namespace
