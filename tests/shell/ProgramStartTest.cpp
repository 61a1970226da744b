// What a user meets when the real program cannot start as it should: a
// platform other than X11, a data folder it cannot write, a desktop without a
// system tray. Each case names its cause in one line and makes nothing on disk
// that it does not need.
#include "ChildProcess.h"
#include "ProgramTestSupport.h"
#include "ProgramWindows.h"
#include "QueloCommon.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) clash with names in gtest.
#include <X11/Xlib.h>

namespace {

using QueloShellTest::kProgram;
const char kNoTray[] = "No system tray is running, so the status menu of Quelo Connect";
const char kReopenHint[] = "start Quelo Connect again to open its Preferences.";
const char kPreferencesTitle[] = "Quelo Connect Preferences";

// Whether a mapped top-level window of the display carries the title.
bool titledWindowShown(const std::string& displayName, const std::string& title)
{
    for (const QueloShellTest::TopLevelWindow& window : QueloShellTest::topLevelWindows(displayName))
        if (window.viewable && window.title == title)
            return true;
    return false;
}

// Stands in for a desktop panel's tray: owns the tray selection of screen 0.
class FakeTray {
public:
    explicit FakeTray(const std::string& displayName)
        : display_(XOpenDisplay(displayName.c_str()))
    {
        if (display_ == nullptr)
            return;
        Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        Atom selection = XInternAtom(display_, "_NET_SYSTEM_TRAY_S0", False);
        XSetSelectionOwner(display_, selection, window, CurrentTime);
        XSync(display_, False);
        owned_ = XGetSelectionOwner(display_, selection) == window;
    }
    ~FakeTray()
    {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    FakeTray(const FakeTray&) = delete;
    FakeTray& operator=(const FakeTray&) = delete;

    bool owned() const { return owned_; }

private:
    Display* display_ = nullptr;
    bool owned_ = false;
};

class ProgramStartTest : public QueloShellTest::ProgramFixture {
protected:
    // Runs the program with its standard output and error in files of the
    // home; setup is shell text run first in the same shell ($D is the data
    // folder), wrapper a command the shell runs under (empty: none).
    bool launch(QueloTest::ChildProcess& child, const std::string& name, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment = {}, const std::string& setup = "",
        const std::vector<std::string>& wrapper = {})
    {
        std::vector<std::string> argv = wrapper;
        std::string script = setup + (setup.empty() ? "" : " && ") + "exec \"$0\" \"$@\" >\"$OUT\" 2>\"$ERR\"";
        for (const std::string& part : { std::string("/bin/sh"), std::string("-c"), script, std::string(kProgram) })
            argv.push_back(part);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> variables = environment;
        variables.push_back("OUT=" + output(name + ".out"));
        variables.push_back("ERR=" + output(name + ".err"));
        variables.push_back("D=" + dataFolder());
        return child.start(argv, variables);
    }

    std::string errors(const std::string& name) const { return QueloTest::readFile(output(name + ".err")); }

    // The settings file of a user who has started Quelo Connect before.
    void writeNotFirstRun()
    {
        ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
        QueloTest::writeFile(dataFolder() + QUELO_SETTINGS_PREFIX ".Quelo.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Server</key><dict>"
            "<key>__QueloSettingsRegistryImplMac__values</key><dict><key>FirstRun</key><integer>0</integer>"
            "</dict></dict></dict></plist>\n");
    }
};

struct PlatformCase {
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    std::string line;
};

} // namespace

TEST_F(ProgramStartTest, APlatformOtherThanX11IsNamedAndNothingIsMade)
{
    const std::string needs = "Quelo Connect needs X11 (the Qt platform \"xcb\"), but ";
    const std::vector<PlatformCase> cases = {
        // The command line is the user's own choice for this program.
        { {}, { "-platform", "wayland" }, needs + "-platform asks for the platform \"wayland\".\n" },
        // The command line wins over the environment, as it does for Qt.
        { { "QT_QPA_PLATFORM=xcb" }, { "-platform", "vnc" }, needs + "-platform asks for the platform \"vnc\".\n" },
        // Without X11 to run on, the environment's platform is named as before.
        { { "QT_QPA_PLATFORM=wayland", "DISPLAY=" }, {},
            needs + "QT_QPA_PLATFORM asks for the platform \"wayland\".\n" },
        { { "QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:9999" }, {},
            needs + "QT_QPA_PLATFORM asks for the platform \"wayland;xcb\".\n" },
    };
    int number = 0;
    for (const PlatformCase& platform : cases) {
        std::string name = QueloTest::numbered("platform", ++number);
        QueloTest::ChildProcess program;
        ASSERT_TRUE(launch(program, name, platform.arguments, platform.environment));
        EXPECT_EQ(program.wait(20000), 1) << name;
        std::string text = errors(name);
        EXPECT_EQ(text, platform.line) << name;
        EXPECT_EQ(text.find("Reinstalling"), std::string::npos) << name;
        // Refused before the data folder, its lock or its log exist.
        EXPECT_FALSE(std::filesystem::exists(dataFolder())) << name;
    }
}

TEST_F(ProgramStartTest, ThePlatformASessionExportsIsSetAsideForX11)
{
    // No compositor answers here: asked for Wayland alone, Qt would fail.
    const std::vector<std::string> values = { "wayland", "wayland;xcb", "nosuchplatform" };
    int number = 0;
    for (const std::string& value : values) {
        std::string name = QueloTest::numbered("session", ++number);
        std::string line = "Quelo Connect runs on X11 (the Qt platform \"xcb\") and sets aside QT_QPA_PLATFORM \"" +
            value + "\" from its environment.\n";
        std::filesystem::remove_all(dataFolder());
        QueloTest::ChildProcess program;
        ASSERT_TRUE(launch(program, name, {}, { "QT_QPA_PLATFORM=" + value, "WAYLAND_DISPLAY=" }));
        ASSERT_TRUE(started(name + ".out")) << errors(name);
        ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
        EXPECT_EQ(program.wait(30000), 0) << name;
        std::string text = errors(name);
        EXPECT_EQ(text.rfind(line, 0), 0u) << text;
        EXPECT_EQ(text.find(line, 1), std::string::npos) << text;
        std::string log = QueloTest::readFile(dataFolder() + "log");
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    std::filesystem::remove_all(dataFolder());
}

TEST_F(ProgramStartTest, AWaylandSessionStillRunsOnX11)
{
    // Left to itself Qt would try Wayland first in such a session.
    QueloTest::ChildProcess program;
    ASSERT_TRUE(launch(program, "session", {}, { "XDG_SESSION_TYPE=wayland", "XDG_CURRENT_DESKTOP=KDE" }));
    ASSERT_TRUE(started("session.out")) << errors("session");
    std::string text = errors("session");
    EXPECT_EQ(text.find("wayland"), std::string::npos) << text;
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait(30000), 0);
}

struct FolderCase {
    const char* what;
    // Shell text that spoils the folder before the program starts.
    std::string setup;
    bool needsOwnMounts;
    std::string line;
};

TEST_F(ProgramStartTest, AnUnwritableDataFolderIsExplained)
{
    const std::string folder = dataFolder();
    const std::string parent = std::filesystem::path(folder).parent_path().parent_path().string();
    const std::vector<FolderCase> cases = {
        { "read-only data folder",
            "mkdir -p \"$D\" && mount --bind \"$D\" \"$D\" && mount -o remount,bind,ro \"$D\"", true,
            "Quelo Connect cannot take its instance lock in " + folder +
                ": cannot open QueloConnect.lock: Read-only file system.\n" },
        { "read-only parent",
            "P=$(dirname \"$D\") && mkdir -p \"$P\" && mount --bind \"$P\" \"$P\" && mount -o remount,bind,ro \"$P\"",
            true, "Quelo Connect cannot create its data folder " + folder + ": Read-only file system.\n" },
        { "parent is a file", "P=$(dirname \"$D\") && mkdir -p \"$(dirname \"$P\")\" && : >\"$P\"", false,
            "Quelo Connect cannot create its data folder " + folder + ": " + parent + " is not a folder.\n" },
    };
    // The mounts go in a mount namespace of the program's own, gone with it.
    std::vector<std::string> ownMounts = { "unshare", "--mount", "--propagation", "private" };
    bool canMount = QueloTest::runCommand("unshare --mount --propagation private true 2>/dev/null") == 0;
    for (const FolderCase& spoiled : cases) {
        if (spoiled.needsOwnMounts && !canMount)
            continue;
        std::filesystem::remove_all(home.path() + "/.local");
        QueloTest::ChildProcess program;
        ASSERT_TRUE(launch(program, "folder", {}, {}, spoiled.setup,
            spoiled.needsOwnMounts ? ownMounts : std::vector<std::string>()));
        EXPECT_EQ(program.wait(20000), 1) << spoiled.what;
        EXPECT_EQ(errors("folder"), spoiled.line) << spoiled.what;
    }
    std::filesystem::remove_all(home.path() + "/.local");
    if (!canMount)
        GTEST_SKIP() << "the read-only cases need a mount namespace of the program's own (root)";
}

TEST_F(ProgramStartTest, WithoutATraySaysSoAndASecondStartOpensPreferences)
{
    writeNotFirstRun();
    QueloTest::ChildProcess first;
    ASSERT_TRUE(launch(first, "first", {}));
    ASSERT_TRUE(started("first.out")) << errors("first");
    std::string text = errors("first");
    size_t line = text.find(kNoTray);
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_NE(text.find(kReopenHint, line), std::string::npos) << text;
    EXPECT_FALSE(titledWindowShown(xvfb.display(), kPreferencesTitle));

    QueloTest::ChildProcess second;
    ASSERT_TRUE(launch(second, "second", {}));
    EXPECT_EQ(second.wait(20000), 0) << errors("second");
    EXPECT_TRUE(QueloTest::waitUntil([&] { return titledWindowShown(xvfb.display(), kPreferencesTitle); }, 20000));

    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.wait(30000), 0);
    std::string log = QueloTest::readFile(dataFolder() + "log");
    EXPECT_NE(log.find(std::string(kNoTray)), std::string::npos) << log;
}

TEST_F(ProgramStartTest, WithATrayNothingIsSaidAboutIt)
{
    writeNotFirstRun();
    FakeTray tray(xvfb.display());
    ASSERT_TRUE(tray.owned());
    QueloTest::ChildProcess program;
    ASSERT_TRUE(launch(program, "tray", {}));
    ASSERT_TRUE(started("tray.out")) << errors("tray");
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    EXPECT_EQ(program.wait(30000), 0);
    EXPECT_EQ(errors("tray").find("system tray"), std::string::npos) << errors("tray");
    std::string log = QueloTest::readFile(dataFolder() + "log");
    EXPECT_NE(log.find("Quelo Connect stopped"), std::string::npos);
    EXPECT_EQ(log.find("system tray"), std::string::npos) << log;
}
