// The shape of QueloSDK.so: what it exports, what it needs, and that it
// lives beside the server's own message classes.
#include "SdkTestSupport.h"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <sstream>

using namespace QueloSDKTest;

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

TEST(SdkLibraryTest, ExportsExactlyTheCInterface)
{
    std::string output;
    ASSERT_EQ(QueloTest::runCommand(
                  std::string("nm -D --defined-only ") + QUELO_SDK_LIBRARY + " | awk '{print $3}' | sort", &output),
        0);
    std::vector<std::string> expected = {
        "QueloSDK3DImpl_Construct",
        "QueloSDK3DImpl_Release",
        "QueloSDK3DImpl_deliverActionItem",
        "QueloSDK3DImpl_deliverDefaultActionItemSet",
        "QueloSDK3DImpl_deliverScreenshot",
        "QueloSDK3DImpl_deliverScreenshot2",
        "QueloSDK3DImpl_registerCB_handleActionItem",
        "QueloSDK3DImpl_registerCB_handleMenuOperation",
        "QueloSDK3DImpl_registerCB_handleOrbit",
        "QueloSDK3DImpl_registerCB_handleOrbit2",
        "QueloSDK3DImpl_registerCB_handlePan",
        "QueloSDK3DImpl_registerCB_handlePan2",
        "QueloSDK3DImpl_registerCB_handleScreenshot",
        "QueloSDK3DImpl_registerCB_handleViewportSwitch",
        "QueloSDK3DImpl_registerCB_handleZoom",
        "QueloSDK3DImpl_registerCB_handleZoom2",
        "QueloSDK3DImpl_registerCB_provideViewportDimentions",
        "QueloSDK3DImpl_registerMenuJSON",
        "QueloSDK3DImpl_setCBHandle",
        "QueloSDK3DImpl_setExecutionThread",
        "QueloSDK3DImpl_setPluginName",
        "QueloSDK3DImpl_setWillHandleScreenshots",
        "QueloSDK3DImpl_startPlugin",
    };
    EXPECT_EQ(linesOf(output), expected);
}

TEST(SdkLibraryTest, NeedsNoDisplayToolkitServiceDiscoveryOrSecretStore)
{
    std::string output;
    ASSERT_EQ(QueloTest::runCommand(std::string("readelf -d ") + QUELO_SDK_LIBRARY + " | grep NEEDED", &output), 0);
    EXPECT_NE(output.find("libQueloRunLoop.so"), std::string::npos) << output;
    for (const char* unwanted :
        { "libX", "libxcb", "Qt", "avahi", "dns_sd", "secret", "glib", "gtk", "libprotobuf.so" })
        EXPECT_EQ(output.find(unwanted), std::string::npos) << unwanted << " in\n" << output;
}

// This process links the server's full message classes (the fake server
// uses them); after loading QueloSDK both copies still work.
TEST(SdkLibraryTest, LoadsIntoAProcessHoldingTheServersMessageClasses)
{
    Sdk& s = sdk();
    ASSERT_NE(s.library, nullptr);
    ASSERT_NE(s.QueloSDK3DImpl_registerCB_handleActionItem, nullptr);
    const google::protobuf::Descriptor* descriptor
        = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("QueloMessages.PanMessage");
    ASSERT_NE(descriptor, nullptr);
    QueloMessages::QueloMessage message = pan(2, 1, 2, 3);
    EXPECT_NE(message.DebugString().find("translationX: 1"), std::string::npos);

    QueloTest::TempHome home;
    FakeServer server;
    Plugin plugin("both");
    ASSERT_TRUE(server.accept(5));
    std::vector<Frame> frames = server.frames(1, 5);
    ASSERT_EQ(frames.size(), 1u);
    QueloMessages::PluginRegistrationMessage registration;
    ASSERT_TRUE(registration.ParseFromString(frames[0].payload));
    EXPECT_EQ(registration.pluginname(), "both");
}

} // namespace
