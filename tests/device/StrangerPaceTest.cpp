// The pace of what ends before authentication, over real TLS: a peer that
// comes back at once is soon refused before TLS whatever its stage, a tablet
// that tries again every second never is, a tablet closed for room does not
// rank below the strangers that caused it, and an authentication forgives.
#include "StrangerFixture.h"

#include <memory>

namespace {

using namespace Strangers;
using QueloTest::RawClient;

std::unique_ptr<RawClient> rawFrom(uint16_t port, const std::string& source)
{
    auto client = std::make_unique<RawClient>();
    EXPECT_TRUE(client->connectTo(port, source.c_str())) << source;
    return client;
}

struct HelloCrowd {
    const char* what;
    std::vector<std::string> sources;
    unsigned each;        // strangers per address
    unsigned turnedAway;  // those that find no prompt place nor a place in line
    std::string tablet;   // the remembered tablet's address
};

// Strangers say hello and come back the moment they are closed; most find
// every prompt place and the line taken. Before the tablet tries, one
// connection of its address is closed for room: its address holds the most,
// so it is the first to go.
TEST_F(StrangerTest, ATabletClosedForRoomGetsInBesideStrangersThatSayHelloAndComeBackAtOnce)
{
    const HelloCrowd crowds[] = {
        { "twelve strangers on twelve addresses", sourcesFrom(20, 12), 1, 6, "127.0.0.5" },
        { "eight strangers on two addresses", sourcesFrom(40, 2, 4), 4, 6, "127.0.0.6" },
    };
    for (const HelloCrowd& crowd : crowds) {
        std::vector<std::unique_ptr<RawClient>> own;
        for (unsigned i = 0; i <= crowd.each; ++i)
            own.push_back(rawFrom(listener->port(), crowd.tablet));
        ASSERT_TRUE(pumpUntil([&] { return pairingFrom(crowd.tablet) == crowd.each + 1; }, 20s)) << crowd.what;
        startStrangers("hello", crowd.sources);
        auto oneClosed = [&] {
            return std::any_of(own.begin(), own.end(), [](auto& client) { return client->closedByPeer(0ms); });
        };
        ASSERT_TRUE(pumpUntil(oneClosed, 30s)) << crowd.what << ": closed for room";
        own.clear();

        EXPECT_TRUE(pumpUntil([&] { return tally(liveStrangers(), "shut-out") >= int(crowd.turnedAway); }, 30s))
            << crowd.what << ": those turned away come back at once and are refused before TLS, "
            << tally(liveStrangers(), "shut-out") << " are";
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(QueloTest::first(tryRemembered("Remembered", crowd.tablet), "full-answer"), "1 0")
                << crowd.what << ", try " << i;
        QueloTest::Results counted = stopStrangers();
        EXPECT_GT(tally(counted, "connections"), 100) << crowd.what << ": they pressed";
        EXPECT_LT(tally(counted, "handshakes"), 1000) << crowd.what;
        ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().empty(); }, 30s));
    }
}

// Every place that may be closed holds an idle stranger. The tablet's address
// was refused once (it would have held two) and, a while later, its other
// connection closed for room as newcomers came: that must not rank it below
// the strangers.
TEST_F(StrangerTest, ATabletRefusedAndClosedForRoomDoesNotRankBelowTheStrangersThatCausedIt)
{
    startHolders(sourcesFrom(20, 6));
    const std::string tablet = "127.0.0.5";
    auto first = rawFrom(listener->port(), tablet);
    std::vector<std::unique_ptr<RawClient>> idle;
    idle.push_back(rawFrom(listener->port(), "127.0.0.30"));
    ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().size() == 8; }, 20s));
    auto second = rawFrom(listener->port(), tablet);
    ASSERT_TRUE(second->closedByPeer(20s)) << "refused: its address would hold the most";
    // At a tablet's pace: what the refusal earned drains before the next close.
    pumpUntil([] { return false; }, 2500ms);

    // Newcomers close one of the two at random until the tablet's goes.
    for (unsigned i = 1; i <= 40 && !first->closedByPeer(0ms); ++i) {
        auto newcomer = rawFrom(listener->port(), "127.0.1." + std::to_string(i));
        auto closed = [](auto& client) { return client->closedByPeer(0ms); };
        ASSERT_TRUE(pumpUntil([&] { return first->closedByPeer(0ms) || std::any_of(idle.begin(), idle.end(), closed); },
                              20s));
        idle.erase(std::remove_if(idle.begin(), idle.end(), closed), idle.end());
        idle.push_back(std::move(newcomer));
    }
    ASSERT_TRUE(first->closedByPeer(0ms));
    ASSERT_EQ(idle.size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().size() == 8; }, 20s));

    QueloTest::Results got = tryRemembered("Closed for room", tablet);
    EXPECT_EQ(QueloTest::first(got, "connect-failed"), "");
    EXPECT_EQ(QueloTest::first(got, "full-answer"), "1 0");
    EXPECT_TRUE(idle[0]->closedByPeer(0ms) || idle[1]->closedByPeer(0ms)) << "a stranger made room for it";
}

struct Stage {
    const char* what;
    const char* mode;
    std::vector<std::string> holders;   // hold a prompt or a place in line meanwhile
    std::string source;
};

// One stranger comes back the moment it is closed, or closes at once itself:
// at every stage its address is refused before TLS after a few dozen tries.
TEST_F(StrangerTest, APeerThatComesBackAtOnceIsRefusedBeforeTlsWhateverItsStage)
{
    const Stage stages[] = {
        { "closes after the TLS handshake", "tls-drop", {}, "127.0.0.60" },
        { "closes after its hello", "hello-drop", {}, "127.0.0.61" },
        { "sends a frame too large to pair with", "big-frame", {}, "127.0.0.62" },
        { "says hello while its address has a prompt open", "hello", { "127.0.0.63" }, "127.0.0.63" },
        { "says hello into the full line", "hello", sourcesFrom(20, 6), "127.0.0.64" },
    };
    for (const Stage& stage : stages) {
        startHolders(stage.holders);
        startStrangers(stage.mode, { stage.source });
        EXPECT_TRUE(pumpUntil([&] { return tally(liveStrangers(), "shut-out") == 1; }, 30s)) << stage.what;
        QueloTest::Results live = liveStrangers();
        EXPECT_LT(tally(live, "handshakes"), 100) << stage.what;
        EXPECT_GT(tally(live, "refused"), 0) << stage.what;
        stopStrangers();
        stopHolders();
    }
}

class PatientTabletTest : public StrangerTest {
protected:
    void SetUp() override
    {
        // Seven turn-aways at once would cross it; once a second, none do.
        rules.threshold = 3s;
        StrangerTest::SetUp();
    }
};

// A new tablet finds the line full and tries again a second after each
// refusal: it is turned away after its hello each time, never refused before
// TLS, and once the line moves it gets its prompt and pairs.
TEST_F(PatientTabletTest, ATabletTurnedAwayOnceASecondIsNeverRefusedAndGetsItsPromptOnceTheLineMoves)
{
    std::vector<std::string> sources = sourcesFrom(20, 6);
    startHolders(sources);
    for (int i = 0; i < 12; ++i) {
        Tablet& patient = startTablet("Patient", "127.0.0.5", kHoldPrompt, "60");
        ASSERT_TRUE(pumpUntil([&] { return finished(patient); }, 30s));
        QueloTest::Results got = results(patient);
        ASSERT_EQ(QueloTest::first(got, "connect-failed"), "") << "try " << i << " was refused before TLS";
        ASSERT_EQ(QueloTest::first(got, "closed"), "1") << "try " << i << " turned away after its hello";
        pumpUntil([] { return false; }, 1s);
    }
    EXPECT_EQ(prompted.count("Patient"), 0u);

    answers[*openPrompts().begin()] = ConnectionTest::kDenyButton;
    ASSERT_TRUE(pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 2; }, 20s));
    answers["Patient"] = ConnectionTest::kAllowButton;
    Tablet& patient = startTablet("Patient", "127.0.0.5", kPair, "60");
    ASSERT_TRUE(pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 3; }, 20s))
        << "it waits in line";
    for (const std::string& source : sources)
        answers["Stranger " + source] = ConnectionTest::kDenyButton;
    ASSERT_TRUE(pumpUntil([&] { return finished(patient); }, 60s));
    EXPECT_EQ(prompted.count("Patient"), 1u);
    EXPECT_EQ(QueloTest::first(results(patient), "full-answer"), "1 0");
}

class ForgivenTest : public StrangerTest {
protected:
    void SetUp() override
    {
        // One drop stays under the threshold, two in a row cross it.
        rules.threshold = 15s;
        rules.dropped = 14s;
        StrangerTest::SetUp();
    }

    void drop(const std::string& source)
    {
        Tablet& dropper = startTablet("Dropper", source, {});
        ASSERT_TRUE(pumpUntil([&] { return finished(dropper); }, 30s));
        ASSERT_EQ(QueloTest::first(results(dropper), "connected"), "1");
        // Ended and reaped: the listener has charged it.
        ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().empty(); }, 30s));
    }
};

// An address earns time, a tablet from it authenticates, and what it earned
// before is gone: the next drop alone does not shut it out.
TEST_F(ForgivenTest, AnAddressWhoseTabletAuthenticatedIsForgiven)
{
    const std::string address = "127.0.0.70";
    drop(address);
    EXPECT_EQ(QueloTest::first(tryRemembered("Forgiven", address), "full-answer"), "1 0");
    ASSERT_TRUE(pumpUntil([&] { return listener->getConnections().empty(); }, 30s));
    drop(address);
    QueloTest::Results got = tryRemembered("Forgiven", address);
    EXPECT_EQ(QueloTest::first(got, "connect-failed"), "") << "refused before TLS: the address was not forgiven";
    EXPECT_EQ(QueloTest::first(got, "full-answer"), "1 0");
}

} // namespace
