// Pairing prompts under strangers: real TLS tablets from several loopback
// addresses against the device listener, the prompts on the offscreen
// platform, answered by this thread as a person at the desk would.
#include "ConnectionTestSupport.h"
#include "PromptLineFixture.h"
#include "QueloDevicePromptSlots.h"
#include "QueloDeviceServerConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

using ConnectionTest::kAllowButton;
using ConnectionTest::kDenyButton;

using PromptLine::Tablet;

class PromptLineTest : public PromptLine::Fixture {
};

const std::vector<std::string> kHoldPrompt = { "hello", "closed" };
const std::vector<std::string> kPair = { "hello", "read-hello", "code=@", "full" };

// Three strangers from three addresses hold every prompt place and never
// answer; a new tablet waits in line, gets its prompt once their prompts
// run out, and pairs.
TEST_F(PromptLineTest, ANewTabletPairsWhileThreeStrangersHoldEveryPrompt)
{
    ASSERT_EQ(QueloDevicePromptSlots::kMaxOnScreen, 3u);
    // Their prompts get a short life; the newcomer's, shown later, the usual one.
    QueloDeviceServerConnection::setPromptTimeLimit(20s);
    std::vector<Tablet*> strangers;
    for (int i = 2; i <= 4; ++i)
        strangers.push_back(&startTablet("Stranger " + std::to_string(i), "127.0.0." + std::to_string(i), kHoldPrompt,
                                         "60"));
    ASSERT_TRUE(pumpUntil([&] { return openPrompts().size() == 3; }, 20s));
    QueloDeviceServerConnection::setPromptTimeLimit(QueloDeviceServerConnection::kDefaultPromptTimeLimit);

    answers["Newcomer"] = kAllowButton;
    Tablet& newcomer = startTablet("Newcomer", "127.0.0.5", kPair, "60");
    bool waited = pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 1; }, 20s);
    EXPECT_TRUE(waited) << "the newcomer waits in line while the strangers' prompts are on screen";
    if (waited) {
        EXPECT_EQ(openPrompts().size(), 3u);
    }

    ASSERT_TRUE(pumpUntil([&] { return finished(newcomer); }, 90s));
    QueloTest::Results got = results(newcomer);
    EXPECT_EQ(QueloTest::first(got, "signature"), "0");
    EXPECT_EQ(QueloTest::first(got, "code-answer"), "1 40");
    EXPECT_EQ(QueloTest::first(got, "full-answer"), "1 0");
    EXPECT_EQ(prompted.count("Newcomer"), 1u);

    // Each stranger's unanswered prompt ended its connection.
    for (Tablet* stranger : strangers) {
        ASSERT_TRUE(pumpUntil([&] { return finished(*stranger); }, 30s)) << stranger->name;
        EXPECT_EQ(QueloTest::first(results(*stranger), "closed"), "1") << stranger->name;
    }
    EXPECT_EQ(QueloDevicePromptSlots::shared().lineLength(), 0u);
}

// A waiting tablet that goes away leaves the line and its connection ends;
// the next one in line gets the first place that comes free.
TEST_F(PromptLineTest, AWaiterWhosePeerLeavesGivesUpItsPlaceInLine)
{
    for (int i = 2; i <= 4; ++i)
        startTablet("Stranger " + std::to_string(i), "127.0.0." + std::to_string(i), kHoldPrompt, "60");
    ASSERT_TRUE(pumpUntil([&] { return openPrompts().size() == 3; }, 20s));

    // It waits a while in line, then closes its socket.
    Tablet& leaver = startTablet("Leaver", "127.0.0.5", { "hello", "sleep=3000" });
    ASSERT_TRUE(pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 1; }, 20s));
    ASSERT_TRUE(pumpUntil([&] { return finished(leaver); }, 20s));
    EXPECT_TRUE(pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 0; }, 10s));
    EXPECT_TRUE(pumpUntil([&] { return listener->getConnections().size() == 3; }, 10s))
        << "the leaver's connection ends";

    answers["Next"] = kAllowButton;
    Tablet& next = startTablet("Next", "127.0.0.6", kPair, "60");
    ASSERT_TRUE(pumpUntil([&] { return QueloDevicePromptSlots::shared().lineLength() == 1; }, 20s));
    // A person at the desk turns one stranger away: its place goes to the
    // next in line, not to the one that left.
    answers["Stranger 2"] = kDenyButton;
    ASSERT_TRUE(pumpUntil([&] { return finished(next); }, 60s));
    QueloTest::Results got = results(next);
    EXPECT_EQ(QueloTest::first(got, "full-answer"), "1 0");
    EXPECT_EQ(prompted.count("Leaver"), 0u);
    EXPECT_EQ(openPrompts(), (std::set<std::string> { "Stranger 3", "Stranger 4" }));
}

// The line on its own: first come first served, one place per address, a
// short line, and a waiter whose address got a place meanwhile holds nobody
// up.
TEST(PromptSlotsTest, PlacesGoInArrivalOrderAtMostOnePerAddress)
{
    using Outcome = QueloDevicePromptSlots::Outcome;
    ASSERT_EQ(QueloDevicePromptSlots::kMaxInLine, 3u);
    QueloDevicePromptSlots places;
    EXPECT_EQ(places.take("a", 1), Outcome::Taken);
    EXPECT_EQ(places.take("a", 9), Outcome::AddressBusy);
    EXPECT_EQ(places.take("b", 2), Outcome::Taken);
    EXPECT_EQ(places.take("c", 3), Outcome::Taken);
    EXPECT_EQ(places.take("d", 4), Outcome::Waiting);
    EXPECT_EQ(places.take("e", 5), Outcome::Waiting);
    EXPECT_EQ(places.take("e", 6), Outcome::Waiting);
    EXPECT_EQ(places.take("f", 7), Outcome::LineFull);
    EXPECT_EQ(places.take("e", 6), Outcome::Waiting) << "a waiter asking again keeps its place";
    EXPECT_EQ(places.lineLength(), 3u);

    places.release("a");
    EXPECT_EQ(places.take("e", 6), Outcome::Waiting) << "d came first";
    EXPECT_EQ(places.take("f", 7), Outcome::LineFull) << "the line is still full";
    EXPECT_EQ(places.take("d", 4), Outcome::Taken);
    EXPECT_EQ(places.take("f", 7), Outcome::Waiting) << "a newcomer queues at the back";

    // d leaves without asking again; the first e takes the place b frees.
    places.leaveLine(4);
    places.release("b");
    EXPECT_EQ(places.take("e", 5), Outcome::Taken);
    // The second e, still in line, does not hold f up.
    places.release("c");
    EXPECT_EQ(places.take("f", 7), Outcome::Taken);
    EXPECT_EQ(places.take("e", 6), Outcome::AddressBusy);
    EXPECT_EQ(places.lineLength(), 0u);
}

} // namespace
