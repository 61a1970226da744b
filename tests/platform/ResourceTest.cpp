#include "QueloCommon.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The test binary stands in for the application: its resources folder is
// share/quelo/ above the binary's folder, made here for the test.
class ResourceFolder : public testing::Test {
protected:
    void SetUp() override
    {
        folder = QueloCommon::GetResourceDirectory();
        ASSERT_FALSE(folder.empty());
        madeFolder = !std::filesystem::exists(folder);
        std::filesystem::create_directories(folder);
        name = "test_resource_" + std::to_string(getpid()) + ".json";
        QueloTest::writeFile(folder + name, std::string("[1,\0 2]", 7));
        outside = folder + "../outside_" + std::to_string(getpid());
        QueloTest::writeFile(outside, "secret");
    }
    void TearDown() override
    {
        std::filesystem::remove(folder + name);
        std::filesystem::remove(outside);
        std::error_code notEmpty;
        if (madeFolder) {
            std::filesystem::remove(folder, notEmpty);
            std::filesystem::remove(std::filesystem::path(folder).parent_path().parent_path(), notEmpty);
        }
    }

    std::string folder;
    std::string name;
    std::string outside;
    bool madeFolder = false;
};

TEST(ApplicationDirectory, IsTheFolderAboveTheExecutables)
{
    std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string expected = std::filesystem::path(executable).parent_path().parent_path().string() + "/";
    EXPECT_EQ(QueloCommon::GetApplicationDirectory(), expected);
    EXPECT_EQ(QueloCommon::GetResourceDirectory(), expected + "share/quelo/");
}

TEST_F(ResourceFolder, LoadsTheWholeFile)
{
    QueloCommon::Resource resource;
    ASSERT_TRUE(QueloCommon::LoadResourceByName(name.c_str(), resource));
    ASSERT_EQ(resource.size, 7u);
    EXPECT_EQ(memcmp(resource.data, "[1,\0 2]", 7), 0);
    QueloCommon::FreeResource(resource);
    EXPECT_EQ(resource.data, nullptr);
    EXPECT_EQ(resource.size, 0u);
}

TEST_F(ResourceFolder, MissingOrRefusedNamesLeaveTheResourceAlone)
{
    std::string climbing = "../" + std::filesystem::path(outside).filename().string();
    const char* names[] = {"no_such_resource.json", climbing.c_str(), "quelo/x", "/etc/passwd", "..", "", nullptr};
    for (const char* refused : names) {
        unsigned char marker = 7;
        QueloCommon::Resource resource{&marker, 1};
        EXPECT_FALSE(QueloCommon::LoadResourceByName(refused, resource)) << (refused ? refused : "null");
        EXPECT_EQ(resource.data, &marker);
        EXPECT_EQ(resource.size, 1u);
    }
    QueloCommon::Resource folderResource;
    EXPECT_FALSE(QueloCommon::LoadResourceByName(".", folderResource));

    QueloCommon::Resource failed;
    QueloCommon::FreeResource(failed);
    EXPECT_EQ(failed.size, 0u);
}

} // namespace
