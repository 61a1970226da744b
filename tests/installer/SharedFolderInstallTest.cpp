// The privileged install into a folder that others may write: a link or a
// folder that another user planted where ours should be is refused before
// administrator rights write anything, and a missing folder is made without
// following anything planted there.
#include "InstallerTestSupport.h"
#include "QLPluginManagerDestination.h"
#include "QLPluginManagerPlugin.h"

#include <filesystem>
#include <string>

#include <unistd.h>

using namespace QueloInstallerTest;
namespace fs = std::filesystem;

namespace {

// Plays the other user: a spare account that owns nothing of ours.
const uid_t kOtherUser = 65534;

bool hasCopyStep(const std::vector<std::vector<std::string>>& steps)
{
    for (const auto& step : steps) {
        if (!step.empty() && step[0] == "/bin/cp")
            return true;
    }
    return false;
}

} // namespace

class SharedFolderInstallTest : public InstallerFixture {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "playing another user takes root's chown";
        writeResource("plugins/host/Plugin.so", "plug-in");
        // A shared sticky folder as /tmp is, and a folder only root may enter.
        ASSERT_TRUE(fs::create_directory(shared));
        ASSERT_EQ(chown(shared.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        ASSERT_TRUE(fs::create_directory(rootOnly));
        ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
    }

    // Installs one entry into the location, the unprivileged copy refused
    // wherever it lands, as it is for a user without the rights.
    QLPluginManagerPlugin* installInto(const std::string& location)
    {
        Entry entry;
        entry.installLocation = location;
        writeRepository({ entry });
        files->refusedFolders = { "/" };
        manager = makeManager();
        QLPluginManagerPlugin* host = plugin(*manager);
        if (host != nullptr)
            host->install(false);
        return host;
    }

    void plantLink(const std::string& at, const std::string& target, uid_t owner)
    {
        ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0);
        ASSERT_EQ(lchown(at.c_str(), owner, owner), 0);
    }

    std::string source() const { return resources() + "/plugins/host/Plugin.so"; }

    const std::string shared = home.path() + "/shared";
    const std::string rootOnly = home.path() + "/root-only";
    std::unique_ptr<QLPluginManager> manager;
};

TEST_F(SharedFolderInstallTest, WhatOthersPlantedInASharedFolderIsRefused)
{
    struct Case {
        const char* name;
        const char* planted;     // "link", "folder" (another user's) or "own link"
        const char* why;
    };
    const Case cases[] = {
        { "another user's link", "link", "is a link that another user owns" },
        { "our own link, which others could replace", "own link", "is a link in a folder that others may write" },
        { "another user's folder, which they can swap for a link", "folder", "is a folder that others may replace" },
    };
    size_t failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string planted = shared + "/host";
        std::string what = c.planted;
        if (what == "folder") {
            ASSERT_TRUE(fs::create_directory(planted));
            ASSERT_EQ(chown(planted.c_str(), kOtherUser, kOtherUser), 0);
        } else {
            plantLink(planted, rootOnly, what == "link" ? kOtherUser : geteuid());
        }
        runner->steps.clear();

        QLPluginManagerPlugin* host = installInto(planted + "/plug-ins");
        ASSERT_NE(host, nullptr);

        // Nothing written through the link, not even a folder.
        EXPECT_TRUE(fs::is_empty(rootOnly));
        EXPECT_FALSE(hasCopyStep(runner->steps));
        EXPECT_TRUE(logged("[***ERROR***] Refusing to install Host 2012 into " + planted + "/plug-ins: " + planted
            + " " + c.why));
        EXPECT_EQ(count(log(), "[***ERROR***] Failed to install: Host 2012"), failures + 1);
        failures = count(log(), "[***ERROR***] Failed to install: Host 2012");
        EXPECT_FALSE(host->isInstalled());
        bool stored = false;
        EXPECT_FALSE(storedInstalled("com.example.host", stored));
        fs::remove_all(planted);
    }
}

TEST_F(SharedFolderInstallTest, AMissingFolderThereIsMadeAloneThenFilled)
{
    const std::string folder = shared + "/host";
    QLPluginManagerPlugin* host = installInto(folder + "/plug-ins");
    ASSERT_NE(host, nullptr);

    // mkdir without -p fails on anything planted meanwhile.
    std::vector<std::vector<std::string>> steps { { "/bin/mkdir", "--", folder },
        { "/bin/mkdir", "-p", "--", folder + "/plug-ins" }, copyStep(source(), folder + "/plug-ins/Plugin.so") };
    EXPECT_EQ(runner->steps, steps);
    EXPECT_FALSE(fs::is_symlink(folder));
    EXPECT_EQ(QueloTest::readFile(folder + "/plug-ins/Plugin.so"), "plug-in");
    EXPECT_TRUE(host->isInstalled());
}

// Links that only we or root control are followed, and the privileged steps
// get the folder they lead to, so that they follow nothing themselves.
TEST_F(SharedFolderInstallTest, OurOwnLinksInOurOwnFoldersAreFollowed)
{
    const std::string elsewhere = home.path() + "/elsewhere";
    ASSERT_TRUE(fs::create_directory(elsewhere));
    plantLink(home.path() + "/host", "elsewhere", geteuid());
    QLPluginManagerPlugin* host = installInto(home.path() + "/host/plug-ins");
    ASSERT_NE(host, nullptr);

    EXPECT_EQ(runner->steps.back(), copyStep(source(), elsewhere + "/plug-ins/Plugin.so"));
    EXPECT_EQ(QueloTest::readFile(elsewhere + "/plug-ins/Plugin.so"), "plug-in");
    EXPECT_TRUE(host->isInstalled());
}

TEST(InstallDestination, TheShippedLocationsCanBeWritten)
{
    std::vector<QLPluginManagerEntry> entries;
    ASSERT_TRUE(QLPluginManagerRepository::load(QUELO_RESOURCES_DIR "/PluginsRepository.plist", entries));
    ASSERT_FALSE(entries.empty());
    for (const QLPluginManagerEntry& entry : entries) {
        std::string folder = QLPluginManagerPlugin::resolvePlistPath(entry.installLocation);
        QLPluginManagerDestination destination = QLPluginManagerDestination::resolve(folder);
        EXPECT_EQ(destination.problem(), "") << folder;
        EXPECT_EQ(destination.path(), fs::weakly_canonical(folder).string());
    }
}
