#pragma once

#include "QueloCommon.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace QueloShellTest {

inline constexpr char kProgram[] = QUELO_CONNECT_PROGRAM;
inline constexpr char kStarted[] = "The server version1 is 11000001.";

// The real program as a child process on a private X server, in a home of the
// test's own and without the user's desktop session. Children end in the
// test body, before the server and the home go.
class ProgramFixture : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfb.start())
            GTEST_SKIP() << "Xvfb did not start";
    }

    // A file of the home, for what the program prints.
    std::string output(const std::string& name) const { return home.path() + "/" + name; }
    std::string dataFolder() const { return QueloCommon::GetAppDataDirectory(); }

    // Whether the program printed that it started, to output(outputName),
    // and made its socket.
    bool started(const std::string& outputName)
    {
        return QueloTest::waitUntil(
            [&] {
                return QueloTest::readFile(output(outputName)).find(kStarted) != std::string::npos &&
                    std::filesystem::exists(dataFolder() + "QueloConnect.socket");
            },
            30000);
    }

    QueloTest::ForgottenDesktopSession noDesktopSession;
    QueloTest::TempHome home;
    QueloTest::XvfbServer xvfb;
};

} // namespace QueloShellTest
