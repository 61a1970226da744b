// The real program as a child process on a private X server: it starts the
// routing core, stays alone when launched again, and ends in order on a
// termination signal with its log written.
#include "ChildProcess.h"
#include "FreshSettings.h"
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "ProgramTestSupport.h"
#include "ProgramWindows.h"
#include "QueloCommon.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using QueloShellTest::kProgram;

class ProgramTest : public QueloShellTest::ProgramFixture {
protected:
    // Standard output and error of the program go to a file of the home.
    bool launch(QueloTest::ChildProcess& child, const std::string& outputName, const std::string& program = kProgram)
    {
        return child.start({ "/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>&1", program, output(outputName) });
    }

    std::string installDirectory()
    {
        QueloSettingsRegistryImplPlist root("Quelo", true);
        std::unique_ptr<QueloSettingsRegistry> server(root.getSubkey("Server", false));
        std::string installed;
        if (server == nullptr || !server->getValue("InstallDirectory", installed))
            return "(none)";
        return installed;
    }

    // Ends the end-of-X run: the program gone within 5 s with status 1 and
    // one line in its log, whichever connection noticed.
    void expectEndedForLostX(QueloTest::ChildProcess& program, const std::string& outputName)
    {
        auto start = std::chrono::steady_clock::now();
        int status = program.wait(10000);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(status, 1) << "-1 is a signal or still running: " << QueloTest::readFile(output(outputName));
        EXPECT_LT(seconds, 5.0);
        std::string log = QueloTest::readFile(dataFolder() + "log");
        const std::string line = "The connection to the X server is lost; Quelo Connect ends\n";
        size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    }

    QueloTest::FreshSettings settings;
};

// Waits until the program shows nothing but Preferences, its start notice
// gone, then has the X server close the connection that made that window, as
// a window manager's "kill" does. Qt's connection breaks while the program's
// own stay open. The program is stopped meanwhile, so that Qt's GUI thread
// is not halfway through its events, where Xlib would notice first.
bool killQtsConnectionOnceIdle(const std::string& displayName, pid_t program)
{
    unsigned long preferences = 0;
    bool idle = QueloTest::waitUntil(
        [&] {
            preferences = 0;
            bool others = false;
            for (const QueloShellTest::TopLevelWindow& window : QueloShellTest::topLevelWindows(displayName)) {
                // Qt's windows carry the application's name as their class.
                if (window.windowClass != "Quelo Connect")
                    continue;
                if (window.title == "Quelo Connect Preferences")
                    preferences = window.id;
                else
                    others = others || window.viewable;
            }
            return preferences != 0 && !others;
        },
        10000);
    if (!idle)
        return false;
    kill(program, SIGSTOP);
    bool killed = QueloShellTest::killClientOf(displayName, preferences);
    kill(program, SIGCONT);
    return killed;
}

} // namespace

TEST_F(ProgramTest, StartsAloneAndEndsInOrderOnSigterm)
{
    QueloTest::ChildProcess first;
    ASSERT_TRUE(launch(first, "first.out"));
    ASSERT_TRUE(started("first.out")) << QueloTest::readFile(output("first.out"));
    EXPECT_NE(QueloTest::readFile(output("first.out")).find("applicationDidFinishLaunching"), std::string::npos);

    QueloTest::ChildProcess second;
    ASSERT_TRUE(launch(second, "second.out"));
    EXPECT_EQ(second.wait(20000), 0);
    std::string secondOutput = QueloTest::readFile(output("second.out"));
    EXPECT_NE(secondOutput.find("already running"), std::string::npos) << secondOutput;
    EXPECT_EQ(secondOutput.find("applicationDidFinishLaunching"), std::string::npos) << secondOutput;
    EXPECT_TRUE(first.running());
    EXPECT_NE(QueloTest::readFile(output("first.out")).find("Another launch asked this instance to reopen"),
        std::string::npos);

    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.wait(30000), 0);
    std::string log = QueloTest::readFile(dataFolder() + "log");
    EXPECT_NE(log.find("applicationDidFinishLaunching\n"), std::string::npos);
    EXPECT_NE(log.find("Signal 15 received; Quelo Connect terminates\n"), std::string::npos);
    // Other threads may log in between while the core shuts down.
    size_t terminating = log.find("applicationWillTerminate\n");
    size_t stopped = log.find("Quelo Connect stopped\n");
    ASSERT_NE(stopped, std::string::npos) << log;
    EXPECT_LT(terminating, stopped);
    EXPECT_FALSE(std::filesystem::exists(dataFolder() + "QueloConnect.socket"));

    // Launching recorded where the application lives.
    EXPECT_EQ(installDirectory(), std::filesystem::path(kProgram).parent_path().parent_path().string());
}

TEST_F(ProgramTest, InterruptAndHangUpEndItInOrderToo)
{
    for (int signalNumber : { SIGINT, SIGHUP }) {
        std::string name = "run" + std::to_string(signalNumber) + ".out";
        QueloTest::ChildProcess program;
        ASSERT_TRUE(launch(program, name));
        ASSERT_TRUE(started(name)) << QueloTest::readFile(output(name));
        ASSERT_EQ(kill(program.pid(), signalNumber), 0);
        EXPECT_EQ(program.wait(30000), 0) << signalNumber;
        std::string log = QueloTest::readFile(dataFolder() + "log");
        std::string expected = "Signal " + std::to_string(signalNumber) + " received; Quelo Connect terminates\n";
        EXPECT_NE(log.find(expected), std::string::npos) << log;
        EXPECT_NE(log.rfind("Quelo Connect stopped\n"), std::string::npos);
    }
}

TEST_F(ProgramTest, ASettingsFileHoldingNulStartsItWithAnEmptyStore)
{
    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    const std::string file = dataFolder() + QUELO_SETTINGS_PREFIX ".Quelo.plist";
    const std::string damaged = std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Server</key><dict>"
                                            "<key>__QueloSettingsRegistryImplMac__values</key><dict>"
                                            "<key>ServerUUID</key><string>AB") +
        std::string(1, '\0') + "CD</string></dict></dict></dict></plist>";
    QueloTest::writeFile(file, damaged);
    QueloTest::ChildProcess program;
    ASSERT_TRUE(launch(program, "nul.out"));
    ASSERT_TRUE(started("nul.out")) << QueloTest::readFile(output("nul.out"));
    EXPECT_EQ(QueloTest::readFile(file + ".corrupt"), damaged);
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait(30000), 0);
    // What it wrote instead reads back, and no longer holds the old id.
    QueloSettingsRegistryImplPlist root("Quelo", true);
    std::unique_ptr<QueloSettingsRegistry> server(root.getSubkey("Server", false));
    ASSERT_NE(server, nullptr);
    std::string text;
    EXPECT_TRUE(server->getValue("InstallDirectory", text));
    EXPECT_FALSE(server->getValue("ServerUUID", text) && text.find("AB") == 0);
}

TEST_F(ProgramTest, LosingTheXServerEndsItWithinSeconds)
{
    QueloTest::ChildProcess program;
    ASSERT_TRUE(launch(program, "lost.out"));
    ASSERT_TRUE(started("lost.out")) << QueloTest::readFile(output("lost.out"));
    // The end of an X session: the server goes away under every connection.
    ASSERT_EQ(kill(xvfb.pid(), SIGKILL), 0);
    expectEndedForLostX(program, "lost.out");
}

// Qt ended the process with exit(1) on its own, without the line, and its
// exit handlers then ran under the server's threads.
TEST_F(ProgramTest, LosingQtsOwnXConnectionEndsItTheSameWay)
{
    QueloTest::ChildProcess program;
    ASSERT_TRUE(launch(program, "qtlost.out"));
    ASSERT_TRUE(started("qtlost.out")) << QueloTest::readFile(output("qtlost.out"));
    ASSERT_TRUE(killQtsConnectionOnceIdle(xvfb.display(), program.pid())) << "the program's Qt application shows no window, or more than Preferences";
    expectEndedForLostX(program, "qtlost.out");
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndEnds)
{
    unsetenv("DISPLAY");
    QueloTest::ChildProcess program;
    ASSERT_TRUE(launch(program, "nodisplay.out"));
    EXPECT_EQ(program.wait(20000), 1);
    EXPECT_NE(QueloTest::readFile(output("nodisplay.out")).find("needs an X display"), std::string::npos);
}

TEST_F(ProgramTest, ADisplayWithNoServerIsNamedAndEndsIt)
{
    // Nothing listens on a display number this high in the test's namespace.
    setenv("DISPLAY", ":997", 1);
    QueloTest::ChildProcess program;
    ASSERT_TRUE(launch(program, "baddisplay.out"));
    EXPECT_EQ(program.wait(20000), 1);
    std::string text = QueloTest::readFile(output("baddisplay.out"));
    EXPECT_NE(text.find("cannot open the X display \":997\""), std::string::npos) << text;
}

// An installed copy outside the build tree finds its resources and records
// its own folder.
TEST_F(ProgramTest, AnInstalledCopyRunsFromItsPrefix)
{
    std::string prefix = home.path() + "/prefix";
    std::string command = std::string("\"") + QUELO_CMAKE_COMMAND + "\" --install \"" + QUELO_BUILD_DIR +
        "\" --prefix \"" + prefix + "\" >\"" + output("install.out") + "\" 2>&1";
    ASSERT_EQ(QueloTest::runCommand(command), 0) << QueloTest::readFile(output("install.out"));
    std::string program = prefix + "/bin/QueloConnect";
    ASSERT_TRUE(std::filesystem::exists(program));
    EXPECT_TRUE(std::filesystem::exists(prefix + "/share/quelo/QueloServerStatusBarIcon.png"));
    for (const char* part : { "/bin/QueloRelay", "/share/quelo/temp_menu_sk.json", "/lib/QueloSDK.so",
             "/lib/libQueloRunLoop.so", "/share/quelo/plugins/maya/201203/QueloMaya.so" })
        EXPECT_TRUE(std::filesystem::exists(prefix + part)) << part;

    QueloTest::ChildProcess installed;
    ASSERT_TRUE(launch(installed, "installed.out", program));
    ASSERT_TRUE(started("installed.out")) << QueloTest::readFile(output("installed.out"));
    ASSERT_EQ(kill(installed.pid(), SIGTERM), 0);
    EXPECT_EQ(installed.wait(30000), 0);
    EXPECT_EQ(installDirectory(), prefix);
}
