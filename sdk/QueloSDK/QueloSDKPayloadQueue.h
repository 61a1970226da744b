#pragma once

#include "QueloSDKPluginThreadPayload.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>

// Decoded messages waiting for their execution threads, oldest first per
// thread. Two pinches, or two pans with the same touch count, for the same
// thread and with nothing else waiting between them merge: the later one
// takes in the earlier (the product of the zoom factors; the sums of
// translations and velocities) and keeps everything else of its own, so a
// run collapses into its last message. A run merges as it is queued; a
// neighbour that leaves (delivered on another thread) lets the two beside it
// merge when the first of them reaches the front. No operation walks the
// queue, so whoever holds the owner's lock for one holds it for one step.
// It tallies what it holds, so the reader can stop taking more from the
// server while the host is behind. Not locked itself.
class QueloSDKPayloadQueue {
public:
    void push(std::unique_ptr<QueloSDKPluginThreadPayload> payload);
    // Merges thread's oldest payload into the next one when they have become
    // neighbours; true when it did (the caller asks again).
    bool mergeFront(void* thread);
    // The oldest payload queued for thread, taken out; null when none.
    std::unique_ptr<QueloSDKPluginThreadPayload> takeNext(void* thread);
    // Drops everything queued for thread.
    void dropThread(void* thread);
    void clear();
    // Payloads waiting, for every thread.
    size_t size() const { return count; }
    // Roughly the memory the waiting payloads hold: their encoded size and a
    // fixed cost for each copy and its place in the queue.
    size_t heldBytes() const { return held; }
    // True once the waiting payloads hold the most the reader lets pile up.
    bool full() const { return held >= kMostHeldBytes; }

    static constexpr size_t kMostHeldBytes = 16u << 20;
    static constexpr size_t kCostPerPayload = 256;

private:
    struct Entry {
        uint64_t order;
        std::unique_ptr<QueloSDKPluginThreadPayload> payload;
        size_t held;
    };
    using Entries = std::deque<Entry>;

    // True when a payload of another thread was queued between the two
    // orders and still waits.
    bool apart(void* thread, uint64_t earlier, uint64_t later) const;

    std::map<void*, Entries> waiting;
    uint64_t nextOrder = 0;
    size_t count = 0;
    size_t held = 0;
};
