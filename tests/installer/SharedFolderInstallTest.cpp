// The privileged install into a folder that others may write: a link or a
// folder that another user planted where ours should be is refused before
// administrator rights write anything, and a missing folder is made without
// following anything planted there. A folder on the way that another user
// owns, or may write while it is not root's sticky folder, is refused too:
// they could swap ours for a link between the check and the copy.
#include "ChildProcess.h"
#include "InstallerTestSupport.h"
#include "QLPluginManagerDestination.h"
#include "QLPluginManagerPlugin.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>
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

// Renames the folder away and puts a link to the target in its place, as the
// other user; whether the system let them.
bool swapAsOtherUser(const std::string& folder, const std::string& target)
{
    auto asOtherUser = [](std::vector<std::string> command) {
        std::vector<std::string> argv { "setpriv", "--reuid=" + std::to_string(kOtherUser),
            "--regid=" + std::to_string(kOtherUser), "--clear-groups", "--" };
        argv.insert(argv.end(), command.begin(), command.end());
        QueloTest::ChildProcess tool;
        return tool.start(argv) && tool.wait(30000) == 0;
    };
    return asOtherUser({ "mv", "-T", "--", folder, folder + ".moved" })
        && asOtherUser({ "ln", "-s", "--", target, folder });
}

// Sets the process's file mode mask for the tools the runner starts.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : old_(umask(mask))
    {
    }
    ~ScopedUmask() { umask(old_); }

private:
    mode_t old_;
};

} // namespace

class SharedFolderInstallTest : public InstallerFixture {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "playing another user takes root's chown";
        writeResource("plugins/host/Plugin.so", "plug-in");
        // A shared sticky folder of root's as /tmp is, and a folder only root
        // may enter.
        ASSERT_TRUE(fs::create_directory(shared));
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
    std::vector<std::vector<std::string>> steps { { "/bin/mkdir", "-m", "0755", "--", folder },
        { "/bin/mkdir", "-p", "-m", "0755", "--", folder + "/plug-ins" },
        copyStep(source(), folder + "/plug-ins/Plugin.so") };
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

// Whoever owns a folder on the way, or may write it while it is not root's
// sticky folder, can rename our folder away between the check and the copy
// and put a link in its place. The other user tries that just before the
// privileged copy.
class SwappedFolderInstallTest : public SharedFolderInstallTest {
protected:
    void SetUp() override
    {
        SharedFolderInstallTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The other user passes through to the folders they own.
        ASSERT_EQ(chmod(home.path().c_str(), 0711), 0);
        runner->beforeStep = [this](const std::vector<std::string>& step) {
            if (step.front() == "/bin/cp")
                swappedBeforeCopy = swapAsOtherUser(plugIns, rootOnly) ? 1 : 0;
        };
    }

    std::string plugIns;
    int swappedBeforeCopy = -1;   // -1: no copy was tried
};

TEST_F(SwappedFolderInstallTest, AFolderAnotherUserControlsIsRefusedBeforeAnyPrivilegedStep)
{
    struct Case {
        const char* name;
        mode_t mode;        // of the folder that holds the plug-ins folder
        uid_t owner;
        gid_t group;
        bool made;          // the plug-ins folder is there already
        bool throughLink;   // reached through our own link to that folder
        bool refused;
        const char* why;
    };
    const char* const otherOwns = "is owned by user 65534, neither root nor the installing user";
    const Case cases[] = {
        { "another user's sticky shared folder", 01777, kOtherUser, kOtherUser, true, false, true, otherOwns },
        { "another user's sticky shared folder, ours still to make", 01777, kOtherUser, kOtherUser, false, false, true,
            otherOwns },
        { "another user's folder", 0755, kOtherUser, kOtherUser, true, false, true, otherOwns },
        { "another user's folder, ours still to make", 0755, kOtherUser, kOtherUser, false, false, true, otherOwns },
        { "another user's folder behind our own link", 0755, kOtherUser, kOtherUser, true, true, true, otherOwns },
        { "root's folder that all may write", 0777, 0, 0, true, false, true,
            "is writable by group or others (mode 0777) and is not a sticky folder owned by root" },
        { "root's folder that all may write, ours still to make", 0777, 0, 0, false, false, true,
            "is writable by group or others (mode 0777) and is not a sticky folder owned by root" },
        { "root's folder that a group may write", 0775, 0, kOtherUser, true, false, true,
            "is writable by group or others (mode 0775) and is not a sticky folder owned by root" },
        // Only we may rename what is ours there: the copy lands in our folder.
        { "root's sticky shared folder", 01777, 0, 0, true, false, false, "" },
        { "root's sticky shared folder, ours still to make", 01777, 0, 0, false, false, false, "" },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string holder = home.path() + "/holder" + std::to_string(++index);
        ASSERT_TRUE(fs::create_directory(holder));
        ASSERT_EQ(chown(holder.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(holder.c_str(), c.mode), 0);
        plugIns = holder + "/plug-ins";
        if (c.made) {
            ASSERT_TRUE(fs::create_directory(plugIns));
        }
        std::string location = plugIns;
        if (c.throughLink) {
            location = home.path() + "/link" + std::to_string(index) + "/plug-ins";
            plantLink(home.path() + "/link" + std::to_string(index), holder, geteuid());
        }
        runner->steps.clear();
        swappedBeforeCopy = -1;

        QLPluginManagerPlugin* host = installInto(location);
        ASSERT_NE(host, nullptr);

        EXPECT_TRUE(fs::is_empty(rootOnly)) << "written through the other user's link";
        EXPECT_EQ(host->isInstalled(), !c.refused);
        if (c.refused) {
            EXPECT_EQ(runner->steps, std::vector<std::vector<std::string>>());
            EXPECT_TRUE(logged("[***ERROR***] Refusing to install Host 2012 into " + location + ": " + holder + " "
                + c.why));
            // The refusal was no accident: the other user can swap our folder.
            if (swappedBeforeCopy < 0) {
                fs::create_directory(plugIns);
                swappedBeforeCopy = swapAsOtherUser(plugIns, rootOnly) ? 1 : 0;
            }
            EXPECT_EQ(swappedBeforeCopy, 1);
        } else {
            EXPECT_EQ(swappedBeforeCopy, 0);
            EXPECT_EQ(QueloTest::readFile(plugIns + "/Plugin.so"), "plug-in");
        }
        fs::remove_all(holder);
        for (const fs::directory_entry& written : fs::directory_iterator(rootOnly))
            fs::remove_all(written.path());
    }
}

// Folders that the privileged step makes are checked again before the copy;
// the one it is asked for is made for us alone, whatever the mask.
TEST_F(SwappedFolderInstallTest, FoldersMadeForTheCopyAreCheckedAgain)
{
    const std::string made = home.path() + "/made";
    plugIns = made + "/plug-ins";
    ScopedUmask groupMayWrite(002);

    QLPluginManagerPlugin* host = installInto(home.path() + "/made/plug-ins");
    ASSERT_NE(host, nullptr);
    EXPECT_FALSE(hasCopyStep(runner->steps));
    EXPECT_TRUE(logged("[***ERROR***] Refusing to install Host 2012 into " + plugIns + ": " + made
        + " is writable by group or others (mode 0775) and is not a sticky folder owned by root"));
    EXPECT_FALSE(host->isInstalled());

    fs::remove_all(made);
    ASSERT_TRUE(fs::create_directory(made));
    ASSERT_EQ(chmod(made.c_str(), 0755), 0);
    runner->steps.clear();
    host = installInto(plugIns);
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(hasCopyStep(runner->steps));
    EXPECT_EQ(statOf(plugIns).st_mode & 07777, 0755u);
    EXPECT_EQ(QueloTest::readFile(plugIns + "/Plugin.so"), "plug-in");
    EXPECT_TRUE(host->isInstalled());
    EXPECT_TRUE(fs::is_empty(rootOnly));
}

TEST(InstallDestination, TheShippedLocationsCanBeWritten)
{
    std::vector<QLPluginManagerEntry> entries;
    ASSERT_TRUE(QLPluginManagerRepository::load(QUELO_RESOURCES_DIR "/PluginsRepository.plist", entries));
    ASSERT_FALSE(entries.empty());
    // So are root's own folders and the user's own data folder.
    std::vector<std::string> locations { "QLGlobalAppSupport/Host/plug-ins", "QLUserAppSupport/Host/plug-ins",
        "/opt/host/plug-ins", "/usr/lib/host/plug-ins" };
    for (const QLPluginManagerEntry& entry : entries)
        locations.push_back(entry.installLocation);
    for (const std::string& location : locations) {
        std::string folder = QLPluginManagerPlugin::resolvePlistPath(location);
        QLPluginManagerDestination destination = QLPluginManagerDestination::resolve(folder);
        EXPECT_EQ(destination.problem(), "") << folder;
        EXPECT_EQ(destination.path(), fs::weakly_canonical(folder).string());
    }
}
