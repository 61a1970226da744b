#include "PanZoomFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One registration: a pan (dx, dy) or a pinch (scale), at a time, with the
// answer it must get.
struct Step {
    char kind; // 'p' pan, 'z' pinch, 'r' reset
    double a;
    double b;
    unsigned time;
    bool passes;
};

struct Case {
    const char* name;
    std::vector<Step> setup;
    std::vector<Step> checks;
};

std::vector<Step> pinches(int count, unsigned lastTime)
{
    std::vector<Step> steps;
    for (int index = count - 1; index >= 0; --index)
        steps.push_back(Step { 'z', 10000000, 0, lastTime - static_cast<unsigned>(index), true });
    return steps;
}

std::vector<Step> pans(int count, unsigned lastTime)
{
    std::vector<Step> steps;
    for (int index = count - 1; index >= 0; --index)
        steps.push_back(Step { 'p', 50, 50, lastTime - static_cast<unsigned>(index), true });
    return steps;
}

bool apply(PanZoomFilter& filter, const Step& step)
{
    if (step.kind == 'p')
        return filter.registerPan(step.a, step.b, step.time);
    if (step.kind == 'z')
        return filter.registerZoom(step.a, step.time);
    filter.resetAll();
    return true;
}

// Each case on a fresh filter: the setup must pass as written, then each
// check must get its answer.
void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanZoomFilter filter;
        for (const Step& step : c.setup)
            ASSERT_EQ(apply(filter, step), step.passes);
        for (size_t index = 0; index < c.checks.size(); ++index)
            EXPECT_EQ(apply(filter, c.checks[index]), c.checks[index].passes) << "check " << index;
    }
}

TEST(PanZoomFilterTest, EdgeCases)
{
    std::vector<Step> fifteenPans = pans(15, 1000);
    std::vector<Step> twentyPans = pans(20, 1000);
    std::vector<Step> twoPinchesAfterFifteenPans = fifteenPans;
    twoPinchesAfterFifteenPans.push_back(Step { 'z', 30000000, 0, 1000, true });
    const std::vector<Case> cases = {
        { "first pan and first pinch pass", {},
            { { 'p', 0, 0, 5, true }, { 'r', 0, 0, 0, true }, { 'z', 10000000, 0, 5, true } } },
        { "ratio 1/10 is not rare", pinches(10, 1000), { { 'p', 15, -19, 1090, true } } },
        { "ratio 1/20 drops a small pan", pinches(20, 1000), { { 'p', 15, -19, 1090, false } } },
        { "dropped pans still count: 1/21 and 2/21 drop, 3/21 passes", pinches(21, 1000),
            { { 'p', 15, -19, 1090, false }, { 'p', -19, 19, 1091, false }, { 'p', 0, 0, 1092, true } } },
        { "a translation of 20 passes", pinches(20, 1000), { { 'p', 20, 0, 1090, true } } },
        { "gap 300 passes", pinches(20, 1000), { { 'p', 0, 0, 1300, true } } },
        { "gap 501 forgets the pinches", pinches(20, 1000), { { 'p', 0, 0, 1501, true }, { 'p', 0, 0, 1502, true } } },
        { "a pinch from before the last pan wraps and passes", twentyPans, { { 'z', 10500000, 0, 999, true } } },
        { "ratio 1/20 at gap 150 drops a pinch near 1.0", twentyPans, { { 'z', 10500000, 0, 1150, false } } },
        { "a pinch at gap 299 is dropped", twentyPans, { { 'z', 10500000, 0, 1299, false } } },
        { "a pinch at gap 300 passes", twentyPans, { { 'z', 10500000, 0, 1300, true } } },
        { "a pan at gap 299 is dropped", pinches(20, 1000), { { 'p', 0, 0, 1299, false } } },
        { "scale 0 and 2.0 are never dropped", twentyPans,
            { { 'z', 0, 0, 1100, true }, { 'z', 20000000, 0, 1100, true } } },
        { "a factor below 1.0 is dropped too", twentyPans, { { 'z', 5000000, 0, 1100, false } } },
        { "ratio 2/15 passes at gap 150", twoPinchesAfterFifteenPans, { { 'z', 10500000, 0, 1150, true } } },
        { "ratio 2/15 drops at gap 99", twoPinchesAfterFifteenPans, { { 'z', 10500000, 0, 1099, false } } },
        { "ratio 2/15 passes at gap 100", twoPinchesAfterFifteenPans, { { 'z', 10500000, 0, 1100, true } } },
        { "a reset forgets everything", pinches(20, 1000), { { 'r', 0, 0, 0, true }, { 'p', 0, 0, 1001, true } } },
    };
    check(cases);
}

// Each kind's count is forgotten when the other kind comes 501 ms or more
// after its last message, and only then. The next message of the forgotten
// kind starts a count of one, so a small one near it passes; had the count
// lived on, the ratio would stay rare and it would be dropped.
TEST(PanZoomFilterTest, TheOtherKindForgetsACountFrom501Milliseconds)
{
    const std::vector<Case> cases = {
        { "a pan 501 ms after the last pinch clears the pinch count", pinches(20, 1000),
            { { 'p', 0, 0, 1501, true }, { 'z', 10500000, 0, 1600, true }, { 'p', 0, 0, 1650, true } } },
        { "a pan 500 ms after the last pinch keeps the pinch count", pinches(20, 1000),
            { { 'p', 0, 0, 1500, true }, { 'z', 10500000, 0, 1600, true }, { 'p', 0, 0, 1650, false } } },
        { "a pinch 501 ms after the last pan clears the pan count", pans(20, 1000),
            { { 'z', 10500000, 0, 1501, true }, { 'p', 0, 0, 1600, true }, { 'z', 10500000, 0, 1650, true } } },
        { "a pinch 500 ms after the last pan keeps the pan count", pans(20, 1000),
            { { 'z', 10500000, 0, 1500, true }, { 'p', 0, 0, 1600, true }, { 'z', 10500000, 0, 1650, false } } },
    };
    check(cases);
}

} // namespace
