// Writes that are refused: the install is repeated through the privileged
// runner with exact argument vectors, explained once per process, and a
// refusal there fails the install without changing what was stored.
#include "ChildProcess.h"
#include "InstallerTestSupport.h"
#include "Linux/QueloRunningProcesses.h"
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QLPluginManagerPlugin.h"
#include "QLPluginManagerView.h"

#include <filesystem>
#include <string>

#include <unistd.h>

using namespace QueloInstallerTest;
using QueloShellTest::pumpUntil;
namespace fs = std::filesystem;

namespace {

const QString kExplanationTitle = "Installing Host 2012 Plugin";
const QString kExplanation = "Quelo Connect needs extra security permissions to install the Host 2012 plugin. Please "
                             "enter the correct credentials in the next screen to install this plugin";

std::vector<std::string> folderStep(const std::string& folder)
{
    return { "/bin/mkdir", "-p", "-m", "0755", "--", folder };
}

} // namespace

class PrivilegedInstallTest : public InstallerFixture {
protected:
    // Two plug-ins into folders this user may not write.
    void writeRefusedEntries()
    {
        writeResource("plugins/host/Plugin.so", "plug-in");
        writeResource("plugins/host/Plugin.mel", "script");
        Entry first;
        first.installLocation = global + "/host";
        first.resources = { { "plugins/host/Plugin.so", "" }, { "plugins/host/Plugin.mel", "scripts" } };
        Entry second;
        second.key = second.id = second.name = "other";
        second.installLocation = global + "/other";
        writeRepository({ first, second });
        files->refusedFolders = { global };
    }

    std::string source(const char* name) const { return resources() + "/plugins/host/" + name; }

    const std::string global = home.path() + "/global";
};

TEST_F(PrivilegedInstallTest, ARefusedCopyIsRepeatedThroughTheRunnerAndExplainedOnce)
{
    writeRefusedEntries();
    auto manager = makeManager();
    QLPluginManagerPlugin* host = plugin(*manager);
    host->install(false);

    // The unprivileged loop stopped at the first refusal.
    EXPECT_EQ(files->copies, std::vector<std::string> { global + "/host/Plugin.so" });
    std::vector<std::vector<std::string>> steps { folderStep(global + "/host"),
        copyStep(source("Plugin.so"), global + "/host/Plugin.so"), folderStep(global + "/host/scripts"),
        copyStep(source("Plugin.mel"), global + "/host/scripts/Plugin.mel") };
    EXPECT_EQ(runner->steps, steps);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, kExplanationTitle);
    EXPECT_EQ(alerts[0].second, kExplanation);
    for (const char* line : { "[info] Installing Quelo Connect plugin: Host 2012",
             "[info] Installing Quelo Connect plugin with privilege escalation: Host 2012",
             "[info] getting authorization succeeded" })
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_TRUE(host->isInstalled());
    bool stored = false;
    ASSERT_TRUE(storedInstalled("com.example.host", stored));
    EXPECT_TRUE(stored);
    EXPECT_EQ(QueloTest::readFile(global + "/host/scripts/Plugin.mel"), "script");
    EXPECT_EQ(statOf(global + "/host/Plugin.so").st_mtim.tv_nsec, 123456789);

    // A second privileged install in the same run explains nothing.
    plugin(*manager, 1)->install(false);
    EXPECT_EQ(runner->steps.size(), steps.size() + 2);
    EXPECT_EQ(runner->steps.back(), copyStep(source("Plugin.so"), global + "/other/Plugin.so"));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(plugin(*manager, 1)->isInstalled());
}

TEST_F(PrivilegedInstallTest, ARefusalThereFailsTheInstallAndKeepsTheStoredValue)
{
    writeRefusedEntries();
    {
        QueloSettingsRegistryImplPlist root("Quelo", true);
        std::unique_ptr<QueloSettingsRegistry> server(root.createSubkey("Server"));
        std::unique_ptr<QueloSettingsRegistry> plugins(server->createSubkey("Plugins"));
        std::unique_ptr<QueloSettingsRegistry> entry(plugins->createSubkey("com.example.host"));
        ASSERT_TRUE(entry->setValue("Installed", true));
    }
    runner->refuseWith = 126;
    auto manager = makeManager();
    QLPluginManagerPlugin* host = plugin(*manager);
    // The stored value alone does not count: the file is missing.
    EXPECT_FALSE(host->isInstalled());
    host->install(false);

    // The folder step's failure is only logged; the copy's ends the install.
    EXPECT_EQ(runner->steps, (std::vector<std::vector<std::string>> { folderStep(global + "/host"),
                                 copyStep(source("Plugin.so"), global + "/host/Plugin.so") }));
    for (const char* line : { "[***ERROR***] createDirectoryAtPath Error: 126",
             "[***ERROR***] copyItemAtPath Error: 126", "[***ERROR***] Failed to install: Host 2012" })
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_FALSE(host->isInstalled());
    bool stored = false;
    ASSERT_TRUE(storedInstalled("com.example.host", stored));
    EXPECT_TRUE(stored);
    EXPECT_FALSE(fs::exists(global + "/host/Plugin.so"));
}

TEST_F(PrivilegedInstallTest, WithoutPkexecANoticeTakesThePlaceOfThePrompt)
{
    writeRefusedEntries();
    runner->present = false;
    auto manager = makeManager();
    plugin(*manager)->install(false);
    EXPECT_TRUE(runner->steps.empty());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(notices,
        std::vector<std::string> { "Installing Host 2012 needs administrator rights, and pkexec is not installed" });
    EXPECT_TRUE(logged("[***ERROR***] pkexec is not installed: cannot install Host 2012 with administrator rights"));
    EXPECT_TRUE(logged("[***ERROR***] Failed to install: Host 2012"));
    EXPECT_FALSE(plugin(*manager)->isInstalled());
    bool stored = false;
    EXPECT_FALSE(storedInstalled("com.example.host", stored));
}

TEST_F(PrivilegedInstallTest, AnInstallInProgressIsNotStartedAgain)
{
    writeRefusedEntries();
    auto manager = makeManager();
    QLPluginManagerPlugin* host = plugin(*manager);
    // The alert's event loop lets a request or a watch event in.
    duringAlert = [host] { host->install(false); };
    host->install(false);
    EXPECT_TRUE(logged("[info] Already installing Quelo Connect plugin: Host 2012"));
    EXPECT_EQ(files->copies.size(), 1u);
    EXPECT_EQ(runner->steps.size(), 4u);
    EXPECT_TRUE(host->isInstalled());
}

TEST_F(PrivilegedInstallTest, ARunningHostIsAskedToRestart)
{
    writeResource("plugins/host/Plugin.so", "plug-in");
    // A name of this test's own: other tests install "host.bin" entries at the same time.
    const std::string hostName = "host-" + std::to_string(getpid()) + ".bin";
    Entry warns;
    warns.bundleExecutable = hostName;
    warns.installLocation = home.path() + "/installed/warns";
    Entry quiet = warns;
    quiet.key = quiet.id = quiet.name = "quiet";
    quiet.installLocation = home.path() + "/installed/quiet";
    quiet.restartAfterInstall = "false";
    writeRepository({ warns, quiet });
    // A process whose executable has the host's name.
    const std::string executable = home.path() + "/" + hostName;
    fs::copy_file("/bin/sleep", executable);
    QueloTest::ChildProcess hostProcess;
    ASSERT_TRUE(hostProcess.start({ executable, "30" }));
    ASSERT_TRUE(pumpUntil([&] { return QueloRunningProcesses::isRunning(hostName); }, 3000));

    auto manager = makeManager();
    plugin(*manager, 1)->install(false);
    EXPECT_TRUE(alerts.empty());
    plugin(*manager)->install(false);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Warning: Host 2012 is Running");
    EXPECT_EQ(alerts[0].second, "Quelo Connect installed the Host 2012 plugin. However, Host 2012 is already running. "
                                "Please restart it to use it with Quelo Connect.");

    hostProcess.stop();
    EXPECT_FALSE(QueloRunningProcesses::isRunning(hostName));
    plugin(*manager)->install(false);
    EXPECT_EQ(alerts.size(), 1u);
}
