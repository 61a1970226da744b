#include "RuntimeDirectory.h"
#include "TestSupport.h"
#include "Linux/QueloCommonLinux.h"
#include "QueloCommon.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class PrivateFolder : public testing::Test {
protected:
    void SetUp() override
    {
        base = QueloTest::makeTempFolder("qt");
        ASSERT_FALSE(base.empty());
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    mode_t modeOf(const std::string& path)
    {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::string base;
};

TEST_F(PrivateFolder, IsCreatedForUsAlone)
{
    std::string folder = base + "/fresh";
    ASSERT_TRUE(QueloCommon::makePrivateDirectory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);

    std::string wide = base + "/wide";
    ASSERT_EQ(mkdir(wide.c_str(), 0777), 0);
    chmod(wide.c_str(), 0777);
    ASSERT_TRUE(QueloCommon::makePrivateDirectory(wide));
    EXPECT_EQ(modeOf(wide), 0700u);
}

TEST_F(PrivateFolder, RefusesLinksFilesAndOtherOwners)
{
    std::string target = base + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    std::string link = base + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(QueloCommon::makePrivateDirectory(link));

    std::string file = base + "/file";
    ASSERT_EQ(close(creat(file.c_str(), 0600)), 0);
    EXPECT_FALSE(QueloCommon::makePrivateDirectory(file));

    if (geteuid() == 0) {
        std::string foreign = base + "/foreign";
        ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(QueloCommon::makePrivateDirectory(foreign));
    }
}

TEST(TempDirectory, FollowsTheRuntimeFolder)
{
    QueloTest::RuntimeDirectory keep;
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(QueloCommon::GetTempDirectory(), "/run/user/4242/");
}

TEST(TempDirectory, FallsBackToAPrivateFolderInTmp)
{
    QueloTest::RuntimeDirectory keep;
    unsetenv("XDG_RUNTIME_DIR");
    std::string expected = "/tmp/quelo-" + std::to_string(geteuid()) + "/";
    bool existed = std::filesystem::exists(expected);
    std::string folder = QueloCommon::GetTempDirectory();
    EXPECT_EQ(folder, expected);
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    if (!existed)
        std::filesystem::remove_all(expected);
}

} // namespace
