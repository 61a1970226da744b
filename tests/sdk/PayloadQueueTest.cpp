// What piles up for the host's execution threads: which neighbours merge,
// into what, and what a burst leaves waiting.
#include "QueloSDKPayloadQueue.h"
#include "SdkGestures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Thread identities only: the queue never dereferences them.
int threadA;
int threadB;
void* const A = &threadA;
void* const B = &threadB;

std::unique_ptr<QueloSDKPluginThreadPayload> gesture(void* thread, const QueloMessages::QueloMessage& message)
{
    auto payload = std::make_unique<QueloSDKPluginThreadPayload>();
    payload->thread = thread;
    payload->type = QueloMessages::MessageQueloMessage;
    payload->messageCopy = std::make_unique<QueloMessages::QueloMessage>(message);
    return payload;
}

std::unique_ptr<QueloSDKPluginThreadPayload> pan(void* thread, unsigned touches, int dx, int dy, unsigned time,
    bool start = false, bool end = false, float vx = 0, float vy = 0)
{
    return gesture(thread, QueloSDKTest::pan(touches, dx, dy, time, start, end, vx, vy));
}

std::unique_ptr<QueloSDKPluginThreadPayload> pinch(
    void* thread, unsigned scale, unsigned time, bool start = false, bool end = false)
{
    return gesture(thread, QueloSDKTest::pinch(scale, time, start, end));
}

std::unique_ptr<QueloSDKPluginThreadPayload> doubleTap(void* thread, unsigned time)
{
    QueloMessages::QueloMessage message;
    message.set_gesture(QueloMessages::DoubleTapGesture);
    message.set_timestamp(time);
    message.mutable_doubletap()->set_numberoftouches(2);
    return gesture(thread, message);
}

std::unique_ptr<QueloSDKPluginThreadPayload> menu(void* thread)
{
    auto payload = std::make_unique<QueloSDKPluginThreadPayload>();
    payload->thread = thread;
    payload->type = QueloMessages::MessageMenuMessage;
    payload->messageCopy = std::make_unique<QueloMessages::MenuMessage>();
    return payload;
}

std::string describe(const QueloSDKPluginThreadPayload& payload)
{
    if (payload.type != QueloMessages::MessageQueloMessage)
        return "type " + std::to_string(payload.type);
    const auto& message = static_cast<const QueloMessages::QueloMessage&>(*payload.messageCopy);
    char line[160];
    if (message.gesture() == QueloMessages::PanGesture) {
        const QueloMessages::PanMessage& part = message.pan();
        snprintf(line, sizeof(line), "pan%u %d %d v %g %g%s%s @%u", part.numberoftouches(), part.translationx(),
            part.translationy(), static_cast<double>(part.velocityx()), static_cast<double>(part.velocityy()),
            part.start() ? " start" : "", part.end() ? " end" : "", message.timestamp());
    } else if (message.gesture() == QueloMessages::PinchGesture) {
        const QueloMessages::PinchMessage& part = message.pinch();
        snprintf(line, sizeof(line), "pinch %u%s%s @%u", part.scale(), part.start() ? " start" : "",
            part.end() ? " end" : "", message.timestamp());
    } else {
        snprintf(line, sizeof(line), "gesture %d @%u", static_cast<int>(message.gesture()), message.timestamp());
    }
    return line;
}

// Delivers as the execution thread does: a merge or a take per step.
std::vector<std::string> drain(QueloSDKPayloadQueue& queue, void* thread)
{
    std::vector<std::string> delivered;
    for (;;) {
        if (queue.mergeFront(thread))
            continue;
        std::unique_ptr<QueloSDKPluginThreadPayload> payload = queue.takeNext(thread);
        if (payload == nullptr)
            return delivered;
        EXPECT_EQ(payload->thread, thread);
        delivered.push_back(describe(*payload));
    }
}

using Lines = std::vector<std::string>;

struct Case {
    const char* name;
    std::vector<std::unique_ptr<QueloSDKPluginThreadPayload>> (*queued)();
    Lines delivered;
};

template <typename... Payloads> std::vector<std::unique_ptr<QueloSDKPluginThreadPayload>> list(Payloads... payloads)
{
    std::vector<std::unique_ptr<QueloSDKPluginThreadPayload>> all;
    (all.push_back(std::move(payloads)), ...);
    return all;
}

TEST(PayloadQueueTest, NeighboursMergeByTheRules)
{
    const std::vector<Case> cases = {
        { "a run of pans sums into its last message, whose flags and time it keeps",
            [] {
                return list(pan(A, 2, 1, -2, 10, true, false, 0.5f, 1), pan(A, 2, 2, -4, 11, false, false, 0.5f, 1),
                    pan(A, 2, 3, -6, 12, false, true, 0.5f, 1));
            },
            { "pan2 6 -12 v 1.5 3 end @12" } },
        { "two pinches give the product of their factors",
            [] { return list(pinch(A, 12000000, 20, true), pinch(A, 5000000, 21)); }, { "pinch 6000000 @21" } },
        { "a run of pinches multiplies left to right in single precision, truncating each time",
            [] { return list(pinch(A, 10000001, 1), pinch(A, 10000001, 2), pinch(A, 30000000, 3, false, true)); },
            { "pinch 30000007 end @3" } },
        { "three-finger pans merge with each other",
            [] { return list(pan(A, 3, 1, 1, 1), pan(A, 3, 1, 1, 2)); }, { "pan3 2 2 v 0 0 @2" } },
        { "a different touch count keeps pans apart",
            [] { return list(pan(A, 2, 1, 1, 1), pan(A, 3, 1, 1, 2), pan(A, 2, 1, 1, 3)); },
            { "pan2 1 1 v 0 0 @1", "pan3 1 1 v 0 0 @2", "pan2 1 1 v 0 0 @3" } },
        { "a pan and a pinch stay apart", [] { return list(pan(A, 2, 1, 1, 1), pinch(A, 20000000, 2)); },
            { "pan2 1 1 v 0 0 @1", "pinch 20000000 @2" } },
        { "anything queued between two pans keeps them apart",
            [] { return list(pan(A, 2, 1, 1, 1), doubleTap(A, 2), pan(A, 2, 1, 1, 3), menu(A), pan(A, 2, 1, 1, 5)); },
            { "pan2 1 1 v 0 0 @1", "gesture 1 @2", "pan2 1 1 v 0 0 @3", "type 9", "pan2 1 1 v 0 0 @5" } },
        { "other gestures and other messages never merge",
            [] { return list(doubleTap(A, 1), doubleTap(A, 2), menu(A), menu(A)); },
            { "gesture 1 @1", "gesture 1 @2", "type 9", "type 9" } },
        { "pans for another thread neither merge with these nor leave with them",
            [] { return list(pan(A, 2, 1, 1, 1), pan(B, 2, 5, 5, 2), pan(A, 2, 1, 1, 3)); },
            { "pan2 1 1 v 0 0 @1", "pan2 1 1 v 0 0 @3" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueloSDKPayloadQueue queue;
        for (auto& payload : c.queued())
            queue.push(std::move(payload));
        EXPECT_EQ(drain(queue, A), c.delivered);
    }
}

TEST(PayloadQueueTest, PansThatBecomeNeighboursMergeBeforeTheFirstIsDelivered)
{
    QueloSDKPayloadQueue queue;
    queue.push(pan(A, 2, 1, 1, 1));
    queue.push(menu(B));
    queue.push(pan(A, 2, 2, 2, 3));
    queue.push(pan(A, 2, 4, 4, 4));
    EXPECT_EQ(drain(queue, B), (Lines { "type 9" }));
    // One merge per step: the caller never holds its lock for more.
    EXPECT_TRUE(queue.mergeFront(A));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_FALSE(queue.mergeFront(A));
    EXPECT_EQ(drain(queue, A), (Lines { "pan2 7 7 v 0 0 @4" }));
}

TEST(PayloadQueueTest, WhatArrivesAfterATakeMergesOnlyWithLaterArrivals)
{
    QueloSDKPayloadQueue queue;
    queue.push(pan(A, 2, 1, 1, 1));
    std::unique_ptr<QueloSDKPluginThreadPayload> delivering = queue.takeNext(A);
    ASSERT_NE(delivering, nullptr);
    queue.push(pan(A, 2, 2, 2, 2));
    queue.push(pan(A, 2, 3, 3, 3));
    EXPECT_EQ(describe(*delivering), "pan2 1 1 v 0 0 @1");
    EXPECT_EQ(drain(queue, A), (Lines { "pan2 5 5 v 0 0 @3" }));
}

// A burst that piles up while the host is busy: a run waits as one message,
// and a mix that cannot merge is taken a message per step, oldest first.
TEST(PayloadQueueTest, ABurstWaitsAsItsMergedMessages)
{
    const unsigned burst = 20000;
    QueloSDKPayloadQueue run;
    for (unsigned index = 0; index < burst; ++index)
        run.push(pan(A, 2, 1, -1, index));
    EXPECT_EQ(run.size(), 1u);
    EXPECT_EQ(drain(run, A), (Lines { "pan2 20000 -20000 v 0 0 @19999" }));

    QueloSDKPayloadQueue mix;
    for (unsigned index = 0; index < burst; ++index)
        mix.push(pan(index % 3 == 2 ? B : A, index % 2 == 0 ? 2 : 3, 1, 1, index));
    EXPECT_EQ(mix.size(), burst);
    std::vector<unsigned> expected;
    for (unsigned index = 0; index < burst; ++index)
        if (index % 3 != 2)
            expected.push_back(index);
    std::vector<unsigned> taken;
    while (!mix.mergeFront(A)) {
        std::unique_ptr<QueloSDKPluginThreadPayload> payload = mix.takeNext(A);
        if (payload == nullptr)
            break;
        taken.push_back(static_cast<const QueloMessages::QueloMessage&>(*payload->messageCopy).timestamp());
    }
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(mix.size(), burst - expected.size());
    mix.dropThread(B);
    EXPECT_EQ(mix.size(), 0u);
    EXPECT_EQ(mix.takeNext(B), nullptr);
}

// What waits is tallied by its encoded size and a cost per message; merges,
// takes and drops give back what they free, so the reader's pause ends once
// the host has taken enough.
TEST(PayloadQueueTest, TheTallyFollowsWhatWaits)
{
    const size_t cost = QueloSDKPayloadQueue::kCostPerPayload;
    // Still pans at one time: merging leaves their size as it was.
    const size_t still = QueloSDKTest::pan(2, 0, 0, 7).ByteSizeLong() + cost;
    const size_t menuSize = QueloMessages::MenuMessage().ByteSizeLong() + cost;
    QueloSDKPayloadQueue queue;
    for (unsigned index = 0; index < 1000; ++index)
        queue.push(pan(A, 2, 0, 0, 7));
    EXPECT_EQ(queue.heldBytes(), still) << "a merged run counts once";
    queue.push(menu(B));
    queue.push(pan(A, 2, 0, 0, 7));
    EXPECT_EQ(queue.heldBytes(), 2 * still + menuSize);
    queue.dropThread(B);
    EXPECT_EQ(queue.heldBytes(), 2 * still);
    EXPECT_TRUE(queue.mergeFront(A));
    EXPECT_EQ(queue.heldBytes(), still);
    ASSERT_NE(queue.takeNext(A), nullptr);
    EXPECT_EQ(queue.heldBytes(), 0u);
    queue.push(pan(B, 2, 0, 0, 7));
    queue.clear();
    EXPECT_EQ(queue.heldBytes(), 0u);

    // Empty menus cost only their place: the cap is reached at a known count.
    const size_t most = QueloSDKPayloadQueue::kMostHeldBytes / menuSize;
    ASSERT_EQ(QueloSDKPayloadQueue::kMostHeldBytes % menuSize, 0u);
    for (size_t index = 0; index + 1 < most; ++index)
        queue.push(menu(index % 2 == 0 ? A : B));
    EXPECT_FALSE(queue.full());
    queue.push(menu(A));
    EXPECT_TRUE(queue.full());
    ASSERT_NE(queue.takeNext(B), nullptr);
    EXPECT_FALSE(queue.full());
}

} // namespace
