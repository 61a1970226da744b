// Strangers on the network against real TLS tablets, each from a loopback
// address of its own: penalties per address, the choice of the connection
// closed for room, and the prompt line under repeated hellos.
#include "StrangerFixture.h"

#include <memory>

namespace {

using namespace Strangers;

struct StrangersCase {
    const char* what;
    std::vector<std::string> sources;
};

// Strangers that connect again the moment they are closed: the remembered
// tablet authenticates on every try.
TEST_F(StrangerTest, ARememberedTabletAuthenticatesBesideStrangersThatReconnectAtOnce)
{
    const StrangersCase cases[] = {
        { "twelve strangers on twelve addresses", sourcesFrom(20, 12) },
        { "eight strangers on two addresses", sourcesFrom(40, 2, 4) },
    };
    const int tries = 5;
    for (const StrangersCase& crowd : cases) {
        startStrangers("tcp", crowd.sources);
        // They get going before the tablet comes; nothing waits on this.
        pumpUntil([] { return false; }, 1500ms);
        int authenticated = 0;
        for (int i = 0; i < tries; ++i) {
            QueloTest::Results got = tryRemembered("Remembered", "127.0.0.5");
            authenticated += QueloTest::first(got, "full-answer") == "1 0" ? 1 : 0;
        }
        QueloTest::Results counted = stopStrangers();
        EXPECT_EQ(authenticated, tries) << crowd.what;
        EXPECT_GT(std::stoi("0" + QueloTest::first(counted, "connections")), 100) << crowd.what << ": they pressed";
    }
}

class ShortPenaltyTest : public StrangerTest {
protected:
    void SetUp() override
    {
        rules.threshold = 15s;
        rules.dropped = 10s;
        StrangerTest::SetUp();
    }
};

// Connections that end before their proof shut the address out: its next
// ones are closed before TLS, while another address authenticates, and once
// the penalty has run out the address connects and authenticates.
TEST_F(ShortPenaltyTest, APenalizedAddressIsClosedBeforeTlsUntilItsPenaltyEnds)
{
    // Two are enough; earned time drains, so a slow machine may need a third.
    bool penalized = false;
    for (int i = 0; i < 4 && !penalized; ++i) {
        Tablet& dropper = startTablet("Dropper", "127.0.0.50", {});
        ASSERT_TRUE(pumpUntil([&] { return finished(dropper); }, 30s));
        penalized = QueloTest::first(results(dropper), "connect-failed") != "";
        // Ended and reaped: the listener has charged it.
        ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().empty(); }, 30s));
    }
    ASSERT_TRUE(penalized) << "connections that ended before their proof shut the address out";
    EXPECT_EQ(QueloTest::first(tryRemembered("Neighbour", "127.0.0.51"), "full-answer"), "1 0");
    // Still refused after the neighbour's try: the penalty held all through it.
    QueloTest::Results refused = tryRemembered("Penalized", "127.0.0.50");
    EXPECT_NE(QueloTest::first(refused, "connect-failed"), "") << "closed before the TLS handshake";
    EXPECT_EQ(QueloTest::first(refused, "connected"), "");

    bool authenticated = false;
    auto giveUp = std::chrono::steady_clock::now() + 120s;
    while (!authenticated && std::chrono::steady_clock::now() < giveUp) {
        authenticated = QueloTest::first(tryRemembered("Penalized", "127.0.0.50"), "full-answer") == "1 0";
        if (!authenticated)
            pumpUntil([] { return false; }, 1s);
    }
    EXPECT_TRUE(authenticated) << "the penalty ends";
}

// Three strangers hold every prompt; a newcomer waits in line while idle
// connections from other addresses keep coming. They close one another,
// never the newcomer, which pairs in the first place that frees.
TEST_F(StrangerTest, ANewcomerInLineIsNeverClosedByIdleConnectionsFromOtherAddresses)
{
    for (int i = 2; i <= 4; ++i)
        startTablet("Stranger " + std::to_string(i), "127.0.0." + std::to_string(i), kHoldPrompt, "60");
    ASSERT_TRUE(pumpUntil([&] { return openPrompts().size() == 3; }, 20s));
    answers["Newcomer"] = kAllowButton;
    Tablet& newcomer = startTablet("Newcomer", "127.0.0.5", kPair, "60");
    ASSERT_TRUE(pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 1; }, 20s));

    std::vector<std::unique_ptr<QueloTest::RawClient>> idle;
    for (unsigned i = 1; i <= 40; ++i) {
        idle.push_back(std::make_unique<QueloTest::RawClient>());
        ASSERT_TRUE(idle.back()->connectTo(listener->port(), ("127.0.1." + std::to_string(i)).c_str()));
        pumpUntil([] { return false; }, 50ms);
    }
    // The listener has seen them all: the places stay full.
    ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().size() == QueloDeviceServer::kMaxUnauthenticated; },
                          20s));
    EXPECT_EQ(QueloDevicePromptSlots::shared().lineLength(), 1u) << "the newcomer still waits";
    EXPECT_FALSE(finished(newcomer));

    answers["Stranger 2"] = kDenyButton;
    ASSERT_TRUE(pumpUntil([&] { return finished(newcomer); }, 60s));
    QueloTest::Results got = results(newcomer);
    EXPECT_EQ(QueloTest::first(got, "full-answer"), "1 0");
    EXPECT_EQ(prompted.count("Newcomer"), 1u);
}

// Strangers on as many addresses as there are places say hello and never
// answer: they fill every prompt and the line, and the rest are turned away,
// so room is left and a remembered tablet gets in on every try. A newcomer
// turned away from the full line is not at fault: once the line moves it
// gets into it, not shut out by what it was refused before.
TEST_F(StrangerTest, StrangersHoldingEveryPromptAndTheLineLeaveRoomForARememberedTablet)
{
    auto& line = QueloDevicePromptSlots::shared();
    const size_t held = QueloDevicePromptSlots::kMaxOnScreen + QueloDevicePromptSlots::kMaxInLine;
    ASSERT_LT(held, QueloDeviceServer::kMaxUnauthenticated);
    std::vector<Tablet*> strangers;
    for (unsigned i = 0; i < QueloDeviceServer::kMaxUnauthenticated; ++i)
        strangers.push_back(
            &startTablet("Stranger " + std::to_string(i), "127.0.0." + std::to_string(20 + i), kHoldPrompt, "60"));
    auto turnedAway = [&] {
        return std::count_if(strangers.begin(), strangers.end(), [&](Tablet* tablet) { return finished(*tablet); });
    };
    ASSERT_TRUE(pumpUntil([&] { return turnedAway() == long(QueloDeviceServer::kMaxUnauthenticated - held); }, 30s))
        << turnedAway() << " turned away";
    ASSERT_TRUE(pumpUntil([&] { return openPrompts().size() == 3; }, 20s));
    ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().size() == held; }, 20s))
        << line.lineLength() << " in line, connections " << listener->getConnections().size();
    EXPECT_EQ(line.lineLength(), QueloDevicePromptSlots::kMaxInLine);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QueloTest::first(tryRemembered("Remembered", "127.0.0.6"), "full-answer"), "1 0") << "try " << i;

    // More refusals than eight closes for room, which would earn a penalty.
    for (int i = 0; i < 10; ++i) {
        Tablet& patient = startTablet("Patient", "127.0.0.5", kHoldPrompt, "60");
        ASSERT_TRUE(pumpUntil([&] { return finished(patient); }, 30s));
        ASSERT_EQ(QueloTest::first(results(patient), "connected"), "1") << "turned away after its hello";
    }
    EXPECT_EQ(prompted.count("Patient"), 0u);
    EXPECT_EQ(openPrompts().size(), 3u) << "nobody on screen was closed";
    EXPECT_EQ(line.lineLength(), QueloDevicePromptSlots::kMaxInLine) << "nobody in line was closed";

    answers[*openPrompts().begin()] = kDenyButton;
    ASSERT_TRUE(pumpUntil([&] { return line.lineLength() < QueloDevicePromptSlots::kMaxInLine; }, 20s));
    startTablet("Patient", "127.0.0.5", kHoldPrompt, "60");
    EXPECT_TRUE(pumpUntil([&] { return line.lineLength() == QueloDevicePromptSlots::kMaxInLine; }, 20s))
        << "the newcomer waits in line";
}

// A tablet in line says hello again and keeps its place ahead of one that
// came later; once on screen it keeps saying hello, and its prompt still
// runs out on time.
TEST_F(StrangerTest, ARepeatedHelloKeepsTheWaitersPlaceAndThePromptsClock)
{
    for (int i = 2; i <= 4; ++i)
        startTablet("Stranger " + std::to_string(i), "127.0.0." + std::to_string(i), kHoldPrompt, "60");
    ASSERT_TRUE(pumpUntil([&] { return openPrompts().size() == 3; }, 20s));

    std::string trigger = folder + "/say-hello-again";
    std::vector<std::string> steps = { "counted-hello", "wait-file=" + trigger, "counted-hello" };
    const int hellos = 2 + 40;
    for (int i = 2; i < hellos; ++i) {
        steps.push_back("sleep=500");
        steps.push_back("counted-hello");
    }
    Tablet& first = startTablet("First", "127.0.0.5", steps, "60");
    ASSERT_TRUE(pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 1; }, 20s));
    startTablet("Second", "127.0.0.6", kHoldPrompt, "60");
    ASSERT_TRUE(pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 2; }, 20s));

    QueloTest::writeFile(trigger, "go");
    ASSERT_TRUE(pumpUntil([&] { return QueloTest::first(results(first), "hellos") != ""; }, 20s));
    ASSERT_TRUE(pumpUntil([&] { return ConnectionTest::all(results(first), "hellos").size() >= 2; }, 20s));
    // The server reads it within a pass of its loop.
    pumpUntil([] { return false; }, 1s);

    QueloDeviceServerConnection::setPromptTimeLimit(3s);
    answers["Stranger 2"] = kDenyButton;
    ASSERT_TRUE(pumpUntil([&] { return prompted.count("First") + prompted.count("Second") > 0; }, 30s));
    EXPECT_EQ(prompted.count("First"), 1u) << "the first in line gets the place";
    EXPECT_EQ(prompted.count("Second"), 0u);

    // Hellos every half second do not keep the prompt alive past its time.
    ASSERT_TRUE(pumpUntil([&] { return finished(first); }, 60s));
    std::vector<std::string> sent = ConnectionTest::all(results(first), "hellos");
    EXPECT_LT(sent.size(), size_t(hellos)) << "the prompt ran out while the tablet still said hello";
}

} // namespace
