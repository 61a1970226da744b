// The trigger watch and the install state: a host application appearing
// installs its plug-in, going away forgets it, and the first check reads
// the stored state and the files' dates.
#include "InstallerTestSupport.h"
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QLPluginManagerPlugin.h"
#include "QLPluginManagerView.h"
#include "QLPluginManagerWatcher.h"

#include <filesystem>

using namespace QueloInstallerTest;
using QueloShellTest::pumpFor;
using QueloShellTest::pumpUntil;

namespace {

std::string stateOf(const QLPluginManagerPlugin& plugin)
{
    return QLPluginManagerView::rowForPlugin(plugin).value("installState").toString().toStdString();
}

bool sameTime(const struct timespec& left, const struct timespec& right)
{
    return left.tv_sec == right.tv_sec && left.tv_nsec == right.tv_nsec;
}

} // namespace

class InstallerTest : public InstallerFixture {
};

TEST_F(InstallerTest, CreatingTheTriggerInstallsAndRemovingItForgets)
{
    writeResource("plugins/host/Plugin.so", "plug-in build 1");
    Entry entry;
    entry.installLocation = "QLUserAppSupport/Host/plug-ins";
    entry.triggerLocation = home.path() + "/opt/host/2012";
    writeRepository({ entry });
    auto manager = makeManager();
    QLPluginManagerPlugin* host = plugin(*manager);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->installPath(), home.path() + "/.local/share/Host/plug-ins");
    EXPECT_FALSE(host->canInstall());
    EXPECT_EQ(stateOf(*host), "Not Installed");
    // Neither the trigger nor its parents exist: their nearest ancestor is watched.
    EXPECT_EQ(host->watcher()->watchedPaths(), QStringList { QString::fromStdString(home.path()) });

    // Folders that appear one at a time move the watch down to them.
    std::filesystem::create_directories(home.path() + "/opt/host");
    const QStringList deeper { QString::fromStdString(home.path() + "/opt/host") };
    ASSERT_TRUE(pumpUntil([&] { return host->watcher()->watchedPaths() == deeper; }, 5000))
        << host->watcher()->watchedPaths().join(", ").toStdString();
    EXPECT_FALSE(host->canInstall());
    ASSERT_EQ(QueloTest::runCommand("mkdir -p '" + entry.triggerLocation + "'"), 0);
    ASSERT_TRUE(pumpUntil([&] { return host->isInstalled(); }, 5000));
    std::string installed = host->installPath() + "/Plugin.so";
    EXPECT_EQ(QueloTest::readFile(installed), "plug-in build 1");
    EXPECT_TRUE(sameTime(statOf(installed).st_mtim, statOf(resources() + "/plugins/host/Plugin.so").st_mtim));
    bool stored = false;
    ASSERT_TRUE(storedInstalled(entry.id, stored));
    EXPECT_TRUE(stored);
    EXPECT_EQ(stateOf(*host), "Installed");
    EXPECT_EQ(count(log(), "[info] Installing Quelo Connect plugin: Host 2012"), 1u);
    EXPECT_TRUE(runner->steps.empty());
    EXPECT_TRUE(alerts.empty());

    std::filesystem::remove_all(home.path() + "/opt");
    ASSERT_TRUE(pumpUntil([&] { return !host->canInstall(); }, 5000));
    EXPECT_FALSE(host->isInstalled());
    ASSERT_TRUE(storedInstalled(entry.id, stored));
    EXPECT_FALSE(stored);
    EXPECT_TRUE(std::filesystem::exists(installed));

    // The files are still there, yet the host's return installs again.
    ASSERT_EQ(QueloTest::runCommand("mkdir -p '" + entry.triggerLocation + "'"), 0);
    ASSERT_TRUE(pumpUntil([&] { return host->isInstalled(); }, 5000));
    EXPECT_EQ(count(log(), "[info] Installing Quelo Connect plugin: Host 2012"), 2u);
    ASSERT_TRUE(storedInstalled(entry.id, stored));
    EXPECT_TRUE(stored);
}

TEST_F(InstallerTest, TheFirstCheckReadsTheStoredStateAndTheDates)
{
    struct Case {
        std::string id;
        const bool* stored;
        // Seconds of the installed copy's time; 0: no installed copy.
        time_t copyTime;
        bool installed;
        bool outdated;
        std::string state;
    };
    const bool yes = true;
    const time_t source = 1600000000;
    const std::vector<Case> cases {
        { "current", &yes, source, true, false, "Installed" },
        { "older", &yes, source - 60, true, true, "Outdated" },
        { "files.gone", &yes, 0, false, false, "Not Installed" },
        { "never.stored", nullptr, source, false, false, "Not Installed" },
    };
    writeResource("plugins/host/Plugin.so", "new build", source);
    std::vector<Entry> entries;
    for (const Case& c : cases) {
        Entry entry;
        entry.key = entry.id = entry.name = c.id;
        entry.installLocation = home.path() + "/installed/" + c.id;
        entry.triggerLocation = home.path() + "/host";
        entries.push_back(entry);
        std::filesystem::create_directories(entry.installLocation);
        if (c.copyTime != 0) {
            std::string copy = entry.installLocation + "/Plugin.so";
            QueloTest::writeFile(copy, "old build");
            // The same second and nanoseconds as the source when current.
            const struct timespec times[2] = { { c.copyTime, 0 }, { c.copyTime, 123456789 } };
            ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
        }
        if (c.stored != nullptr) {
            QueloSettingsRegistryImplPlist root("Quelo", true);
            std::unique_ptr<QueloSettingsRegistry> server(root.createSubkey("Server"));
            std::unique_ptr<QueloSettingsRegistry> plugins(server->createSubkey("Plugins"));
            std::unique_ptr<QueloSettingsRegistry> plugin(plugins->createSubkey(c.id));
            ASSERT_TRUE(plugin->setValue("Installed", *c.stored));
        }
    }
    writeRepository(entries);
    auto manager = makeManager();
    ASSERT_EQ(manager->plugins().size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        QLPluginManagerPlugin* p = plugin(*manager, i);
        EXPECT_EQ(p->isInstalled(), cases[i].installed) << cases[i].id;
        EXPECT_EQ(p->isOutdated(), cases[i].outdated) << cases[i].id;
        EXPECT_EQ(stateOf(*p), cases[i].state) << cases[i].id;
    }

    // The host shows up: all but the current copy are installed anew.
    std::filesystem::create_directories(home.path() + "/host");
    ASSERT_TRUE(pumpUntil([&] { return plugin(*manager, 3)->isInstalled(); }, 5000));
    pumpFor(200);
    std::string lines = log();
    EXPECT_EQ(count(lines, "[info] Installing Quelo Connect plugin: current"), 0u);
    for (const char* reinstalled : { "older", "files.gone", "never.stored" }) {
        EXPECT_EQ(count(lines, std::string("[info] Installing Quelo Connect plugin: ") + reinstalled), 1u);
        EXPECT_EQ(QueloTest::readFile(home.path() + "/installed/" + reinstalled + "/Plugin.so"), "new build");
    }
    EXPECT_EQ(QueloTest::readFile(home.path() + "/installed/current/Plugin.so"), "old build");
    EXPECT_EQ(stateOf(*plugin(*manager, 1)), "Installed");
}

TEST_F(InstallerTest, AnEntryWithoutResourcesCountsAsInstalledOnRequest)
{
    Entry entry;
    entry.installLocation = home.path() + "/installed";
    entry.resources.clear();
    writeRepository({ entry });
    auto manager = makeManager();
    QLPluginManagerPlugin* host = plugin(*manager);
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(host->isInstalled());
    host->install(false);
    EXPECT_TRUE(host->isInstalled());
    bool stored = false;
    ASSERT_TRUE(storedInstalled(entry.id, stored));
    EXPECT_TRUE(stored);
    EXPECT_FALSE(std::filesystem::exists(entry.installLocation));
}
