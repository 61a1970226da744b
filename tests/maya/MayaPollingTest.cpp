// The timer that watches Maya's last repeatable command, as the plug-in asks
// the host for it.
#include "StandInMaya.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using QueloTest::StandInMaya;

// The periods of the plug-in's timers that the host was asked for, in order
// ("timer<TAB>period<TAB>library of the callback"; the fake library has a
// timer of its own).
std::vector<float> timerPeriods(const StandInMaya& maya)
{
    const std::string plugin = "/QueloMaya.so";
    std::vector<float> periods;
    for (const std::string& line : maya.hostLines()) {
        if (line.rfind("timer\t", 0) != 0 || line.size() < plugin.size()
            || line.compare(line.size() - plugin.size(), plugin.size(), plugin) != 0)
            continue;
        periods.push_back(strtof(line.c_str() + 6, nullptr));
    }
    return periods;
}

TEST(MayaPolling, EveryLoadPollsEveryFifthOfASecond)
{
    QueloTest::TempHome home;
    StandInMaya maya { home.path() };
    ASSERT_TRUE(maya.start("201203", { "LD_LIBRARY_PATH=" + std::string(QUELO_FAKE_SDK_DIR) + "/lib" }));
    ASSERT_TRUE(QueloTest::waitUntil([&] { return !timerPeriods(maya).empty(); }));
    EXPECT_EQ(timerPeriods(maya), (std::vector<float> { 0.2f }));
    ASSERT_TRUE(maya.send("unload"));
    ASSERT_TRUE(maya.send("load"));
    EXPECT_EQ(timerPeriods(maya), (std::vector<float> { 0.2f, 0.2f }));
    EXPECT_EQ(maya.quit(), 0);
}

} // namespace
