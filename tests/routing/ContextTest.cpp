// The context rebuilt from the plug-ins and broadcast to every tablet.
#include "RoutingTestSupport.h"

using namespace RoutingTest;

namespace {

class ContextTest : public RoutingFixture {
protected:
    std::vector<QueloMessages::ContextMessage> broadcasts()
    {
        std::vector<QueloMessages::ContextMessage> result;
        for (const SentMessage& sent : link->snapshot()) {
            EXPECT_TRUE(sent.broadcast);
            EXPECT_EQ(sent.type, QueloMessages::MessageContextMessage);
            result.push_back(sent.as<QueloMessages::ContextMessage>());
        }
        return result;
    }
};

} // namespace

TEST_F(ContextTest, WithoutAPluginInFrontTheFirstDefaultContextGoesOut)
{
    TestPlugin system("system", 0, &journal);
    TestPlugin pipe("pipe", 100, &journal);
    system.defaultContext = [](QueloMessages::ContextMessage&) { return true; };
    pipe.defaultContext = [](QueloMessages::ContextMessage& context) {
        context.set_activedomain("never");
        return true;
    };
    server().updatePID(4321);
    server().updateContext();

    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"system:current", "pipe:current", "system:default",
                                                            "system:current", "pipe:current", "system:default"}));
    auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 2u);
    const QueloMessages::ContextMessage& context = sent.back();
    EXPECT_EQ(context.activeprocessid(), 4321u);
    EXPECT_TRUE(context.has_activeprocessname());
    EXPECT_EQ(context.activeprocessname(), "");
    EXPECT_EQ(context.menufileref(), 0u);
    EXPECT_EQ(context.activedomain(), "system");
    EXPECT_EQ(context.deviceid(), 0u);
    EXPECT_FALSE(context.has_viewportdimentions());
    EXPECT_NEAR(static_cast<double>(context.timestamp()), static_cast<double>(server().timestamp()), 2.0);
}

TEST_F(ContextTest, APluginWhoseClientIsInFrontFillsTheContext)
{
    TestPlugin system("system", 0, &journal);
    TestPlugin maya("maya", 100, &journal);
    TestPlugin sketchup("sketchup", 100, &journal);
    system.defaultContext = [](QueloMessages::ContextMessage&) { return true; };
    maya.currentContext = [](QueloMessages::ContextMessage& context) {
        context.set_activeprocessname("maya.bin");
        context.set_activedomain("maya");
        context.set_menufileref(3);
        return true;
    };
    server().updateContext();

    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"system:current", "maya:current"}));
    auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].activeprocessname(), "maya.bin");
    EXPECT_EQ(sent[0].activedomain(), "maya");
    EXPECT_EQ(sent[0].menufileref(), 3u);
}

TEST_F(ContextTest, UpdatePidRebuildsOnlyWhenTheProcessChanges)
{
    unsigned start = QueloServer::foregroundPID() + 1000;
    server().updatePID(start);
    server().updatePID(start);
    server().updatePID(start + 1);
    EXPECT_EQ(QueloServer::foregroundPID(true), start + 1);

    auto sent = broadcasts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].activeprocessid(), start);
    EXPECT_EQ(sent[1].activeprocessid(), start + 1);
}

TEST_F(ContextTest, ContextIsRebuiltWithoutADeviceLink)
{
    server().installDeviceLink(nullptr);
    TestPlugin system("system", 0, &journal);
    server().updateContext();
    EXPECT_EQ(journal.snapshot(), (std::vector<std::string>{"system:current", "system:default"}));
}
