// Where the plug-in finds QueloSDK: the server's "InstallDirectory", the
// loader's search path, or nowhere.
#include "FreshSettings.h"
#include "StandInMaya.h"
#include "TestSupport.h"

#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QueloCommon.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using QueloTest::StandInMaya;

const std::string kFake = QUELO_FAKE_SDK_DIR;
const std::string kSearchPath = "LD_LIBRARY_PATH=" + kFake + "/lib";

void recordInstallDirectory(const std::string& folder)
{
    QueloSettingsRegistryImplPlist root("Quelo", true);
    std::unique_ptr<QueloSettingsRegistry> server(root.createSubkey("Server"));
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->setValue("InstallDirectory", folder));
}

// A copy of the fake library installed under folder/lib.
void installFakeCopy(const std::string& folder)
{
    ASSERT_EQ(QueloTest::runCommand("mkdir -p '" + folder + "/lib' && cp '" + kFake + "/lib/QueloSDK.so' '" + folder
                  + "/lib/QueloSDK.so'"),
        0);
}

// The library the fake was loaded from, by its first journal line.
std::string loadedFrom(const StandInMaya& maya)
{
    std::vector<std::string> lines = maya.sdkLines();
    if (lines.empty() || lines[0].rfind("construct\t", 0) != 0)
        return std::string();
    return lines[0].substr(10);
}

class MayaBinding : public ::testing::Test {
protected:
    void startAndStop(const std::vector<std::string>& environment = {})
    {
        ASSERT_TRUE(maya.start("201203", environment));
        ASSERT_TRUE(maya.send("view 1 2 3 4")) << "the plug-in runs on either way";
        EXPECT_EQ(maya.quit(), 0);
    }

    QueloTest::TempHome home;
    QueloTest::FreshSettings settings;
    StandInMaya maya { home.path() };
};

// A folder under home whose library path is `length` bytes long.
std::string folderOfLength(const std::string& home, size_t length)
{
    std::string folder = home + "/Quelo Connect \xc3\xbc";
    while (folder.size() + 16 < length) {
        size_t run = std::min<size_t>(100, length - folder.size() - 17);
        folder += '/';
        folder.append(run, 'x');
    }
    return folder;
}

// The server's settings file written by hand, for homes after the first
// (the server's settings store keeps the folder it first used).
void writeSettings(const std::string& installValue)
{
    std::string folder = QueloCommon::GetAppDataDirectory();
    ASSERT_EQ(QueloTest::runCommand("mkdir -p '" + folder + "'"), 0);
    QueloTest::writeFile(folder + QUELO_SETTINGS_PREFIX ".Quelo.plist",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Server</key><dict>"
        "<key>__QueloSettingsRegistryImplMac__values</key><dict><key>InstallDirectory</key>"
            + installValue + "</dict></dict></dict></plist>\n");
}

TEST_F(MayaBinding, FindsTheLibraryThroughTheServerSettings)
{
    // Not on the search path, and with non-ASCII text.
    std::string folder = folderOfLength(home.path(), 0);
    installFakeCopy(folder);
    recordInstallDirectory(folder);
    startAndStop();
    EXPECT_EQ(loadedFrom(maya), folder + "/lib/QueloSDK.so");
    EXPECT_EQ(maya.standardError(), "");
}

TEST_F(MayaBinding, TakesTheLongestPathTheLoaderTakes)
{
    std::string folder = folderOfLength(home.path(), 1023);
    ASSERT_EQ((folder + "/lib/QueloSDK.so").size(), 1023u);
    installFakeCopy(folder);
    writeSettings("<string>" + folder + "</string>");
    startAndStop({ kSearchPath });
    EXPECT_EQ(loadedFrom(maya), folder + "/lib/QueloSDK.so");
}

TEST_F(MayaBinding, FallsBackToTheSearchPath)
{
    struct Case {
        std::string name;
        std::function<void()> settings;
    };
    std::string tooLong = folderOfLength(home.path(), 1024);
    std::vector<Case> cases = {
        { "no settings file", [] {} },
        { "install folder without the library", [&] { writeSettings("<string>" + home.path() + "/empty</string>"); } },
        // One byte over the loader's limit once "/lib/QueloSDK.so" is added.
        { "path too long",
            [&] {
                installFakeCopy(tooLong);
                writeSettings("<string>" + tooLong + "</string>");
            } },
        { "install folder is a number", [] { writeSettings("<integer>7</integer>"); } },
        { "settings file is not a property list",
            [] {
                writeSettings("");
                QueloTest::writeFile(QueloCommon::GetAppDataDirectory() + QUELO_SETTINGS_PREFIX ".Quelo.plist", "not");
            } },
    };
    for (const Case& c : cases) {
        QueloTest::TempHome caseHome;
        StandInMaya caseMaya(caseHome.path());
        c.settings();
        ASSERT_TRUE(caseMaya.start("201203", { kSearchPath })) << c.name;
        ASSERT_TRUE(caseMaya.send("view 1 2 3 4")) << c.name;
        EXPECT_EQ(caseMaya.quit(), 0) << c.name;
        EXPECT_EQ(loadedFrom(caseMaya), kFake + "/lib/QueloSDK.so") << c.name;
        EXPECT_EQ(caseMaya.standardError(), "") << c.name;
    }
}

TEST_F(MayaBinding, WithoutTheLibrarySaysSoOnceAndRunsOn)
{
    ASSERT_TRUE(maya.start("201203"));
    ASSERT_TRUE(maya.send("repeatLast polySphere"));
    ASSERT_TRUE(QueloTest::waitUntil([&] { return maya.commands(true).size() >= 4; })) << "the timer still polls";
    EXPECT_EQ(maya.quit(), 0);
    std::string error = maya.standardError();
    EXPECT_EQ(error.rfind("dlerror: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    EXPECT_TRUE(maya.sdkLines().empty());
}

TEST_F(MayaBinding, LibraryWithoutConstructCountsAsAbsent)
{
    recordInstallDirectory(std::string(QUELO_FAKE_SDK_NO_CONSTRUCT_DIR));
    startAndStop();
    EXPECT_TRUE(maya.sdkLines().empty()) << "no call reaches a library without a constructor";
    EXPECT_EQ(maya.standardError(), "") << "a library without a constructor is absent, not an error";
}

} // namespace
