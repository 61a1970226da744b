// The settings registry's main paths: the file layout another reader relies
// on, subkeys, deletes, typed reads, and a restart in a second process.
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QueloCommon.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace SettingsTest;
using Registry = std::unique_ptr<QueloSettingsRegistry>;

namespace {

// Roots are loaded once per process, so every test uses a root of its own.
class SettingsRegistry : public testing::Test {
protected:
    QueloTest::TempHome home;
};

} // namespace

TEST_F(SettingsRegistry, WritesTheSharedLayoutWithExactTypes)
{
    QueloSettingsRegistryImplPlist root("Quelo", true);
    Registry server(root.createSubkey("Server"));
    ASSERT_TRUE(server);
    const char certificate[] = { '\0', '\x01', '\xff' };
    EXPECT_TRUE(server->setValue("openAtLogin", true));
    EXPECT_TRUE(server->setValue("FirstRun", false));
    EXPECT_TRUE(server->setValue("Port", 62433u));
    EXPECT_TRUE(server->setValue("ServerCertificate", certificate, sizeof certificate));
    EXPECT_TRUE(server->setValue("InstallDirectory", std::string("/opt/Quelo Connect/\xc3\xbc")));
    EXPECT_FALSE(root.setValue("AtTheRoot", 1u)) << "a root holds no values";

    std::string file = settingsPath("Quelo");
    EXPECT_EQ(readWithPython(file),
        "Server\tdict\n"
            + pythonValues("Server",
                { "openAtLogin\tint\t1", "FirstRun\tint\t0", "Port\tint\t62433", "ServerCertificate\tbytes\t0001ff",
                    "InstallDirectory\tstr\t\"/opt/Quelo Connect/\\u00fc\"" }));
    EXPECT_EQ(file, QueloCommon::GetAppDataDirectory() + "com.quelo.Quelo.plist");
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(folderEntries(QueloCommon::GetAppDataDirectory()), std::vector<std::string> { "com.quelo.Quelo.plist" })
        << "no temporary file is left behind";

    bool flag = false;
    unsigned int number = 0;
    EXPECT_TRUE(server->getValue("openAtLogin", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(server->getValue("openAtLogin", number));
    EXPECT_EQ(number, 1u);
    EXPECT_TRUE(server->getValue("FirstRun", flag));
    EXPECT_FALSE(flag);
}

TEST_F(SettingsRegistry, ASecondProcessReadsAndChangesEveryType)
{
    {
        QueloSettingsRegistryImplPlist root("Reopen", true);
        Registry server(root.createSubkey("Server"));
        Registry devices(server->createSubkey("AuthenticatedDevices"));
        Registry device(devices->createSubkey("d1"));
        const char bytes[] = { 'a', '\0', '\x80' };
        ASSERT_TRUE(server->setValue("flag", true));
        ASSERT_TRUE(server->setValue("number", 4000000000u));
        ASSERT_TRUE(server->setValue("bytes", bytes, sizeof bytes));
        ASSERT_TRUE(server->setValue("text", std::string("caf\xc3\xa9 <&>")));
        ASSERT_TRUE(device->setValue("name", std::string("iPad")));
    }
    std::string dump;
    ASSERT_EQ(runHelper("dump Reopen", &dump), 0);
    EXPECT_EQ(dump,
        "Server\n"
        "Server\tflag\tuint\t1\n"
        "Server\tnumber\tuint\t4000000000\n"
        "Server\tbytes\tbytes\t610080\n"
        "Server\ttext\ttext\tcaf\xc3\xa9 <&>\n"
        "Server/AuthenticatedDevices\n"
        "Server/AuthenticatedDevices/d1\n"
        "Server/AuthenticatedDevices/d1\tname\ttext\tiPad\n");

    // A subkey loaded from the file can be changed, and a new empty subkey
    // reaches the file when the process exits.
    ASSERT_EQ(runHelper("set Reopen Server/AuthenticatedDevices/d1 name text changed"), 0);
    ASSERT_EQ(runHelper("create Reopen Server/Later"), 0);
    std::string seen = readWithPython(settingsPath("Reopen"));
    EXPECT_NE(
        seen.find("Server/AuthenticatedDevices/d1/" + kValuesKey + "/name\tstr\t\"changed\"\n"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("Server/Later/" + kValuesKey + "\tdict\n"), std::string::npos) << seen;
}

TEST_F(SettingsRegistry, NestedSubkeysAndTheirEnumeration)
{
    QueloSettingsRegistryImplPlist root("Tree", true);
    Registry a(root.createSubkey("A"));
    Registry b(a->createSubkey("B"));
    ASSERT_TRUE(b->setValue("x", 1u));

    Registry c(a->createSubkey("C"));
    ASSERT_TRUE(c);
    EXPECT_EQ(readWithPython(settingsPath("Tree")).find("A/C"), std::string::npos)
        << "a new subkey waits for the next write";
    ASSERT_TRUE(b->setValue("y", 2u));
    EXPECT_NE(readWithPython(settingsPath("Tree")).find("A/C/" + kValuesKey + "\tdict"), std::string::npos);

    Registry again(root.createSubkey("A"));
    Registry bAgain(again->getSubkey("B", false));
    unsigned int x = 0;
    ASSERT_TRUE(bAgain);
    EXPECT_TRUE(bAgain->getValue("x", x));
    EXPECT_EQ(x, 1u);

    EXPECT_EQ(root.enumSubkeys(), std::vector<std::string> { "A" });
    EXPECT_EQ(a->enumSubkeys(), (std::vector<std::string> { "B", "C" }));
    EXPECT_EQ(b->enumValues(), (std::vector<std::string> { "x", "y" }));
    EXPECT_TRUE(root.enumValues().empty());
    EXPECT_TRUE(c->enumValues().empty());
    EXPECT_EQ(Registry(a->getSubkey("Missing", true)), nullptr);
    EXPECT_EQ(Registry(a->getSubkey(kValuesKey, false)), nullptr);
    EXPECT_EQ(Registry(a->createSubkey(kValuesKey)), nullptr);
}

TEST_F(SettingsRegistry, DeletesReachTheFileAtOnce)
{
    QueloSettingsRegistryImplPlist root("Deletes", true);
    Registry server(root.createSubkey("Server"));
    Registry device(server->createSubkey("Device"));
    ASSERT_TRUE(server->setValue("keep", 1u));
    ASSERT_TRUE(server->setValue("gone", 2u));
    ASSERT_TRUE(device->setValue("name", std::string("tablet")));

    EXPECT_TRUE(server->deleteValue("gone"));
    EXPECT_EQ(readWithPython(settingsPath("Deletes")).find("gone"), std::string::npos);
    EXPECT_FALSE(server->deleteValue("gone"));

    EXPECT_TRUE(server->deleteSubkey("Device"));
    EXPECT_TRUE(server->deleteSubkey("NeverThere"));
    std::string seen = readWithPython(settingsPath("Deletes"));
    EXPECT_EQ(seen, "Server\tdict\n" + pythonValues("Server", { "keep\tint\t1" }));

    // An object for the deleted subkey fails instead of using freed memory.
    std::string text;
    EXPECT_FALSE(device->getValue("name", text));
    EXPECT_FALSE(device->setValue("name", std::string("again")));
    EXPECT_TRUE(device->enumValues().empty());
    EXPECT_EQ(Registry(device->createSubkey("Child")), nullptr);
    EXPECT_EQ(readWithPython(settingsPath("Deletes")), seen);
}

TEST_F(SettingsRegistry, TypedReadsAndByteBuffers)
{
    QueloSettingsRegistryImplPlist root("Types", true);
    Registry key(root.createSubkey("Server"));
    const std::string ten = "0123456789";
    ASSERT_TRUE(key->setValue("ten", ten.data(), ten.size()));
    ASSERT_TRUE(key->setValue("two", "ab", 2));
    ASSERT_TRUE(key->setValue("number", 7u));
    ASSERT_TRUE(key->setValue("empty", nullptr, 0));
    EXPECT_FALSE(key->setValue("noBytes", nullptr, 5));

    struct Case {
        const char* name;
        bool withBuffer;
        unsigned long length;
        bool found;
        unsigned long lengthAfter;
        std::string copied;
    };
    const Case cases[] = {
        { "ten", true, 4, true, 4, "0123" },
        { "two", true, 4, true, 2, "ab" },
        { "ten", false, 0, true, 10, "" },
        { "empty", false, 3, true, 0, "" },
        { "number", true, 4, false, 4, "" },
        { "missing", false, 9, false, 9, "" },
    };
    for (const Case& c : cases) {
        char buffer[4] = {};
        unsigned long length = c.length;
        EXPECT_EQ(key->getValue(c.name, c.withBuffer ? buffer : nullptr, length), c.found) << c.name;
        EXPECT_EQ(length, c.lengthAfter) << c.name;
        std::string expected = c.copied + std::string(sizeof buffer - c.copied.size(), '\0');
        EXPECT_EQ(std::string(buffer, sizeof buffer), expected) << c.name;
    }

    std::string text = "unchanged";
    unsigned int number = 99;
    bool flag = false;
    EXPECT_FALSE(key->getValue("number", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(key->getValue("ten", number));
    EXPECT_EQ(number, 99u);
    EXPECT_FALSE(key->getValue("two", flag));

    // A value replaces one of the same name whatever its type.
    ASSERT_TRUE(key->setValue("number", std::string("now text")));
    EXPECT_FALSE(key->getValue("number", number));
    EXPECT_TRUE(key->getValue("number", text));
    EXPECT_EQ(text, "now text");
}

TEST_F(SettingsRegistry, ConcurrentWritersLeaveAWholeFile)
{
    QueloSettingsRegistryImplPlist root("Threads", true);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            QueloSettingsRegistryImplPlist own("Threads", true);
            Registry key(own.createSubkey(QueloTest::numbered("T", t)));
            for (unsigned int i = 0; i < 10; ++i)
                key->setValue(QueloTest::numbered("v", i), i);
        });
    for (std::thread& writer : writers)
        writer.join();
    std::string seen = readWithPython(settingsPath("Threads"));
    size_t numbers = 0;
    for (size_t at = seen.find("\tint\t"); at != std::string::npos; at = seen.find("\tint\t", at + 1))
        ++numbers;
    EXPECT_EQ(numbers, 40u) << seen;
}
