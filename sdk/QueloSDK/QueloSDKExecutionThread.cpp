#include "QueloSDKExecutionThread.h"

#include "QueloRunLoop.h"
#include "QueloSDKPlugin.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct LiveObject {
    QueloSDKPlugin* plugin = nullptr;
    // Threads inside a delivery to the object, once per nesting level.
    std::vector<pthread_t> delivering;
    bool revoked = false;
    std::function<void()> destroyAfterDelivery;
};

struct LiveTable {
    std::mutex lock;
    std::condition_variable deliveryEnded;
    std::map<uint64_t, LiveObject> objects;
    uint64_t lastToken = 0;
};

// Never destroyed: a host thread may deliver while the process exits.
LiveTable& table()
{
    static LiveTable* live = new LiveTable;
    return *live;
}

bool deliversHere(const LiveObject& object)
{
    pthread_t self = pthread_self();
    return std::any_of(object.delivering.begin(), object.delivering.end(),
        [self](pthread_t thread) { return pthread_equal(thread, self) != 0; });
}

void leaveDelivery(LiveObject& object)
{
    pthread_t self = pthread_self();
    auto entry = std::find_if(object.delivering.begin(), object.delivering.end(),
        [self](pthread_t thread) { return pthread_equal(thread, self) != 0; });
    if (entry != object.delivering.end())
        object.delivering.erase(entry);
}

void deliverPost(void* context) { QueloSDKLiveTokens::deliver(reinterpret_cast<uintptr_t>(context)); }

} // namespace

void* GetCurrentThreadId() { return QueloRunLoopGetCurrent(); }

bool PostThreadMessage(void* thread, uint64_t token)
{
    return QueloRunLoopPost(
               static_cast<QueloRunLoop*>(thread), deliverPost, reinterpret_cast<void*>(static_cast<uintptr_t>(token)))
        == 1;
}

bool ThreadStillDelivers(void* thread) { return QueloRunLoopGetDescriptor(static_cast<QueloRunLoop*>(thread)) >= 0; }

uint64_t QueloSDKLiveTokens::issue(QueloSDKPlugin* plugin)
{
    LiveTable& live = table();
    std::lock_guard<std::mutex> guard(live.lock);
    uint64_t token = ++live.lastToken;
    live.objects[token].plugin = plugin;
    return token;
}

void QueloSDKLiveTokens::deliver(uint64_t token)
{
    LiveTable& live = table();
    QueloSDKPlugin* plugin = nullptr;
    {
        std::lock_guard<std::mutex> guard(live.lock);
        auto entry = live.objects.find(token);
        if (entry == live.objects.end() || entry->second.revoked)
            return;
        entry->second.delivering.push_back(pthread_self());
        plugin = entry->second.plugin;
    }
    plugin->HookCallback();
    std::function<void()> destroy;
    {
        std::lock_guard<std::mutex> guard(live.lock);
        auto entry = live.objects.find(token);
        LiveObject& object = entry->second;
        leaveDelivery(object);
        if (object.revoked && object.delivering.empty() && object.destroyAfterDelivery) {
            destroy = std::move(object.destroyAfterDelivery);
            live.objects.erase(entry);
        }
    }
    live.deliveryEnded.notify_all();
    if (destroy)
        destroy();
}

bool QueloSDKLiveTokens::revoke(uint64_t token, std::function<void()> destroy)
{
    LiveTable& live = table();
    std::unique_lock<std::mutex> guard(live.lock);
    auto entry = live.objects.find(token);
    if (entry == live.objects.end())
        return true;
    LiveObject& object = entry->second;
    object.revoked = true;
    // A delivery in progress ends after the callback it is running.
    object.plugin->stopDeliveries();
    if (deliversHere(object)) {
        object.destroyAfterDelivery = std::move(destroy);
        return false;
    }
    live.deliveryEnded.wait(guard, [&object] { return object.delivering.empty(); });
    live.objects.erase(token);
    return true;
}
