// The server identity across starts: each start is a child process in a home
// folder of the test's; the files it leaves are read back with plistlib and
// the openssl command.
#include "TestSupport.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using TlsTest::Results;

const long kFourteenDays = 1209600;
const long kFiveYears = 157680000;

struct Start {
    bool ready = false;
    std::string fingerprint;
};

// Runs the probe in the home, with no Secret Service, so that the key goes
// to the credential file; its exit status.
int runProbe(const std::string& home, const std::string& arguments, std::string* output = nullptr)
{
    return QueloTest::runCommand("env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR -u XDG_DATA_HOME HOME=" +
                                     TlsTest::quoted(home) + " " + QUELO_TLS_PROBE " " + arguments,
                                 output);
}

Start startServer(const std::string& home)
{
    std::string output;
    int status = runProbe(home, "start", &output);
    Start start;
    size_t at = output.find("fingerprint ");
    if (at != std::string::npos)
        start.fingerprint = output.substr(at + 12, 40);
    start.ready = status == 0 && output.find("init 1") != std::string::npos;
    return start;
}

bool putStoredKey(const std::string& home, const std::string& keyFile)
{
    return runProbe(home, "put-key " + TlsTest::quoted(keyFile)) == 0;
}

// The settings values, the stored certificate's fields and the stored key's
// modulus of a home folder after a start.
Results inspect(const std::string& home)
{
    Results found;
    EXPECT_TRUE(TlsTest::runTool({"inspect", TlsTest::settingsPath(home), TlsTest::credentialsPath(home)}, found));
    EXPECT_EQ(TlsTest::first(found, "credential-header"), "QueloCredentials_1");
    return found;
}

Results certificateInfo(const std::string& derPath)
{
    Results info;
    EXPECT_TRUE(TlsTest::runTool({"certinfo", derPath}, info));
    return info;
}

void expectQueloIdentity(const Results& info)
{
    for (const char* line : {"Version: 3 (0x2)", "Serial Number: 1 (0x1)",
                             "Issuer: C = CC, O = Self-Signed, OU = None, CN = Quelo Server Dynamic",
                             "Subject: C = CC, O = Self-Signed, OU = None, CN = Quelo Server Dynamic",
                             "Public-Key: (2048 bit)", "Exponent: 65537 (0x10001)",
                             "Signature Algorithm: sha1WithRSAEncryption"})
        EXPECT_TRUE(TlsTest::contains(info, "text-line", line)) << line;
    EXPECT_FALSE(TlsTest::contains(info, "text-line", "X509v3 extensions:"));
    long notBefore = std::stol(TlsTest::first(info, "notBefore"));
    long notAfter = std::stol(TlsTest::first(info, "notAfter"));
    long now = std::stol(TlsTest::first(info, "now"));
    EXPECT_NEAR(notBefore, now - kFourteenDays, 120);
    EXPECT_EQ(notAfter - notBefore, kFourteenDays + kFiveYears);
}

// Keys and certificates made by the openssl command, shared by the tests.
class TlsIdentity : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        keys = new TlsTest::TempFolder;
        std::string in = keys->path() + "/";
        ASSERT_EQ(QueloTest::runCommand("cd " + TlsTest::quoted(in) +
                                        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.pem"
                                        " -subj /CN=Legacy -days 30 -outform DER -out legacy.der 2>/dev/null"
                                        " && openssl rsa -in rsa.pem -outform DER -traditional -out rsa.der"
                                        " 2>/dev/null && openssl ecparam -name prime256v1 -genkey -noout"
                                        " -outform DER -out ec.der && printf 'not a key' > junk.der"),
                  0);
    }
    static void TearDownTestSuite()
    {
        delete keys;
        keys = nullptr;
    }

    // A settings file from an earlier installation: NAME=FILE, FILE one of
    // the suite's keys and certificates.
    static void writeSettings(const std::string& home, const std::vector<std::string>& assignments)
    {
        std::filesystem::create_directories(TlsTest::appDataFolder(home));
        std::vector<std::string> arguments = {"write-settings", TlsTest::settingsPath(home)};
        for (const std::string& assignment : assignments) {
            size_t equals = assignment.find('=');
            arguments.push_back(assignment.substr(0, equals + 1) + key(assignment.substr(equals + 1).c_str()));
        }
        Results ignored;
        ASSERT_TRUE(TlsTest::runTool(arguments, ignored));
    }

    static std::string key(const char* name) { return keys->path() + "/" + name; }

    static TlsTest::TempFolder* keys;
    TlsTest::TempFolder home;
};

TlsTest::TempFolder* TlsIdentity::keys = nullptr;

} // namespace

TEST_F(TlsIdentity, FirstStartCreatesItAndTheNextStartLoadsIt)
{
    Start first = startServer(home.path());
    ASSERT_TRUE(first.ready);

    Results found = inspect(home.path());
    std::string certificate = TlsTest::first(found, "ServerCertificate");
    ASSERT_FALSE(certificate.empty());
    EXPECT_EQ(found.count("ServerKey"), 0u);
    expectQueloIdentity(found);
    EXPECT_EQ(first.fingerprint, TlsTest::first(found, "fingerprint"));
    EXPECT_EQ(TlsTest::first(found, "stored-modulus"), TlsTest::first(found, "modulus"));

    Start second = startServer(home.path());
    ASSERT_TRUE(second.ready);
    EXPECT_EQ(second.fingerprint, first.fingerprint);
    EXPECT_EQ(TlsTest::first(inspect(home.path()), "ServerCertificate"), certificate);
}

TEST_F(TlsIdentity, LegacyKeyInTheSettingsFileMovesToTheCredentialStore)
{
    writeSettings(home.path(), {"ServerCertificate=legacy.der", "ServerKey=rsa.der"});
    Results legacy = certificateInfo(key("legacy.der"));

    Start first = startServer(home.path());
    ASSERT_TRUE(first.ready);
    EXPECT_EQ(first.fingerprint, TlsTest::first(legacy, "fingerprint"));
    Results found = inspect(home.path());
    EXPECT_EQ(found.count("ServerKey"), 0u);
    EXPECT_EQ(TlsTest::first(found, "ServerCertificate"), TlsTest::hexOf(QueloTest::readFile(key("legacy.der"))));
    EXPECT_EQ(TlsTest::first(found, "stored-modulus"), TlsTest::first(legacy, "modulus"));

    // Now only the credential store holds the key.
    Start second = startServer(home.path());
    ASSERT_TRUE(second.ready);
    EXPECT_EQ(second.fingerprint, first.fingerprint);
}

TEST_F(TlsIdentity, IncompleteOrNonRsaIdentityIsReplaced)
{
    struct Case {
        const char* what;
        std::vector<std::string> settings;
        const char* storedKey;
    };
    const Case cases[] = {
        {"EC key in the settings file", {"ServerCertificate=legacy.der", "ServerKey=ec.der"}, nullptr},
        {"EC key in the credential store", {"ServerCertificate=legacy.der"}, "ec.der"},
        {"no key anywhere", {"ServerCertificate=legacy.der"}, nullptr},
        {"certificate that does not decode", {"ServerCertificate=junk.der", "ServerKey=rsa.der"}, nullptr},
    };
    std::string legacyHex = TlsTest::hexOf(QueloTest::readFile(key("legacy.der")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsTest::TempFolder caseHome;
        writeSettings(caseHome.path(), c.settings);
        if (c.storedKey != nullptr) {
            ASSERT_TRUE(putStoredKey(caseHome.path(), key(c.storedKey)));
        }

        Start start = startServer(caseHome.path());
        ASSERT_TRUE(start.ready);
        Results found = inspect(caseHome.path());
        EXPECT_NE(TlsTest::first(found, "ServerCertificate"), legacyHex);
        EXPECT_EQ(found.count("ServerKey"), 0u);
        expectQueloIdentity(found);
        EXPECT_EQ(start.fingerprint, TlsTest::first(found, "fingerprint"));
        EXPECT_EQ(TlsTest::first(found, "stored-modulus"), TlsTest::first(found, "modulus"));
    }
}
