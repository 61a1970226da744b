#include "QueloSDKPlugin.h"

#include "QueloSDKExecutionThread.h"
#include "QueloSDKPlugin3DPrivate.h"

void QueloSDKPlugin::HookCallback()
{
    void* thread = GetCurrentThreadId();
    {
        // What is queued from now on posts anew; what was queued before is
        // delivered by this pass.
        std::lock_guard<std::recursive_mutex> guard(connectionLock);
        wakeupsPosted.erase(thread);
    }
    while (!deliveriesStopped) {
        std::unique_ptr<QueloSDKPluginThreadPayload> payload;
        {
            // One merge or one take per hold: the network thread queues in between.
            std::lock_guard<std::recursive_mutex> guard(connectionLock);
            if (payloads.mergeFront(thread))
                continue;
            payload = payloads.takeNext(thread);
            resumeReadingWhenCaughtUp();
        }
        if (payload == nullptr)
            break;
        // No lock is held here, so the callback may deliver or release.
        owner->processPBMessageFunction(payload->type, *payload->messageCopy);
    }
}
