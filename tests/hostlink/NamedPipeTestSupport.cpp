#include "NamedPipeTestSupport.h"

namespace HostLinkTest {

void NamedPipeFixture::SetUp()
{
    RoutingFixture::SetUp();
    server().updatePID(0);
    plugin = std::make_unique<QueloServerPluginNamedPipe>();
    plugin->start();
}

void NamedPipeFixture::TearDown()
{
    plugin.reset();
    server().updatePID(0);
    RoutingFixture::TearDown();
}

std::unique_ptr<QueloLocalPipe> NamedPipeFixture::connectListedHost(unsigned pid)
{
    auto host = connectHost(QueloPipeServer::kPipeName, pid);
    EXPECT_NE(host, nullptr);
    EXPECT_TRUE(waitUntil([&] { return plugin->recognizePID(pid); }));
    return host;
}

std::unique_ptr<QueloLocalPipe> NamedPipeFixture::hostInFront(unsigned pid)
{
    auto host = connectListedHost(pid);
    server().updatePID(pid);
    EXPECT_TRUE(plugin->willConsumePanCommand());
    return host;
}

void NamedPipeFixture::syncThrough(QueloLocalPipe& host)
{
    QueloMessages::ActionItemPushMessage push;
    push.set_timestamp(0);
    QueloMessages::ActionItem* item = push.add_actionitems();
    item->set_domain("sync");
    item->set_title("sync");
    item->set_actioncode("sync-" + std::to_string(++syncs));
    size_t before = sentOfType(QueloMessages::MessageActionItemPushMessage).size();
    ASSERT_TRUE(writeAll(host, frameBytes(QueloMessages::MessageActionItemPushMessage, push)));
    ASSERT_TRUE(waitUntil(
        [&] { return sentOfType(QueloMessages::MessageActionItemPushMessage).size() > before; }));
}

std::vector<SentMessage> NamedPipeFixture::sentOfType(QueloMessages::MessageType type)
{
    std::vector<SentMessage> matching;
    for (const SentMessage& sent : link->snapshot()) {
        if (sent.type == type)
            matching.push_back(sent);
    }
    return matching;
}

std::vector<std::vector<long long>> NamedPipeFixture::recorded(const std::string& name)
{
    std::vector<std::vector<long long>> numbers;
    for (const OverlayCall& call : overlays.callsNamed(name))
        numbers.push_back(call.numbers);
    return numbers;
}

QueloMessages::PluginRegistrationMessage registration(const std::string& name)
{
    QueloMessages::PluginRegistrationMessage message;
    message.set_timestamp(0);
    message.set_pluginid("com.example." + name);
    message.set_pluginname(name);
    message.set_pluginversion("1.0");
    return message;
}

} // namespace HostLinkTest
