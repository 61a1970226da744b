#include "QueloRunLoop.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Recorder {
    std::vector<int> order;
    std::thread::id ranOn;
};

struct Step {
    Recorder* recorder;
    int value;
};

void record(void* context)
{
    auto* step = static_cast<Step*>(context);
    step->recorder->order.push_back(step->value);
    step->recorder->ranOn = std::this_thread::get_id();
}

void count(void* context) { ++*static_cast<int*>(context); }

bool readable(int descriptor)
{
    pollfd watched { descriptor, POLLIN, 0 };
    return poll(&watched, 1, 0) == 1;
}

TEST(RunLoopTest, IdentityIsStablePerThreadAndDistinctAcrossThreads)
{
    QueloRunLoop* mine = QueloRunLoopGetCurrent();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(QueloRunLoopGetCurrent(), mine);
    QueloRunLoop* other = nullptr;
    std::thread([&] { other = QueloRunLoopGetCurrent(); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, mine);
}

TEST(RunLoopTest, PostsFromOtherThreadsRunInOrderOnTheLoopThreadNeverInline)
{
    QueloRunLoop* loop = QueloRunLoopGetCurrent();
    Recorder recorder;
    std::vector<Step> steps;
    for (int value = 0; value < 50; ++value)
        steps.push_back(Step { &recorder, value });
    ASSERT_EQ(QueloRunLoopPost(loop, record, &steps[0]), 1);
    EXPECT_TRUE(recorder.order.empty()) << "a post from the loop's own thread ran inside the call";
    std::thread poster([&] {
        for (size_t index = 1; index < steps.size(); ++index)
            QueloRunLoopPost(loop, record, &steps[index]);
    });
    poster.join();
    EXPECT_EQ(QueloRunLoopRunOnce(0), 50);
    ASSERT_EQ(recorder.order.size(), 50u);
    for (int value = 0; value < 50; ++value)
        EXPECT_EQ(recorder.order[static_cast<size_t>(value)], value);
    EXPECT_EQ(recorder.ranOn, std::this_thread::get_id());
    EXPECT_EQ(QueloRunLoopRunOnce(0), 0);
}

TEST(RunLoopTest, DescriptorIsReadableExactlyWhileWorkIsWaiting)
{
    QueloRunLoop* loop = QueloRunLoopGetCurrent();
    int descriptor = QueloRunLoopGetDescriptor(loop);
    ASSERT_GE(descriptor, 0);
    QueloRunLoopRunOnce(0);
    EXPECT_FALSE(readable(descriptor));
    int calls = 0;
    std::thread([&] { QueloRunLoopPost(loop, count, &calls); }).join();
    EXPECT_TRUE(readable(descriptor));
    EXPECT_EQ(QueloRunLoopRunOnce(0), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(readable(descriptor));
}

// A post made while the loop drains runs in the next pass, so a function
// that posts again cannot starve the host's own event loop.
void repost(void* context)
{
    int* calls = static_cast<int*>(context);
    if (++*calls < 3)
        QueloRunLoopPost(QueloRunLoopGetCurrent(), repost, context);
}

TEST(RunLoopTest, PostsMadeWhileDrainingWaitForTheNextPass)
{
    int calls = 0;
    QueloRunLoopPost(QueloRunLoopGetCurrent(), repost, &calls);
    EXPECT_EQ(QueloRunLoopRunOnce(0), 1);
    EXPECT_TRUE(readable(QueloRunLoopGetDescriptor(QueloRunLoopGetCurrent())));
    EXPECT_EQ(QueloRunLoopRunOnce(0), 1);
    EXPECT_EQ(QueloRunLoopRunOnce(0), 1);
    EXPECT_EQ(QueloRunLoopRunOnce(0), 0);
    EXPECT_EQ(calls, 3);
}

struct TimerState {
    int fired = 0;
    uint64_t other = 0;
};

void fireAndCancelOther(void* context)
{
    auto* state = static_cast<TimerState*>(context);
    ++state->fired;
    QueloRunLoopRemoveTimer(QueloRunLoopGetCurrent(), state->other);
}

TEST(RunLoopTest, TimersFireOnTheirLoopRepeatAndStayCancelled)
{
    QueloRunLoop* loop = QueloRunLoopGetCurrent();
    int repeating = 0;
    uint64_t timer = QueloRunLoopAddTimer(loop, 0.01, 1, count, &repeating);
    ASSERT_NE(timer, 0u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (repeating < 3 && std::chrono::steady_clock::now() < deadline)
        QueloRunLoopRunOnce(1);
    EXPECT_GE(repeating, 3);
    QueloRunLoopRemoveTimer(loop, timer);
    int before = repeating;
    QueloRunLoopRunOnce(0.05);
    EXPECT_EQ(repeating, before);

    // Two one-shot timers due together: the first removes the second.
    TimerState first;
    TimerState second;
    uint64_t firstTimer = QueloRunLoopAddTimer(loop, 0.02, 0, fireAndCancelOther, &first);
    second.other = firstTimer;
    first.other = QueloRunLoopAddTimer(loop, 0.02, 0, fireAndCancelOther, &second);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    QueloRunLoopRunOnce(0);
    QueloRunLoopRunOnce(0.05);
    EXPECT_EQ(first.fired + second.fired, 1);
}

void countAtomic(void* context) { ++*static_cast<std::atomic<int>*>(context); }

TEST(RunLoopTest, RunServesPostsUntilStoppedFromAnotherThread)
{
    std::atomic<QueloRunLoop*> loop { nullptr };
    std::atomic<bool> returned { false };
    std::thread runner([&] {
        loop = QueloRunLoopGetCurrent();
        QueloRunLoopRun();
        returned = true;
    });
    while (loop.load() == nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<int> ran { 0 };
    QueloRunLoopPost(loop, countAtomic, &ran);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ran.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(returned.load());
    QueloRunLoopStop(loop);
    runner.join();
    EXPECT_TRUE(returned.load());
}

TEST(RunLoopTest, LoopOfAnEndedThreadRefusesPostsAndTimers)
{
    QueloRunLoop* ended = nullptr;
    std::thread([&] { ended = QueloRunLoopGetCurrent(); }).join();
    int calls = 0;
    EXPECT_EQ(QueloRunLoopPost(ended, count, &calls), 0);
    EXPECT_EQ(QueloRunLoopAddTimer(ended, 0.01, 0, count, &calls), 0u);
    EXPECT_EQ(QueloRunLoopGetDescriptor(ended), -1);
    EXPECT_EQ(QueloRunLoopPost(nullptr, count, &calls), 0);
    EXPECT_EQ(calls, 0);
}

} // namespace
