#pragma once

#include "PanZoomFilter.h"
#include "QueloMessages.pb.h"
#include "QueloSDKPayloadQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class QueloPBStream;
class QueloSDKPlugin3DPrivate;
class QueloSDKPluginThread;

// One plug-in instance's link to the server's "QueloServerPlugin" socket:
// a network thread keeps it connected, introduces the plug-in on every new
// connection and replays the persistent deliveries; decoded messages go
// through the pan/zoom filter and are handed to the owner on the execution
// thread, runs of pans and pinches merged while that thread is busy.
class QueloSDKPlugin {
public:
    explicit QueloSDKPlugin(QueloSDKPlugin3DPrivate* owner);
    ~QueloSDKPlugin();

    QueloSDKPlugin(const QueloSDKPlugin&) = delete;
    QueloSDKPlugin& operator=(const QueloSDKPlugin&) = delete;

    // Null names the calling thread; returns the new execution thread.
    // Messages already queued keep the thread they were queued for.
    void* setExecutionThread(void* thread);
    // Starts the network thread once; always true.
    bool startPlugin();
    // Sent on the current connection, or dropped when there is none.
    void writeDataToPipe(const char* bytes, int length);
    // Sent now when connected, and again after the registration of every
    // later connection.
    void writeDataToPipeAndPersist(const char* bytes, int length);

    // Network thread: queues the registration and the replay.
    void _connectedToServer();
    // Network thread: takes the stream's front frame.
    void _processPBMessage(QueloPBStream* stream);
    // Network thread: true while the messages waiting for the execution
    // threads hold too much to read more; a delivery that takes them below
    // that wakes the thread.
    bool _hostFallenBehind();
    // Execution thread: delivers the messages queued for it.
    void HookCallback();

    uint64_t livenessToken() const { return token; }
    // Ends a HookCallback in progress after its current message.
    void stopDeliveries() { deliveriesStopped = true; }

private:
    std::unique_ptr<google::protobuf::MessageLite> popKept(QueloPBStream* stream, int type);
    bool passesFilter(const QueloMessages::QueloMessage& message);
    void queueForLater(void* thread, std::unique_ptr<QueloSDKPluginThreadPayload> payload);
    // Called with connectionLock held, after a take.
    void resumeReadingWhenCaughtUp();
    void dropEndedThreads();

    std::atomic<void*> executionThread { nullptr };
    QueloSDKPluginThread* networkThread = nullptr;
    PanZoomFilter panZoomFilter;
    QueloSDKPlugin3DPrivate* owner;
    std::string persistedData;
    std::recursive_mutex connectionLock;
    QueloSDKPayloadQueue payloads;
    // Threads with a wake-up posted and not yet begun: one is enough for
    // whatever waits for them. Guarded by connectionLock.
    std::set<void*> wakeupsPosted;
    // The network thread stopped reading for the host. Guarded by connectionLock.
    bool readingPaused = false;
    uint64_t token = 0;
    std::atomic<bool> deliveriesStopped { false };
};
