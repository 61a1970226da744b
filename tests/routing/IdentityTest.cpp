// The server's identity texts.
#include "Linux/QueloSettingsRegistryImplPlist.h"
#include "RoutingTestSupport.h"

#include <unistd.h>

#include <regex>
#include <set>

using namespace RoutingTest;

namespace {

class IdentityTest : public RoutingFixture {};

} // namespace

TEST_F(IdentityTest, GeneratedUuidsAreUpperCaseVersion4AndDistinct)
{
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        std::string uuid = QueloServer::generateUUID();
        ASSERT_EQ(uuid.size(), 36u);
        ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 500u);
}

TEST_F(IdentityTest, EnvironmentIsTheKernelRelease)
{
    std::string release;
    ASSERT_EQ(QueloTest::runCommand("uname -r", &release), 0);
    int major = 0, minor = 0, patch = 0;
    sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &patch);
    EXPECT_EQ(server().environment(),
              "Linux " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch));
}

TEST_F(IdentityTest, VersionAndTimestamp)
{
    EXPECT_EQ(server().version(), "1.1.0.0001");
    EXPECT_NEAR(static_cast<double>(server().timestamp()), static_cast<double>(time(nullptr)), 2.0);
}

TEST_F(IdentityTest, NameIsTheHostName)
{
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(server().name(), host);
}

TEST_F(IdentityTest, ServerUuidIsMadeOnceAndStoredInTheSettings)
{
    inFreshProcess([&] {
        std::string first = server().getServerUUID();
        EXPECT_EQ(first.size(), 36u);
        EXPECT_EQ(server().getServerUUID(), first);

        QueloSettingsRegistryImplPlist root("Quelo", true);
        std::unique_ptr<QueloSettingsRegistry> serverKey(root.getSubkey("Server", false));
        ASSERT_NE(serverKey, nullptr);
        std::string stored;
        EXPECT_TRUE(serverKey->getValue("ServerUUID", stored));
        EXPECT_EQ(stored, first);
    });
}

TEST_F(IdentityTest, StoredServerUuidIsTheIdentifier)
{
    inFreshProcess([&] {
        {
            QueloSettingsRegistryImplPlist root("Quelo", true);
            std::unique_ptr<QueloSettingsRegistry> serverKey(root.createSubkey("Server"));
            ASSERT_NE(serverKey, nullptr);
            ASSERT_TRUE(serverKey->setValue("ServerUUID", std::string("11111111-2222-4333-8444-555555555555")));
        }
        EXPECT_EQ(server().getServerUUID(), "11111111-2222-4333-8444-555555555555");
    });
}
