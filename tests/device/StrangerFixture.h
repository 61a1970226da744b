#pragma once

#include "ConnectionTestSupport.h"
#include "ListenerTestSupport.h"
#include "PromptLineFixture.h"
#include "QueloDevicePairingStore.h"
#include "QueloDevicePenalties.h"
#include "QueloDevicePromptSlots.h"
#include "QueloDeviceServerConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// Strangers on the network against real TLS tablets and a real listener,
// each from a loopback address of its own.
namespace Strangers {

using namespace std::chrono_literals;

using ConnectionTest::kAllowButton;
using ConnectionTest::kDenyButton;
using PromptLine::Tablet;

inline const char kMiniKey[] = "qwerty";
inline const char kFullKey[] = "0123456789abcdef0123456789abcdef01234567";
inline const std::vector<std::string> kHoldPrompt = { "hello", "closed" };
inline const std::vector<std::string> kPair = { "hello", "read-hello", "code=@", "full" };
inline const std::vector<std::string> kRemembered = { "hello", "read-hello", "full" };

class StrangerTest : public PromptLine::Fixture {
protected:
    void SetUp() override
    {
        QueloDeviceServer::setPenaltyRules(rules);
        PromptLine::Fixture::SetUp();
    }

    void TearDown() override
    {
        stopStrangers();
        PromptLine::Fixture::TearDown();
        QueloDeviceServer::setPenaltyRules(QueloDevicePenalties::Rules {});
    }

    // A tablet remembered under a name of its own, connecting from source.
    Tablet& rememberedTablet(const std::string& name, const std::string& source)
    {
        std::string uuid = "REMEMBERED-" + name;
        EXPECT_TRUE(QueloDevicePairingStore::save(name, uuid, kMiniKey, kFullKey));
        return startTablet(name, source, kRemembered, "10", { "--uuid", uuid, "--mini", kMiniKey, "--full", kFullKey });
    }

    // Runs one try of the remembered tablet to its end; its results.
    QueloTest::Results tryRemembered(const std::string& name, const std::string& source)
    {
        Tablet& tablet = rememberedTablet(name, source);
        EXPECT_TRUE(pumpUntil([&] { return finished(tablet); }, 60s)) << name;
        return results(tablet);
    }

    void startStrangers(const std::string& mode, const std::vector<std::string>& sources)
    {
        strangersOut = folder + "/strangers-" + std::to_string(++strangerRuns);
        std::vector<std::string> command = { "/usr/bin/python3", std::string(QUELO_TEST_SOURCE_DIR) +
            "/reconnecting_strangers.py", strangersOut, std::to_string(listener->port()), "120", mode };
        command.insert(command.end(), sources.begin(), sources.end());
        ASSERT_TRUE(strangers.start(command, ConnectionTest::tabletEnvironment()));
    }

    // What they counted so far.
    QueloTest::Results liveStrangers() { return QueloTest::readResults(strangersOut + ".live"); }

    // Connections of the address still authenticating.
    unsigned pairingFrom(const std::string& address)
    {
        unsigned count = 0;
        for (auto& connection : listener->getConnections())
            count += connection->peerAddress() == address && !connection->isAuthenticated() ? 1 : 0;
        return count;
    }

    // Strangers from the addresses that hold a prompt or a place in line.
    void startHolders(const std::vector<std::string>& sources)
    {
        for (const std::string& source : sources)
            holders.push_back(&startTablet("Stranger " + source, source, kHoldPrompt, "60"));
        size_t onScreen = std::min(sources.size(), size_t(QueloDevicePromptSlots::kMaxOnScreen));
        ASSERT_TRUE(pumpUntil([&] { return openPrompts().size() == onScreen; }, 30s));
        ASSERT_TRUE(pumpUntil(
            [&] { return QueloDevicePromptSlots::shared().lineLength() == sources.size() - onScreen; }, 30s));
    }

    void stopHolders()
    {
        for (Tablet* holder : holders)
            holder->process.stop();
        holders.clear();
        ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().empty(); }, 30s));
        ASSERT_TRUE(pumpUntil([&] { return openPrompts().empty(); }, 30s));
    }

    // Asks them to stop; what they counted.
    QueloTest::Results stopStrangers()
    {
        if (strangers.pid() <= 0)
            return {};
        QueloTest::writeFile(strangersOut + ".stop", "");
        EXPECT_TRUE(pumpUntil([&] { return strangers.wait(0), strangers.pid() <= 0; }, 30s));
        strangers.stop();
        return QueloTest::readResults(strangersOut);
    }

    QueloDevicePenalties::Rules rules;
    QueloTest::ChildProcess strangers;
    std::string strangersOut;
    int strangerRuns = 0;
    std::vector<Tablet*> holders;
};

inline int tally(const QueloTest::Results& results, const std::string& name)
{
    return std::stoi("0" + QueloTest::first(results, name));
}

inline std::vector<std::string> sourcesFrom(unsigned first, unsigned count, unsigned each = 1)
{
    std::vector<std::string> sources;
    for (unsigned i = 0; i < count; ++i)
        sources.insert(sources.end(), each, "127.0.0." + std::to_string(first + i));
    return sources;
}

} // namespace Strangers
