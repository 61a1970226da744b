// The device listener over real sockets: binding and its fallback, the
// advertisement, device ids, reaping, the cap on tablets still pairing and
// the stop.
#include "ListenerTestSupport.h"
#include "PrivateAvahi.h"
#include "QueloCommon.h"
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

TEST_F(ListenerTest, ClosesANinthConnectionThatHasNotAuthenticated)
{
    auto listener = QueloTest::startListener(0);
    ASSERT_NE(listener, nullptr);
    uint16_t port = listener->port();

    RawClient pairing[QueloDeviceServer::kMaxUnauthenticated];
    for (auto& client : pairing)
        ASSERT_TRUE(client.connectTo(port));
    ASSERT_TRUE(waitFor([&] { return listener->getConnections().size() == QueloDeviceServer::kMaxUnauthenticated; }));

    RawClient ninth;
    ASSERT_TRUE(ninth.connectTo(port));
    EXPECT_TRUE(ninth.closedByPeer(3000ms));
    EXPECT_EQ(listener->getConnections().size(), QueloDeviceServer::kMaxUnauthenticated);
    EXPECT_EQ(deviceIds(*listener).back(), QueloDeviceServer::kMaxUnauthenticated);
    EXPECT_FALSE(pairing[0].closedByPeer(0ms));

    // Once one of them leaves there is room again.
    pairing[0].close();
    ASSERT_TRUE(waitFor([&] { return listener->getConnections().size() == QueloDeviceServer::kMaxUnauthenticated - 1; }));
    RawClient tenth;
    ASSERT_TRUE(tenth.connectTo(port));
    EXPECT_TRUE(waitFor([&] { return listener->getConnections().size() == QueloDeviceServer::kMaxUnauthenticated; }));
    EXPECT_FALSE(tenth.closedByPeer(200ms));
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
