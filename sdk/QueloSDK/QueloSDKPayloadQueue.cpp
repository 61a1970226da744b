#include "QueloSDKPayloadQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const float kUnitScale = 10000000.0f;

int32_t saturatedSum(int32_t a, int32_t b)
{
    int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// The product of two zoom factors as a scale, kept within the field's range.
uint32_t mergedScale(uint32_t first, uint32_t second)
{
    float factor = (static_cast<float>(first) / kUnitScale) * (static_cast<float>(second) / kUnitScale);
    double scale = std::trunc(static_cast<double>(factor) * static_cast<double>(kUnitScale));
    if (!(scale > 0))
        return 0;
    if (scale >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(scale);
}

QueloMessages::QueloMessage* gestureOf(const QueloSDKPluginThreadPayload& payload)
{
    if (payload.type != QueloMessages::MessageQueloMessage)
        return nullptr;
    return static_cast<QueloMessages::QueloMessage*>(payload.messageCopy.get());
}

// Same thread is the caller's business; this is the kind of gesture.
bool alike(const QueloSDKPluginThreadPayload& a, const QueloSDKPluginThreadPayload& b)
{
    const QueloMessages::QueloMessage* first = gestureOf(a);
    const QueloMessages::QueloMessage* second = gestureOf(b);
    if (first == nullptr || second == nullptr || first->gesture() != second->gesture())
        return false;
    if (first->gesture() == QueloMessages::PinchGesture)
        return true;
    return first->gesture() == QueloMessages::PanGesture
        && first->pan().numberoftouches() == second->pan().numberoftouches();
}

// Folds a into b, which keeps everything else of its own.
void merge(const QueloMessages::QueloMessage& a, QueloMessages::QueloMessage& b)
{
    if (a.gesture() == QueloMessages::PinchGesture) {
        b.mutable_pinch()->set_scale(mergedScale(a.pinch().scale(), b.pinch().scale()));
        return;
    }
    const QueloMessages::PanMessage& from = a.pan();
    QueloMessages::PanMessage* into = b.mutable_pan();
    into->set_translationx(saturatedSum(from.translationx(), into->translationx()));
    into->set_translationy(saturatedSum(from.translationy(), into->translationy()));
    into->set_velocityx(from.velocityx() + into->velocityx());
    into->set_velocityy(from.velocityy() + into->velocityy());
}

size_t heldBy(const QueloSDKPluginThreadPayload& payload)
{
    size_t encoded = payload.messageCopy == nullptr ? 0 : payload.messageCopy->ByteSizeLong();
    return encoded + QueloSDKPayloadQueue::kCostPerPayload;
}

} // namespace

bool QueloSDKPayloadQueue::apart(void* thread, uint64_t earlier, uint64_t later) const
{
    for (const auto& [other, entries] : waiting) {
        if (other == thread)
            continue;
        auto after = std::upper_bound(entries.begin(), entries.end(), earlier,
            [](uint64_t order, const Entry& entry) { return order < entry.order; });
        if (after != entries.end() && after->order < later)
            return true;
    }
    return false;
}

void QueloSDKPayloadQueue::push(std::unique_ptr<QueloSDKPluginThreadPayload> payload)
{
    if (payload == nullptr)
        return;
    uint64_t order = nextOrder++;
    Entries& entries = waiting[payload->thread];
    if (!entries.empty() && alike(*entries.back().payload, *payload)
        && !apart(payload->thread, entries.back().order, order)) {
        merge(*gestureOf(*entries.back().payload), *gestureOf(*payload));
        held -= entries.back().held;
        size_t size = heldBy(*payload);
        held += size;
        entries.back() = Entry { order, std::move(payload), size };
        return;
    }
    size_t size = heldBy(*payload);
    held += size;
    entries.push_back(Entry { order, std::move(payload), size });
    ++count;
}

bool QueloSDKPayloadQueue::mergeFront(void* thread)
{
    auto found = waiting.find(thread);
    if (found == waiting.end() || found->second.size() < 2)
        return false;
    Entries& entries = found->second;
    Entry& first = entries[0];
    Entry& second = entries[1];
    if (!alike(*first.payload, *second.payload) || apart(thread, first.order, second.order))
        return false;
    merge(*gestureOf(*first.payload), *gestureOf(*second.payload));
    held -= first.held + second.held;
    second.held = heldBy(*second.payload);
    held += second.held;
    entries.pop_front();
    --count;
    return true;
}

std::unique_ptr<QueloSDKPluginThreadPayload> QueloSDKPayloadQueue::takeNext(void* thread)
{
    auto found = waiting.find(thread);
    if (found == waiting.end())
        return nullptr;
    std::unique_ptr<QueloSDKPluginThreadPayload> payload = std::move(found->second.front().payload);
    held -= found->second.front().held;
    found->second.pop_front();
    // A thread without payloads leaves no entry behind.
    if (found->second.empty())
        waiting.erase(found);
    --count;
    return payload;
}

void QueloSDKPayloadQueue::dropThread(void* thread)
{
    auto found = waiting.find(thread);
    if (found == waiting.end())
        return;
    count -= found->second.size();
    for (const Entry& entry : found->second)
        held -= entry.held;
    waiting.erase(found);
}

void QueloSDKPayloadQueue::clear()
{
    waiting.clear();
    count = 0;
    held = 0;
}
