#pragma once

#include "QueloDeviceServer.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace QueloTest {

// What a tablet script reported: every value of each name, in order.
using TabletResults = std::map<std::string, std::vector<std::string>>;

// Runs tests/device/EndToEndTablet.py with the arguments after OUT; waits at
// most the given time.
TabletResults runTabletScript(const std::vector<std::string>& arguments, int timeoutMilliseconds);
std::string firstValue(const TabletResults& results, const std::string& name);
// Lines of "name value" (a line of a name alone has the value "").
TabletResults parseTabletResults(const std::string& text);

// The real routing core with the built-in plug-ins on a private X server:
// a test of its own process, since the core starts once per process. The
// home folder and the X server live until the process exits, after the core
// and its plug-ins, which still write settings and talk to X on the way out.
class EndToEndTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Remembers a tablet, as a tablet allowed always would have been.
    void rememberTablet(const std::string& uuid);

    static const char kMiniKey[];
    static const char kFullKey[];

    static TempHome& home();
    static XvfbServer& xvfb();

    QueloDeviceServer* listener = nullptr;
};

} // namespace QueloTest
