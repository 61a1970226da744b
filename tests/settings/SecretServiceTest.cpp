// The Secret Service back end, against a private session bus and keyring.
// Everything runs under `timeout`: a keyring that wants a prompt would
// otherwise wait for a dialog for ever.
#include "QueloCommon.h"
#include "SettingsTestSupport.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace SettingsTest;

namespace {

const char kShellFunctions[]
    = "owned() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
      "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -o 'boolean [a-z]*'; }\n"
      "wait_for_service() { i=0; until [ \"$(owned)\" = 'boolean true' ] || [ $i -ge 200 ]; do\n"
      "  i=$((i+1)); sleep 0.05; done; }\n"
      "stop() { kill \"$1\"; wait \"$1\" 2>/dev/null; true; }\n";

class SecretService : public testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/gnome-keyring-daemon", X_OK) != 0 || access("/usr/bin/dbus-run-session", X_OK) != 0)
            GTEST_SKIP() << "gnome-keyring-daemon or dbus-run-session is missing";
        ASSERT_EQ(mkdir((home.path() + "/run").c_str(), 0700), 0);
    }

    // Runs the script on a private session bus, without a display.
    int runOnPrivateBus(const std::string& body, std::string& output)
    {
        std::string script = home.path() + "/script.sh";
        QueloTest::writeFile(script,
            "unset DISPLAY WAYLAND_DISPLAY\n"
            "export XDG_RUNTIME_DIR=\"$HOME/run\"\n"
            "HELPER="
                + shellQuoted(QUELO_SETTINGS_HELPER) + "\n" + kShellFunctions + body);
        return QueloTest::runCommand("timeout 30 dbus-run-session -- sh " + shellQuoted(script), &output);
    }

    std::string credentialsPath() const { return QueloCommon::GetAppDataDirectory() + "credentials"; }

    QueloTest::TempHome home;
};

} // namespace

TEST_F(SecretService, AnUnlockedKeyringHoldsTheSecretsAcrossProcesses)
{
    std::string output;
    int status = runOnPrivateBus(
        "echo -n pass | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &\n"
        "keyring=$!\n"
        "wait_for_service; owned\n"
        "\"$HELPER\" credentials put:ServerKey=k3y-s3cret check:ServerKey=k3y-s3cret put:device=mini\n"
        "echo \"first=$?\"\n"
        "\"$HELPER\" credentials check:ServerKey=k3y-s3cret remove:device absent:device remove:device\n"
        "echo \"second=$?\"\n"
        "[ \"$(secret-tool lookup name ServerKey)\" = k3y-s3cret ] && echo in-keyring\n"
        "stop $keyring\n",
        output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("boolean true"), std::string::npos) << output;
    EXPECT_NE(output.find("Credential store: the desktop's Secret Service"), std::string::npos) << output;
    EXPECT_NE(output.find("first=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("second=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("in-keyring\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("k3y-s3cret"), std::string::npos) << "secrets stay out of the output";
    EXPECT_EQ(permissions(credentialsPath()), 0xFFFFu) << "no credentials file with a Secret Service";
}

TEST_F(SecretService, AnActivatableServiceIsNotStarted)
{
    std::string output;
    int status = runOnPrivateBus("\"$HELPER\" credentials put:ServerKey=v check:ServerKey=v\n"
                                 "echo \"helper=$?\"\n"
                                 "owned\n",
        output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("helper=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Credential store: no Secret Service answers"), std::string::npos) << output;
    EXPECT_NE(output.find("boolean false"), std::string::npos) << "nothing took the service's name: " << output;
    EXPECT_EQ(permissions(credentialsPath()), 0600u);
}

// The keyring's prompter gets a private X display, so a prompt asked for
// would really open a dialog and wait; the store must fail at once instead.
TEST_F(SecretService, ALockedKeyringFailsWithoutAPrompt)
{
    QueloTest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start());
    std::string output;
    int status = runOnPrivateBus(
        "echo -n pass | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &\n"
        "keyring=$!\n"
        "wait_for_service; stop $keyring\n"
        "until [ \"$(owned)\" = 'boolean false' ]; do sleep 0.05; done\n"
        "dbus-update-activation-environment DISPLAY="
            + xvfb.display()
            + " 2>/dev/null\n"
              "gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 </dev/null &\n"
              "keyring=$!\n"
              "wait_for_service\n"
              "\"$HELPER\" credentials put:ServerKey=v\n"
              "echo \"helper=$?\"\n"
              "stop $keyring\n",
        output);
    EXPECT_EQ(status, 0) << "124 means a prompt was waited for: " << output;
    EXPECT_NE(output.find("Credential store: the desktop's Secret Service"), std::string::npos) << output;
    EXPECT_NE(output.find("asked for a prompt"), std::string::npos) << output;
    EXPECT_NE(output.find("helper=1\n"), std::string::npos) << output;
    EXPECT_EQ(permissions(credentialsPath()), 0xFFFFu);
}
