// What each QueloMaya.so build carries: Maya's three entry symbols, and no
// link to QueloSDK, its run loop or the message schema.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(MayaBuilds, ExportOnlyTheEntryPointsAndLinkNoSdk)
{
    QueloTest::TempHome home;
    for (const char* version : { "201000", "201100", "201203" }) {
        std::string plugin = std::string(QUELO_MAYA_PLUGIN_DIR) + "/" + version + "/QueloMaya.so";
        std::string exported;
        ASSERT_EQ(QueloTest::runCommand(
                      "nm -D --defined-only '" + plugin + "' | awk '$2 ~ /[TDRBV]/ {print $3}' | grep -v '^_' | sort",
                      &exported),
            0);
        EXPECT_EQ(exported, "MApiVersion\ninitializePlugin\nuninitializePlugin\n") << version;
        std::string needed;
        ASSERT_EQ(QueloTest::runCommand("readelf -d '" + plugin + "' | grep NEEDED", &needed), 0);
        for (const char* library : { "QueloSDK", "QueloRunLoop", "protobuf" })
            EXPECT_EQ(needed.find(library), std::string::npos) << version << " needs " << library;
        std::string undefined;
        QueloTest::runCommand(
            "nm -D --undefined-only '" + plugin + "' | grep -c -e QueloSDK3DImpl -e google", &undefined);
        EXPECT_EQ(undefined, "0\n") << version;
    }
}

} // namespace
