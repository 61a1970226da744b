// The settings registry against bad files and bad input: nothing is lost,
// nothing written is unreadable.
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

using namespace SettingsTest;
using Registry = std::unique_ptr<QueloSettingsRegistry>;
using namespace std::string_literals;

namespace {

// Binary lists: {"Quelo": "x\0y\u0100"}, {"k\0\u0100": "xy"} and {"Quelo": "x\u0100"}.
const char kWideNulString[] = "bplist00\xd1\x01\x02\x55Quelo\x64\x00x\x00\x00\x00y\x01\x00\x08\x0b\x11"
                              "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x1a";
const char kWideNulKey[] = "bplist00\xd1\x01\x02\x63\x00k\x00\x00\x01\x00\x52xy\x08\x0b\x12"
                           "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x15";
const char kWideString[] = "bplist00\xd1\x01\x02\x55Quelo\x62\x00x\x01\x00\x08\x0b\x11"
                           "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x16";

class SettingsRegistryFaults : public testing::Test {
protected:
    QueloTest::TempHome home;
};

} // namespace

TEST_F(SettingsRegistryFaults, AFileThatDoesNotParseIsKeptAside)
{
    struct Case {
        const char* root;
        std::string contents;
    };
    const Case cases[] = {
        { "Garbage", "not a property list" },
        { "Truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Server</key>" },
        { "TopArray", "<plist version=\"1.0\"><array/></plist>" },
        { "Empty", "" },
        { "BadBinary", std::string("bplist00\xff\xff\0\x01", 12) },
        // U+0000 inside a string or a key: libplist's getters abort on it.
        { "NulInString", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Server</key>"
                         "<string>a\0b</string></dict></plist>"s },
        { "NulInKey", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Ser\0ver</key>"
                      "<dict/></dict></plist>"s },
        { "NulInWideString", std::string(kWideNulString, sizeof kWideNulString - 1) },
        { "NulInWideKey", std::string(kWideNulKey, sizeof kWideNulKey - 1) },
    };
    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    auto* logger = new QueloLogThread;
    testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        std::string file = settingsPath(c.root);
        QueloTest::writeFile(file, c.contents);
        QueloSettingsRegistryImplPlist root(c.root, true);
        Registry server(root.createSubkey("Server"));
        ASSERT_TRUE(server) << c.root;
        EXPECT_TRUE(server->setValue("fresh", 1u));
        EXPECT_EQ(QueloTest::readFile(file + ".corrupt"), c.contents) << c.root;
        EXPECT_EQ(readWithPython(file), "Server\tdict\n" + pythonValues("Server", { "fresh\tint\t1" })) << c.root;
    }
    std::string output = testing::internal::GetCapturedStdout();
    delete logger;
    EXPECT_NE(output.find("is not a property list; kept as " + settingsPath("Garbage") + ".corrupt"), std::string::npos)
        << output;
}

TEST_F(SettingsRegistryFaults, AWideStringWithoutNulIsKept)
{
    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    std::string file = settingsPath("Wide");
    std::string contents(kWideString, sizeof kWideString - 1);
    QueloTest::writeFile(file, contents);
    QueloSettingsRegistryImplPlist root("Wide", true);
    EXPECT_TRUE(Registry(root.createSubkey("Server")));
    struct stat info { };
    EXPECT_NE(stat((file + ".corrupt").c_str(), &info), 0);
}

TEST_F(SettingsRegistryFaults, TemporariesOfAKilledWriterAreRemovedAtFirstUse)
{
    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    std::string file = settingsPath("Leftover");
    QueloTest::writeFile(file + ".x9Y8z7", "<plist version=\"1.0\"><dict/></plist>");
    // Not of our pattern: kept.
    QueloTest::writeFile(file + ".keep", "other");
    QueloSettingsRegistryImplPlist root("Leftover", true);
    EXPECT_TRUE(Registry(root.createSubkey("Server")));
    struct stat info { };
    EXPECT_NE(stat((file + ".x9Y8z7").c_str(), &info), 0);
    EXPECT_EQ(QueloTest::readFile(file + ".keep"), "other");
}

TEST_F(SettingsRegistryFaults, AnEarlierCorruptCopyIsNotReplaced)
{
    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    std::string file = settingsPath("TwiceCorrupt");
    QueloTest::writeFile(file + ".corrupt", "older");
    QueloTest::writeFile(file, "newer");
    QueloSettingsRegistryImplPlist root("TwiceCorrupt", true);
    EXPECT_TRUE(root.enumSubkeys().empty());
    EXPECT_EQ(QueloTest::readFile(file + ".corrupt"), "older");
    EXPECT_EQ(QueloTest::readFile(file + ".corrupt.2"), "newer");
}

TEST_F(SettingsRegistryFaults, WhatCannotBeReadIsNeverOverwritten)
{
    // A folder where the file should be cannot be read, nor kept aside as a
    // file: the root stays unusable and the folder untouched.
    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    std::string blocked = settingsPath("Blocked");
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    QueloTest::writeFile(blocked + "/inside", "kept");
    QueloSettingsRegistryImplPlist root("Blocked", true);
    EXPECT_EQ(Registry(root.createSubkey("Server")), nullptr);
    EXPECT_TRUE(root.enumSubkeys().empty());
    EXPECT_EQ(QueloTest::readFile(blocked + "/inside"), "kept");

    // No application-data folder can be made: every operation fails.
    std::string notAFolder = home.path() + "/plain";
    QueloTest::writeFile(notAFolder, "x");
    setenv("XDG_DATA_HOME", notAFolder.c_str(), 1);
    QueloSettingsRegistryImplPlist homeless("Homeless", true);
    EXPECT_EQ(Registry(homeless.createSubkey("Server")), nullptr);
    EXPECT_EQ(Registry(homeless.getSubkey("Server", false)), nullptr);
    EXPECT_FALSE(homeless.deleteSubkey("Server"));
    EXPECT_TRUE(homeless.enumValues().empty());
    unsetenv("XDG_DATA_HOME");

    // A root name that would leave the folder names no file.
    QueloSettingsRegistryImplPlist escaping("../escape", true);
    EXPECT_EQ(Registry(escaping.createSubkey("Server")), nullptr);
}

TEST_F(SettingsRegistryFaults, InvalidTextIsStoredCleaned)
{
    struct Case {
        std::string stored;
        std::string readBack;
    };
    const std::string fffd = "\xef\xbf\xbd";
    const Case cases[] = {
        { "\xff", fffd },
        { "a\x01"
          "b",
            "a" + fffd + "b" },
        { std::string("a\0b", 3), "a" + fffd + "b" },
        { "cut \xe2\x82", "cut " + fffd },
        { "\xed\xa0\x80", fffd + fffd + fffd }, // a UTF-16 surrogate
        { "\xc0\xaf", fffd + fffd }, // an overlong '/'
        { "\xef\xbf\xbe", fffd }, // U+FFFE, not allowed in XML
        { "fine \xf0\x9f\x98\x80\t\n", "fine \xf0\x9f\x98\x80\t\n" },
    };
    QueloSettingsRegistryImplPlist root("Cleaned", true);
    Registry key(root.createSubkey("Server"));
    std::string expectedDump = "Server\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string name = QueloTest::numbered("t", static_cast<long long>(i));
        std::string text;
        EXPECT_TRUE(key->setValue(name, cases[i].stored));
        EXPECT_TRUE(key->getValue(name, text));
        EXPECT_EQ(text, cases[i].readBack) << i;
        expectedDump += "Server\t" + name + "\ttext\t" + cases[i].readBack + "\n";
    }
    EXPECT_FALSE(key->setValue("bad\xff", 1u));
    EXPECT_FALSE(key->setValue(std::string("nul\0", 4), 1u));
    EXPECT_EQ(Registry(key->createSubkey("ctl\x01")), nullptr);

    EXPECT_NE(readWithPython(settingsPath("Cleaned")), "unreadable");
    std::string dump;
    ASSERT_EQ(runHelper("dump Cleaned", &dump), 0);
    EXPECT_EQ(dump, expectedDump);
}

TEST_F(SettingsRegistryFaults, AFailedWriteIsReportedAndCaughtUpLater)
{
    QueloSettingsRegistryImplPlist root("Unwritable", true);
    Registry key(root.createSubkey("Server"));
    std::string folder = QueloCommon::GetAppDataDirectory();
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    EXPECT_FALSE(key->setValue("first", 1u)) << "the file could not be written";
    unsigned int number = 0;
    EXPECT_TRUE(key->getValue("first", number)) << "the value stays in memory";

    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    EXPECT_TRUE(key->setValue("second", 2u));
    EXPECT_EQ(readWithPython(settingsPath("Unwritable")),
        "Server\tdict\n" + pythonValues("Server", { "first\tint\t1", "second\tint\t2" }));
}
