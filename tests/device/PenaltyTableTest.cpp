// The penalty rules on their own: a clock the test moves, no sockets.
#include "QueloDevicePenalties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Offence = QueloDevicePenalties::Offence;
using Milliseconds = QueloDevicePenalties::Milliseconds;

QueloDevicePenalties::Rules productRules()
{
    return QueloDevicePenalties::Rules {};
}

struct Notice {
    std::string address;
    Milliseconds length;
};

// One table with a clock of its own and the notices it gave.
class Table {
public:
    explicit Table(const QueloDevicePenalties::Rules& rules = productRules())
        : penalties(
              rules, [this] { return now; },
              [this](const std::string& address, Milliseconds length) { notices.push_back({ address, length }); })
    {
    }

    void pass(Milliseconds time) { now += time; }
    // Records the offence n times, t apart; how many of them began a penalty.
    int offend(const std::string& address, Offence offence, int n = 1, Milliseconds apart = 0ms)
    {
        int began = 0;
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                pass(apart);
            began += penalties.record(address, offence) ? 1 : 0;
        }
        return began;
    }

    QueloDevicePenalties::Clock::time_point now {};
    std::vector<Notice> notices;
    QueloDevicePenalties penalties;
};

// What one address may do without ever being shut out, with the product's rules.
struct HarmlessCase {
    const char* what;
    Offence offence;
    int times;
    Milliseconds apart;
};

TEST(PenaltyTableTest, WhatAnOrdinaryTabletDoesNeverShutsItsAddressOut)
{
    const HarmlessCase cases[] = {
        { "a port probe", Offence::Dropped, 1, 0ms },
        { "a Wi-Fi lost in three handshakes running", Offence::Dropped, 3, 0ms },
        { "one mistyped code", Offence::BadInput, 1, 0ms },
        { "two mistyped codes", Offence::BadInput, 2, 1s },
        { "one denied prompt", Offence::Denied, 1, 0ms },
        { "one prompt left unanswered", Offence::Unanswered, 1, 0ms },
        { "one pairing too slow", Offence::Overdue, 1, 0ms },
        { "closed for room now and then", Offence::Evicted, 20, 3s },
        { "a prompt left unanswered every minute", Offence::Unanswered, 10, 60s },
        { "turned away from a full line, trying again every second for ten minutes", Offence::TurnedAway, 600, 1s },
        { "turned away from a full line, trying again every two seconds", Offence::TurnedAway, 300, 2s },
        { "a handshake lost every second for ten minutes", Offence::Dropped, 600, 1s },
        { "closed for room every two seconds for ten minutes", Offence::Evicted, 300, 2s },
        { "its address busy with a prompt, trying every two seconds", Offence::AddressBusy, 300, 2s },
    };
    for (const HarmlessCase& harmless : cases) {
        Table table;
        EXPECT_EQ(table.offend("10.0.0.2", harmless.offence, harmless.times, harmless.apart), 0) << harmless.what;
        EXPECT_FALSE(table.penalties.penalized("10.0.0.2")) << harmless.what;
        EXPECT_TRUE(table.notices.empty()) << harmless.what;
    }
}

// Past the threshold: penalized for what it earned, once logged.
struct PenaltyCase {
    const char* what;
    Offence offence;
    int times;   // the last one crosses the threshold
    Milliseconds length;
};

TEST(PenaltyTableTest, RepeatsPastTheThresholdPenalizeForWhatTheyEarned)
{
    const PenaltyCase cases[] = {
        { "sixteen dropped handshakes at once", Offence::Dropped, 16, 16s },
        { "eight closes for room at once", Offence::Evicted, 8, 16s },
        { "thirty-one turned away from a full line at once", Offence::TurnedAway, 31, 15500ms },
        { "eight hellos beside the address's own prompt", Offence::AddressBusy, 8, 16s },
        { "two denied prompts", Offence::Denied, 2, 20s },
        { "four proofs wrong", Offence::BadInput, 4, 20s },
    };
    for (const PenaltyCase& penalty : cases) {
        Table table;
        EXPECT_EQ(table.offend("10.0.0.3", penalty.offence, penalty.times - 1), 0) << penalty.what;
        EXPECT_FALSE(table.penalties.penalized("10.0.0.3")) << penalty.what;
        EXPECT_EQ(table.offend("10.0.0.3", penalty.offence), 1) << penalty.what;
        EXPECT_TRUE(table.penalties.penalized("10.0.0.3")) << penalty.what;
        ASSERT_EQ(table.notices.size(), 1u) << penalty.what;
        EXPECT_EQ(table.notices[0].address, "10.0.0.3");
        EXPECT_EQ(table.notices[0].length, penalty.length) << penalty.what;
        EXPECT_FALSE(table.penalties.penalized("10.0.0.4")) << "other addresses are not touched";

        table.pass(penalty.length - 1ms);
        EXPECT_TRUE(table.penalties.penalized("10.0.0.3")) << penalty.what;
        table.pass(1ms);
        EXPECT_FALSE(table.penalties.penalized("10.0.0.3")) << penalty.what << ": the penalty ends";
    }
}

// A peer that comes back the moment it is closed, each round taking the
// time a loopback or LAN round trip, TLS and a hello take.
struct ComingBackCase {
    const char* what;
    Offence offence;
    Milliseconds round;
};

TEST(PenaltyTableTest, APeerThatComesBackAtOnceIsShutOutWithinASecond)
{
    const ComingBackCase cases[] = {
        { "turned away from a full line", Offence::TurnedAway, 20ms },
        { "turned away from a full line, slowly", Offence::TurnedAway, 30ms },
        { "dropping after its handshake or hello", Offence::Dropped, 20ms },
        { "beside its address's own prompt", Offence::AddressBusy, 20ms },
        { "closed for room", Offence::Evicted, 20ms },
    };
    for (const ComingBackCase& peer : cases) {
        Table table;
        int rounds = 0;
        while (!table.penalties.penalized("10.0.0.12") && rounds < 1000) {
            table.offend("10.0.0.12", peer.offence);
            table.pass(peer.round);
            ++rounds;
        }
        EXPECT_LE(peer.round * rounds, 1s) << peer.what << ": " << rounds << " rounds";
    }
}

TEST(PenaltyTableTest, EarnedTimeDrainsAsTimePasses)
{
    Table table;
    EXPECT_EQ(table.offend("10.0.0.5", Offence::Denied), 0);
    table.pass(6s);
    EXPECT_EQ(table.offend("10.0.0.5", Offence::Denied), 0) << "4 s were left, 14 s is not past 15 s";
    table.pass(1ms);
    EXPECT_EQ(table.offend("10.0.0.5", Offence::Dropped), 0);
    EXPECT_EQ(table.offend("10.0.0.5", Offence::Dropped), 1);
}

TEST(PenaltyTableTest, OneNoticePerPenaltyAndNothingAddsWhilePenalized)
{
    Table table;
    table.offend("10.0.0.6", Offence::Denied, 2);
    ASSERT_EQ(table.notices.size(), 1u);
    Milliseconds first = table.notices[0].length;
    // Connections of the address that end meanwhile add nothing.
    EXPECT_EQ(table.offend("10.0.0.6", Offence::Evicted, 50), 0);
    EXPECT_EQ(table.notices.size(), 1u);
    table.pass(first);
    EXPECT_FALSE(table.penalties.penalized("10.0.0.6"));
    EXPECT_EQ(table.offend("10.0.0.6", Offence::Denied, 2), 1);
    EXPECT_EQ(table.notices.size(), 2u) << "a new penalty is told again";
}

TEST(PenaltyTableTest, RepeatedPenaltiesGrowUpToTheCap)
{
    Table table;
    std::vector<Milliseconds> lengths;
    for (int round = 0; round < 7; ++round) {
        table.offend("10.0.0.7", Offence::Denied, 2);
        ASSERT_EQ(table.notices.size(), size_t(round + 1));
        lengths.push_back(table.notices.back().length);
        table.pass(lengths.back());
    }
    EXPECT_EQ(lengths, (std::vector<Milliseconds> { 20s, 40s, 80s, 160s, 300s, 300s, 300s }));

    // Quiet for the memory's length: the next penalty starts small again.
    table.pass(productRules().memory);
    table.offend("10.0.0.7", Offence::Denied, 2);
    EXPECT_EQ(table.notices.back().length, 20s);
}

TEST(PenaltyTableTest, AnAuthenticationForgivesTheAddress)
{
    Table table;
    table.offend("10.0.0.8", Offence::Denied, 2);
    table.pass(20s);
    table.offend("10.0.0.8", Offence::Denied, 2);
    ASSERT_TRUE(table.penalties.penalized("10.0.0.8"));
    table.penalties.forgive("10.0.0.8");
    EXPECT_FALSE(table.penalties.penalized("10.0.0.8"));
    EXPECT_EQ(table.penalties.size(), 0u);
    EXPECT_EQ(table.offend("10.0.0.8", Offence::Denied), 0) << "nothing earned before is left";
    EXPECT_EQ(table.offend("10.0.0.8", Offence::Denied), 1);
    EXPECT_EQ(table.notices.back().length, 20s) << "no earlier penalty doubles it";
}

TEST(PenaltyTableTest, StandingRanksAddressesThatBehavedWorseHigher)
{
    using Standing = QueloDevicePenalties::Standing;
    Table table;
    EXPECT_EQ(table.penalties.standing("10.0.0.9"), (Standing { 0, 0 })) << "never seen";
    table.offend("10.0.0.9", Offence::Dropped);
    Standing once = table.penalties.standing("10.0.0.9");
    table.offend("10.0.0.9", Offence::Dropped);
    Standing twice = table.penalties.standing("10.0.0.9");
    EXPECT_LT((Standing { 0, 0 }), once);
    EXPECT_LT(once, twice);
    table.offend("10.0.0.10", Offence::Denied, 2);
    EXPECT_LT(twice, table.penalties.standing("10.0.0.10")) << "a served penalty weighs most";
    table.offend("10.0.0.11", Offence::TurnedAway);
    EXPECT_LT((Standing { 0, 0 }), table.penalties.standing("10.0.0.11")) << "turned away at its own pace";
    table.penalties.forgive("10.0.0.9");
    EXPECT_EQ(table.penalties.standing("10.0.0.9"), (Standing { 0, 0 }));
    table.pass(productRules().memory + 20s);
    EXPECT_EQ(table.penalties.standing("10.0.0.10"), (Standing { 0, 0 })) << "forgotten in time";
}

// Being closed or refused to make room is what others did: it earns time,
// but it never ranks the address below the ones whose connections filled
// the places, unless the address comes back faster than such closes drain.
TEST(PenaltyTableTest, BeingClosedForRoomRanksAnAddressWorseOnlyWhenItComesBackAtOnce)
{
    using Standing = QueloDevicePenalties::Standing;
    Table table;
    EXPECT_EQ(table.offend("10.0.0.13", Offence::Evicted, 7, 2s), 0);
    EXPECT_EQ(table.penalties.standing("10.0.0.13"), (Standing { 0, 0 })) << "closed for room every two seconds";
    table.offend("10.0.0.14", Offence::TurnedAway);
    EXPECT_LT(table.penalties.standing("10.0.0.13"), table.penalties.standing("10.0.0.14"));
    table.pass(1999ms);
    table.offend("10.0.0.13", Offence::Evicted);
    EXPECT_EQ(table.penalties.standing("10.0.0.13"), (Standing { 0, 1 })) << "closed again before it drained";

    EXPECT_EQ(table.offend("10.0.0.15", Offence::Evicted, 7), 0);
    EXPECT_EQ(table.penalties.standing("10.0.0.15"), (Standing { 0, 6 })) << "coming back at once is its own doing";
    EXPECT_EQ(table.offend("10.0.0.15", Offence::Evicted), 1) << "and earns a penalty";
    EXPECT_EQ(table.penalties.standing("10.0.0.15").first, 1u);
}

TEST(PenaltyTableTest, TheTableIsBoundedAndTheLeastRecentAddressGoesFirst)
{
    QueloDevicePenalties::Rules rules;
    rules.maxAddresses = 3;
    Table table(rules);
    table.offend("10.0.0.1", Offence::Denied, 2);
    ASSERT_TRUE(table.penalties.penalized("10.0.0.1"));
    table.pass(1s);
    table.offend("10.0.0.2", Offence::Dropped);
    table.offend("10.0.0.3", Offence::Dropped);
    // 10.0.0.2 is touched again, so 10.0.0.1 is now the least recent.
    table.offend("10.0.0.2", Offence::Dropped);
    for (int i = 10; i < 1000; ++i)
        table.offend("10.1.0." + std::to_string(i % 250) + "." + std::to_string(i), Offence::Dropped);
    EXPECT_EQ(table.penalties.size(), 3u);
    EXPECT_FALSE(table.penalties.penalized("10.0.0.1"));

    Table small(rules);
    small.offend("10.0.0.1", Offence::Dropped);
    small.offend("10.0.0.2", Offence::Dropped);
    small.offend("10.0.0.3", Offence::Dropped);
    small.offend("10.0.0.1", Offence::Dropped);
    small.offend("10.0.0.4", Offence::Dropped);
    EXPECT_EQ(small.penalties.size(), 3u);
    // 10.0.0.2 went: fifteen more of its drops are not enough.
    EXPECT_EQ(small.offend("10.0.0.2", Offence::Dropped, 15), 0);
    EXPECT_EQ(small.offend("10.0.0.2", Offence::Dropped), 1);
}

TEST(PenaltyTableTest, ForgottenAddressesLeaveTheTable)
{
    Table table;
    for (int i = 0; i < 100; ++i)
        table.offend("10.2.0." + std::to_string(i), Offence::Dropped);
    EXPECT_EQ(table.penalties.size(), 100u);
    table.pass(productRules().memory + 1s);
    table.offend("10.3.0.1", Offence::Dropped);
    EXPECT_EQ(table.penalties.size(), 1u);
}

} // namespace
