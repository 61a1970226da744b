// Remembered tablets in the settings file and the credential store of the
// test's home folder.
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "QueloCommon.h"
#include "QueloCredentialStore.h"
#include "QueloDevicePairingStore.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <memory>
#include <string>

namespace {

const char kCode[] = "qwerty";
const char kKey[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c";

std::unique_ptr<QueloSettingsRegistry> devices()
{
    QueloSettingsRegistryImplPlist root("Quelo", true);
    std::unique_ptr<QueloSettingsRegistry> server(root.createSubkey("Server"));
    return std::unique_ptr<QueloSettingsRegistry>(server->createSubkey("AuthenticatedDevices"));
}

std::unique_ptr<QueloSettingsRegistry> entryOf(const std::string& uuid)
{
    return std::unique_ptr<QueloSettingsRegistry>(
        devices()->getSubkey(QueloDevicePairingStore::entryName(uuid), false));
}

std::string settingsText()
{
    return QueloTest::readFile(QueloCommon::GetAppDataDirectory() + QUELO_SETTINGS_PREFIX ".Quelo.plist");
}

std::string sha1Hex(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

TEST(PairingStoreTest, SavedTabletLoadsWithItsKeysKeptOutOfTheSettingsFile)
{
    std::string uuid = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    ASSERT_TRUE(QueloDevicePairingStore::save("Studio Tablet", uuid, kCode, kKey));

    // Named by the SHA-1 of the id without its last character.
    EXPECT_EQ(QueloDevicePairingStore::entryName(uuid), sha1Hex(uuid.substr(0, 35)));
    EXPECT_EQ(QueloDevicePairingStore::entryName(""), sha1Hex(""));
    std::unique_ptr<QueloSettingsRegistry> entry = entryOf(uuid);
    ASSERT_NE(entry, nullptr);
    std::string name;
    EXPECT_TRUE(entry->getValue("name", name));
    EXPECT_EQ(name, "Studio Tablet");

    std::string code, key;
    ASSERT_TRUE(QueloDevicePairingStore::load(uuid, code, key));
    EXPECT_EQ(code, kCode);
    EXPECT_EQ(key, kKey);
    std::string file = settingsText();
    EXPECT_EQ(file.find(kCode), std::string::npos);
    EXPECT_EQ(file.find(kKey), std::string::npos);

    EXPECT_TRUE(QueloDevicePairingStore::forget(uuid));
    EXPECT_EQ(entryOf(uuid), nullptr);
    EXPECT_FALSE(QueloDevicePairingStore::load(uuid, code, key));
    std::string secret;
    EXPECT_FALSE(QueloCredentialStore::shared().get(
        QueloDevicePairingStore::credentialName(QueloDevicePairingStore::entryName(uuid)), secret));
}

TEST(PairingStoreTest, LegacyKeysAreReadThenMovedToTheCredentialStore)
{
    std::string uuid = "legacy-tablet";
    {
        std::unique_ptr<QueloSettingsRegistry> entry(
            devices()->createSubkey(QueloDevicePairingStore::entryName(uuid)));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->setValue("name", std::string("Old Tablet")));
        ASSERT_TRUE(entry->setValue("mini_key", std::string(kCode)));
        ASSERT_TRUE(entry->setValue("full_key", std::string(kKey)));
    }
    std::string code, key;
    ASSERT_TRUE(QueloDevicePairingStore::load(uuid, code, key));
    EXPECT_EQ(code, kCode);
    EXPECT_EQ(key, kKey);

    ASSERT_TRUE(QueloDevicePairingStore::save("Old Tablet", uuid, code, key));
    std::string file = settingsText();
    EXPECT_EQ(file.find("mini_key"), std::string::npos);
    EXPECT_EQ(file.find("full_key"), std::string::npos);
    EXPECT_EQ(file.find(kKey), std::string::npos);
    std::string loadedCode, loadedKey;
    ASSERT_TRUE(QueloDevicePairingStore::load(uuid, loadedCode, loadedKey));
    EXPECT_EQ(loadedKey, kKey);
}

TEST(PairingStoreTest, IncompleteEntriesAreNotRemembered)
{
    struct Case {
        const char* uuid;
        const char* code;
        const char* key;
    };
    const Case cases[] = { { "only-code", kCode, nullptr }, { "empty-key", kCode, "" }, { "empty-code", "", kKey } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uuid);
        std::unique_ptr<QueloSettingsRegistry> entry(
            devices()->createSubkey(QueloDevicePairingStore::entryName(c.uuid)));
        ASSERT_NE(entry, nullptr);
        entry->setValue("mini_key", std::string(c.code));
        if (c.key != nullptr)
            entry->setValue("full_key", std::string(c.key));
        std::string code = "kept", key = "kept";
        EXPECT_FALSE(QueloDevicePairingStore::load(c.uuid, code, key));
        EXPECT_EQ(code, "kept");
        // The settings file is the process's: tests after this one must not find these keys.
        QueloDevicePairingStore::forget(c.uuid);
    }
    std::string code, key;
    EXPECT_FALSE(QueloDevicePairingStore::load("never-seen", code, key));
}

} // namespace
