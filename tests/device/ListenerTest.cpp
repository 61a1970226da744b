// The device listener over real sockets: binding and its fallback, the
// advertisement, device ids, reaping, the cap on tablets still pairing and
// the stop.
#include "EndToEndTestSupport.h"
#include "FreshSettings.h"
#include "ListenerTestSupport.h"
#include "PrivateAvahi.h"
#include "QueloCommon.h"
#include "QueloDevicePairingStore.h"
#include "QueloDeviceServerConnection.h"
#include "QueloLogThread.h"
#include "QueloMDNSService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using QueloTest::RawClient;
using QueloTest::waitFor;

const uint16_t devicePort = 62433;

std::string loopbackAddress(unsigned last)
{
    return "127.0.0." + std::to_string(last);
}

std::vector<unsigned> deviceIds(QueloDeviceServer& listener)
{
    std::vector<unsigned> ids;
    for (auto& connection : listener.getConnections())
        ids.push_back(connection->deviceId());
    return ids;
}

// Holds a port the way another program would.
class PortSquatter {
public:
    explicit PortSquatter(uint16_t port)
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        held_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(fd_, 1) == 0;
    }
    ~PortSquatter()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

const QueloTest::BrowsedService* findQuelo(const std::vector<QueloTest::BrowsedService>& services)
{
    return QueloTest::findService(services, "Quelo @ " + QueloMDNSService::getMachineHostName());
}

class ListenerTest : public testing::Test {
protected:
    QueloTest::TempHome home;
    QueloTest::FreshSettings settings;
};

class ListenerBonjourTest : public ListenerTest {
protected:
    void SetUp() override
    {
        std::string reason = QueloTest::PrivateAvahi::unavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(avahi.start()) << avahi.error();
    }

    int advertisedPort()
    {
        auto services = avahi.resolve("_quelocp._tcp");
        const QueloTest::BrowsedService* found = findQuelo(services);
        return found == nullptr ? -1 : found->port;
    }

    QueloTest::PrivateAvahi avahi;
};

TEST_F(ListenerBonjourTest, BindsTheDevicePortAndAdvertisesIt)
{
    auto listener = QueloTest::startListener(devicePort);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->port(), devicePort);
    EXPECT_TRUE(QueloTest::portAccepts(devicePort));
    EXPECT_EQ(advertisedPort(), devicePort);

    // Stopping withdraws the advertisement and the port.
    listener->stop();
    EXPECT_FALSE(QueloTest::portAccepts(devicePort));
    EXPECT_TRUE(waitFor([&] { return advertisedPort() == -1; }, 5000ms));
}

TEST_F(ListenerBonjourTest, TakesAnAssignedPortWhenTheDevicePortIsTaken)
{
    PortSquatter squatter(devicePort);
    ASSERT_TRUE(squatter.held());
    auto* logger = new QueloLogThread();
    auto listener = QueloTest::startListener(devicePort);
    ASSERT_NE(listener, nullptr);

    uint16_t assigned = listener->port();
    EXPECT_NE(assigned, devicePort);
    EXPECT_NE(assigned, 0);
    EXPECT_TRUE(QueloTest::portAccepts(assigned));
    EXPECT_EQ(advertisedPort(), assigned);

    listener.reset();
    delete logger;
    std::string log = QueloTest::readFile(QueloCommon::GetAppDataDirectory() + "log");
    EXPECT_NE(log.find("Port 62433 is taken, trying to auto assign a different port\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Assigned connection to port " + std::to_string(assigned) + "\n"), std::string::npos);
    EXPECT_NE(log.find("Started broadcasting the Quelo service\n"), std::string::npos);
}

TEST_F(ListenerTest, CountsDeviceIdsFromOneAndReapsEndedConnections)
{
    auto listener = QueloTest::startListener(0);
    ASSERT_NE(listener, nullptr);
    uint16_t port = listener->port();
    ASSERT_NE(port, 0);

    RawClient clients[4];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(clients[i].connectTo(port));
        // One at a time, so the ids follow the clients.
        ASSERT_TRUE(waitFor([&] { return listener->getConnections().size() == size_t(i + 1); }));
    }
    EXPECT_EQ(deviceIds(*listener), (std::vector<unsigned>{1, 2, 3}));

    // A tablet that leaves during the handshake ends its connection, which
    // the listener then drops.
    clients[1].close();
    EXPECT_TRUE(waitFor([&] { return deviceIds(*listener) == std::vector<unsigned>{1, 3}; }));

    ASSERT_TRUE(clients[3].connectTo(port));
    EXPECT_TRUE(waitFor([&] { return deviceIds(*listener) == std::vector<unsigned>{1, 3, 4}; }));
}

// Past the cap, the connection closed for room is one of the address that
// holds the most still authenticating, whichever came first.
TEST_F(ListenerTest, ANewConnectionClosesOneOfTheAddressThatHoldsTheMost)
{
    auto listener = QueloTest::startListener(0);
    ASSERT_NE(listener, nullptr);
    uint16_t port = listener->port();

    // Five single addresses first, then three from one address: eight in all.
    const unsigned cap = QueloDeviceServer::kMaxUnauthenticated;
    RawClient single[5];
    RawClient crowd[3];
    for (unsigned i = 0; i < cap; ++i) {
        RawClient& client = i < 5 ? single[i] : crowd[i - 5];
        ASSERT_TRUE(client.connectTo(port, loopbackAddress(i < 5 ? 10 + i : 20).c_str()));
        ASSERT_TRUE(waitFor([&] { return listener->getConnections().size() == i + 1; }));
    }

    RawClient ninth;
    ASSERT_TRUE(ninth.connectTo(port, loopbackAddress(30).c_str()));
    auto crowdClosed = [&] {
        int closed = 0;
        for (RawClient& client : crowd)
            closed += client.closedByPeer(0ms) ? 1 : 0;
        return closed;
    };
    ASSERT_TRUE(waitFor([&] { return crowdClosed() > 0; })) << "one of the address that holds three";
    EXPECT_FALSE(ninth.closedByPeer(200ms));
    EXPECT_EQ(crowdClosed(), 1);
    for (RawClient& client : single)
        EXPECT_FALSE(client.closedByPeer(0ms)) << "the oldest are not the ones closed";
}

// An address at its own cap holds the most: its new connection is the one
// refused, and no connection already there is closed.
TEST_F(ListenerTest, AnAddressAtItsCapHasItsNewConnectionRefused)
{
    auto listener = QueloTest::startListener(0);
    ASSERT_NE(listener, nullptr);
    uint16_t port = listener->port();

    RawClient other;
    ASSERT_TRUE(other.connectTo(port, "127.0.0.20"));
    ASSERT_TRUE(waitFor([&] { return listener->getConnections().size() == 1; }));
    const unsigned cap = QueloDeviceServer::kMaxUnauthenticatedPerAddress;
    RawClient same[QueloDeviceServer::kMaxUnauthenticatedPerAddress];
    for (unsigned i = 0; i < cap; ++i) {
        ASSERT_TRUE(same[i].connectTo(port, "127.0.0.21"));
        ASSERT_TRUE(waitFor([&] { return listener->getConnections().size() == i + 2; }));
    }

    RawClient more;
    ASSERT_TRUE(more.connectTo(port, "127.0.0.21"));
    EXPECT_TRUE(more.closedByPeer(10000ms));
    EXPECT_FALSE(other.closedByPeer(0ms)) << "a connection of another address stays";
    for (RawClient& client : same)
        EXPECT_FALSE(client.closedByPeer(0ms));
    EXPECT_EQ(listener->getConnections().size(), cap + 1);
}

TEST_F(ListenerTest, ARememberedTabletPairsWhileEightAttackersHoldConnections)
{
    auto listener = QueloTest::startListener(0);
    ASSERT_NE(listener, nullptr);
    const std::string uuid = "0C4B7E21-5A9D-4F3E-8B6C-1D2E3F405162";
    ASSERT_TRUE(QueloDevicePairingStore::save("Crowded", uuid, "qwerty", "0123456789abcdef0123456789abcdef01234567"));
    // Five idle sockets and three that sent a hello and wait, each from its
    // own address: together they fill the cap.
    auto results = QueloTest::runTabletScript({ std::to_string(listener->port()), "crowded", uuid, "qwerty",
                                                "0123456789abcdef0123456789abcdef01234567", "5", "3" },
                                              30000);
    EXPECT_EQ(QueloTest::firstValue(results, "authenticated"), "1");
    EXPECT_EQ(QueloTest::firstValue(results, "done"), "1");
}

TEST_F(ListenerTest, StopClosesEveryConnectionAlsoOnesACallerStillHolds)
{
    auto listener = QueloTest::startListener(0);
    ASSERT_NE(listener, nullptr);
    uint16_t port = listener->port();

    RawClient clients[3];
    for (auto& client : clients)
        ASSERT_TRUE(client.connectTo(port));
    ASSERT_TRUE(waitFor([&] { return listener->getConnections().size() == 3; }));
    auto held = listener->getConnections();

    auto started = std::chrono::steady_clock::now();
    listener->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

    EXPECT_TRUE(listener->getConnections().empty());
    for (auto& connection : held)
        EXPECT_TRUE(connection->isFinished()) << connection->deviceId();
    for (auto& client : clients)
        EXPECT_TRUE(client.closedByPeer(1000ms));
    EXPECT_FALSE(QueloTest::portAccepts(port));
    // A second stop, and the destructor after it, find nothing left to do.
    listener->stop();
}

// Descriptor 0 is an ordinary descriptor: a tablet accepted on it is served.
TEST_F(ListenerTest, AcceptsATabletOnDescriptorZero)
{
    auto listener = QueloTest::startListener(0);
    ASSERT_NE(listener, nullptr);
    int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    // The client's socket exists before descriptor 0 is freed, so the
    // listener's accept is what takes it.
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GT(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::close(0);
    bool connected = connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    bool listed = waitFor([&] { return listener->getConnections().size() == 1; }, 3000ms);
    bool acceptedOnZero = fcntl(0, F_GETFD) != -1;
    listener->stop();
    ::close(client);
    dup2(savedInput, 0);
    ::close(savedInput);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(acceptedOnZero);
    EXPECT_TRUE(listed);
}

TEST_F(ListenerTest, AddressesLeaveLoopbackOut)
{
    auto listener = QueloTest::startListener(0);
    ASSERT_NE(listener, nullptr);
    for (const std::string& ip : listener->ips()) {
        in_addr parsed{};
        ASSERT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
        EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
    }
}

} // namespace
