#include "PrivateAvahi.h"
#include "QueloMDNSService.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

class Bonjour : public testing::Test {
protected:
    void SetUp() override
    {
        std::string reason = QueloTest::PrivateAvahi::unavailableReason();
        if (!reason.empty())
            GTEST_SKIP() << reason;
        ASSERT_TRUE(avahi.start()) << avahi.error();
    }

    QueloTest::PrivateAvahi avahi;
};

TEST_F(Bonjour, AdvertisesTheServiceUntilStopped)
{
    std::string name = "Quelo @ " + QueloMDNSService::getMachineHostName();
    {
        QueloMDNSService service;
        service.setServiceType("_quelocp._tcp");
        service.setName("Quelo");
        service.setPort(62433);
        ASSERT_TRUE(service.broadcast());

        auto services = avahi.resolve("_quelocp._tcp");
        const QueloTest::BrowsedService* found = QueloTest::findService(services, name);
        ASSERT_NE(found, nullptr) << "not advertised: " << name;
        EXPECT_EQ(found->port, 62433);
        EXPECT_EQ(found->txt, "\"PROTO=PB\"");
        EXPECT_EQ(found->interface, "lo");

        // The daemon reports the taken name through the callback.
        QueloMDNSService rival;
        rival.setServiceType("_quelocp._tcp");
        rival.setName("Quelo");
        rival.setPort(62435);
        EXPECT_FALSE(rival.broadcast());

        // A second broadcast replaces the first registration.
        service.setPort(62434);
        ASSERT_TRUE(service.broadcast());
        services = avahi.resolve("_quelocp._tcp");
        found = QueloTest::findService(services, name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->port, 62434);
    }
    // The daemon's cache keeps a withdrawn record for about a second.
    bool gone = false;
    for (int attempt = 0; attempt < 40 && !gone; ++attempt) {
        auto services = avahi.resolve("_quelocp._tcp");
        gone = QueloTest::findService(services, name) == nullptr;
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone) << "still advertised after destruction";
}

// A daemon that stops answering in the middle of the registration must not
// hold the device listener's thread for ever.
TEST_F(Bonjour, GivesUpOnADaemonThatDoesNotAnswer)
{
    QueloMDNSService service;
    service.setServiceType("_quelocp._tcp");
    service.setName("Quelo");
    service.setPort(62433);
    auto started = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, [&] { return service.broadcast(); });
    // The registration call itself takes milliseconds; the daemon confirms
    // only after probing the name for more than half a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(avahi.daemonPid(), SIGSTOP), 0);
    bool registered = result.get();
    auto waited = std::chrono::steady_clock::now() - started;
    kill(avahi.daemonPid(), SIGCONT);
    EXPECT_FALSE(registered);
    EXPECT_GE(waited, std::chrono::seconds(4));
    EXPECT_LT(waited, std::chrono::seconds(8));
}

TEST(BonjourWithoutDaemon, ARefusedRegistrationIsNotRegistered)
{
    std::string reason = QueloTest::PrivateSystemBus::unavailableReason();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    QueloTest::PrivateSystemBus bus;
    ASSERT_TRUE(bus.start()) << bus.error();
    QueloMDNSService service;
    service.setServiceType("_quelocp._tcp");
    service.setName("Quelo");
    service.setPort(62433);
    EXPECT_FALSE(service.broadcast());
}

TEST(BonjourWithoutDaemon, IncompleteSettingsRegisterNothing)
{
    QueloMDNSService noPort;
    noPort.setServiceType("_quelocp._tcp");
    noPort.setName("Quelo");
    EXPECT_FALSE(noPort.broadcast());

    QueloMDNSService noType;
    noType.setName("Quelo");
    noType.setPort(62433);
    EXPECT_FALSE(noType.broadcast());

    QueloMDNSService badPort;
    badPort.setServiceType("_quelocp._tcp");
    badPort.setPort(70000);
    EXPECT_FALSE(badPort.broadcast());
}

// Host names longer than the first 16-byte attempt need the retries. The
// name is changed in a UTS namespace of a child process of our own.
TEST(BonjourWithoutDaemon, LongHostNamesAreReadWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a private host name needs root";
    for (std::string hostName : {std::string(15, 'h'), std::string(20, 'h'), std::string(64, 'h')}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool same = unshare(CLONE_NEWUTS) == 0 && sethostname(hostName.data(), hostName.size()) == 0 &&
                        QueloMDNSService::getMachineHostName() == hostName;
            _exit(same ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << hostName.size() << " characters";
    }
}

} // namespace
