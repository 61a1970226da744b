// The whole program on a private X server, with the relay from its own
// application folder: a Ruby stand-in for SketchUp, whose window is made the
// active one, receives a paired tablet's two-finger pan as a "_pan" call; and
// reports that SketchUp writes through the relay reach a paired tablet.
#include "ChildProcess.h"
#include "FreshSettings.h"
#include "QueloCommon.h"
#include "QueloDevicePairingStore.h"
#include "QueloServer.h"
#include "RelayChild.h"
#include "RuntimeDirectory.h"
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
#include <string>
#include <thread>
#include <vector>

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

// Each test has a home of its own, whose settings and credential store the
// test process reads and writes too, and a runtime folder there.
class SketchupProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string run = home.path() + "/run";
        mkdir(run.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        if (!xvfb.start())
            GTEST_SKIP() << "Xvfb did not start";
    }

    std::string file(const std::string& name) const { return home.path() + "/" + name; }

    // Starts the program with a remembered tablet and waits until it takes
    // SketchUp's relay and tablets.
    void startProgram()
    {
        ASSERT_TRUE(QueloDevicePairingStore::save("SketchUp Program Tablet", kTabletUUID, kMiniKey, kFullKey));
        ASSERT_TRUE(program.start({ "/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", kProgram, file("program.out") }));
        std::string socket = QueloCommon::GetAppDataDirectory() + "QueloServerPluginSketchup.socket";
        ASSERT_TRUE(QueloTest::waitUntil(
            [&] {
                return std::filesystem::exists(socket)
                    && QueloTest::readFile(file("program.out")).find("waiting for connection") != std::string::npos;
            },
            std::chrono::seconds(30)))
            << QueloTest::readFile(file("program.out"));
    }

    bool startTablet(QueloTest::ChildProcess& tablet, const std::string& mode)
    {
        return tablet.start({ "/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) + "/SketchupTablet.py",
                                file("tablet.out"), tabletPort(QueloTest::readFile(file("program.out"))), kTabletUUID,
                                kMiniKey, kFullKey, mode },
            { std::string("QUELO_TEST_PYTHON_DIR=") + QUELO_TEST_PYTHON_DIR });
    }

    void stopProgram()
    {
        ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
        EXPECT_EQ(program.wait(30000), 0) << QueloTest::readFile(file("program.out"));
    }

    // The values of the tablet's lines that start with name, in their order.
    std::vector<std::string> tabletLines(const std::string& name)
    {
        std::vector<std::string> values;
        QueloTest::Results results = QueloTest::readResults(file("tablet.out"));
        auto [begin, end] = results.equal_range(name);
        for (auto line = begin; line != end; ++line)
            values.push_back(line->second);
        return values;
    }

    // This process stands in for SketchUp, in front, with the relay as its
    // child; a tablet takes SketchUp's offers until one titled "end".
    void startSketchupAndTablet(QueloSketchupTest::RelayChild& relay, ActiveWindow& window,
        QueloTest::ChildProcess& tablet)
    {
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(relay.start());
        ASSERT_TRUE(window.show(static_cast<unsigned long>(getpid())));
        ASSERT_TRUE(startTablet(tablet, "offers"));
        ASSERT_TRUE(QueloTest::waitUntil([&] { return !tabletLines("ready").empty(); }, std::chrono::seconds(40)))
            << QueloTest::readFile(file("tablet.out")) << QueloTest::readFile(file("program.out"));
    }

    void awaitEndAndStop(QueloSketchupTest::RelayChild& relay, QueloTest::ChildProcess& tablet)
    {
        EXPECT_TRUE(QueloTest::waitUntil(
            [&] { return !tabletLines("offered").empty() && tabletLines("offered").back() == "end"; },
            std::chrono::seconds(30)));
        tablet.stop();
        relay.closeInput();
        EXPECT_EQ(relay.wait(10000), 0);
    }

    QueloTest::ForgottenDesktopSession noDesktopSession;
    QueloTest::TempHome home;
    QueloTest::FreshSettings settings;
    QueloTest::RuntimeDirectory runtime;
    QueloTest::XvfbServer xvfb;
    QueloTest::ChildProcess program;
};

TEST_F(SketchupProgramTest, SketchUpInFrontReceivesATabletsPan)
{
    std::string relay = std::filesystem::path(kProgram).parent_path() / "QueloRelay";
    ASSERT_EQ(access(relay.c_str(), X_OK), 0) << "the relay sits beside the server";
    ASSERT_NO_FATAL_FAILURE(startProgram());

    QueloTest::ChildProcess sketchup;
    ASSERT_TRUE(sketchup.start({ "/usr/bin/ruby", std::string(QUELO_TEST_SOURCE_DIR) + "/sketchup_standin.rb", relay,
        file("sketchup.out"), "00" }));
    ActiveWindow window;
    ASSERT_TRUE(window.show(static_cast<unsigned long>(sketchup.pid())));

    QueloTest::ChildProcess tablet;
    ASSERT_TRUE(startTablet(tablet, "front-pan"));
    EXPECT_EQ(tablet.wait(40000), 0);
    std::string tabletOut = QueloTest::readFile(file("tablet.out"));
    EXPECT_NE(tabletOut.find("context sketchup"), std::string::npos) << tabletOut;
    EXPECT_TRUE(QueloTest::waitUntil(
        [&] { return QueloTest::readFile(file("sketchup.out")).find("call _pan 0,0,0,-50,0") != std::string::npos; },
        std::chrono::seconds(5)))
        << QueloTest::readFile(file("sketchup.out"));

    sketchup.stop();
    stopProgram();
}

// This process stands in for SketchUp: it runs the relay as its child and
// writes reports into it. Each report that is cut off or holds a comment is
// followed by a well-formed one; the tablet sees every offer that parses, in
// order, and nothing of the cut-off one.
TEST_F(SketchupProgramTest, ACutOffOrCommentedReportCostsAtMostItself)
{
    QueloSketchupTest::RelayChild relay;
    ActiveWindow window;
    QueloTest::ChildProcess tablet;
    ASSERT_NO_FATAL_FAILURE(startSketchupAndTablet(relay, window, tablet));

    // pause: after the relay has taken the bytes, time for the server to read
    // them alone before the next write, with room for a busy machine; longer
    // than the quiet gap after the cut-off report.
    const struct {
        const char* bytes;
        int pauseMilliseconds;
    } writes[] = {
        { "{\"message\":4,\"title\":\"cut off", 3000 },
        { "{\"message\":4,\"title\":\"after cut\",\"action\":\"$1:$\"}", 0 },
        { "/* { */{\"message\":4,\"title\":\"brace comment\",\"action\":\"$2:$\"}", 0 },
        { "{\"message\":4,\"title\":\"after brace\",\"action\":\"$3:$\"}", 0 },
        { "{\"message\":4,\"title\":\"quote comment\",\"action\":\"$4:$\" /* \" */}", 0 },
        { "{\"message\":4,\"title\":\"after quote\",\"action\":\"$5:$\"}", 0 },
        // A report in two writes is put together again.
        { "{\"message\":4,\"title\":\"sp", 200 },
        { "lit\",\"action\":\"$6:$\"}", 0 },
        { "{\"message\":4,\"title\":\"end\",\"action\":\"$7:$\"}", 0 },
    };
    for (const auto& write : writes) {
        ASSERT_TRUE(relay.writeInput(write.bytes));
        if (write.pauseMilliseconds == 0)
            continue;
        ASSERT_TRUE(QueloTest::waitUntil([&] { return relay.inputWaiting() == 0; }, std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(write.pauseMilliseconds));
    }
    awaitEndAndStop(relay, tablet);
    EXPECT_EQ(tabletLines("offered"),
        (std::vector<std::string> { "after cut", "brace comment", "after brace", "quote comment", "after quote",
            "split", "end" }));
    stopProgram();
}

std::string offer(const std::string& title)
{
    return "{\"message\":4,\"title\":\"" + title + "\",\"action\":\"$" + title + ":$\"}";
}

// All in one write, as a busy SketchUp's reports pile up: a report cut off
// after a member, a flow of good ones, a report too long to keep with one
// nested in it, more good ones. The tablet is offered every good one, in
// order, and never the nested one.
TEST_F(SketchupProgramTest, ABrokenReportInAFlowCostsOnlyItselfAndNothingInAnOverLongOneIsOffered)
{
    QueloSketchupTest::RelayChild relay;
    ActiveWindow window;
    QueloTest::ChildProcess tablet;
    ASSERT_NO_FATAL_FAILURE(startSketchupAndTablet(relay, window, tablet));

    std::vector<std::string> good;
    std::string flow = "{\"message\":4,\"title\":\"cut off\",\"action\":\"$0:$\"";
    for (int i = 0; i < 40; ++i) {
        if (i == 20) {
            flow += "{\"message\":4,\"title\":\"" + std::string(70000, 'x') + "\",\"action\":\"$x:$\",\"more\":"
                + offer("nested") + "}";
        }
        good.push_back("good " + std::to_string(i));
        flow += offer(good.back());
    }
    good.push_back("end");
    flow += offer("end");
    ASSERT_TRUE(relay.writeInput(flow));

    awaitEndAndStop(relay, tablet);
    EXPECT_EQ(tabletLines("offered"), good);
    stopProgram();
}

} // namespace
