// What the installer copies from and to: only regular files inside our
// resources, only into absolute locations, never through a link at the
// destination, and never leaving a half-written file behind.
#include "InstallerTestSupport.h"
#include "QLPluginManagerPlugin.h"

#include <filesystem>

using namespace QueloInstallerTest;
namespace fs = std::filesystem;

class InstallerSourcesTest : public InstallerFixture {
};

TEST_F(InstallerSourcesTest, OnlyRegularFilesInsideTheResourcesAreCopied)
{
    QueloTest::writeFile(home.path() + "/secret.so", "not ours");
    fs::create_directories(home.path() + "/outside");
    QueloTest::writeFile(home.path() + "/outside/Plugin.so", "not ours either");
    fs::create_directories(resources() + "/plugins/host/Folder.so");
    fs::create_symlink(home.path() + "/secret.so", resources() + "/plugins/host/Link.so");
    fs::create_symlink(home.path() + "/outside", resources() + "/plugins/linked");
    const std::vector<std::string> keys { "plugins/host/Missing.so", "plugins/host/Link.so", "plugins/host/Folder.so",
        "plugins/linked/Plugin.so" };
    std::vector<Entry> entries;
    for (const std::string& key : keys) {
        Entry entry;
        entry.key = entry.id = entry.name = key;
        entry.installLocation = home.path() + "/installed/" + std::to_string(entries.size());
        entry.resources = { { key, "" } };
        entries.push_back(entry);
    }
    writeRepository(entries);
    auto manager = makeManager();
    ASSERT_EQ(manager->plugins().size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        plugin(*manager, i)->install(false);
        EXPECT_TRUE(logged("[***ERROR***] Failed to find in Bundle: " + keys[i])) << keys[i];
        EXPECT_FALSE(plugin(*manager, i)->isInstalled());
        bool stored = false;
        EXPECT_FALSE(storedInstalled(keys[i], stored)) << keys[i];
        EXPECT_FALSE(fs::exists(entries[i].installLocation + "/" + fs::path(keys[i]).filename().string())) << keys[i];
    }
    // Unprivileged failures end without the privileged attempt's last line.
    EXPECT_EQ(log().find("Failed to install"), std::string::npos);
    EXPECT_TRUE(files->copies.empty());
}

TEST_F(InstallerSourcesTest, EntriesThatLeaveTheirFoldersAreSkipped)
{
    writeResource("plugins/host/Plugin.so", "build");
    struct Case {
        std::string name;
        std::string installLocation;
        std::pair<std::string, std::string> resource;
        std::string line;
    };
    const std::string installed = home.path() + "/installed";
    const std::vector<Case> cases {
        { "climbing key", installed, { "plugins/../../secret.so", "" },
            "[***ERROR***] Skipping plugin climbing key: resource plugins/../../secret.so (sub-folder \"\") leaves its folder" },
        { "absolute key", installed, { "/etc/passwd", "" },
            "[***ERROR***] Skipping plugin absolute key: resource /etc/passwd (sub-folder \"\") leaves its folder" },
        { "climbing sub-folder", installed, { "plugins/host/Plugin.so", "../../bin" },
            "[***ERROR***] Skipping plugin climbing sub-folder: resource plugins/host/Plugin.so (sub-folder \"../../bin\") leaves its folder" },
        { "relative location", "opt/host/plug-ins", { "plugins/host/Plugin.so", "" },
            "[***ERROR***] Skipping plugin relative location: its install location is not an absolute path" },
        { "no location", "", { "plugins/host/Plugin.so", "" },
            "[***ERROR***] Skipping plugin no location: its install location is not an absolute path" },
    };
    std::vector<Entry> entries;
    for (const Case& c : cases) {
        Entry entry;
        entry.key = entry.name = c.name;
        entry.id = c.name.substr(0, c.name.find(' '));
        entry.installLocation = c.installLocation;
        entry.resources = { c.resource };
        entries.push_back(entry);
    }
    Entry good;
    good.installLocation = installed;
    entries.push_back(good);
    writeRepository(entries);
    auto manager = makeManager();
    ASSERT_EQ(manager->plugins().size(), 1u);
    EXPECT_EQ(plugin(*manager)->name(), "Host 2012");
    for (const Case& c : cases)
        EXPECT_TRUE(logged(c.line)) << c.name << "\n" << log();

    fs::remove(resources() + "/PluginsRepository.plist");
    auto empty = makeManager();
    EXPECT_TRUE(empty->plugins().empty());
    EXPECT_TRUE(logged("[***ERROR***] No plugin repository at " + resources() + "/PluginsRepository.plist"));
}

TEST_F(InstallerSourcesTest, ALinkAtTheDestinationIsReplacedAndItsTargetKept)
{
    writeResource("plugins/host/Plugin.so", "plug-in");
    const std::string folder = home.path() + "/installed";
    const std::string destination = folder + "/Plugin.so";
    const std::string victim = home.path() + "/victim";
    Entry entry;
    entry.installLocation = folder;
    writeRepository({ entry });
    for (bool privileged : { false, true }) {
        SCOPED_TRACE(privileged ? "privileged" : "unprivileged");
        fs::remove_all(folder);
        fs::create_directories(folder);
        QueloTest::writeFile(victim, "keep");
        fs::create_symlink(victim, destination);
        files->refusedFolders = privileged ? std::vector<std::string> { folder } : std::vector<std::string>();
        auto manager = makeManager();
        plugin(*manager)->install(false);
        EXPECT_TRUE(plugin(*manager)->isInstalled());
        EXPECT_FALSE(fs::is_symlink(destination));
        EXPECT_EQ(QueloTest::readFile(destination), "plug-in");
        EXPECT_EQ(QueloTest::readFile(victim), "keep");
        EXPECT_EQ(runner->steps.size(), privileged ? 2u : 0u);
    }
}

TEST_F(InstallerSourcesTest, AFailedCopyLeavesWhatWasThereAndNoTemporaryFile)
{
    writeResource("plugins/host/Plugin.so", "plug-in");
    const std::string folder = home.path() + "/installed";
    // A folder where the file would go: the rename into place fails.
    fs::create_directories(folder + "/Plugin.so/inside");
    Entry entry;
    entry.installLocation = folder;
    writeRepository({ entry });
    auto manager = makeManager();
    plugin(*manager)->install(false);
    EXPECT_NE(log().find("[***ERROR***] failed to copy file: "), std::string::npos) << log();
    EXPECT_FALSE(plugin(*manager)->isInstalled());
    EXPECT_TRUE(fs::is_directory(folder + "/Plugin.so/inside"));
    std::vector<std::string> left;
    for (const fs::directory_entry& item : fs::directory_iterator(folder))
        left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string> { "Plugin.so" });
}
