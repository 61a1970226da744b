// The credential store's file back end, and the store a process chooses when
// no session bus is there.
#include "Linux/QueloCredentialStoreImplFile.h"
#include "QueloCommon.h"
#include "QueloLogThread.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace SettingsTest;

namespace {

class CredentialStore : public testing::Test {
protected:
    std::string credentialsPath() const { return QueloCommon::GetAppDataDirectory() + "credentials"; }

    QueloTest::TempHome home;
};

} // namespace

TEST_F(CredentialStore, FileBackEndKeepsSecretsPrivateAndWhole)
{
    const std::string serverKey("key\0with\xff"
                                "bytes\nand a line end",
        28);
    QueloCredentialStoreImplFile store(credentialsPath());
    std::string secret;
    EXPECT_FALSE(store.get("ServerKey", secret)) << "nothing stored yet";
    EXPECT_TRUE(store.put("ServerKey", serverKey));
    EXPECT_TRUE(store.put("3f786850e387550fdab836ed7e6dc881de23001b", "mini+full"));
    EXPECT_EQ(permissions(credentialsPath()), 0600u);
    EXPECT_EQ(folderEntries(QueloCommon::GetAppDataDirectory()), std::vector<std::string> { "credentials" });

    QueloCredentialStoreImplFile reopened(credentialsPath());
    EXPECT_TRUE(reopened.get("ServerKey", secret));
    EXPECT_EQ(secret, serverKey);
    EXPECT_TRUE(reopened.put("ServerKey", "replaced"));
    EXPECT_TRUE(store.get("ServerKey", secret));
    EXPECT_EQ(secret, "replaced");

    EXPECT_TRUE(store.remove("3f786850e387550fdab836ed7e6dc881de23001b"));
    EXPECT_FALSE(store.get("3f786850e387550fdab836ed7e6dc881de23001b", secret));
    EXPECT_TRUE(store.remove("3f786850e387550fdab836ed7e6dc881de23001b")) << "already gone counts as removed";
    EXPECT_TRUE(store.get("ServerKey", secret));

    EXPECT_FALSE(store.put("", "x"));
    EXPECT_FALSE(store.put("bad\xff", "x"));
    EXPECT_FALSE(store.get("bad\xff", secret));
}

TEST_F(CredentialStore, NoTemporaryCopyOfTheSecretsSurvivesAKill)
{
    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    const std::string folder = QueloCommon::GetAppDataDirectory();
    // One that an earlier writer left when it was killed.
    QueloTest::writeFile(credentialsPath() + ".Ab12Cd", "QueloCredentials 1\n");
    {
        QueloCredentialStoreImplFile store(credentialsPath());
        EXPECT_EQ(folderEntries(folder), std::vector<std::string> {});
    }

    // A writer killed at any moment: large secrets keep it writing most of the time.
    const std::string large(1 << 20, 'k');
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        QueloCredentialStoreImplFile store(credentialsPath());
        for (;;)
            store.put("ServerKey", large);
    }
    // Killed once the first copy is in place, in the middle of a later one.
    for (int waited = 0; waited < 3000 && permissions(credentialsPath()) != 0600u; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(permissions(credentialsPath()), 0600u) << "the writer never finished a first copy";

    QueloCredentialStoreImplFile restarted(credentialsPath());
    std::string secret;
    EXPECT_TRUE(restarted.get("ServerKey", secret));
    EXPECT_EQ(secret, large);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string> { "credentials" });
}

TEST_F(CredentialStore, ADamagedFileIsKeptAside)
{
    ASSERT_TRUE(QueloCommon::CreateAppDataDirectory());
    QueloTest::writeFile(credentialsPath(), "QueloCredentials 1\nzz not-hex\n");
    QueloCredentialStoreImplFile store(credentialsPath());
    std::string secret;
    EXPECT_FALSE(store.get("ServerKey", secret));
    EXPECT_EQ(QueloTest::readFile(credentialsPath() + ".corrupt"), "QueloCredentials 1\nzz not-hex\n");
    EXPECT_TRUE(store.put("ServerKey", "new"));
    EXPECT_TRUE(store.get("ServerKey", secret));
    EXPECT_EQ(secret, "new");
}

TEST_F(CredentialStore, SecretsNeverReachTheLogOrStandardOutput)
{
    const std::string secret = "TOPSECRET-4711";
    const std::string secretHex = "544f505345435245542d34373131";
    auto* logger = new QueloLogThread;
    testing::internal::CaptureStdout();
    {
        QueloCredentialStoreImplFile store(credentialsPath());
        std::string read;
        EXPECT_TRUE(store.put("ServerKey", secret));
        EXPECT_TRUE(store.get("ServerKey", read));
        QueloTest::writeFile(credentialsPath(), "damaged " + secret);
        EXPECT_TRUE(store.put("ServerKey", secret));
        EXPECT_TRUE(store.remove("ServerKey"));
        // A store whose file cannot be written logs the failure, not the secret.
        QueloCredentialStoreImplFile unwritable(home.path() + "/missing/folder/credentials");
        EXPECT_FALSE(unwritable.put("ServerKey", secret));
    }
    std::string output = testing::internal::GetCapturedStdout();
    delete logger;
    std::string log = QueloTest::readFile(QueloCommon::GetAppDataDirectory() + "log");
    EXPECT_NE(output.find("Cannot create a temporary file"), std::string::npos) << output;
    for (const std::string& text : { output, log }) {
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_EQ(text.find(secretHex), std::string::npos) << text;
    }
}

TEST_F(CredentialStore, WithoutASessionBusTheFileIsChosenAndSaidSo)
{
    std::string output;
    int status = runHelper("credentials put:ServerKey=s3cret check:ServerKey=s3cret remove:ServerKey absent:ServerKey",
        &output, "env -u XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus timeout 30");
    EXPECT_EQ(status, 0) << output;
    std::string warning = "Credential store: no Secret Service answers; secrets are kept in the file "
        + credentialsPath() + " (mode 0600)";
    EXPECT_NE(output.find(warning), std::string::npos) << output;
    EXPECT_EQ(output.find("secrets are kept in the file"), output.rfind("secrets are kept in the file")) << "said once";
    EXPECT_EQ(output.find("s3cret"), std::string::npos);
    EXPECT_EQ(permissions(credentialsPath()), 0600u);
}
