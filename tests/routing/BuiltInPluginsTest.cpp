// The built-in plug-ins register once, from one place, in their fixed order.
#include "QueloBuiltInPlugins.h"
#include "QueloServerPluginNamedPipe.h"
#include "QueloServerPluginSketchupPipe.h"
#include "QueloServerPluginSystemInput.h"
#include "RoutingTestSupport.h"
#include "XvfbServer.h"

using namespace RoutingTest;

namespace {

void registerAllTwiceBesideAHostPlugin()
{
    QueloTest::TempHome home;
    // The system-input plug-in keeps its X connection until the process
    // ends, so the X server must outlive it: constructed before it, a static
    // is destroyed after it.
    static QueloTest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.start(320, 240));
    QueloServer& server = QueloServer::sharedServer();
    Journal journal;
    TestPlugin host("host", 100, &journal);

    QueloBuiltInPlugins::registerAll();
    QueloBuiltInPlugins::registerAll();

    auto entries = server.pluginEntries();
    // Host (100) was registered first; the named pipe and SketchUp (100)
    // follow in their registration order.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].plugin, &QueloServerPluginSystemInput::sharedPlugin());
    EXPECT_EQ(entries[0].priority, 0);
    EXPECT_EQ(entries[0].plugin->pluginName(), "system");
    EXPECT_EQ(entries[1].plugin, &host);
    EXPECT_EQ(entries[2].plugin, &QueloServerPluginNamedPipe::sharedPlugin());
    EXPECT_EQ(entries[2].priority, 100);
    EXPECT_EQ(entries[3].plugin, &QueloServerPluginSketchupPipe::sharedPlugin());
    EXPECT_EQ(entries[3].priority, 100);
    EXPECT_EQ(entries[3].plugin->pluginName(), "sketchup");

    // The system-input plug-in stands for the default context.
    server.updateContext();
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"host:current"}));
}

} // namespace

// The built-ins stay for the rest of the process: a fresh one, so no other
// test meets them.
TEST(BuiltInPluginsTest, RegisterAllListsEachBuiltInOnceInDispatchOrder)
{
    inFreshProcess(registerAllTwiceBesideAHostPlugin);
}
