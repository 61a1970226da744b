#include "QueloSDKPlugin.h"

#include "QueloSDKExecutionThread.h"
#include "QueloSDKPlugin3DPrivate.h"

#include <cmath>
#include <cstdint>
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

const QueloMessages::QueloMessage* gestureOf(const QueloSDKPluginThreadPayload& payload)
{
    if (payload.type != QueloMessages::MessageQueloMessage)
        return nullptr;
    return static_cast<const QueloMessages::QueloMessage*>(payload.messageCopy.get());
}

bool mergeable(const QueloSDKPluginThreadPayload& a, const QueloSDKPluginThreadPayload& b)
{
    const QueloMessages::QueloMessage* first = gestureOf(a);
    const QueloMessages::QueloMessage* second = gestureOf(b);
    if (b.done || a.thread != b.thread || first == nullptr || second == nullptr)
        return false;
    if (first->gesture() != second->gesture())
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

} // namespace

void QueloSDKPlugin::_optimizePayloadQueue(void* thread)
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    for (auto a = payloads.begin(); a != payloads.end(); ++a) {
        auto b = std::next(a);
        if (b == payloads.end())
            break;
        if ((*a)->done || (*a)->thread != thread || !mergeable(**a, **b))
            continue;
        auto* later = static_cast<QueloMessages::QueloMessage*>((*b)->messageCopy.get());
        merge(*gestureOf(**a), *later);
        (*a)->done = true;
    }
}

std::unique_ptr<QueloSDKPluginThreadPayload> QueloSDKPlugin::takeNextPayload(void* thread)
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    for (auto entry = payloads.begin(); entry != payloads.end(); ++entry) {
        if ((*entry)->thread != thread || (*entry)->done)
            continue;
        std::unique_ptr<QueloSDKPluginThreadPayload> payload = std::move(*entry);
        payloads.erase(entry);
        return payload;
    }
    return nullptr;
}

void QueloSDKPlugin::dropDonePayloads()
{
    std::lock_guard<std::recursive_mutex> guard(connectionLock);
    payloads.remove_if([](const std::unique_ptr<QueloSDKPluginThreadPayload>& payload) { return payload->done; });
}

void QueloSDKPlugin::HookCallback()
{
    void* thread = GetCurrentThreadId();
    while (!deliveriesStopped) {
        _optimizePayloadQueue(thread);
        std::unique_ptr<QueloSDKPluginThreadPayload> payload = takeNextPayload(thread);
        if (payload == nullptr)
            break;
        // No lock is held here, so the callback may deliver or release.
        owner->processPBMessageFunction(payload->type, *payload->messageCopy);
    }
    dropDonePayloads();
}
