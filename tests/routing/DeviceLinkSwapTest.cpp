// Replacing the device link: the old one ends without the core's lock held,
// so its threads may still reach the core while they finish.
#include "RoutingTestSupport.h"

#include <chrono>
#include <future>
#include <thread>

using namespace RoutingTest;

namespace {

// Like the device listener: its destructor joins a thread that needs the core.
class JoiningLink : public QueloDeviceLink {
public:
    ~JoiningLink() override
    {
        std::thread finishing([] { QueloServer::sharedServer().screenshotThread(); });
        finishing.join();
    }
    void sendPBMessage(int, QueloMessages::MessageType, const google::protobuf::Message*) override {}
    void broadcastPBMessage(QueloMessages::MessageType, const google::protobuf::Message*) override {}
    void stop() override {}
};

class DeviceLinkSwapTest : public RoutingFixture {};

} // namespace

TEST_F(DeviceLinkSwapTest, TheOldLinkEndsWithoutTheCoresLock)
{
    server().installDeviceLink(std::make_unique<JoiningLink>());
    // A deadlock would leave the swap hanging: it runs apart and is waited for.
    auto swapped = std::async(std::launch::async, [] {
        QueloServer::sharedServer().installDeviceLink(std::make_unique<JoiningLink>());
    });
    ASSERT_EQ(swapped.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the swap deadlocked";
}
